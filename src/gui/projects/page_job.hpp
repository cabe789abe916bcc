#pragma once
// What one job of a project page holds until its end: the tab's record (so the record outlives a closed
// tab until the job is done), the project's program lock, and whether the job turned the window's
// spinner on. Its methods run on the GUI thread; its end, on whichever thread lets it go last, gives
// back what release did not: the lock, and the spinner through the window's hand-back.
#include <functional>
#include <memory>
#include <string>

#include "gui/projects/project_tab.hpp"

class QLabel;

namespace mrw {

struct guiApp;
class programLock;
class uiContext;

struct pageJob {
    std::shared_ptr<projectPage> page;
    std::shared_ptr<programLock> lock;
    bool spinning = false;
    std::shared_ptr<uiContext> window;  // the window's context, for the spinner at the job's end

    pageJob() = default;
    pageJob(const pageJob&) = delete;
    pageJob& operator=(const pageJob&) = delete;
    ~pageJob();

    guiApp& g() const;
    // The page's context: hand-backs of the job go there, and are dropped once the tab has closed.
    const std::shared_ptr<uiContext>& ctx() const;
    bool alive() const;
    // Shows the text on the status line, turning the spinner on the first time.
    void spin(const std::string& text);
    // Gives back what the job took: the lock, and the spinner with the text; a job that never turned
    // the spinner on only sets the text, and only while its tab is open.
    void release(const std::string& text);
};
using pageJobPtr = std::shared_ptr<pageJob>;

// A widget's action on the page's tab, reached through a weak hold: nothing once the record is gone.
template <class F>
std::function<void()> pageAction(projectPage* pg, F f) {
    std::weak_ptr<projectPage> weak = pg->weak_from_this();
    return [weak, f = std::move(f)] {
        if (auto page = weak.lock()) f(*page);
    };
}

// A job holding the project's program, or null, with the reason in status, while another task has it.
pageJobPtr takeProgram(projectPage& pg, QLabel* status);

}  // namespace mrw
