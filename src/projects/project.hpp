#pragma once
// Projects: a folder with the solution <code>.cpp, samples and the metadata folder .mrw.
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "projects/config.hpp"

namespace mrw {

struct project {
    std::string Name;
    std::string Dir;
};

std::string codeName(const project& p);
std::string metaDir(const project& p);
// The compiled special checker, in the metadata folder.
std::string checkerExePath(const project& p);
std::string configPath(const project& p);
std::string samplesPath(const project& p);
std::string sourcePath(const project& p);
std::string exePath(const project& p);
settingsTable cfg(const project& p);

bool isProjectRoot(const std::string& dir);
std::optional<project> findProject();
std::string projectNameOf(const std::string& dir);
std::string projectConfigPathOf(const std::string& dir);
std::string propsOr(const settingsTable& t, const std::string& key, const std::string& def);
double floatProp(const settingsTable& t, const std::string& key, double def);
std::string findStatement(const std::string& dir);
const char* const* statementFiles();  // four names, null-terminated

struct projectTemplate;

// The outcome of pairing sample files with the sample index.
struct sampleSyncResult {
    std::vector<std::string> Added;
    std::vector<std::string> Removed;
    std::vector<std::string> InOnly;
    std::vector<std::string> OutOnly;
    // Names of the folder ending in .in, .out or .ans that are neither a regular file nor a folder (a
    // FIFO, a device, a link to one) and so were left out, in name order.
    std::vector<std::string> NotRegular;
};

struct initResult {
    project Project;
    bool Created = false;
    sampleSyncResult Samples;
};
// Creates a project in dir or adopts the one there. On failure *created still reports whether the
// config file was written.
Result<initResult> initProjectAtWith(const std::string& dir, const std::string& name, const projectTemplate* tpl,
                                     bool* created = nullptr);
Result<initResult> initProjectAt(const std::string& dir, const std::string& name);

extern const char* const defaultSource;

}  // namespace mrw
