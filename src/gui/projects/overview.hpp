#pragma once
// The overview page of a project tab: its facts, its judge settings, the project actions.
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/settings.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace mrw {

struct groupSelect;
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

std::shared_ptr<overviewPage> newOverviewPage(projectPage* pg);

}  // namespace mrw
