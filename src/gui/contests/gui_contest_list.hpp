#pragma once
// The contest list tab.
class QWidget;

namespace mrw {

struct guiApp;

// The content of the contest list tab, read afresh from the contests folder.
QWidget* buildContestList(guiApp& g);

}  // namespace mrw
