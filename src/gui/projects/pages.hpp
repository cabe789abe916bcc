#pragma once
// The seven pages of an open project and the project library page. Each keeps its project tab and
// shows its widget as content; their screens come with the project pages themselves.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/kit/widgets.hpp"
#include "gui/projects/batch.hpp"
#include "gui/projects/edit_text.hpp"
#include "gui/projects/judge.hpp"
#include "gui/projects/point_rows.hpp"
#include "gui/projects/stress.hpp"
#include "judging/remote.hpp"
#include "projects/project.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace mrw {

class fittedMathBrowser;
struct groupSelect;
struct guiApp;
struct projectPage;

// The project's facts, its judge settings saved by themselves, and the project actions.
struct overviewPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLineEdit> name;
    QPointer<QLabel> dir, source, count, remote;
    QPointer<QComboBox> compSel;
    std::shared_ptr<groupSelect> groupSel;
    QPointer<QLineEdit> timeIn, memIn;
    QPointer<QComboBox> langSel;
    QPointer<QCheckBox> o2;
    QPointer<QLineEdit> cflags, threads;
    QPointer<QCheckBox> ioFile;
    QPointer<QLineEdit> ioIn, ioOut;
    QPointer<QLabel> spjTip, note;
    bool loading = false;                 // the form is being filled: nothing saves
    std::atomic<bool> savePending{false};  // from the first unsaved change until its save starts
    // Each setting as the form showed it when it last read the file, by the word of setProjectConfig:
    // a save writes only the settings whose form value differs, the ones the user changed since.
    std::map<std::string, std::string> shownValues;
    // Starts the one-shot save timer with the save to run; tests fire it by hand.
    std::function<void(std::function<void()>)> armTimer;
    void reload();
    // The form's value of each setting, by the word of setProjectConfig.
    std::map<std::string, std::string> formValues() const;
    // Fills the widgets of the given settings (all without a set) from the table, as shown values.
    void fillSettings(const settingsTable& c, const std::set<std::string>* only);
    // The folder, source, sample count, special-checker tip and remote lines.
    void showFacts(const settingsTable& c);
    // Reads the file again and shows what others changed in every setting the user has not changed.
    void readElsewhere();
    // The page is in view again: a pending save is written, else changes made elsewhere are shown.
    void shownAgain();
    void markDirty();
    void autoSave();
    // Writes a pending save now: before a reload and when the tab closes.
    void flush();
    void refreshSamples();
    static std::vector<std::string> langOptionsFor(const std::string& compiler);
};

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

// The statement rendered with its formulas, and an editor of its Markdown.
struct statementPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<fittedMathBrowser> rich;
    QPointer<QLabel> title;
    QPointer<QLabel> note;
    QPointer<QPlainTextEdit> editor;
    QPointer<QWidget> preview;
    QPointer<QStackedWidget> paneStack;
    QPointer<QPushButton> editBtn, saveBtn;
    QPointer<QPushButton> outsideBtn;  // shown for a statement too large to typeset
    bool editing = false;
    bool tooLarge = false;    // the file is past statementTextCap: not read, not typeset, not saved over
    editText text;            // the statement as last loaded or saved; the preview renders it
    editText editorBase;      // what the editor was filled from
    QString editorShown;      // that text as the editor holds it
    bool readFailed = false;  // the last read of the statement file failed
    void reload();
    void toggleEdit();
    void save();
    // Leaving the editor: with unsaved edits only after the user agreed to drop them.
    void leaveEditor();
    bool editorDirty() const;
};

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

// The stoppable pages keep atomic flags that their workers read.
// Sends the solution to the project's remote judge and, when asked, waits for its verdict.
struct submitPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLabel> info;
    QPointer<QLabel> status;
    QPointer<verdictBadge> badge;
    QPointer<QLabel> verdict, meta;
    QPointer<QListView> list;
    QPointer<pointRowModel> model;
    QPointer<plainViewer> detail;
    std::vector<remoteTestPoint> points;
    QPointer<QPushButton> waitBtn, quietBtn, stopBtn;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    void reload();
    void run(bool wait);
    void stop();
    void showPoint(int i);
};
// The score and the resources of a remote verdict, joined by " · "; empty when none is above 0.
std::string scoreText(const remoteVerdict& v);

std::shared_ptr<overviewPage> newOverviewPage(projectPage* pg);
std::shared_ptr<sourcePage> newSourcePage(projectPage* pg);
std::shared_ptr<statementPage> newStatementPage(projectPage* pg);
std::shared_ptr<samplesPage> newSamplesPage(projectPage* pg);
std::shared_ptr<submitPage> newSubmitPage(projectPage* pg);

// The content of the project library tab.
QWidget* buildProjectList(guiApp& g);

}  // namespace mrw
