#pragma once
// The settings sheet, with the sheets and dialogs that open from it and beside it: the per-project
// remote sheet (kit/frame.hpp), and the about and environment dialogs.
#include "gui/app/about.hpp"
#include "gui/app/diagnostics.hpp"
#include "gui/kit/frame.hpp"

namespace mrw {

struct guiApp;

void settingsDialog(guiApp& g);

}  // namespace mrw
