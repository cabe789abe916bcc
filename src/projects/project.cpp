/*
 * Derives a project's paths from its folder, finds the project around the working folder, reads
 * its settings and creates or adopts projects. The settings file is .mrw/config, with <folder>.ini
 * as the older place, and lookups go through projectConfigPathOf so that both layouts work.
 * Creation checks its input first, then settles the settings, the source file, the template
 * extras, the registry entry and the samples, in that order. Each step may rely on the ones before
 * it.
 */
#include "projects/project.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "projects/registry.hpp"
#include "projects/sample.hpp"
#include "projects/template.hpp"

namespace mrw {

const char* const defaultSource = "#include<iostream>\nusing namespace std;\n\nint main(){\n    \n    return 0;\n}\n";

// File names follow the folder, not the display name: a project named "Two Sum" in /p/two has the
// source two.cpp.
std::string codeName(const project& p) { return baseName(p.Dir); }
std::string metaDir(const project& p) { return joinPath(p.Dir, ".mrw"); }
std::string checkerExePath(const project& p) { return joinPath(metaDir(p), "checker.exe"); }
std::string configPath(const project& p) { return projectConfigPathOf(p.Dir); }
std::string samplesPath(const project& p) { return joinPath(p.Dir, ".mrw/samples"); }
std::string sourcePath(const project& p) { return joinPath(p.Dir, codeName(p) + ".cpp"); }
std::string exePath(const project& p) { return joinPath(p.Dir, codeName(p) + ".exe"); }
settingsTable cfg(const project& p) { return readIni(configPath(p)); }

static bool pathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool isProjectRoot(const std::string& dir) {
    return fileExists(joinPath(dir, ".mrw/config")) || pathExists(joinPath(dir, baseName(dir) + ".ini"));
}

// Falls back to the older path without checking it, so the returned file may not exist.
std::string projectConfigPathOf(const std::string& dir) {
    std::string modern = joinPath(dir, ".mrw/config");
    if (fileExists(modern)) return modern;
    return joinPath(dir, baseName(dir) + ".ini");
}

std::string projectNameOf(const std::string& dir) {
    auto t = readIni(projectConfigPathOf(dir));
    auto it = t.find("name");
    return it != t.end() && !it->second.empty() ? it->second : baseName(dir);
}

// Climbs from the working folder to the nearest project root. The parent of "/" is "/" itself,
// which ends the loop.
std::optional<project> findProject() {
    auto wd = workingDir();
    if (!wd) return std::nullopt;
    std::string dir = cleanPath(*wd);
    for (;;) {
        if (isProjectRoot(dir)) return project{projectNameOf(dir), dir};
        std::string parent = dirName(dir);
        if (parent == dir) return std::nullopt;
        dir = parent;
    }
}

// An empty value counts as missing, so def applies to both.
std::string propsOr(const settingsTable& t, const std::string& key, const std::string& def) {
    auto it = t.find(key);
    return it == t.end() || it->second.empty() ? def : it->second;
}

double floatProp(const settingsTable& t, const std::string& key, double def) {
    auto it = t.find(key);
    if (it == t.end() || it->second.empty()) return def;
    const std::string& v = it->second;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would reject a
    // good number. "1.5" gives 1.5; "1.5s", "0x10" and "1e400" give def.
    errno = 0;
    double d = strtod(v.c_str(), &end);
    // Whole text only, no hexadecimal, and nothing that is not finite ("inf", "nan" written by hand).
    if (end != v.c_str() + v.size() || errno == ERANGE || v.find_first_of("xXpP") != std::string::npos ||
        !std::isfinite(d))
        return def;
    return d;
}

namespace {
// Built before main, while the profile folder is unknown: the third name reads no settings and stays
// as written.
const std::string statementThird = tr("题面.md");
// The order is the priority in findStatement, and the null ends its loop. statementThird must stay
// defined above, because its c_str() is taken while this array is initialised.
const char* const statementNames[] = {"problem.md", "statement.md", statementThird.c_str(), "README.md", nullptr};
}  // namespace

const char* const* statementFiles() { return statementNames; }

std::string findStatement(const std::string& dir) {
    for (const char* const* n = statementFiles(); *n; n++) {
        std::string path = joinPath(dir, *n);
        if (fileExists(path)) return path;
    }
    return {};
}

Result<initResult> initProjectAtWith(const std::string& dir, const std::string& name, const projectTemplate* tpl,
                                     bool* createdOut) {
    if (createdOut) *createdOut = false;
    // The name becomes part of a file name below, so it must be a single path component.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        return fail(sfmt(tr("非法的项目名称: %s"), name));
    if (auto abs = absPath(dir))
        if (auto r = checkProjectFolder(*abs); !r) return std::unexpected(r.error());
    if (auto r = checkSettingValue(name); !r) return std::unexpected(r.error());
    std::string code = baseName(dir);
    std::string cfgPath = joinPath(dir, ".mrw/config");
    std::string src = joinPath(dir, code + ".cpp");
    // Both paths are checked before either file is written, so a refusal leaves the folder
    // unchanged.
    for (const auto& path : {cfgPath, src})
        if (auto r = refuseLinksBelow(dir, path); !r) return std::unexpected(r.error());
    bool existed = fileExists(cfgPath);
    std::string oldName = existed ? propsOr(readIni(cfgPath), "name", "") : "";
    if (!existed) {
        // The older file is looked up by the given name, not by the folder's. When it exists, its
        // settings are used and the template's are ignored.
        std::string legacy = joinPath(dir, name + ".ini");
        bool migrate = fileExists(legacy);
        settingsTable table;
        if (migrate) {
            table = readIni(legacy);
            oldName = propsOr(table, "name", "");
        } else if (tpl) {
            for (const auto& [k, v] : tpl->Props) table[k] = renderTemplateText(v, code);
        }
        table["name"] = name;
        // Defaults fill only missing or empty keys, so migrated and template values win.
        for (auto [k, v] : {std::pair{"time_limit", "1.00"}, {"memory_limit", "125"}, {"version", "c++17"}, {"o2", "1"}})
            if (table[k].empty()) table[k] = v;
        if (auto r = writeIni(cfgPath, table); !r) return std::unexpected(r.error());
        // Set at once, so a failure in a later step still tells the caller that the config was
        // written.
        if (createdOut) *createdOut = true;
        // The older file goes only after its settings are stored in the new one; a failed write
        // returns earlier and keeps it.
        if (migrate) std::remove(legacy.c_str());
    }
    // A source named after the old project name is taken over: in folder b with the stored name a,
    // a.cpp becomes b.cpp if b.cpp is missing. The stored name comes from a file, so one with a
    // separator is not used as a path.
    if (!fileExists(src) && !oldName.empty() && oldName != code && oldName.find_first_of("/\\") == std::string::npos) {
        std::string old = joinPath(dir, oldName + ".cpp");
        if (fileExists(old)) std::rename(old.c_str(), src.c_str());
    }
    // An existing source is never overwritten here. A template with a blank source gets the
    // default program.
    if (!fileExists(src)) {
        std::string text = tpl && !trimSpace(tpl->Source).empty() ? renderTemplateText(tpl->Source, code) : defaultSource;
        if (auto r = writeFile(src, text); !r) return fail(sfmt(tr("无法创建源码文件: %v"), r.error()));
    }
    if (tpl)
        if (auto r = applyTemplateExtras(dir, *tpl); !r) return std::unexpected(r.error());
    if (auto r = registryAdd(dir); !r) return std::unexpected(r.error());
    initResult res;
    // The name is read back from the settings: an adopted project keeps its stored name, whatever
    // name was passed.
    res.Project = project{projectNameOf(dir), dir};
    if (res.Project.Name.empty()) res.Project.Name = name;
    // Only .mrw/config counts as existing, so a project migrated from the older file is reported
    // as created.
    res.Created = !existed;
    auto sync = syncSamples(res.Project, true);
    if (!sync) return std::unexpected(sync.error());
    res.Samples = std::move(*sync);
    return res;
}

Result<initResult> initProjectAt(const std::string& dir, const std::string& name) {
    return initProjectAtWith(dir, name, nullptr);
}

}  // namespace mrw
