#pragma once
// One open contest tab: its header, the contest's document, the views over it (the board, the problem
// editor, the roster and the judge log) and its judge run. The views change the contest through the
// document and redraw themselves when it says what changed.
//
// The tab is owned through shared_ptr by its workspace tab; workers and queued hand-backs hold it too,
// and reach its widgets only through QPointer, so a closed tab's late work finds them gone.
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "contests/contest.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_rank.hpp"
#include "gui/contests/contest_document.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/tab_body.hpp"

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace mrw {

struct guiApp;
struct boardData;
class uiContext;
struct contestBoard;
struct contestEditor;
struct contestRoster;
struct contestJudgeLog;

struct contestPage : tabBody, std::enable_shared_from_this<contestPage> {
    guiApp* g = nullptr;
    // The tab's hand-backs: ended when the tab closes. A run's completion goes to the window's.
    std::shared_ptr<uiContext> ctx;
    std::shared_ptr<contestDocument> doc;

    QPointer<QWidget> content;
    QPointer<QTabWidget> tabs;
    QPointer<QLabel> title;
    QPointer<QLabel> meta;
    QPointer<QPushButton> judgeBtn, stopBtn;
    std::shared_ptr<contestBoard> board;
    std::shared_ptr<contestEditor> editor;
    std::shared_ptr<contestRoster> roster;
    std::shared_ptr<contestJudgeLog> log;

    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};

    // Judges the run's snapshot on the run's thread; judgeContest unless a test wraps it.
    std::function<Result<contestResult>(const judgeProgress&, const stopFn&, const contest&)> judgeFn;
    // Run on the GUI thread once the active run has handed back its completion.
    std::vector<std::function<void()>> afterRun;

    bool alive() const;
    // Refreshes title, summary, editor and board from memory; reads nothing from disk.
    void reload();
    void refreshMeta();
    void startJudge();
    void stopJudge();
    // The tab closes: a pending save is written now, the tab is marked closed and a run is told to stop.
    void close();
    // Sets cancel while a run is active.
    void stop();
    // The run's end on the GUI thread. saved: how the run's thread wrote the result (judged, not
    // interrupted, tab open).
    void finishJudge(bool interrupted, const Result<contestResult>& result, const contest& snapshot,
                     const Status& saved);

    // The page as the body of its workspace tab (contest_tab.cpp).
    std::string tabKind() const override;
    QWidget* tabWidget() const override;
    std::string tabTitle() const override;
    QIcon tabIcon() const override;
    std::string tabToolTip() const override;
    void tabActivated(guiApp& app, const std::string& shown) override;
    void tabClosed() override;
};

// Builds the tab over a contest read from disk; GUI thread.
std::shared_ptr<contestPage> newContestPage(guiApp& g, const contest& c);
// The same with its result already read (nullopt: there is none), and its board's data when worked
// out from them (prepareBoard). A contest handed over by move is not copied.
std::shared_ptr<contestPage> newContestPage(guiApp& g, contest c, std::optional<contestResult> result,
                                            std::shared_ptr<const boardData> board = nullptr);

}  // namespace mrw
