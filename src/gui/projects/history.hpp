#pragma once
// The judging history of a project: the newest runs listed newest first with a trend of the slowest
// point, the points of a chosen run, clearing, and export as CSV or JSON.
#include <string>
#include <vector>

#include "judging/history.hpp"

namespace mrw {

struct projectPage;

// The list text of a run: its time without the year, and how it went.
std::string historyLabel(const historyEntry& e);
// The detail text of a run: a header, then one line per point with the start of its message.
std::string historyDetail(const historyEntry& e);
// The trend caption over entries oldest first; empty when there is no trend to show.
std::string historyTrend(const std::vector<historyEntry>& entries);

// Opens the history dialog of the project, or says that there is no history yet.
void showHistoryDialog(projectPage& pg);

}  // namespace mrw
