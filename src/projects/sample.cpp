/*
 * Pairs the input and expected-output files of a project folder into samples and keeps the ordered
 * list of their ids in an index file. syncSamples derives the index from the files present, while
 * writeSample and deleteSample change the files first and the index after them. These three change
 * the index through updateIndex, which holds the store lock from the read to the write. readIndex
 * takes no lock and gives an empty list when the file cannot be read, so a change must not be
 * built on it.
 */
#include "projects/sample.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

// Ids are joined to the project folder with an extension added, so a separator in one would lead
// into another folder.
bool validSampleId(const std::string& id) {
    return !trimSpace(id).empty() && id != "." && id != ".." && id.find_first_of("/\\") == std::string::npos;
}

namespace {

// Invalid lines are dropped here, so callers can build file names from the ids they get, even if
// the index was edited by hand.
std::vector<std::string> indexLines(const std::string& text) {
    std::vector<std::string> ids;
    for (const auto& line : splitString(text, '\n')) {
        std::string id = trimSpace(line);
        if (!id.empty() && validSampleId(id)) ids.push_back(std::move(id));
    }
    return ids;
}

}  // namespace

std::vector<std::string> readIndex(const project& p) {
    auto data = readFile(samplesPath(p), storeFileCap);
    return data ? indexLines(*data) : std::vector<std::string>{};
}

Status writeIndex(const project& p, const std::vector<std::string>& ids) {
    Status st = ids.empty() ? removeFileIfExists(samplesPath(p)) : makeDirs(metaDir(p));
    if (st && !ids.empty()) st = writeFileAtomic(samplesPath(p), joinStrings(ids, "\n") + "\n");
    if (!st) return fail(sfmt(tr("写入 %s 失败: %v"), samplesPath(p), st.error()));
    return {};
}

Status updateIndex(const project& p, const std::function<bool(std::vector<std::string>&)>& change) {
    // Links are refused before the folder is made, so that neither step works through one.
    if (auto r = refuseLinksBelow(p.Dir, samplesPath(p)); !r) return r;
    if (auto r = makeDirs(metaDir(p)); !r) return fail(sfmt(tr("写入 %s 失败: %v"), samplesPath(p), r.error()));
    return withStoreLock(samplesPath(p), [&]() -> Status {
        auto text = readStoreForUpdate(samplesPath(p));
        // A failed read ends the update here; taking it for an empty index would overwrite the
        // registered ids.
        if (!text) return std::unexpected(text.error());
        auto ids = indexLines(*text);
        if (!change(ids)) return {};
        return writeIndex(p, ids);
    });
}

// ".ans" wins when both files exist. With neither present the answer is ".out", the name a new
// sample gets.
std::string expectedExt(const std::string& dir, const std::string& id) {
    return fileExists(joinPath(dir, id + ".ans")) ? ".ans" : ".out";
}

Result<sampleSyncResult> syncSamples(const project& p, bool write) {
    auto names = folderNames(p.Dir);
    if (!names) return std::unexpected(names.error());
    std::set<std::string> inputs, outputs;
    std::set<std::string> notRegular;
    for (const auto& name : *names) {
        struct stat st;
        bool isIn = endsWith(name, ".in"), isOut = endsWith(name, ".out") || endsWith(name, ".ans");
        // stat follows links, so a link to a regular file counts as a sample file; a link without
        // a target is skipped.
        if (!isIn && !isOut) continue;
        // Only regular files pair into samples: a FIFO or a device could never be read.
        if (stat(joinPath(p.Dir, name).c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) {
            // A folder is never meant as a sample; a FIFO, a device or a link to one is reported.
            if (!S_ISDIR(st.st_mode)) notRegular.insert(name);
            continue;
        }
        std::string stem;
        // ".in" has 3 characters and the two output extensions have 4: "12.in" and "12.ans" both
        // give "12". The sets hold an id once even when both output files exist.
        stem = name.substr(0, name.size() - (isIn ? 3 : 4));
        // The index is trimmed when read: an id that would not survive that cannot be registered.
        if (stem != trimSpace(stem) || !validSampleId(stem)) continue;
        (isIn ? inputs : outputs).insert(stem);
    }

    sampleSyncResult res;
    res.NotRegular.assign(notRegular.begin(), notRegular.end());
    std::vector<std::string> paired;
    for (const auto& id : inputs)
        if (outputs.count(id)) paired.push_back(id);
        else res.InOnly.push_back(id);
    for (const auto& id : outputs)
        if (!inputs.count(id)) res.OutOnly.push_back(id);

    std::set<std::string> pairedSet(paired.begin(), paired.end());
    // Keeps the index order, drops ids without a complete pair and appends new ones in byte order.
    // With index 3, 9 and pairs 1, 3 on disk, Added is 1, the working list is 3, 9, 1, Removed is
    // 9 and the new index is 3, 1.
    auto resync = [&](std::vector<std::string>& index) {
        res.Added.clear();
        res.Removed.clear();
        std::set<std::string> indexed(index.begin(), index.end());
        for (const auto& id : paired)
            if (!indexed.count(id)) res.Added.push_back(id);
        std::vector<std::string> working = index;
        working.insert(working.end(), res.Added.begin(), res.Added.end());
        std::vector<std::string> next;
        for (auto& id : working)
            if (pairedSet.count(id)) next.push_back(std::move(id));
            else res.Removed.push_back(std::move(id));
        index = std::move(next);
        return true;  // the index is rewritten whole, in its cleaned form
    };
    // The dry run applies the same change to a copy, so it reports what a writing run would do
    // with that index.
    if (!write) {
        auto index = readIndex(p);
        resync(index);
        return res;
    }
    // Here resync runs on the index read under the lock, so Added and Removed describe the list
    // that is really replaced.
    if (auto st = updateIndex(p, resync); !st) return std::unexpected(st.error());
    return res;
}

std::vector<std::string> syncWarnings(const project& p, const sampleSyncResult& r) {
    std::vector<std::string> lines;
    for (const auto& name : r.NotRegular) lines.push_back(sfmt(tr("! %s 不是普通文件，已跳过\n"), name));
    for (const auto& id : r.InOnly) lines.push_back(sfmt(tr("! %s.in 缺少 .out 或 .ans\n"), id));
    for (const auto& id : r.OutOnly) lines.push_back(sfmt(tr("! %s 缺少 .in\n"), id + expectedExt(p.Dir, id)));
    return lines;
}

// Any kind other than "out" gives the input file.
std::string sampleFilePath(const project& p, const std::string& id, const std::string& kind) {
    if (kind == "out") return joinPath(p.Dir, id + expectedExt(p.Dir, id));
    return joinPath(p.Dir, id + ".in");
}

Result<sampleTexts> readSample(const project& p, const std::string& id) {
    sampleTexts t;
    auto in = readFile(joinPath(p.Dir, id + ".in"));
    if (!in) return fail(sfmt(tr("读取 %s.in 失败: %v"), id, in.error()));
    auto out = readFile(sampleFilePath(p, id, "out"));
    if (!out) return fail(sfmt(tr("读取样例输出失败: %v"), out.error()));
    t.Input = std::move(*in);
    t.Expected = std::move(*out);
    return t;
}

Status writeSample(const project& p, const std::string& rawId, const std::string& input, const std::string& expected) {
    std::string id = trimSpace(rawId);
    if (id.empty() || !validSampleId(id)) return fail(sfmt(tr("非法的样例编号: %q"), id));
    // An existing ".ans" is the file that expectedExt picks, so the new text must go there; an
    // ".out" beside it would not be read.
    bool hasAns = fileExists(joinPath(p.Dir, id + ".ans"));
    for (const auto& [path, text] : {std::pair{joinPath(p.Dir, id + ".in"), &input},
                                     {joinPath(p.Dir, id + (hasAns ? ".ans" : ".out")), &expected}}) {
        if (auto r = refuseLinksBelow(p.Dir, path); !r) return r;
        if (auto r = writeFileAtomic(path, *text); !r) return fail(sfmt(tr("写入 %s 失败: %v"), path, r.error()));
    }
    // A new id is registered only after both files were written. An id already in the index keeps
    // its place, and the index is not rewritten.
    return updateIndex(p, [&](std::vector<std::string>& index) {
        if (std::find(index.begin(), index.end(), id) != index.end()) return false;
        index.push_back(id);
        return true;
    });
}

Status deleteSample(const project& p, const std::string& id) {
    if (!validSampleId(id)) return fail(sfmt(tr("非法的样例编号: %q"), id));
    // Both output forms go, since an ".ans" or ".out" left behind would show up as an output
    // without an input in the next sync.
    for (const char* ext : {".in", ".out", ".ans"})
        if (auto r = removeFileIfExists(joinPath(p.Dir, id + ext)); !r) return r;
    return updateIndex(p, [&](std::vector<std::string>& index) { return std::erase(index, id) > 0; });
}

namespace {

// The whole number at the start of s (blanks skipped, an optional sign, the rest ignored), saturated
// at the bounds of int64.
std::optional<int64_t> leadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        i++;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    int64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
        int d = s[i] - '0';
        // The test runs before the multiplication, so nothing overflows. For n =
        // 922337203685477580 and d = 7 the limit (top - 7) / 10 equals n, and the result is
        // exactly top; with d = 8 the limit is one less, so n becomes top. Further digits leave it
        // there.
        n = n > (top - d) / 10 ? top : n * 10 + d;
    }
    // The negative bound is -top, not the lowest int64, so the negation cannot overflow.
    return negative ? -n : n;
}

}  // namespace

// For "2", "sample7" and "x" the candidate goes from 1 to 3, then to 8, and "x" changes nothing,
// so the result is "8". Numbers below the candidate are passed over, so the order of the ids does
// not matter.
std::string nextSampleID(const std::vector<std::string>& ids) {
    int64_t candidate = 1;
    for (const std::string& id : ids) {
        std::string_view rest = id;
        if (rest.size() >= 6 && rest.starts_with("sample")) rest.remove_prefix(6);
        auto n = leadingNumber(rest);
        if (!n || *n < candidate) continue;
        candidate = *n == std::numeric_limits<int64_t>::max() ? *n : *n + 1;
    }
    return std::to_string(candidate);
}

std::string freeSampleID(const project& p) {
    std::vector<std::string> ids = readIndex(p);
    std::string id = nextSampleID(ids);
    // An id counts as used if it is registered or if any one of its files exists. With index 1, 2
    // and a stray "3.in", the proposal "3" is taken and the result is "4".
    auto used = [&](const std::string& c) {
        if (std::find(ids.begin(), ids.end(), c) != ids.end()) return true;
        for (const char* ext : {".in", ".out", ".ans"})
            if (fileExists(joinPath(p.Dir, c + ext))) return true;
        return false;
    };
    // nextSampleID gives a plain whole number; at the top of int64 it stays there.
    for (int64_t n = std::stoll(id); used(id) && n < std::numeric_limits<int64_t>::max();) id = std::to_string(++n);
    return id;
}

}  // namespace mrw
