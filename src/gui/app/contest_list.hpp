#pragma once
// The contest list tab: every imported contest with its size and judged state, a filter and four sort
// orders, the imports, and the actions on the selected contest; and the window's ways of bringing
// contests in and out: folder and archive imports, archive export and duplication.
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "contests/contest.hpp"

class QWidget;

namespace mrw {

struct guiApp;
struct workspaceTab;

// The sort select's options, in mode order; translated when shown.
extern const char* const contestSortOptions[4];

// The content of the contest list tab, read afresh from the contests folder.
QWidget* buildContestList(guiApp& g);
// The list tab's content read again when the contests folder changed since it was read (another
// window, the command line), with its filter, order and selected contest kept.
void rereadContestList(guiApp& g, workspaceTab& t);
// "Import ZIP" and "Import Contest".
QWidget* importButtons(guiApp& g);
// The contests whose lower-cased name holds the trimmed, lower-cased filter, sorted stably: mode 1 oldest
// import first, 2 by name, 3 by name descending, anything else newest import first; equal import times
// by name.
std::vector<contest> filterSortContests(const std::vector<contest>& contests, const std::string& filter, int mode);
// Removes a contest folder: only a real folder directly inside the contests folder, never a link.
Status removeContestFolder(const std::string& dir);

void importContestDialog(guiApp& g);
void importContestZipDialog(guiApp& g);
void exportContestZip(guiApp& g, const contest& c);
void duplicateContestDialog(guiApp& g, const contest& c);
// Runs an import on a worker; the new contest's tab opens when it succeeds.
void runImport(guiApp& g, const std::string& busyText, std::function<Result<contest>()> work);

}  // namespace mrw
