#pragma once
// What a contest judge killed mid-run leaves behind, and how the next run proves it stale: run folders
// carry the process id and start time of the judge that made them, and a contest's build folder is
// held under a lock for as long as a judge uses it.
#include <string>

namespace mrw {

// The mkdtemp pattern of a run folder in base: ".mrw-run-<pid>.<start>-XXXXXX", for this process.
std::string runFolderPattern(const std::string& base);
// Removes the run folders in base that belong to this user and name a process that no longer runs
// (its id is free, or taken by a process started at another time). Folders it cannot prove stale stay.
void removeStaleRunFolders(const std::string& base);

}  // namespace mrw
