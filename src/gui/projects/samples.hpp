#pragma once
// The samples page of a project tab.
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "gui/projects/edit_text.hpp"
#include "projects/project.hpp"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace mrw {

struct projectPage;

// The registered samples: a list, the shown sample's two editors, add, paste, delete and sync.
struct samplesPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    std::vector<std::string> ids;
    QPointer<QListWidget> list;
    std::string selected;
    QPointer<QPlainTextEdit> inBox, outBox;
    QPointer<QLabel> title, note;
    QPointer<QPushButton> saveBtn;
    bool loading = false;
    bool tooLarge = false;
    std::string lastLargeID;
    bool shown = false;       // a sample has been loaded into the editors
    bool readFailed = false;  // the shown sample could not be read: leaving it writes nothing
    bool notText = false;     // the shown sample is not UTF-8 text: shown, never saved
    editText inText, outText;  // the shown sample as loaded or saved
    QString inShown, outShown;  // those texts as the editors hold them
    void reload();
    // Lists the samples again after one was added from elsewhere; an edit of the shown one is written first.
    void relist();
    void selectSample(const std::string& id);
    // Writes the shown sample back when an editor holds an edit, as leaving it does.
    void leaveShown();
    void loadSample(const std::string& id);
    void save();
    // An editor holds something else than its file.
    bool edited() const;
    void addDialog();
    void importDialog();
    void deleteSelected();
    void sync();
};
// The bytes of a sample's input and expected-output files together; a missing file counts none.
long long sampleDataSize(const project& p, const std::string& id);
// What a sync's status line adds for the files it left out: unpaired ones and those no regular file.
std::string syncLeftOut(const sampleSyncResult& r);

std::shared_ptr<samplesPage> newSamplesPage(projectPage* pg);

}  // namespace mrw
