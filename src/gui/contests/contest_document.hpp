#pragma once
// The contest an open tab edits: the working copy, its result and warnings, the delayed save of the
// configuration and every edit the tab's views make. It holds no widget; after each change it emits
// changed, telling what changed, and the views redraw what they show of it.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "contests/contest.hpp"
#include "contests/contest_rank.hpp"

class QTimer;

namespace mrw {

struct guiApp;

class contestDocument : public QObject {
    Q_OBJECT

public:
    // What a change touched, as flags.
    enum part : unsigned {
        problemFields = 1,  // fields of one problem, edited in place (its form is current)
        subtasks = 2,       // a problem's subtasks added or removed
        statement = 4,      // a problem's statement
        problems = 8,       // the problem configuration as a whole (a rescan or a bulk change)
        roster = 16,        // players and submissions
        result = 32,        // the result of the last run
    };

    // g receives the edits' status lines and failures; it may be null.
    contestDocument(guiApp* g, contest c);

    guiApp* g = nullptr;
    // The working copy: every edit changes it in place.
    contest c;
    contestResult res;
    bool hasResult = false;
    std::vector<std::string> warns;  // validateContest of c as of the last validation

    // The delayed save: a single-shot timer, started by the first unsaved change.
    bool savePending = false;
    QPointer<QTimer> saveTimer;
    // Writes contest.json; the contest's save unless a test counts or fails the writes.
    std::function<Status(const contest&)> saveFn;

    // False once the tab holding the document has closed; read on the run's thread too.
    bool alive() const { return !closed.load(); }
    // The tab closes: a pending save is written now and the document is marked closed.
    void close();

    // The edit layer. Indexes out of range do nothing.
    void updateProblem(int index, const std::function<void(contestProblem&)>& change, unsigned what = problemFields);
    void addSubtask(int index);
    void removeSubtask(int index, int subtask);
    // The bulk changes of the problem configuration, each saved at once.
    void rescan();
    void autoSubtasks();
    void fillScores();
    // The roster's edits; each returns its refusal, or no error.
    Status addSubmission(const std::string& player, const std::string& problem, const std::string& file);
    Status removeSubmission(const std::string& player, const std::string& problem);
    Status renamePlayer(const std::string& oldName, const std::string& newName);
    void ensurePlayer(const std::string& name);
    // A run's result, already saved by the run.
    void setResult(contestResult r);

    void scheduleSave();
    // Cancels the delayed save; true when one was pending.
    bool stopSaveTimer();
    void flushSave();
    // Writes c now when its folder still exists.
    void persist();
    // The timer's hand-over: clears the pending flag and saves.
    void saveTimerFired();

signals:
    void changed(unsigned what);

private:
    std::atomic<bool> closed{false};
    Status write(const contest& x) const;
    // After an edit of every problem in place: saved at once, checked again and announced, with done on
    // the status line; a failed save keeps the edit in memory.
    void problemsEdited(const std::string& done);
};

}  // namespace mrw
