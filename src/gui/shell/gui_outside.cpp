/*
 * Each launch call starts no process and returns a failed Status with the same text; the two
 * string helpers hand their input back unchanged, and isTerminalEditor answers false for every
 * word.
 */
#include "gui/shell/gui_outside.hpp"

namespace mrw {

Status openPath(const std::string&) { return fail("not available"); }
Status openTerminal(const std::string&, const std::string&) { return fail("not available"); }
Status launchGdb(const std::string&, const std::string&) { return fail("not available"); }
Status launchEditor(const std::string&, const std::string&) { return fail("not available"); }
std::string editorName(const std::string& word) { return word; }
bool isTerminalEditor(const std::string&) { return false; }
std::string quoteArg(const std::string& path) { return path; }

}  // namespace mrw
