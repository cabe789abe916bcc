#pragma once
// The judge log of a contest tab: the status line and the progress bar under the tab's header, and the
// log of the run, one line per finished submission. The tab's run tells it where the run is.
#include <QPointer>
#include <memory>
#include <string>

#include "contests/contest_judge.hpp"
#include "gui/kit/widgets.hpp"

class QWidget;

namespace mrw {

struct contestJudgeLog {
    QPointer<elidedLabel> status;  // the tab's own status line under the header
    QPointer<fractionBar> bar;
    QPointer<plainViewer> detail;  // the log
    QPointer<QWidget> content;     // the log tab's content

    // A run starts: the bar at nothing, the log opened with its first line.
    void begin(const std::string& firstLine);
    // One finished submission, or the run's word on isolation (logged only).
    void showProgress(const judgeEvent& e);
    // The run ends: the bar goes, the status tells how it ended.
    void end(const std::string& text);
    void say(const std::string& text);
};

std::shared_ptr<contestJudgeLog> newContestJudgeLog();

}  // namespace mrw
