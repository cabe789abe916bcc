#pragma once
// Settings files and the profile folder (base/settings.hpp), and the editor command line.
#include <string>
#include <vector>

#include "base/settings.hpp"

namespace mrw {

// The default editor command line: $VISUAL, else $EDITOR (with " %s" added when it holds no "%s"),
// else "xdg-open %s".
std::string defaultEditor();
// An editor command's words with the path put into every word holding "%s" (appended when none does);
// the template is split first, so the path stays one word whatever it holds.
std::vector<std::string> editorArgv(const std::string& templ, const std::string& path);

}  // namespace mrw
