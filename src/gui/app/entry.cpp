// The module's one exported entry, looked up by the executable when the window starts.
#include "gui/app/window.hpp"

extern "C" __attribute__((visibility("default"))) int mrw_gui_main(int argc, char** argv) {
    return mrw::cmdGuiWindow(argc, argv);
}
