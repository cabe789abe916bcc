/*
 * Turns the checker on when checker.cpp exists in the project folder, unless the "spj" setting
 * says "off".
 */
#include "judging/spj.hpp"

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

bool spjEnabled(const project& p, const settingsTable& settings) {
    auto it = settings.find("spj");
    if (it != settings.end() && asciiLower(trimSpace(it->second)) == "off") return false;
    return fileExists(joinPath(p.Dir, "checker.cpp"));
}

}  // namespace mrw
