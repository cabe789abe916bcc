#pragma once
// Programs the window starts and does not wait for: the file manager, a terminal in a folder, the
// debugger in such a terminal and the user's editor. Errors come back translated.
#include <string>

#include "base/error.hpp"

namespace mrw {

Status openPath(const std::string& path);
// A new terminal window in the folder that runs the command text (when not empty) and stays open.
Status openTerminal(const std::string& folder, const std::string& command);
Status launchGdb(const std::string& name, const std::string& dir);
Status launchEditor(const std::string& name, const std::string& dir);
// The word's base name, lower-cased, without one trailing ".exe".
std::string editorName(const std::string& word);
// Whether the editor named by the word runs inside a terminal.
bool isTerminalEditor(const std::string& word);
// The path as one word for a POSIX shell.
std::string quoteArg(const std::string& path);

}  // namespace mrw
