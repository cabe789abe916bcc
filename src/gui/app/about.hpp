#pragma once
// The about dialog: version, description and the project's addresses.

namespace mrw {

struct guiApp;

void aboutDialog(guiApp& g);

}  // namespace mrw
