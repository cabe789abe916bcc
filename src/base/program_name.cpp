/*
 * Tells from the last element of the start-up path, lower-cased, whether it is in a fixed set of
 * names.
 */
#include "base/program_name.hpp"

#include <set>

#include "base/text.hpp"

namespace mrw {

namespace {

const std::set<std::string> guiExeNames = {"mrw-gui", "mrw-gui.exe", "mrwgui", "mrwgui.exe", "marrow", "marrow.exe"};

}  // namespace

bool isGuiBinary(const std::string& argv0) {
    std::string p = replaceAll(argv0, "\\", "/");
    // A drive prefix goes first, so "C:marrow.exe" gives "marrow.exe".
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    size_t k = p.rfind('/');
    std::string base = k == std::string::npos ? p : p.substr(k + 1);
    return guiExeNames.count(asciiLower(base)) > 0;
}

}  // namespace mrw
