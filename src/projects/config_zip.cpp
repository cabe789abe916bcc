#include "projects/config_zip.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/json.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "base/zip.hpp"
#include "platform/osinfo.hpp"
#include "projects/config.hpp"
#include "projects/registry.hpp"
#include "projects/remotes.hpp"

namespace mrw {

namespace {

const char* const configEntry = "config";
const char* const registryEntry = "registry";
const char* const summaryEntry = "mrw-config.json";

const uint64_t maxEntries = 2000;
const uint64_t maxBytes = 8u << 20;

std::string summaryJSON(const configArchiveInfo& info) {
    json doc = json::object();
    doc["app"] = info.App;
    doc["version"] = info.Version;
    doc["exported_at"] = info.ExportedAt;
    if (!info.Host.empty()) doc["host"] = info.Host;
    doc["with_registry"] = info.WithRegistry;
    doc["with_tokens"] = info.WithTokens;
    doc["keys"] = info.Keys;
    auto text = jsonText(doc);
    return text ? *text : std::string();  // texts, flags and an integer: always writable
}

// The summary entry, when it reads as one.
std::optional<configArchiveInfo> readSummary(const std::string& text) {
    auto doc = parseJSON(text);
    if (!doc || !doc->is_object()) return std::nullopt;
    configArchiveInfo info;
    if (!jsonRead(*doc, "app", info.App) || !jsonRead(*doc, "version", info.Version) ||
        !jsonRead(*doc, "exported_at", info.ExportedAt) || !jsonRead(*doc, "host", info.Host) ||
        !jsonRead(*doc, "with_registry", info.WithRegistry) || !jsonRead(*doc, "with_tokens", info.WithTokens) ||
        !jsonRead(*doc, "keys", info.Keys))
        return std::nullopt;
    return info;
}

// The address key of a token key's remote: remote for remote_token, remote.<name> for token.<name>.
std::string addressKeyOf(const std::string& tokenKey) {
    return tokenKey == "remote_token" ? "remote" : "remote." + tokenKey.substr(6);
}

std::optional<std::string> valueOrNone(const settingsTable& t, const std::string& key) {
    auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

// Merges the archive's settings into the local table (the rules of importConfigArchive), noting each
// key's fate in res.
Status mergeArchived(settingsTable& local, const settingsTable& archived, const configImportOptions& options,
                     configImportResult& res) {
    const settingsTable before = local;
    std::set<std::string> tokensBrought;  // token keys whose value now is the archive's
    for (const auto& [key, value] : archived) {
        bool token = isTokenKey(key);
        // A protected value in the archive that this profile cannot open carries no token; nor is a
        // token taken for a remote whose address here (after the keys before it, which sort first)
        // is not the one the archive gives it for.
        if (token && (!options.IncludeTokens || tokenUnreadable(value) ||
                      valueOrNone(local, addressKeyOf(key)) != valueOrNone(archived, addressKeyOf(key)))) {
            res.TokensSkipped++;
            continue;
        }
        auto it = local.find(key);
        // Stored tokens are protected, so they compare by their plain values.
        std::string plain = token ? plainToken(value) : value;
        if (it != local.end() && (token ? plainToken(it->second) : it->second) == plain) {
            if (token) tokensBrought.insert(key);
            res.Skipped.push_back(key);
            continue;
        }
        if (it != local.end() && !options.Overwrite) {
            res.Skipped.push_back(key);
            continue;
        }
        std::string stored = plain;
        if (token) {
            auto sealed = protectToken(plain);
            if (!sealed) return std::unexpected(sealed.error());
            stored = *sealed;
            tokensBrought.insert(key);
        }
        if (key == "editor") {
            res.EditorChanged = true;
            res.Editor = plain;
        }
        (it != local.end() ? res.Updated : res.Added).push_back(key);
        local[key] = stored;
    }
    // A token must never go to an address it was not given for: a remote whose address the import
    // changed keeps no local token unless the archive brought that token too.
    for (const auto& [key, value] : local) {
        std::optional<std::string> tokenKey;
        if (key == "remote") tokenKey = "remote_token";
        else if (key.size() > 7 && startsWith(key, "remote.")) tokenKey = "token." + key.substr(7);
        if (!tokenKey) continue;
        auto was = before.find(key);
        if (was != before.end() && was->second == value) continue;
        if (tokensBrought.contains(*tokenKey)) continue;
        auto tok = local.find(*tokenKey);
        if (tok != local.end() && !tok->second.empty()) res.TokensDropped.push_back(*tokenKey);
    }
    for (const auto& key : res.TokensDropped) local.erase(key);
    std::sort(res.TokensDropped.begin(), res.TokensDropped.end());
    return {};
}

}  // namespace

bool isTokenKey(const std::string& key) { return key == "remote_token" || startsWith(key, "token."); }

Result<configArchiveInfo> exportConfigArchive(const std::string& givenPath, bool withRegistry, bool withTokens) {
    settingsTable table = readIni(globalConfigPath());
    for (auto it = table.begin(); it != table.end();) {
        if (!isTokenKey(it->first)) {
            ++it;
        } else if (withTokens && !tokenUnreadable(it->second)) {
            it->second = plainToken(it->second);  // the archive carries plain tokens; the import protects them
            ++it;
        } else {  // left out, as is a token this profile cannot decrypt (it reads as none)
            it = table.erase(it);
        }
    }
    if (table.empty() && !withRegistry) return fail(tr("没有可导出的配置"));
    std::string path = givenPath;
    if (!endsWith(asciiLower(path), ".zip")) path += ".zip";
    if (auto r = makeDirs(dirName(path)); !r) return std::unexpected(r.error());

    configArchiveInfo info;
    info.App = "Marrow";
    info.Version = MRW_VERSION;
    info.ExportedAt = nowStamp();
    info.Host = platform::hostName();
    info.WithRegistry = withRegistry;
    info.WithTokens = withTokens;
    info.Keys = static_cast<int>(table.size());

    std::vector<zipEntryData> entries;
    entries.push_back({configEntry, iniText(table)});
    if (withRegistry) entries.push_back({registryEntry, joinStrings(registryRead(), "\n")});
    entries.push_back({summaryEntry, summaryJSON(info)});
    auto bytes = zipBytes(entries);
    if (!bytes) return std::unexpected(bytes.error());

    std::string part = path + ".part";
    // Plain tokens inside: only the user may read the file. A stale partial file would keep its mode.
    (void)removeFileIfExists(part);
    if (auto r = writeFile(part, *bytes, withTokens ? 0600 : 0666); !r) {
        (void)removeFileIfExists(part);
        return std::unexpected(r.error());
    }
    if (auto r = replaceWithFile(part, path); !r) return std::unexpected(r.error());
    return info;
}

Result<configImportResult> importConfigArchive(const std::string& path, const configImportOptions& options) {
    if (notARegularFile(path)) return fail(sfmt(tr("%s 不是 zip 文件"), path));
    auto zr = zipReader::open(path);
    if (!zr) return fail(sfmt(tr("打不开数据包: %v"), zr.error()));
    const zipReader& z = **zr;
    uint64_t n = z.count();
    if (n > maxEntries) return fail(sfmt(tr("数据包条目过多（%d 条），不像是配置包"), n));

    std::optional<std::string> configText, registryText, summaryText;
    uint64_t declared = 0;
    for (uint64_t i = 0; i < n; i++) {
        auto en = z.entry(i);
        if (!en) return std::unexpected(en.error());
        auto name = archiveEntryPath(en->Name);
        if (!name) return fail(sfmt(tr("数据包里有非法路径: %s"), en->Name));
        declared += en->Size;
        if (declared > maxBytes) return fail(tr("数据包解压后过大，已中止"));
        std::optional<std::string>* slot = *name == configEntry     ? &configText
                                           : *name == registryEntry ? &registryText
                                           : *name == summaryEntry  ? &summaryText
                                                                    : nullptr;
        if (!slot) continue;
        // The declared size may lie: never hold more than the limit and one byte.
        auto data = z.read(i, maxBytes + 1);
        if (!data) return std::unexpected(data.error());
        if (data->size() > maxBytes) return fail(tr("数据包解压后过大，已中止"));
        // An entry that holds other than it declares is a forged archive, not a damaged settings file.
        if (data->size() != en->Size) return fail(sfmt(tr("数据包条目的实际大小与声明不符: %s"), en->Name));
        *slot = std::move(*data);
    }
    bool noConfig = !configText || configText->empty();
    bool noRegistry = !registryText || registryText->empty();
    if (noConfig && noRegistry) return fail(tr("这个包里没有配置"));

    configImportResult res;
    res.From = path;
    if (summaryText)
        if (auto info = readSummary(*summaryText); info && !info->ExportedAt.empty())
            res.From = info->Host.empty() ? info->ExportedAt : info->ExportedAt + " · " + info->Host;

    settingsTable archived = configText ? parseIni(*configText) : settingsTable{};
    // A value the setter would refuse (CR or NUL inside) is refused here too, before anything is written.
    for (const auto& [key, value] : archived) {
        if (key.find_first_of(std::string_view("\r\0", 2)) != std::string::npos)
            if (auto r = checkSettingKey(key); !r) return std::unexpected(r.error());
        if (auto r = checkSettingValue(value); !r) return std::unexpected(r.error());
    }
    if (!archived.empty()) {
        // A local file that exists but cannot be read must not be replaced by the archive's keys alone;
        // the merge is one update of the file, so a setter running meanwhile loses nothing.
        auto merged = updateIni(globalConfigPath(),
                                [&](settingsTable& local) { return mergeArchived(local, archived, options, res); });
        if (!merged) return std::unexpected(merged.error());
        // The table is walked in byte order, so the three lists already are sorted.
    }

    if (registryText && !registryText->empty() && options.IncludeRegistry) {
        std::vector<std::string> dirs;
        for (const auto& line : splitString(*registryText, '\n')) {
            std::string dir = trimSpace(line);
            if (dir.empty()) continue;
            res.RegistryTotal++;
            // A line that names no usable path (a NUL inside) is passed over.
            if (dir.find('\0') != std::string::npos) continue;
            dirs.push_back(std::move(dir));
        }
        // One update of the registry for all lines.
        auto added = registryAddAll(dirs);
        if (!added) return std::unexpected(added.error());
        res.RegistryAdded = static_cast<int>(*added);
    }
    return res;
}

std::string configArchiveSummary(const configImportResult& r) {
    std::vector<std::string> parts = {sfmt(tr("新增 %d 项"), r.Added.size()), sfmt(tr("覆盖 %d 项"), r.Updated.size()),
                                      sfmt(tr("保留本地 %d 项"), r.Skipped.size())};
    if (r.TokensSkipped > 0) parts.push_back(sfmt(tr("跳过令牌 %d 项"), r.TokensSkipped));
    if (!r.TokensDropped.empty()) parts.push_back(sfmt(tr("清除令牌 %d 项"), r.TokensDropped.size()));
    if (r.EditorChanged) parts.push_back(sfmt(tr("编辑器命令改为 %q"), r.Editor));
    if (r.RegistryTotal > 0) parts.push_back(sfmt(tr("登记项目 %d 个"), r.RegistryAdded));
    return joinStrings(parts, " · ");
}

}  // namespace mrw
