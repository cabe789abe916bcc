/*
 * Picks an editor command template from the environment and turns a template into an argument list
 * for one path.
 */
#include "projects/config.hpp"

#include <cstdlib>

#include "base/files.hpp"
#include "base/text.hpp"

namespace mrw {

std::string defaultEditor() {
    for (const char* var : {"VISUAL", "EDITOR"}) {
        const char* v = getenv(var);
        if (!v) continue;
        std::string cmd = trimSpace(v);
        // A blank VISUAL counts as unset, so EDITOR still gets its turn.
        if (cmd.empty()) continue;
        if (cmd.find("%s") == std::string::npos) cmd += " %s";
        return cmd;
    }
    return "xdg-open %s";
}

std::vector<std::string> editorArgv(const std::string& templ, const std::string& path) {
    auto words = splitQuoted(templ);
    bool placed = false;
    for (auto& w : words)
        if (w.find("%s") != std::string::npos) {
            w = replaceAll(w, "%s", path);
            placed = true;
        }
    // When the template splits into no words the list stays empty; appending would make the path
    // itself the command.
    if (!placed && !words.empty()) words.push_back(path);
    return words;
}

}  // namespace mrw
