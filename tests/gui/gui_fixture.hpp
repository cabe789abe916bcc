#pragma once
// The window under test: a real main window over a temporary HOME with its own profile folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "gui/kit/gui.hpp"

class QMessageBox;

namespace guitest {

class guiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds and shows the main window as the start-up does, without the started hook.
    mrw::guiApp& openWindow();
    void closeWindow();
    // A project folder under HOME, registered; group and name settings when given.
    std::string makeProject(const std::string& folder, const std::string& group = "", const std::string& name = "");
    // Lets queued hand-backs and deferred deletions run.
    static void settle();
    std::string readConfig(const std::string& key) const;
    // The main window as drawn; saved as PNG under the build folder's screenshots.
    QImage shot(const std::string& name);

    // A widget of the open sheet by its object name; null without a sheet.
    template <class T>
    T* inSheet(const char* name) {
        return g && g->sheet ? g->sheet->findChild<T*>(name) : nullptr;
    }
    // Sets the text of the open sheet's entry of that object name.
    void setEntry(const char* name, const std::string& text);
    // The text of the open sheet's entry of that object name; "<none>" without one.
    std::string entry(const char* name);
    // The open sheet's title; empty without a sheet.
    std::string sheetTitle();
    // Presses the open sheet's confirm button and lets its action run.
    void confirmSheet();
    // The message box shown on the main window; null when none is.
    QMessageBox* box();
    // Presses the box's confirm button, or its other one, and lets its action run.
    void answerBox(QMessageBox* b, bool yes);
    // The open error or information box, or the open confirmation when asked for; null when none is.
    QMessageBox* messageBox(bool confirmation = false);
    // The text of the open error or information box, which is then closed.
    std::string takeMessage();
    // Answers the open confirmation as answerBox does.
    void answerConfirmation(bool yes) { answerBox(messageBox(true), yes); }
    // Waits, bounded, for hand-backs from workers; the condition's last answer.
    bool waitUntil(const std::function<bool()>& cond);
    // Waits, bounded, until the condition holds once; for states that pass, like a program that runs.
    bool seen(const std::function<bool()>& cond);
    std::string status();

    std::string home;
    std::unique_ptr<mrw::guiApp> g;
};

// Captures what the code under test writes on standard error.
class stderrCapture {
public:
    stderrCapture();
    ~stderrCapture();
    std::string text();

private:
    int saved = -1;
    std::string path;
};

// The contrast ratio of two opaque colours, from their relative luminance: 4.5 and above reads well as
// small text, 3 and above as a shape's edge.
double contrast(const QColor& a, const QColor& b);

}  // namespace guitest
