#include "base/version.hpp"

#ifndef MRW_HOME_URL
#error "MRW_HOME_URL comes from the build (CMakeLists.txt)"
#endif

namespace mrw {

std::string homeURL() {
    std::string url = MRW_HOME_URL;
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

std::string homeURLFor(std::string_view page) { return homeURL() + std::string(page); }

}  // namespace mrw
