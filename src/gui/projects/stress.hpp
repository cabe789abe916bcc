#pragma once
// The stress page of a project: the solution against brute.cpp on inputs from gen.cpp, round after
// round on a worker; the outcome, the first counterexample, a strip of the stored rounds, and storing
// a counterexample as a sample. The counterexample manager is opened from here.
#include <QPointer>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "judging/stress.hpp"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace mrw {

struct projectPage;
class fractionBar;
class textView;

struct stressPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLineEdit> rounds;
    QPointer<QCheckBox> keepChk;
    QPointer<QPushButton> startBtn, stopBtn;
    QPointer<fractionBar> bar;
    QPointer<QLabel> status;
    QPointer<textView> detail;
    QPointer<QPushButton> dataBtn, saveBtn, manageBtn;
    // GUI thread only.
    std::optional<stressResult> lastRes;
    QPointer<QHBoxLayout> failBox;
    QPointer<QScrollArea> failScroll;
    std::map<std::string, QPointer<QPushButton>> failBtns;
    std::string curRound;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};

    void reload();
    void run();
    void stop();
    void saveCounterexample();
    void fillFailRounds(const stressResult& result);
    void refreshFailButtons();
    void showRound(const std::string& round);
    void manageDialog();
    bool alive() const;
};

std::shared_ptr<stressPage> newStressPage(projectPage* pg);

// The rounds stored in a counterexample folder: the names of its ".in" files without the extension,
// numbers first by value, then the other names byte by byte. Empty when the folder cannot be read.
std::vector<std::string> stressRounds(const std::string& folder);
// Whether a round text comes before another in that order.
bool roundBefore(const std::string& a, const std::string& b);

// The counterexample manager of a project's .stress folder.
void counterexampleManager(projectPage& pg);

}  // namespace mrw
