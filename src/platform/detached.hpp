#pragma once
// Programs started without waiting for them (file manager, terminal windows, editors): each start gets
// a thread that waits for the program's end and discards it, so no finished program stays a zombie.
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw::platform {

// Starts program (looked up on PATH when it holds no "/") with args in dir (empty: the caller's), in a
// session of its own with the null device as standard input; no shell is involved. An error only when
// it cannot start.
Status startDetached(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
// How many programs startDetached has started in this process.
long detachedStartCount();

}  // namespace mrw::platform
