#pragma once
// The program's own web address, fixed when it is built (the CMake setting MRW_HOME_URL).
#include <string>
#include <string_view>

namespace mrw {

// The home page, always ending in "/".
std::string homeURL();
// A page below it: homeURLFor("source") is the source repository, homeURLFor("protocol") the protocol.
std::string homeURLFor(std::string_view page);

}  // namespace mrw
