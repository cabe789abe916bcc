#pragma once
// The batch judge: a sheet to choose projects of the library, then a progress sheet that judges them
// one after another without opening them, one line per project and a summary.
#include <string>
#include <vector>

#include "projects/project.hpp"

namespace mrw {

struct guiApp;

// The selection sheet over the registered projects.
void batchJudgeDialog(guiApp& g);
// Judges the projects in order on a worker, shown on the progress sheet.
void runBatchJudge(guiApp& g, const std::vector<project>& projects);

}  // namespace mrw
