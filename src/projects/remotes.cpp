/*
 * Reads and changes the remote entries of the global settings table and converts their tokens
 * between plain and sealed form. Tokens pass through protectToken before they are stored and
 * through plainToken when they are listed. Changes are made in a callback given to updateIni, and
 * a callback that returns an error reports a remote that is not there. The sealing depends on one
 * key file, which tendTokenKey checks before each new token is sealed.
 */
#include "projects/remotes.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "platform/secret.hpp"
#include "projects/config.hpp"

namespace mrw {

const char* const defaultRemoteName = "默认";

std::string tokenKeyPath() { return baseDir().empty() ? std::string() : joinPath(baseDir(), "token.key"); }

std::vector<std::string> tendTokenKey(bool renew) {
    std::vector<std::string> notices;
    std::string key = tokenKeyPath();
    if (key.empty()) return notices;
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is gone still counts as present and
    // goes on to the check.
    if (lstat(key.c_str(), &st) != 0) return notices;
    std::string problem = keyFileProblem(key);
    if (problem.empty()) {
        // The mask 077 picks the permission bits of group and others: 0644 & 077 is 044, so the
        // mode is reset, while 0600 gives 0. The notice is added only when chmod worked.
        if ((st.st_mode & 077) != 0 && chmod(key.c_str(), 0600) == 0)
            notices.push_back(sfmt(tr("%s 可被其他用户读取，已改回仅本人可读（0600）"), key));
        return notices;
    }
    if (!renew) return notices;
    // Moved aside, never deleted: a folder in its place may hold something of the user's.
    std::string aside = key + ".unusable";
    // Looks for the first free name (".unusable", then ".unusable-2", ".unusable-3"), because
    // rename could replace a key that was set aside earlier.
    for (int n = 2; lstat(aside.c_str(), &st) == 0; n++) aside = key + ".unusable-" + std::to_string(n);
    if (rename(key.c_str(), aside.c_str()) != 0) return notices;  // sealing then reports why
    notices.push_back(sfmt(tr("%s 无法使用（%s），已移到 %s；用它加密的令牌都无法再读取，请重新设置"), key, problem, aside));
    return notices;
}

Result<std::string> protectToken(const std::string& plain) {
    if (plain.empty()) return std::string();
    // A line break would let the token plant a second line in the file or a second request header.
    // The message never quotes the token.
    if (plain.find_first_of("\r\n") != std::string::npos) return fail(tr("令牌不能包含换行"));
    if (tokenKeyPath().empty()) return fail(tr("无法获取用户主目录"));
    (void)tendTokenKey(true);  // the commands say what was done; the window just gets a working key
    auto sealed = sealText(tokenKeyPath(), plain);
    if (!sealed) return fail(sfmt(tr("无法加密保存令牌: %v"), sealed.error()));
    return sealed;
}

std::string plainToken(const std::string& stored) {
    if (!isSealedText(stored)) return stored;
    if (tokenKeyPath().empty()) return std::string();
    auto plain = unsealText(tokenKeyPath(), stored);
    return plain ? *plain : std::string();
}

// plainToken returns an empty string both for no token and for one that cannot be opened; this
// tells the two apart.
bool tokenUnreadable(const std::string& stored) {
    return isSealedText(stored) && (tokenKeyPath().empty() || !unsealText(tokenKeyPath(), stored));
}

// A remote named "a" has its address under "remote.a" and its token under "token.a"; the default
// remote uses two keys without a name part.
std::string remoteAddressKey(const std::string& name) {
    return name == defaultRemoteName ? "remote" : "remote." + name;
}
std::string remoteTokenKey(const std::string& name) {
    return name == defaultRemoteName ? "remote_token" : "token." + name;
}

namespace {

std::string valueOf(const settingsTable& t, const std::string& key) {
    auto it = t.find(key);
    return it == t.end() ? std::string() : it->second;
}

std::string stripTrailingSlashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

Status updateGlobal(const std::function<Status(settingsTable&)>& change) {
    return updateIni(globalConfigPath(), change);
}

Status noSuchRemote(const std::string& name) { return fail(sfmt(tr("没有名为 '%s' 的远端"), name)); }

// The default remote exists only with a non-empty address, while a named one exists as soon as its
// key is in the table, even with an empty value.
Status remoteExists(const settingsTable& t, const std::string& name) {
    bool found = name == defaultRemoteName ? !valueOf(t, "remote").empty() : t.contains("remote." + name);
    return found ? Status{} : noSuchRemote(name);
}

}  // namespace

// "remote." is 7 characters long, so the size test skips a key with no name after the dot.
// "remote_token" has no dot there and is not taken for a remote.
std::vector<remoteDef> listRemotes() {
    auto t = readIni(globalConfigPath());
    std::vector<remoteDef> out;
    if (!valueOf(t, "remote").empty())
        out.push_back({defaultRemoteName, valueOf(t, "remote"), plainToken(valueOf(t, "remote_token"))});
    // The table is in byte order of the keys, hence of the names after "remote.".
    for (const auto& [k, v] : t)
        if (k.size() > 7 && k.starts_with("remote."))
            out.push_back({k.substr(7), v, plainToken(valueOf(t, "token." + k.substr(7)))});
    return out;
}

Status saveRemote(const std::string& rawName, const std::string& rawBase, const std::string& token) {
    std::string name = trimSpace(rawName);
    std::string base = stripTrailingSlashes(trimSpace(rawBase));
    if (name.empty()) return fail(tr("远端名称不能为空"));
    // Name and value share one line of the settings file, so "=" would end the key too early and a
    // line break would start another line.
    if (name.find_first_of("=\r\n") != std::string::npos) return fail(tr("远端名称不能含 = 或换行"));
    if (base.empty()) return fail(tr("远端地址不能为空"));
    if (auto r = checkSettingValue(base); !r) return r;
    std::string baseKey = remoteAddressKey(name);
    std::string tokenKey = remoteTokenKey(name);
    if (auto r = checkSettingKey(baseKey); !r) return r;
    // Sealing comes before the update, so a token that cannot be sealed leaves the settings as
    // they were. An unset value means that the stored token is kept.
    std::optional<std::string> sealed;
    if (!token.empty()) {
        auto s = protectToken(token);
        if (!s) return std::unexpected(s.error());
        sealed = std::move(*s);
    }
    return updateGlobal([&](settingsTable& t) -> Status {
        t[baseKey] = base;
        // The old token is taken from the table handed to this callback, not from an earlier read.
        // For a new remote without a token this stores an empty value.
        t[tokenKey] = sealed ? *sealed : valueOf(t, tokenKey);
        return {};
    });
}

Status saveRemoteToken(const std::string& name, const std::string& token) {
    // A remote that does not exist is named before a token is sealed for it.
    auto current = readIniForUpdate(globalConfigPath());
    if (!current) return std::unexpected(current.error());
    if (auto r = remoteExists(*current, name); !r) return r;
    auto sealed = protectToken(trimSpace(token));
    if (!sealed) return std::unexpected(sealed.error());
    return updateGlobal([&](settingsTable& t) -> Status {
        // Checked again because the remote may have been removed between the first read and this
        // update.
        if (auto r = remoteExists(t, name); !r) return r;
        t[remoteTokenKey(name)] = *sealed;
        return {};
    });
}

Status removeRemote(const std::string& name) {
    return updateGlobal([&](settingsTable& t) -> Status {
        if (name == defaultRemoteName) {
            // Either key is enough to go on, so a token left without an address can still be
            // deleted.
            if (valueOf(t, "remote").empty() && valueOf(t, "remote_token").empty()) return noSuchRemote(name);
            t.erase("remote");
            t.erase("remote_token");
        } else {
            if (!t.contains("remote." + name)) return noSuchRemote(name);
            t.erase("remote." + name);
            t.erase("token." + name);
        }
        return {};
    });
}

}  // namespace mrw
