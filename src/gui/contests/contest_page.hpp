#pragma once
// One open contest tab: its record, the page built over it, its judge run and the edit layer through
// which the board, the problem editor and the roster change the contest in memory and on disk.
//
// The record is owned through shared_ptr by its workspace tab; workers and queued hand-backs hold it
// too, and reach its widgets only through QPointer, so a closed tab's late work finds them gone.
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "contests/contest.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_rank.hpp"
#include "gui/kit/tab_body.hpp"
#include "gui/kit/widgets.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QWidget;

namespace mrw {

struct guiApp;
struct boardData;
struct rankRow;
class uiContext;
struct contestEditor;
struct contestRoster;

struct contestPage : tabBody, std::enable_shared_from_this<contestPage> {
    guiApp* g = nullptr;
    // The page's hand-backs: ended when the page closes. A run's completion goes to the window's.
    std::shared_ptr<uiContext> ctx;
    // The working copy: every edit of the page, the editor and the roster changes it in place.
    contest c;

    QPointer<QWidget> content;
    QPointer<QTabWidget> tabs;
    QPointer<QLabel> title;
    QPointer<QLabel> meta;
    QPointer<elidedLabel> status;  // the page's own status line under the header
    QPointer<fractionBar> bar;
    QPointer<plainViewer> detail;  // the judge log, one line per finished submission
    QPointer<QPushButton> judgeBtn, stopBtn, exportBtn, copyBtn;
    QPointer<QWidget> boardHolder;  // its one child is the current board
    QPointer<QScrollArea> boardScroll;
    std::shared_ptr<contestEditor> editor;
    std::shared_ptr<contestRoster> roster;

    contestResult res;
    bool hasResult = false;
    int rankSortCol = 0;  // 0 ranking order, 2..P+1 a problem column, P+2 the total
    bool rankSortDesc = false;
    std::string rankFilter;  // trimmed and lower-cased
    std::vector<std::string> warns;  // validateContest of c as of the last validation
    // The board's data of c and res worked out where they were read, off the GUI thread; the first
    // board takes it instead of working it out again.
    std::shared_ptr<const boardData> firstBoard;

    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    std::atomic<bool> closed{false};

    // The delayed save: a single-shot timer on the GUI thread, started by the first unsaved change.
    bool savePending = false;
    QPointer<QTimer> saveTimer;
    // Writes contest.json; the contest's save unless a test counts or fails the writes.
    std::function<Status(const contest&)> saveFn;
    // Judges the run's snapshot on the run's thread; judgeContest unless a test wraps it.
    std::function<Result<contestResult>(const judgeProgress&, const stopFn&, const contest&)> judgeFn;
    // Run on the GUI thread once the active run has handed back its completion.
    std::vector<std::function<void()>> afterRun;

    bool alive() const { return !closed.load(); }
    // Refreshes title, summary, editor and board from memory; reads nothing from disk.
    void reload();
    // The bulk changes of the problem configuration, each saved at once.
    void rescan();
    void autoSubtasks();
    void fillScores();
    void startJudge();
    void stopJudge();
    // The tab closes: a pending save is written now, the page is marked closed and a run is told to stop.
    void close();
    // Sets cancel while a run is active.
    void stop();

    // The edit layer. Indexes out of range do nothing.
    void updateProblem(int index, const std::function<void(contestProblem&)>& change);
    void addSubtask(int index);
    void removeSubtask(int index, int subtask);
    void scheduleSave();
    // Cancels the delayed save; true when one was pending.
    bool stopSaveTimer();
    void flushSave();
    // Writes c now when its folder still exists.
    void persist();
    void refreshMeta();

    // The board tab.
    void refreshBoard();
    QWidget* buildBoard();
    // The ranking table over the standings rows; only its rows re-render on a filter or a sort.
    QWidget* rankingTable(const std::shared_ptr<const boardData>& data);
    // One problem's detail block, for the result's problem column, with its matrices over the rows'
    // players; cap keeps a text block within the visible width.
    QWidget* problemDetail(const std::shared_ptr<const boardData>& data, size_t column, const contestProblem& problem,
                           const std::function<void(QWidget*)>& cap);
    void showPointDetail(const std::string& player, const std::string& problem);
    void showExportMenu();
    void exportHTML();
    void exportCSV();
    void exportMarkdown();
    void copyRanking();

    // The roster's edits; each returns its refusal, or no error.
    Status addSubmission(const std::string& player, const std::string& problem, const std::string& file);
    Status removeSubmission(const std::string& player, const std::string& problem);
    Status renamePlayer(const std::string& oldName, const std::string& newName);
    void ensurePlayer(const std::string& name);

    // The run's hand-backs on the GUI thread: one finished submission, and the run's end.
    void showProgress(const judgeEvent& e);
    // saved: how the run's thread wrote the result (judged, not interrupted, page open).
    void finishJudge(bool interrupted, const Result<contestResult>& result, const contest& snapshot,
                     const Status& saved);

    // The timer's hand-over: clears the pending flag and saves.
    void saveTimerFired();

    // The page as the body of its workspace tab (contest_tab.cpp).
    std::string tabKind() const override;
    QWidget* tabWidget() const override;
    std::string tabTitle() const override;
    QIcon tabIcon() const override;
    std::string tabToolTip() const override;
    void tabActivated(guiApp& app, const std::string& shown) override;
    void tabClosed() override;
};

// Builds the page over a contest read from disk; GUI thread.
std::shared_ptr<contestPage> newContestPage(guiApp& g, const contest& c);
// The same with its result already read (nullopt: there is none), and its board's data when worked
// out from them (prepareBoard). A contest handed over by move is not copied.
std::shared_ptr<contestPage> newContestPage(guiApp& g, contest c, std::optional<contestResult> result,
                                            std::shared_ptr<const boardData> board = nullptr);

// A text of more than limit code points becomes its first limit - 1 followed by "…".
std::string shorten(const std::string& text, size_t limit);

}  // namespace mrw
