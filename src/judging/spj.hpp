#pragma once
// Whether a project uses its special checker, and where the compiled checker lies.
#include <string>

#include "projects/config.hpp"
#include "projects/project.hpp"

namespace mrw {

bool spjEnabled(const project& p, const settingsTable& settings);

}  // namespace mrw
