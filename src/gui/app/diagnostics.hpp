#pragma once
// The environment dialog: a report of the program, the tools it finds and the project library.
#include <string>

namespace mrw {

struct guiApp;

void diagnosticsDialog(guiApp& g);
// The environment report as one text.
std::string diagnosticsText();

}  // namespace mrw
