#pragma once
// The problem editor of a contest tab: the "Problems" tab over the page's problem configuration.
#include <QPointer>
#include <memory>

class QWidget;

namespace mrw {

struct contestPage;

struct contestEditor {
    contestPage* page = nullptr;  // the page owns the editor
    QPointer<QWidget> content;
    // Rebuilds the form from the page's record.
    void reload();
    // The score line and the test hints after an edit of the record.
    void refreshSummary();
    void refreshTestHints();
};

std::shared_ptr<contestEditor> newContestEditor(contestPage* page);

}  // namespace mrw
