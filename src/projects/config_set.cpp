/*
 * Turns a key and a value given as text into one checked change of a settings file. Each setter
 * reads its file first so that an unreadable one is reported early, then matches the key
 * regardless of ASCII case, maps aliases to one stored key and builds a change. applyChange does
 * the writing for both and hands back the confirmation, so a value refused on the way never
 * reaches the file.
 */
#include "projects/config_set.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "projects/config.hpp"
#include "projects/groups.hpp"
#include "projects/project.hpp"
#include "projects/remotes.hpp"

namespace mrw {

namespace {

// Compared directly because the library's isdigit is undefined for negative char values, which
// bytes of UTF-8 text can be.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal floating-point number: sign, digits with an optional point, optional exponent; no blanks.
bool isDecimalNumber(const std::string& v) {
    size_t i = 0, n = v.size(), digits = 0;
    if (i < n && (v[i] == '+' || v[i] == '-')) i++;
    for (; i < n && isDigit(v[i]); i++) digits++;
    if (i < n && v[i] == '.')
        for (i++; i < n && isDigit(v[i]); i++) digits++;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+" do
    // not.
    if (digits == 0) return false;
    if (i < n && (v[i] == 'e' || v[i] == 'E')) {
        i++;
        if (i < n && (v[i] == '+' || v[i] == '-')) i++;
        size_t exp = 0;
        for (; i < n && isDigit(v[i]); i++) exp++;
        // An exponent mark needs digits of its own: "1e" and "1e+" are refused.
        if (exp == 0) return false;
    }
    // strtod alone would also take leading blanks, hexadecimal, inf and nan, and would ignore a
    // tail, so the whole text must match first. "1.5s" stops at index 3 of 4 and is refused;
    // "1e999" matches but fails the test below as infinite.
    if (i != n) return false;
    // Never a value that is not finite (a number too large to hold): it would overflow once made a limit.
    return std::isfinite(strtod(v.c_str(), nullptr));
}

// An optional sign and decimal digits, within 64 bits.
std::optional<int64_t> parseInteger(const std::string& v) {
    size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
    if (i == v.size()) return std::nullopt;
    uint64_t mag = 0;
    // The negative side reaches one further than the positive one.
    const uint64_t limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; i < v.size(); i++) {
        if (!isDigit(v[i])) return std::nullopt;
        uint64_t d = static_cast<uint64_t>(v[i] - '0');
        // The bound is tested before multiplying, so mag itself cannot overflow. For the positive
        // limit and mag 922337203685477580, a next digit of 7 passes and 8 is refused.
        if (mag > (limit - d) / 10) return std::nullopt;
        mag = mag * 10 + d;
    }
    // Negated while still unsigned, because the magnitude of the smallest value does not fit in
    // int64_t.
    return neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

// "a/b//" becomes "a/b", and a text of slashes alone becomes empty.
std::string stripTrailingSlashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// One change to a settings table: the key to set (or erase) and the confirmation.
struct change {
    std::string Key;
    std::optional<std::string> Value;  // nullopt removes the key
    // Handed to the caller only once the file has been updated.
    std::string Confirmation;
};

Result<std::string> applyChange(const std::string& path, const change& c) {
    // The common check for all keys with a value; a removal has nothing to check.
    if (c.Value)
        if (auto r = checkSettingValue(*c.Value); !r) return std::unexpected(r.error());
    // The table edited is the one updateIni passes in, not the one the setter read earlier, so
    // that earlier copy cannot bring back old values of other keys.
    auto r = updateIni(path, [&](settingsTable& table) -> Status {
        if (c.Value) table[c.Key] = *c.Value;
        else table.erase(c.Key);
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return c.Confirmation;
}

}  // namespace

bool isGlobalConfigItem(const std::string& key) {
    std::string k = asciiLower(key);
    // These names repeat the branches of setGlobalConfig; a key added there must be added here
    // too.
    return k == "lang" || k == "language" || k == "editor" || k == "remote" || k == "remote_token";
}

Result<std::string> setGlobalConfig(const std::string& key, const std::string& value) {
    std::string path = globalConfigPath();
    // An unreadable file is reported before anything else is done.
    if (auto table = readIniForUpdate(path); !table) return std::unexpected(table.error());
    std::string k = asciiLower(key);
    change c;
    if (k == "lang" || k == "language") {
        // asciiLower leaves the Chinese names as they are. " ZH-CN" ends up stored as gui_lang=zh
        // and confirmed as lang=zh.
        std::string v = asciiLower(trimSpace(value));
        std::string lang;
        if (v == "zh" || v == "zh-cn" || v == "zh-hans" || v == "中文") lang = "zh";
        else if (v == "en" || v == "english" || v == "英文") lang = "en";
        else if (v == "auto" || v == "跟随系统") lang = "auto";
        else return fail(tr("language 必须是 zh/en/auto"));
        c = {"gui_lang", lang, "lang=" + lang};
    } else if (k == "editor") {
        c = {"editor", value, "editor=" + value};
    } else if (k == "remote") {
        std::string base = stripTrailingSlashes(value);
        c = {"remote", base, "remote=" + base};
    } else if (k == "remote_token") {
        auto sealed = protectToken(value);
        if (!sealed) return std::unexpected(sealed.error());
        // Stars stand in for the token, so it does not appear wherever the confirmation is shown.
        c = {"remote_token", *sealed, "remote_token=****"};
    } else {
        return fail(sfmt(tr("未知配置项 '%s'"), key));
    }
    return applyChange(path, c);
}

Result<std::string> setProjectConfig([[maybe_unused]] const std::string& name, const std::string& folder,
                                     const std::string& key, const std::string& value) {
    std::string path = projectConfigPathOf(folder);
    if (auto r = refuseLinksBelow(folder, path); !r) return std::unexpected(r.error());
    // The table is read only for its error and then discarded; applyChange works on its own.
    if (auto table = readIniForUpdate(path); !table) return std::unexpected(table.error());
    std::string k = asciiLower(key);
    // Keys that test value itself instead of these two forms do not forgive blanks around it.
    std::string trimmed = trimSpace(value);
    std::string lowered = asciiLower(trimmed);
    change c;
    if (k == "name") {
        // A blank name removes the key instead of storing an empty text.
        if (trimmed.empty()) c = {"name", std::nullopt, tr("name=（使用目录名）")};
        else c = {"name", trimmed, "name=" + trimmed};
    } else if (k == "time") {
        if (!isDecimalNumber(value)) return fail(tr("time 必须是数字 (如 1.00)"));
        // The text is kept as typed: "1.50" is not rewritten as "1.5".
        c = {"time_limit", value, sfmt("time=%ss", value)};
    } else if (k == "memory" || k == "mem") {
        if (!isDecimalNumber(value)) return fail(tr("memory 必须是数字 (如 125)"));
        c = {"memory_limit", value, sfmt("memory=%sMB", value)};
    } else if (k == "version" || k == "ver") {
        c = {"version", value, sfmt("version=%s", value)};
    } else if (k == "compiler" || k == "cc") {
        if (lowered == "c" || lowered == "gcc") c = {"compiler", "gcc", tr("compiler=gcc（源码按 C 编译）")};
        else if (lowered == "g++" || lowered == "c++" || lowered == "cpp") c = {"compiler", "g++", "compiler=g++"};
        else return fail(tr("compiler 只支持 g++ 或 gcc"));
    } else if (k == "o2") {
        std::string v = asciiLower(value);  // not trimmed: " on" is refused
        if (v == "1" || v == "on" || v == "true") c = {"o2", "1", "o2=on"};
        else if (v == "0" || v == "off" || v == "false") c = {"o2", "0", "o2=off"};
        else return fail(tr("o2 必须是 on/off"));
    } else if (k == "threads" || k == "thread") {
        auto n = parseInteger(value);
        if (!n || *n < 0) return fail(tr("threads 必须是非负整数（0 = 按 CPU 核心数自动，上限 8）"));
        std::string msg = *n == 0 ? tr("threads=0（自动并发）") : *n == 1 ? tr("threads=1（串行）") : sfmt("threads=%d", *n);
        // Written from the parsed number, so "+04" is stored as "4". No upper bound is applied
        // here.
        c = {"threads", std::to_string(*n), msg};
    } else if (k == "io") {
        // Standard input and output is stored as an empty io_mode, with the key kept in the table.
        if (lowered.empty() || lowered == "std" || lowered == "stdin" || lowered == "stdio" || lowered == "stdout")
            c = {"io_mode", "", tr("io=stdio（标准输入输出）")};
        else if (lowered == "file") c = {"io_mode", "file", tr("io=file（文件读写，freopen）")};
        else return fail(tr("io 必须是 std/file"));
    } else if (k == "io_in") {
        c = {"io_in", trimmed, trimmed.empty() ? tr("io_in=（缺省用 <源码名>.in）") : "io_in=" + trimmed};
    } else if (k == "io_out") {
        c = {"io_out", trimmed, trimmed.empty() ? tr("io_out=（缺省用 <源码名>.out）") : "io_out=" + trimmed};
    } else if (k == "cflags") {
        // The split only tests the text; what is stored is the unsplit line, quotes included.
        if (!trimmed.empty() && splitQuoted(trimmed).empty()) return fail(tr("cflags 格式无效"));
        c = {"cflags", trimmed, trimmed.empty() ? tr("cflags=（无额外编译参数）") : "cflags=" + trimmed};
    } else if (k == "spj") {
        // Off is stored as the word "off", unlike o2, which stores "0"; code reading these keys
        // must know both forms.
        if (lowered == "1" || lowered == "on" || lowered == "true")
            c = {"spj", "1", tr("spj=on（存在 checker.cpp 时启用特殊判题）")};
        else if (lowered == "0" || lowered == "off" || lowered == "false") c = {"spj", "off", "spj=off"};
        else return fail(tr("spj 必须是 on/off"));
    } else if (k == "group") {
        // "-" means no group, just as a blank value does.
        std::string group = trimmed == "-" ? std::string() : trimmed;
        if (group.find('|') != std::string::npos) return fail(tr("分组名不能包含竖线 |"));
        if (group.empty()) {
            c = {"group", std::nullopt, tr("group=（未分组）")};
        } else {
            // applyChange makes this check too, but only after addProjectGroup has run; testing
            // here keeps a refused name from getting that far.
            if (auto r = checkSettingValue(group); !r) return std::unexpected(r.error());
            // Done before the project's file is written, so a failure here leaves the project's
            // own group setting as it was.
            if (auto r = addProjectGroup(group); !r) return std::unexpected(r.error());
            c = {"group", group, "group=" + group};
        }
    } else if (k == "remote_base") {
        std::string base = stripTrailingSlashes(value);
        c = {"remote_base", base, sfmt("remote_base=%s", base)};
    } else if (k == "remote_id") {
        c = {"remote_id", value, sfmt("remote_id=%s", value)};
    } else {
        return fail(sfmt(tr("未知配置项 '%s'（项目: name/time/memory/version/compiler/o2/threads/io/io_in/io_out/cflags/spj/group/remote_base/remote_id；全局: editor/remote/remote_token；远端管理: mrw config remote ls|add|token|rm）"),
                         key));
    }
    return applyChange(path, c);
}

}  // namespace mrw
