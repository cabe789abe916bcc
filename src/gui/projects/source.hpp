#pragma once
// The source page of a project tab.
#include <QPointer>
#include <QString>
#include <memory>

#include "gui/kit/widgets.hpp"
#include "gui/projects/edit_text.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace mrw {

struct projectPage;

// The solution source in a plain editor, saved only when asked.
struct sourcePage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLabel> path;
    QPointer<QPlainTextEdit> editor;
    QPointer<elidedLabel> note;
    QPointer<QPushButton> saveBtn;
    editText loaded;          // the file as last read or saved
    QString shown;            // its text as the editor holds it
    bool readFailed = false;  // the last read of an existing file failed: a save could destroy it
    void reload();
    void save();
    void onChanged();
    void showStats();
    // The editor holds exactly the text last read or saved.
    bool clean() const;
    void reloadIfClean();
};

std::shared_ptr<sourcePage> newSourcePage(projectPage* pg);

}  // namespace mrw
