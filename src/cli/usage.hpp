#pragma once
#include <string>

namespace mrw {

// The whole usage text of one language, a format whose one placeholder takes the version.
std::string usageFormat(bool english);

}  // namespace mrw
