#pragma once
// Reading a file named by outside input (a statement's image) that must lie inside one folder: the
// name is resolved without leaving the folder, by ".." or by a symbolic link, and the file is opened
// without waiting, so a FIFO, a device or a blocking /proc entry never stops the caller.
#include <cstddef>
#include <string>

#include "base/error.hpp"

namespace mrw::platform {

// The bytes of the regular file rel (relative, "/"-separated) under folder. Links inside the folder
// are followed while they stay in it; anything that is not a regular file, a name that leads out of
// the folder, and a file larger than cap bytes are errors. The file is never opened for reading before
// it is known to be a regular file.
Result<std::string> readFileBeneath(const std::string& folder, const std::string& rel, size_t cap);

}  // namespace mrw::platform
