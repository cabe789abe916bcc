#pragma once
// The seven pages of an open project and the project library page. Each keeps its project tab and
// shows its widget as content; their screens come with the project pages themselves.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>

#include "gui/projects/gui_batch.hpp"
#include "gui/projects/gui_judge.hpp"
#include "gui/projects/gui_stress.hpp"

class QLabel;
class QPlainTextEdit;

namespace mrw {

struct guiApp;
struct projectPage;

struct overviewPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    void reload();
};

struct sourcePage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QPlainTextEdit> editor;
    QString loaded;  // the text as last read from or saved to disk
    void reload();
    // Reads the file again when the editor holds exactly what was last loaded.
    void reloadIfClean();
};

struct statementPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
};

struct samplesPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    void reload();
};

// The stoppable pages keep atomic flags that their workers read.
struct submitPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLabel> status;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    void reload();
    void stop();
};

std::shared_ptr<overviewPage> newOverviewPage(projectPage* pg);
std::shared_ptr<sourcePage> newSourcePage(projectPage* pg);
std::shared_ptr<statementPage> newStatementPage(projectPage* pg);
std::shared_ptr<samplesPage> newSamplesPage(projectPage* pg);
std::shared_ptr<submitPage> newSubmitPage(projectPage* pg);

// The content of the project library tab.
QWidget* buildProjectList(guiApp& g);

}  // namespace mrw
