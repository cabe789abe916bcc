#include "platform/gui_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw::platform {

namespace {

std::string selfDir() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    return dirName(self);
}

// Beside the executable first (a release folder, or the copy started by a desktop entry), then the
// build tree this executable came from.
std::vector<std::string> moduleCandidates() {
    std::vector<std::string> out;
    if (std::string dir = selfDir(); !dir.empty()) {
        out.push_back(joinPath(dir, "libmrw_gui.so"));
        out.push_back(joinPath(dir, "mrw-gui.so"));
    }
#ifdef MRW_GUI_MODULE_PATH
    out.push_back(MRW_GUI_MODULE_PATH);
#endif
    return out;
}

}  // namespace

Result<guiEntry> loadGuiModule() {
    std::string why = "no window module";
    for (const std::string& path : moduleCandidates()) {
        if (!fileExists(path)) continue;
        // The module is linked to bind at once (-z now), so one built against another executable fails
        // here, not halfway through the window; the toolkit's libraries it pulls in bind lazily, as in any
        // program: resolving all of their symbols up front costs the window's start a noticeable time.
        void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            why = e ? e : path;
            continue;
        }
        if (void* sym = dlsym(h, "mrw_gui_main")) return reinterpret_cast<guiEntry>(sym);
        why = path + ": no mrw_gui_main";
        dlclose(h);
    }
    return fail(why);
}

}  // namespace mrw::platform
