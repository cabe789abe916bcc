#pragma once
// Programs the window starts and does not wait for: the file manager, a terminal in a folder, the
// debugger in such a terminal and the user's editor. None goes through a shell of ours: paths travel
// as words of the argument list, and where a path must be typed for a shell it is quoted for one.
// Errors come back translated.
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw {

Status openPath(const std::string& path);
// A new terminal window in the folder that runs the command text (when not empty) and stays open.
Status openTerminal(const std::string& folder, const std::string& command);
Status launchGdb(const std::string& name, const std::string& dir);
// The editor command of the settings (global key editor; empty: defaultEditor) on the project's source.
Status launchEditor(const std::string& name, const std::string& dir);
// The same with the editor command given.
Status launchEditorWith(const std::string& editorCommand, const std::string& name, const std::string& dir);
// The same on any file (a statement too large for the window), started in the folder dir.
Status launchEditorOnFile(const std::string& editorCommand, const std::string& file, const std::string& dir);
// The word's base name, lower-cased, without one trailing ".exe".
std::string editorName(const std::string& word);
// Whether the editor named by the word runs inside a terminal.
bool isTerminalEditor(const std::string& word);
// The path as one word for a POSIX shell: in single quotes, each single quote written as '\''.
std::string quoteArg(const std::string& path);

// The editor command of the settings, read afresh: the global key editor, else defaultEditor().
std::string editorCommand();
// The command text for a shell: each "%s" of the command filled with the quoted path, or the quoted
// path appended as its last word when the command has none.
std::string editorCommandLine(const std::string& editorCommand, const std::string& path);
// The command text a terminal window runs: change to the folder, then the command.
std::string terminalScript(const std::string& folder, const std::string& command);

}  // namespace mrw
