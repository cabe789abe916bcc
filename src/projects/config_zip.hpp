#pragma once
// Configuration archives: the global settings, optionally the project registry, as one zip file.
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw {

// The summary entry mrw-config.json.
struct configArchiveInfo {
    std::string App;
    std::string Version;
    std::string ExportedAt;
    std::string Host;
    bool WithRegistry = false;
    bool WithTokens = false;
    int Keys = 0;
};

struct configImportOptions {
    bool Overwrite = false;
    bool IncludeTokens = false;
    bool IncludeRegistry = false;
};

struct configImportResult {
    std::string From;
    std::vector<std::string> Added;
    std::vector<std::string> Updated;
    std::vector<std::string> Skipped;
    int TokensSkipped = 0;
    int RegistryAdded = 0;
    int RegistryTotal = 0;
    // Local tokens removed because the import gave their remote another address without its token.
    std::vector<std::string> TokensDropped;
    // The import set the editor command (a command the program runs): the new value.
    bool EditorChanged = false;
    std::string Editor;
};

// remote_token and every token.<name>.
bool isTokenKey(const std::string& key);

// Writes the archive (".zip" appended when missing) through a partial file moved over the target; an
// archive with tokens is readable by the user alone (mode 0600).
Result<configArchiveInfo> exportConfigArchive(const std::string& path, bool withRegistry, bool withTokens);
// Checks the whole archive first, then merges its settings and (when asked) its registry.
Result<configImportResult> importConfigArchive(const std::string& path, const configImportOptions& options);
// One line: added, overwritten, kept, and tokens skipped, tokens dropped, the new editor command and
// projects registered when there were any.
std::string configArchiveSummary(const configImportResult& result);

}  // namespace mrw
