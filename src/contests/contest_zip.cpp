/*
 * Packs a contest folder into a zip archive and makes a contest from one. Export collects the
 * files, writes them to a ".part" file beside the target and replaces the target only once the
 * archive is complete. Import finds the prefix under which the contest lies, extracts the wanted
 * entries into a temporary work folder and then goes one of two ways: with a contest.json the
 * stored configuration is restored, without one the work folder is imported like an upload folder.
 * Entry names are checked during extraction, and names in the configuration before any path is
 * built from them. Guards discard the archive handle and remove the work folder on every return.
 */
#include "contests/contest_zip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "base/zip.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_registry.hpp"

namespace mrw {

namespace {

// Only files that are really extracted count towards these two limits; folders, links and skipped
// entries do not.
constexpr uint64_t maxImportFiles = 200000;
// 8 GiB, or 8589934592 bytes. The message in extractContestArchive carries its own 8, so the two
// must change together.
constexpr uint64_t maxImportBytes = uint64_t{8} << 30;

// The extension from the last "." after the last "/", the dot included; "" without one.
std::string extOf(const std::string& path) {
    // A dot inside a folder name does not count: "a.b/c" has no extension, while "a/b.c" gives
    // ".c".
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// Only the last extension goes: "up/round.1.zip" gives "round.1", and a file named just ".zip"
// gives an empty stem.
std::string stemOf(const std::string& path) {
    std::string base = baseName(path);
    return base.substr(0, base.size() - extOf(base).size());
}

// A link counts as itself, so even a dangling one keeps a contest folder name taken.
bool pathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Rel is the name inside the archive, with "/" between its parts; Abs is where the bytes are read
// from.
struct packedFile {
    std::string Rel, Abs;
};

// The files an archive keeps, in walk order: each folder's entries by name, a folder's content where the
// folder comes. Links and other special files are left out, never followed.
Status walkContest(const std::string& dir, const std::string& rel, std::vector<packedFile>& out) {
    namespace fs = std::filesystem;
    // This error ends the listing and fails the walk. The separate typeErr concerns one entry,
    // which becomes unknown and is left out.
    std::error_code ec;
    std::vector<std::pair<std::string, fs::file_type>> items;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeErr;
        fs::file_type type = it->symlink_status(typeErr).type();
        items.emplace_back(it->path().filename().string(), typeErr ? fs::file_type::unknown : type);
    }
    // Covers both a folder that could not be opened and a listing that broke off midway, since
    // either one ends the loop.
    if (ec) return failErrno("readdir", dir, ec.value());
    std::sort(items.begin(), items.end());
    for (const auto& [name, type] : items) {
        std::string r = rel.empty() ? name : rel + "/" + name;
        std::string abs = joinPath(dir, name);
        if (type == fs::file_type::directory) {
            // Compared with the path from the contest folder, so only the top-level .build is left
            // out; "data/.build" is kept.
            if (r == ".build") continue;
            if (auto st = walkContest(abs, r, out); !st) return st;
        } else if (type == fs::file_type::regular) {
            // result.json is left out at the top level only, the other names at any depth. By
            // default the archive is written into the contest folder itself, so without the suffix
            // tests an export would pack its own ".part" file and earlier exports.
            if (r == "result.json" || endsWith(name, ".zip") || endsWith(name, ".part") || isStoreWorkFile(name))
                continue;
            out.push_back({r, abs});
        }
    }
    return {};
}

// zip_open reports a bare code because no archive exists to ask. The text belongs to the error
// object, so it is copied before zip_error_fini releases it.
std::string zipCodeText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

struct zipArchive {
    zip_t* z = nullptr;
    ~zipArchive() {
        // Discarding closes the archive without writing anything back, which is all a read-only
        // use needs.
        if (z) zip_discard(z);
    }
};

// Removes a folder tree when the guard ends, whatever the outcome.
struct treeGuard {
    std::string path;
    ~treeGuard() {
        if (!path.empty()) removeTree(path);
    }
};

Error extractError(const std::string& why) { return Error{sfmt(tr("解压失败: %v"), Error{why})}; }

// Writes one entry's content to target, at most size bytes; a content of another length, or one that
// fails the zip format's checks, leaves no file.
Status extractZipFile(zip_t* z, zip_uint64_t index, const std::string& target, uint64_t size,
                      const std::string& storedName) {
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f) return std::unexpected(extractError(zip_strerror(z)));
    struct closeEntry {
        zip_file_t* f;
        ~closeEntry() { zip_fclose(f); }
    } guard{f};
    // Never through a link: the work folder holds only what this import made.
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(extractError(osErrorText("open", target, errno)));
    std::string err;
    uint64_t copied = 0;
    char buf[1 << 16];
    while (err.empty() && copied <= size) {
        // Asks for one byte beyond the declared size to expose a longer content. For size 10 the
        // first read wants 11: if 11 arrive the loop ends and the lengths differ, and if 10 arrive
        // a further read of 1 must return 0. Reaching that end is also what lets libzip compare
        // the checksum.
        uint64_t want = std::min<uint64_t>(sizeof buf, size + 1 - copied);
        zip_int64_t n = zip_fread(f, buf, want);
        if (n < 0) {
            err = zip_error_strerror(zip_file_get_error(f));
            break;
        }
        if (n == 0) break;
        if (auto w = writeAllBytes(fd, std::string_view(buf, static_cast<size_t>(n)), target); !w) {
            err = w.error().Message;
            break;
        }
        copied += static_cast<uint64_t>(n);
    }
    // Closing can report a write error that came late; an earlier error is kept, being nearer the
    // cause.
    if (close(fd) != 0 && err.empty()) err = osErrorText("close", target, errno);
    if (!err.empty()) {
        unlink(target.c_str());
        return std::unexpected(extractError(err));
    }
    // A short content is caught here too, whether or not the reader reported it.
    if (copied != size) {
        unlink(target.c_str());
        return fail(sfmt(tr("数据包内容与声明大小不符: %s"), storedName));
    }
    return {};
}

enum class entryKind { file, folder, link };

entryKind kindOf(zip_t* z, zip_uint64_t index, const std::string& storedName) {
    // A trailing slash marks a folder whatever the attributes say.
    if (endsWith(storedName, "/")) return entryKind::folder;
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    // Without readable attributes the entry is taken for a file; its size is still checked before
    // extraction.
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attr) != 0) return entryKind::file;
    if (opsys == ZIP_OPSYS_UNIX) {
        // Unix archivers keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal
        // 120777, which is a symbolic link.
        mode_t mode = static_cast<mode_t>(attr >> 16);
        if (S_ISDIR(mode)) return entryKind::folder;
        if (S_ISLNK(mode)) return entryKind::link;
    } else if (opsys == ZIP_OPSYS_DOS && (attr & 0x10)) {
        return entryKind::folder;
    }
    return entryKind::file;
}

// Extracts contest.json, data/ and source/ under the prefix into dir. Every name of the archive is
// checked, also those that would be skipped. Link entries are skipped: they would point anywhere.
Status extractContestArchive(zip_t* z, const std::vector<std::string>& names, const std::string& prefix,
                             const std::string& dir) {
    uint64_t files = 0, total = 0;
    // The index serves both the names and the archive, so names must hold every entry in archive
    // order.
    for (zip_uint64_t i = 0; i < names.size(); i++) {
        const std::string& stored = names[i];
        auto norm = archiveEntryPath(stored);
        if (!norm) return fail(sfmt(tr("数据包里有非法路径: %s"), stored));
        std::string name = *norm;
        if (!prefix.empty()) {
            // With the prefix "round1/", the entry "round1/data/a/1.in" goes on as "data/a/1.in",
            // and entries outside round1/ are skipped.
            if (!startsWith(name, prefix)) continue;
            name = name.substr(prefix.size());
        }
        if (name.empty() || name == ".") continue;
        if (name != "contest.json" && !startsWith(name, "data/") && !startsWith(name, "source/")) continue;
        entryKind kind = kindOf(z, i, stored);
        if (kind == entryKind::link) continue;
        std::string target = joinPath(dir, name);
        if (kind == entryKind::folder) {
            if (auto st = makeDirs(target); !st) return std::unexpected(extractError(st.error().Message));
            continue;
        }
        // The 200000th file still passes; the next one ends the import.
        if (++files > maxImportFiles) return fail(tr("数据包条目过多，已中止导入"));
        zip_stat_t st;
        zip_stat_init(&st);
        // A declared size is required, since both the limit below and the length check in
        // extractZipFile rest on it.
        if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return std::unexpected(extractError(zip_strerror(z)));
        // Written as a subtraction so that it cannot overflow: total never exceeds the limit,
        // whereas total plus a huge declared size could wrap around. With 6 GiB counted, a file
        // above 2 GiB is refused before any of it is written.
        if (st.size > static_cast<uint64_t>(INT64_MAX) || st.size > maxImportBytes - total)
            return fail(sfmt(tr("数据包过大（解压后超过 %d GB）"), 8));
        total += st.size;
        // Archives need not list their folders, so the parents are made for each file.
        if (auto mk = makeDirs(dirName(target)); !mk) return std::unexpected(extractError(mk.error().Message));
        // When two entries lead to the same target, the later content replaces the earlier one,
        // and both count towards the limits.
        if (auto x = extractZipFile(z, i, target, st.size, stored); !x) return x;
    }
    return {};
}

// Every name that a path is built from must stay inside its folder.
std::optional<std::string> illegalName(const contestConfig& cfg) {
    std::vector<const std::string*> names;
    for (const auto& p : cfg.Problems) {
        names.push_back(&p.Name);
        for (const auto& t : p.Tests) names.push_back(&t.ID);
    }
    for (const auto& pl : cfg.Players) names.push_back(&pl.Name);
    for (const auto& s : cfg.Sources) {
        names.push_back(&s.Player);
        names.push_back(&s.Problem);
        names.push_back(&s.Path);
    }
    for (const std::string* n : names)
        if (!archiveEntryPath(*n)) return *n;
    // Checked apart from the rest because these two may be blank. The name is tested trimmed but
    // returned as it was written.
    for (const auto& p : cfg.Problems)
        for (const std::string* io : {&p.IOIn, &p.IOOut})
            if (std::string t = trimSpace(*io); !t.empty() && !archiveEntryPath(t)) return *io;
    return std::nullopt;
}

}  // namespace

Result<std::string> exportContestArchive(const std::string& out, const contest& c) {
    std::string target = out.empty() ? joinPath(c.Dir, sanitizeFileName(c.Cfg.Name) + ".zip") : out;
    // Compared without case: "A.ZIP" stays as it is, while "round.1" becomes "round.1.zip".
    if (asciiLower(extOf(target)) != ".zip") target += ".zip";
    if (dirExists(target)) return fail(sfmt(tr("导出路径是个目录: %s"), target));
    if (auto st = makeDirs(dirName(target)); !st) return fail(sfmt(tr("创建导出目录失败: %v"), st.error()));
    // An archive already at the target stays untouched until the new one is finished.
    std::string part = target + ".part";
    // Opened and closed at once to learn early, with the system's own reason, whether this place
    // can be written.
    int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(sfmt(tr("创建压缩包失败: %v"), Error{osErrorText("open", part, errno)}));
    close(fd);
    auto dropPart = [&] { unlink(part.c_str()); };

    auto zw = zipWriter::create(part);
    if (!zw) {
        dropPart();
        return fail(sfmt(tr("创建压缩包失败: %v"), zw.error()));
    }
    std::vector<packedFile> files;
    Status walked = walkContest(c.Dir, "", files);
    for (size_t i = 0; walked && i < files.size(); i++) {
        // The bytes are read when the archive is finished; an unreadable file is caught now.
        int in = open(files[i].Abs.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            walked = failErrno("open", files[i].Abs, errno);
            break;
        }
        close(in);
        walked = (*zw)->addFile(files[i].Rel, files[i].Abs);
    }
    if (!walked) {
        // The writer is let go before the file it was made for is deleted.
        zw->reset();
        dropPart();
        return fail(sfmt(tr("打包失败: %v"), walked.error()));
    }
    if (files.empty()) {
        zw->reset();
        dropPart();
        return fail(tr("这场比赛没有可打包的文件"));
    }
    if (auto st = (*zw)->close(); !st) {
        dropPart();
        return fail(sfmt(tr("打包失败: %v"), st.error()));
    }
    if (auto st = replaceWithFile(part, target); !st) return fail(sfmt(tr("写入压缩包失败: %v"), st.error()));
    return target;
}

// A contest.json decides if there is one; only without it do folders named "data" count. Names
// that are not legal are ignored here, and extractContestArchive refuses them later.
std::string archiveRootPrefix(const std::vector<std::string>& entryNames) {
    std::optional<std::string> best;
    auto propose = [&](std::string p) {
        // The shortest prefix wins, so the outermost contest is taken: "round1/contest.json" beats
        // "round1/old/contest.json" and gives "round1/". Among equal lengths the first stays.
        if (!best || p.size() < best->size()) best = std::move(p);
    };
    for (const auto& n : entryNames) {
        auto norm = archiveEntryPath(n);
        if (!norm) continue;
        // The slash makes it a whole path part, so "mycontest.json" does not match.
        if (*norm == "contest.json" || endsWith(*norm, "/contest.json"))
            propose(norm->substr(0, norm->size() - std::string("contest.json").size()));
    }
    if (best) return *best;
    for (const auto& n : entryNames) {
        auto norm = archiveEntryPath(n);
        if (!norm) continue;
        auto parts = splitString(*norm, '/');
        // The first "data" part counts: "up/data/data/1.in" gives "up/".
        auto at = std::find(parts.begin(), parts.end(), "data");
        if (at == parts.end()) continue;
        std::vector<std::string> before(parts.begin(), at);
        // With nothing before "data" the prefix must be empty; a lone "/" would match no entry.
        propose(before.empty() ? "" : joinStrings(before, "/") + "/");
    }
    return best.value_or("");
}

Result<contest> restoreContestFromArchive(const std::string& folder, const std::string& archive,
                                          const std::string& name) {
    auto text = readFile(joinPath(folder, "contest.json"));
    if (!text) return fail(sfmt(tr("读取数据包里的比赛配置失败: %v"), text.error()));
    auto cfg = parseContestConfig(*text);
    if (!cfg) return fail(sfmt(tr("数据包里的比赛配置损坏: %v"), cfg.error()));
    // Comes before any folder is made, so a refused configuration leaves nothing behind.
    if (auto bad = illegalName(*cfg)) return fail(sfmt(tr("数据包里有非法路径: %s"), *bad));

    std::string contestName = name;
    // The caller's name goes first, then the trimmed one in the configuration, then the archive's
    // file name without its extension.
    if (contestName.empty()) contestName = trimSpace(cfg->Name);
    if (contestName.empty()) contestName = stemOf(archive);
    std::string dir = joinPath(contestsDir(), contestID(contestName));
    auto exists = [&] { return fail(sfmt(tr("已存在同名模拟赛 %s（%s）"), contestName, dir)); };
    if (pathExists(dir)) return exists();
    if (auto st = makeDirs(contestsDir()); !st) return fail(sfmt(tr("创建比赛目录失败: %v"), st.error()));
    // Made exclusively, so that two imports of one name never share (and then remove) a folder.
    if (mkdir(dir.c_str(), 0755) != 0) {
        if (errno == EEXIST) return exists();
        return fail(sfmt(tr("创建比赛目录失败: %v"), Error{osErrorText("mkdir", dir, errno)}));
    }
    for (const char* part : {"data", "source"}) {
        std::string from = joinPath(folder, part);
        // A missing source/ is accepted, as a contest may be packed without submissions; a missing
        // data/ is refused after the loop.
        if (!dirExists(from)) continue;
        if (auto st = copyDir(from, joinPath(dir, part)); !st) {
            removeTree(dir);
            return fail(sfmt(tr("解压 %s/ 失败: %v"), part, st.error()));
        }
    }
    if (!dirExists(joinPath(dir, "data"))) {
        removeTree(dir);
        return fail(tr("数据包里没有 data/ 文件夹"));
    }
    // The problems, players and sources are taken as stored, without a new scan of the files. Only
    // the name, the import stamp and the origin are set anew.
    contest c{dir, std::move(*cfg)};
    c.Cfg.Name = contestName;
    c.Cfg.ImportedAt = nowStamp();
    c.Cfg.SourceDir = archive;
    if (auto st = save(c); !st) {
        removeTree(dir);
        return fail(sfmt(tr("写入比赛配置失败: %v"), st.error()));
    }
    return c;
}

Result<contest> importContestArchive(const std::string& archive, const std::string& name) {
    if (notARegularFile(archive)) return fail(sfmt(tr("%s 不是 zip 文件"), archive));
    zipArchive za;
    int code = 0;
    za.z = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (!za.z) return fail(sfmt(tr("打不开数据包: %v"), Error{zipCodeText(code)}));
    zip_int64_t count = zip_get_num_entries(za.z, 0);
    std::vector<std::string> names;
    // Every entry is kept, in order, because extractContestArchive uses the position in this list
    // as the archive index.
    for (zip_int64_t i = 0; i < count; i++) {
        const char* n = zip_get_name(za.z, static_cast<zip_uint64_t>(i), 0);
        if (!n) return fail(sfmt(tr("打不开数据包: %v"), Error{zip_strerror(za.z)}));
        names.emplace_back(n);
    }
    std::string prefix = archiveRootPrefix(names);

    if (auto st = makeDirs(contestsDir()); !st) return fail(sfmt(tr("创建比赛目录失败: %v"), st.error()));
    // The ".unzip-" start is what the contest store looks for to pass over work folders, so both
    // places must change together. mkdtemp writes the final name into this string.
    std::string pattern = joinPath(contestsDir(), ".unzip-XXXXXX");
    if (!mkdtemp(pattern.data()))
        return fail(sfmt(tr("创建临时目录失败: %v"), Error{osErrorText("mkdir", pattern, errno)}));
    treeGuard work{pattern};
    if (auto st = extractContestArchive(za.z, names, prefix, work.path); !st) return std::unexpected(st.error());

    if (fileExists(joinPath(work.path, "contest.json"))) return restoreContestFromArchive(work.path, archive, name);
    // importContest would name the contest after its folder, here the random work folder, so the
    // archive's stem is given when no name was asked for.
    auto c = importContest(work.path, name.empty() ? stemOf(archive) : name);
    if (!c) return c;
    // importContest recorded the work folder as the origin, and that folder is gone after this
    // call, so the archive is put in its place and the configuration saved again.
    c->Cfg.SourceDir = archive;
    if (auto st = save(*c); !st) {
        // The contest was already complete, yet it is removed so that a reported failure leaves no
        // contest behind.
        removeTree(c->Dir);
        return fail(sfmt(tr("写入比赛配置失败: %v"), st.error()));
    }
    return c;
}

}  // namespace mrw
