/*
 * Finds the latest release, downloads its archive with a detached signature, checks one against
 * the other and unpacks the executables for the install step. The checking half ends in
 * fetchLatestUpdate and reports failure as empty values; the installing half returns a Status or
 * Result that carries the error. downloadAndExtractUpdate runs address building, signature,
 * archive, verification and extraction in that order, and installUpdatePackage takes the package
 * it returns. Extraction does no verification of its own, so it must stay behind that step.
 * Settings are read through activeUpdateConfig, which copies them under configMu.
 */
#include "update/update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/http.hpp"
#include "base/i18n.hpp"
#include "base/json.hpp"
#include "base/paths.hpp"
#include "base/signature.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "base/zip.hpp"
#include "base/version.hpp"

namespace mrw {

namespace {

// Guards testConfig. It is not recursive, so nothing that runs while it is held may call
// activeUpdateConfig, nor updateAddressAllowed, which can reach it for an http address.
std::mutex configMu;
std::optional<updateConfig> testConfig;

std::string userAgent() { return std::string("Marrow/") + mrwVersion; }

// Expects the host as updateAddressAllowed prepares it: lower case and without trailing dots.
bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || startsWith(host, "127.");
}

// One path segment: everything but the unreserved characters escaped, "." and ".." included.
std::string escapePathSegment(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    // Dots are normally kept, so "v1.0" passes unchanged, but a segment that is only "." or ".."
    // would be resolved as a path step; ".." therefore becomes "%2E%2E".
    bool dotsOnly = s == "." || s == "..";
    std::string out;
    // The unsigned type keeps bytes above 127 from turning into negative indexes into hex. For "/"
    // (0x2F) the two halves are 2 and 15, which gives "%2F".
    for (unsigned char c : s) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '~' || (c == '.' && !dotsOnly);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A GET of a small JSON document for the check; none on any failure.
std::optional<json> fetchJSON(const std::string& address, const std::string& accept) {
    if (address.empty() || !updateAddressAllowed(address)) return std::nullopt;
    httpRequest req;
    req.URL = address;
    req.Headers = {{"Accept", accept}};
    req.TimeoutMS = activeUpdateConfig().CheckTimeoutMS;
    // Redirect targets go through the same rule as the first address, so an https address cannot
    // lead on to a refused one.
    req.AllowRedirect = updateAddressAllowed;
    auto r = httpDo(req);
    // A cut or broken body counts as a failure even with status 200, so a partial document is
    // never parsed.
    if (!r || r->Code != 200 || r->Truncated || !r->BodyError.empty()) return std::nullopt;
    auto doc = parseJSON(r->Body);
    if (!doc || !doc->is_object()) return std::nullopt;
    return *doc;
}

// Returns the decoded key, or none with the reason in why; why is left untouched on success. A key
// of nothing but white space counts as missing.
std::optional<std::string> configuredKey(Error& why) {
    std::string key = activeUpdateConfig().PublicKey;
    if (trimSpace(key).empty()) {
        why.Message = tr("此版本没有内置发布签名公钥，无法验证更新包。");
        return std::nullopt;
    }
    auto raw = decodeEd25519PublicKey(key);
    if (!raw) why.Message = tr("内置的发布签名公钥无效，无法验证更新包。");
    return raw;
}

Status refusedAddress(const std::string& address) { return fail(sfmt(tr("不可用的更新地址（须为 https 且不是占位地址）：%s"), address)); }

}  // namespace

updateConfig buildUpdateConfig() {
    updateConfig c;
    c.ReleaseAPI = releaseMetadataURL();
    c.VersionFile = versionFileURL();
    c.MirrorPrefix = mirrorProxyPrefix();
    c.ReleaseDownload = releaseDownloadURL();
    c.PublicKey = releasePublicKey();
    return c;
}

// Returns a copy, so the caller can use it without the lock. Each call reads the settings afresh:
// a function that needs several matching values should take one copy, as updateAssetURLs does.
updateConfig activeUpdateConfig() {
    std::lock_guard lk(configMu);
    return testConfig ? *testConfig : buildUpdateConfig();
}

void setUpdateConfigForTests(std::optional<updateConfig> config) {
    std::lock_guard lk(configMu);
    testConfig = std::move(config);
}

// Also serves as the redirect check of every request here. The URL must pass httpCheckURL first;
// the scheme is then cut at the first colon. The settings are consulted only for http, since https
// needs no permission from them.
bool updateAddressAllowed(const std::string& url) {
    if (!httpCheckURL(url)) return false;
    auto host = httpURLHost(url);
    if (!host) return false;
    std::string h = asciiLower(*host);
    while (!h.empty() && h.back() == '.') h.pop_back();
    // The reserved domain of the build's placeholders never resolves: such a build asks nobody.
    if (h == "example" || endsWith(h, ".example")) return false;
    std::string scheme = asciiLower(url.substr(0, url.find(':')));
    if (scheme == "https") return true;
    return scheme == "http" && activeUpdateConfig().AllowLoopbackHTTP && isLoopbackHost(h);
}

// Accepts one to three numbers with an optional leading "v"; missing ones are 0, so "v2" reads as
// 2.0.0. Each part is cut at its first "-", so "1.4.2-rc1" equals 1.4.2 and pre-releases do not
// order before their release.
semver parseSemver(std::string_view text) {
    std::string t = trimSpace(text);
    if (!t.empty() && t[0] == 'v') t.erase(0, 1);
    if (t.empty()) return {};
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 2) {
        size_t dot = t.find('.', start);
        if (dot == std::string::npos) break;
        parts.push_back(t.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(t.substr(start));
    uint64_t nums[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size(); i++) {
        std::string p = parts[i].substr(0, parts[i].find('-'));
        if (!p.empty() && p[0] == '+') p.erase(0, 1);
        if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) return {};
        uint64_t n = 0;
        for (char c : p) {
            uint64_t d = static_cast<uint64_t>(c - '0');
            // Tested before multiplying, so n never wraps. With n = 922337203685477580 a next
            // digit 7 gives exactly INT64_MAX and passes; with 8 the limit drops to
            // 922337203685477579 and the text is rejected.
            if (n > (uint64_t{INT64_MAX} - d) / 10) return {};  // beyond a signed 64-bit number
            n = n * 10 + d;
        }
        nums[i] = n;
    }
    return {true, nums[0], nums[1], nums[2]};
}

// An unreadable version on either side gives false, so an empty result of a failed check never
// counts as newer.
bool isNewerVersion(std::string_view candidate, std::string_view current) {
    semver a = parseSemver(candidate), b = parseSemver(current);
    if (!a.Valid || !b.Valid) return false;
    if (a.Major != b.Major) return a.Major > b.Major;
    if (a.Minor != b.Minor) return a.Minor > b.Minor;
    return a.Patch > b.Patch;
}

std::string fetchGitHubUpdateFrom(const std::string& address) {
    auto doc = fetchJSON(address, "application/vnd.github+json");
    std::string tag;
    if (!doc || !jsonRead(*doc, "tag_name", tag)) return "";
    return trimSpace(tag);
}

std::string fetchGitHubUpdate() {
    updateConfig c = activeUpdateConfig();
    if (c.MirrorPrefix.empty() || c.ReleaseAPI.empty()) return "";
    return fetchGitHubUpdateFrom(c.MirrorPrefix + c.ReleaseAPI);
}

std::string fetchGitHubUpdateFallback() { return fetchGitHubUpdateFrom(activeUpdateConfig().ReleaseAPI); }

updateCheck fetchMirrorUpdate() {
    std::string address = activeUpdateConfig().VersionFile;
    if (address.empty()) return {};
    // The time in the query makes the address differ from one check to the next, so a cache keyed
    // by address does not answer with an old document.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    address += (address.find('?') == std::string::npos ? "?t=" : "&t=") + std::to_string(ns.count());
    auto doc = fetchJSON(address, "application/json");
    std::string version, link;
    if (!doc || !jsonRead(*doc, "version", version) || !jsonRead(*doc, "github", link)) return {};
    return {trimSpace(version), trimSpace(link)};
}

// The first two sources must give a readable version, otherwise the next one is asked. The last
// answer is returned unchecked and may be empty or no version; isNewerVersion turns both down.
updateCheck fetchLatestUpdate() {
    if (std::string tag = fetchGitHubUpdate(); !tag.empty() && parseSemver(tag).Valid) return {tag, ""};
    if (updateCheck doc = fetchMirrorUpdate(); !doc.Version.empty() && parseSemver(doc.Version).Valid) return doc;
    return {fetchGitHubUpdateFallback(), ""};
}

bool isUpdateBinaryName(std::string_view name) {
    std::string n = asciiLower(name);
    return n == "mrw" || n == "mrw-gui" || n == "mrw-run" || n == "libmrw_gui.so";
}

// The count is raised before the callback, so done already includes this piece. An empty callback
// is allowed; empty pieces are not reported.
void updateProgressReader::read(std::string_view piece) {
    if (piece.empty()) return;
    done += static_cast<int64_t>(piece.size());
    if (progress) progress(done, total);
}

// Has to be called explicitly, as the struct has no destructor. The paths in files are dead
// afterwards. An empty dir is skipped, and a failed removal is ignored.
void updatePackage::cleanup() const {
    if (!dir.empty()) (void)removeTreeNoFollow(dir);
}

// The version is escaped as a single segment, so a slash in it cannot add a path level. Trailing
// slashes of the base are dropped to avoid a double one. Without a version or a download base the
// list is empty, which downloadUpdateArchive reports as an error.
std::vector<std::string> updateAssetURLs(std::string_view version) {
    updateConfig c = activeUpdateConfig();
    if (version.empty() || c.ReleaseDownload.empty()) return {};
    std::string base = c.ReleaseDownload;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string direct = base + "/" + escapePathSegment(version) + "/" + updateArchiveName;
    std::vector<std::string> out;
    if (!c.MirrorPrefix.empty()) out.push_back(c.MirrorPrefix + direct);
    out.push_back(direct);
    return out;
}

// On success the folder stays and belongs to the caller, who passes the package to
// installUpdatePackage or calls cleanup.
Result<updatePackage> downloadAndExtractUpdate(std::string_view version, const updateProgress& progress) {
    // Without a key nothing could ever verify: no download is started.
    Error why;
    if (!configuredKey(why)) return std::unexpected(why);
    auto dir = makeUpdatePackageFolder();
    if (!dir) return std::unexpected(dir.error());
    updatePackage pkg{*dir, {}};
    std::string archive = joinPath(pkg.dir, updateArchiveName);
    if (auto st = downloadUpdateArchive(updateAssetURLs(version), archive, progress); !st) {
        pkg.cleanup();
        return std::unexpected(st.error());
    }
    auto files = extractUpdateArchive(archive, pkg.dir);
    if (!files) {
        pkg.cleanup();
        return std::unexpected(files.error());
    }
    pkg.files = std::move(*files);
    return pkg;
}

// An address counts as good only when signature, archive and verification all succeed; each step
// is skipped once an earlier one failed. Both files are removed before the next address, so a
// signature from one source is not left beside an archive from another. When all fail, the error
// of the last address is returned. Progress starts again from zero for each archive attempt.
Status downloadUpdateArchive(const std::vector<std::string>& addresses, const std::string& destination,
                             const updateProgress& progress) {
    if (addresses.empty()) return fail(tr("没有可用的下载源。"));
    std::string signature = destination + updateSignatureSuffix;
    Error last;
    for (const std::string& address : addresses) {
        // The small signature first: an unsigned release fails before its archive is fetched.
        Status st = downloadUpdateSignature(address + updateSignatureSuffix, signature);
        if (st) st = downloadOneUpdate(address, destination, progress);
        if (st) st = verifyUpdateArchive(destination, signature);
        if (st) return {};
        last = st.error();
        (void)removeFileIfExists(destination);
        (void)removeFileIfExists(signature);
    }
    return std::unexpected(last);
}

Status downloadOneUpdate(const std::string& address, const std::string& destination, const updateProgress& progress) {
    if (!updateAddressAllowed(address)) return refusedAddress(address);
    httpRequest req;
    req.URL = address;
    req.Headers = {{"User-Agent", userAgent()}};
    req.TimeoutMS = activeUpdateConfig().DownloadTimeoutMS;
    req.BodyCap = static_cast<size_t>(updateArchiveCap);
    req.AllowRedirect = updateAddressAllowed;
    updateProgressReader reader;
    reader.progress = progress;
    int fd = -1;
    std::optional<Error> writeErr;
    bool tooLarge = false;
    // Streams the body to disk instead of holding it in memory. The file is opened at the first
    // accepted piece, so an error page or an oversized declared length leaves destination
    // untouched. The reasons for refusing a piece are kept in writeErr and tooLarge, which are
    // read after httpDo returns.
    req.BodySink = [&](int code, int64_t declared, std::string_view piece) {
        if (code != 200) return false;  // an error page is not kept
        if (declared > updateArchiveCap) {
            tooLarge = true;
            return false;
        }
        if (fd < 0) {
            // O_NOFOLLOW makes the open fail when destination is a symbolic link, instead of
            // writing to the link's target.
            fd = open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                writeErr = Error{osErrorText("open", destination, errno)};
                return false;
            }
        }
        if (auto w = writeAllBytes(fd, piece, destination); !w) {
            writeErr = w.error();
            return false;
        }
        reader.total = declared;
        reader.read(piece);
        return true;
    };
    auto r = httpDo(req);
    // Closed before any return below, so no path leaks the descriptor. A failing close can be the
    // first sign of a lost write, but an earlier write error is kept as the cause.
    if (fd >= 0 && close(fd) != 0 && !writeErr) writeErr = Error{osErrorText("close", destination, errno)};
    if (!r) return std::unexpected(r.error());
    if (r->Code != 200) return fail("HTTP " + r->Status);
    if (writeErr) return std::unexpected(*writeErr);
    if (tooLarge || r->Truncated) return fail(sfmt(tr("更新包过大（超过 %s）。"), humanSize(updateArchiveCap)));
    if (!r->BodyError.empty()) return fail(r->BodyError);
    // A total of -1 means no length was declared, and then there is nothing to compare with.
    if (reader.total >= 0 && reader.done != reader.total) return fail(tr("更新包下载不完整。"));
    if (fd < 0) return writeFile(destination, "", 0600);  // an empty answer is an empty file
    return {};
}

Status downloadUpdateSignature(const std::string& address, const std::string& destination) {
    if (!updateAddressAllowed(address)) return refusedAddress(address);
    httpRequest req;
    req.URL = address;
    req.Headers = {{"User-Agent", userAgent()}};
    req.TimeoutMS = activeUpdateConfig().DownloadTimeoutMS;
    // A signature is small enough to be kept in memory; one that runs past the cap is refused as
    // invalid rather than saved cut.
    req.BodyCap = static_cast<size_t>(updateSignatureCap);
    req.AllowRedirect = updateAddressAllowed;
    auto r = httpDo(req);
    if (!r) return fail(sfmt(tr("无法下载更新包签名：%v"), r.error()));
    if (r->Code != 200) return fail(sfmt(tr("无法下载更新包签名：%v"), "HTTP " + r->Status));
    if (!r->BodyError.empty()) return fail(sfmt(tr("无法下载更新包签名：%v"), r->BodyError));
    if (r->Truncated) return fail(tr("更新包签名无效。"));
    return writeFile(destination, r->Body, 0600);
}

// Separates a check that could not be made, which returns its own error, from one that was made
// and failed, which returns the invalid-signature text.
Status verifyUpdateArchive(const std::string& archive, const std::string& signature) {
    Error why;
    auto key = configuredKey(why);
    if (!key) return std::unexpected(why);
    auto sig = readFile(signature);
    if (!sig) return std::unexpected(sig.error());
    auto ok = fileSignatureValid(archive, *sig, *key);
    if (!ok) return std::unexpected(ok.error());
    if (!*ok) return fail(tr("更新包签名无效。"));
    return {};
}

Result<std::map<std::string, std::string>> extractUpdateArchive(const std::string& archive, const std::string& folder) {
    return extractUpdateZip(archive, folder);
}

// Folder parts of entry names are discarded, so "bin\mrw" and "bin/mrw" both land as "mrw"
// directly in folder; of entries with the same base name the later one wins. Other files are
// skipped without an error. Files written before a failure stay behind, and
// downloadAndExtractUpdate removes them with the folder.
Result<std::map<std::string, std::string>> extractUpdateZip(const std::string& archive, const std::string& folder) {
    auto z = zipReader::open(archive);
    if (!z) return std::unexpected(z.error());
    std::map<std::string, std::string> files;
    for (uint64_t i = 0; i < (*z)->count(); i++) {
        auto info = (*z)->entry(i);
        if (!info) return std::unexpected(info.error());
        std::string name = replaceAll(info->Name, "\\", "/");
        if (name.empty() || name.back() == '/') continue;  // a folder
        name = name.substr(name.rfind('/') + 1);
        if (!isUpdateBinaryName(name)) continue;
        Error tooLarge{sfmt(tr("更新包中的 %s 过大（超过 %s）。"), name, humanSize(updateEntryCap))};
        if (info->Size > static_cast<uint64_t>(updateEntryCap)) return std::unexpected(tooLarge);
        // The size in the archive's record is only a claim, so the data are measured too. Reading
        // with a limit one byte above the cap lets an entry of exactly the cap pass while a longer
        // one is still noticed.
        auto data = (*z)->read(i, static_cast<uint64_t>(updateEntryCap) + 1);
        if (!data) return std::unexpected(data.error());
        if (data->size() > static_cast<size_t>(updateEntryCap)) return std::unexpected(tooLarge);
        if (auto st = writeUpdateBinary(folder, name, *data); !st) return std::unexpected(st.error());
        files[name] = joinPath(folder, name);
    }
    return files;
}

Status writeUpdateBinary(const std::string& folder, const std::string& name, std::string_view data) {
    std::string path = joinPath(folder, name);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (fd < 0) return failErrno("open", path, errno);
    Status st = writeAllBytes(fd, data, path);
    // The mode given to open is reduced by the umask and ignored for an existing file, so the
    // execute bits are set again here.
    if (st && fchmod(fd, 0755) != 0) st = failErrno("chmod", path, errno);
    // The descriptor is closed on failure as well, and the first error is the one returned.
    if (close(fd) != 0 && st) st = failErrno("close", path, errno);
    return st;
}

Status installUpdatePackage(const updatePackage& package) {
    auto exe = currentUpdateExecutable();
    if (!exe) return std::unexpected(exe.error());
    // The lookup is case-sensitive, unlike isUpdateBinaryName: the archive must spell the name
    // exactly as currentUpdateExecutable gives it.
    if (!package.files.contains(exe->Name)) return fail(sfmt(tr("更新包缺少当前入口 %s。"), exe->Name));
    // The helper cannot report back once this process has ended: a folder it cannot write is refused now.
    if (access(exe->Folder.c_str(), W_OK) != 0) return fail(sfmt(tr("无法写入安装目录 %s，请手动更新。"), exe->Folder));
    return finishUpdateInstall(exe->Folder, package.dir);
}

}  // namespace mrw
