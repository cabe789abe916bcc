#pragma once
// The judge page of a project: compile and judge every sample on a worker, the points arriving live
// and then in sample order, a progress bar, the score card and the detail of the chosen point; compile
// only, re-judge one point, stop, and the judging history.
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "judging/report.hpp"

class QLabel;
class QListView;
class QPushButton;
class QWidget;

namespace mrw {

struct pageJob;
struct projectPage;
class fractionBar;
class textView;
class pointRowModel;

struct judgePage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QPushButton> runBtn, stopBtn, retestBtn, histBtn;
    QPointer<QLabel> status;
    QPointer<QListView> list;
    QPointer<pointRowModel> model;
    QPointer<textView> detail;
    QPointer<QLabel> score, note, target;
    QPointer<fractionBar> bar;
    // GUI thread only; workers get copies and hand results back by value.
    std::vector<pointResult> points;
    double limit = 0;   // seconds
    double memCap = 0;  // megabytes
    std::string selectedID;
    // Points handed back and not shown yet: a burst of them is shown at once, in one turn of the loop.
    std::vector<pointResult> arrived;
    double arrivedDone = 0;  // the fraction of the run's points reported so far
    bool showQueued = false;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};

    void run();
    // The run's end on the GUI thread, from its worker: the report's points in sample order, the score,
    // the page idle again and the job released. stopped: the page's stop was asked for during the run.
    void finishRun(const std::shared_ptr<pageJob>& h, judgeReport report, size_t n, int threads, bool stopped);
    void compileOnly();
    void retest();
    void stop();
    void reload();
    void refreshScore();
    std::string targetText() const;
    void showDetail(const pointResult& r);
    // The selected point's detail, or the hint to choose one.
    void showSelected();
    void showHistory();
    bool alive() const;
    void setLimits(double timeLimit, double memLimit);
    // Selects row i of the list, which shows its point.
    void selectPoint(int i);
    // Shows the points that arrived since the last time: rows, progress and score card.
    void showArrived();
};

std::shared_ptr<judgePage> newJudgePage(projectPage* pg);

// "No samples" for a report without points, else the AC share as whole points: "%d 分".
std::string scoreTextOf(const judgeReport& report);

}  // namespace mrw
