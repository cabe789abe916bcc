#include <cstdlib>

#include "platform/foreground.hpp"
#include "platform/shell.hpp"

namespace mrw::platform {

std::string userShell() {
    const char* sh = getenv("SHELL");
    return sh && *sh ? sh : "/bin/sh";
}

Status runShellIn(const std::string& shell, const std::string& dir) {
    // How the shell ends is its own affair; only a failed start is an error.
    auto status = spawnForeground(shell, {}, dir);
    if (!status) return std::unexpected(status.error());
    return {};
}

}  // namespace mrw::platform
