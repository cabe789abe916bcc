#pragma once
// Duplicating a contest into a new contest folder.
#include <string>

#include "base/error.hpp"
#include "contests/contest.hpp"

namespace mrw {

// Copies c's data/ and source/ (nothing else: no result, no build folder, no exports) into a new
// contest named newName, trimmed. An empty newName picks "<name> 副本", then "<name> 副本 2", "... 3"
// until the folder is free; a given name that is taken fails. The copy keeps c's configuration with
// the new name and a fresh import time. The error is translated; on error no new folder remains.
Result<contest> duplicateContest(const std::string& newName, const contest& c);

}  // namespace mrw
