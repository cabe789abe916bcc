/*
 * Reads and writes key=value files and builds typed preferences on them. The lenient readIni turns
 * a failed read into an empty table and serves the guiPref getters; the strict readIniForUpdate
 * reports it and serves updateIni. Preference setters pass through setIniValue, which checks key
 * and value, to updateIni, which does the locked rewrite. The global path needs setBaseDir first:
 * until then getters give their defaults and setters fail.
 */
#include "base/settings.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {
std::string& baseDirRef() {
    static std::string dir;
    return dir;
}
}  // namespace

const std::string& baseDir() { return baseDirRef(); }
void setBaseDir(std::string dir) { baseDirRef() = std::move(dir); }

std::string globalConfigPath() {
    if (baseDir().empty()) return {};
    return joinPath(baseDir(), "config");
}

// Splits at the first "=", so "a=b=c" gives key "a" and value "b=c"; a repeated key keeps its last
// value. Comments and lines without "=" do not enter the table, so a rewrite drops them.
settingsTable parseIni(const std::string& bytes) {
    settingsTable t;
    for (const auto& raw : splitString(bytes, '\n')) {
        std::string line = trimSpace(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        t[trimSpace(std::string_view(line).substr(0, eq))] = trimSpace(std::string_view(line).substr(eq + 1));
    }
    return t;
}

std::string iniText(const settingsTable& table) {
    std::string out = "# updated by mrw\n";
    for (const auto& [k, v] : table) out += k + "=" + v + "\n";
    return out;
}

settingsTable readIni(const std::string& path) {
    if (path.empty()) return {};
    auto data = readFile(path, storeFileCap);
    return data ? parseIni(*data) : settingsTable{};
}

Result<settingsTable> readIniForUpdate(const std::string& path) {
    auto data = readFile(path, storeFileCap);
    if (data) return parseIni(*data);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link without a target counts as existing and
    // gives the error, not an empty table.
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return settingsTable{};
    return fail(sfmt(tr("读取 %s 失败: %v"), path, data.error()));
}

Status writeIni(const std::string& path, const settingsTable& table) {
    if (path.empty()) return fail(tr("无法获取用户主目录"));
    if (auto r = makeDirs(dirName(path)); !r) return fail(sfmt(tr("写入 %s 失败: %v"), path, r.error()));
    if (auto r = writeFileAtomic(path, iniText(table)); !r) return fail(sfmt(tr("写入 %s 失败: %v"), path, r.error()));
    return {};
}

Status checkSettingKey(const std::string& key) {
    // The explicit length keeps the NUL in the set; without it the literal would end there.
    if (key.empty() || key.find_first_of(std::string_view("=\r\n\0", 4)) != std::string::npos || key[0] == '#' ||
        key[0] == ';')
        return fail(sfmt(tr("非法的配置项: %q"), key));
    return {};
}

// "=" is allowed here, since parseIni splits at the first one only.
Status checkSettingValue(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) return fail(sfmt(tr("配置值不能包含换行: %q"), value));
    if (value.find('\0') != std::string::npos) return fail(sfmt(tr("配置值不能包含 NUL 字符: %q"), value));
    return {};
}

Status updateIni(const std::string& path, const std::function<Status(settingsTable&)>& change) {
    if (path.empty()) return fail(tr("无法获取用户主目录"));
    if (auto r = makeDirs(dirName(path)); !r) return fail(sfmt(tr("写入 %s 失败: %v"), path, r.error()));
    return withStoreLock(path, [&]() -> Status {
        // Read under the lock, so that change starts from what the previous holder wrote.
        auto table = readIniForUpdate(path);
        if (!table) return std::unexpected(table.error());
        if (auto r = change(*table); !r) return r;
        return writeIni(path, *table);
    });
}

Status setIniValue(const std::string& path, const std::string& key, const std::string& value) {
    if (auto r = checkSettingKey(key); !r) return r;
    if (auto r = checkSettingValue(value); !r) return r;
    return updateIni(path, [&](settingsTable& t) -> Status {
        t[key] = value;
        return {};
    });
}

// A key with an empty value counts as unset and gives def.
std::string guiPref(const std::string& key, const std::string& def) {
    auto t = readIni(globalConfigPath());
    auto it = t.find(key);
    return it == t.end() || it->second.empty() ? def : it->second;
}

bool guiPrefBool(const std::string& key, bool def) {
    std::string v = asciiLower(trimSpace(guiPref(key, "")));
    if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
    if (v == "0" || v == "false" || v == "no" || v == "off") return false;
    return def;
}

int64_t guiPrefInt(const std::string& key, int64_t def) {
    std::string v = trimSpace(guiPref(key, ""));
    size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
    if (i == v.size()) return def;
    uint64_t mag = 0;
    const uint64_t limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; i < v.size(); i++) {
        if (v[i] < '0' || v[i] > '9') return def;
        uint64_t d = static_cast<uint64_t>(v[i] - '0');
        // Tests before multiplying, so mag never passes limit. With limit 9223372036854775807 and
        // 922337203685477580 read so far, a 7 still fits and an 8 gives def.
        if (mag > (limit - d) / 10) return def;
        mag = mag * 10 + d;
    }
    // Negated as unsigned, because the magnitude of the lowest int64_t does not fit the signed
    // type.
    return neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

Status setGuiPref(const std::string& key, const std::string& value) {
    return setIniValue(globalConfigPath(), key, value);
}
Status setGuiPrefInt(const std::string& key, int64_t n) { return setGuiPref(key, std::to_string(n)); }
Status setGuiPrefBool(const std::string& key, bool flag) { return setGuiPref(key, flag ? "1" : "0"); }

}  // namespace mrw
