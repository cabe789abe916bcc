/*
 * Takes a project's program lock for one job and gives it back, together with the window's
 * spinner, either in release or, when the job ends without it, in the destructor; the spinning
 * flag keeps the spinner from being turned off twice.
 */
#include "gui/projects/page_job.hpp"

#include <QLabel>

#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"

namespace mrw {

pageJob::~pageJob() {
    lock.reset();
    if (!spinning) return;
    guiApp* gp = page->g;
    // The last holder may be on a worker thread, so the spinner is handed to the window; the
    // lambda takes the guiApp pointer because the job is gone when it runs.
    handBack(window, [gp] { busy(*gp, false, ""); });
}

guiApp& pageJob::g() const { return *page->g; }

const std::shared_ptr<uiContext>& pageJob::ctx() const { return page->ctx; }

bool pageJob::alive() const { return page->alive(); }

void pageJob::spin(const std::string& text) {
    if (spinning) setStatus(g(), text);
    else busy(g(), true, text);
    spinning = true;
}

void pageJob::release(const std::string& text) {
    lock.reset();
    if (spinning) busy(g(), false, text);
    else if (alive()) setStatus(g(), text);
    spinning = false;
}

pageJobPtr takeProgram(projectPage& pg, QLabel* status) {
    auto lock = tryLockProgram(pg.p.Dir);
    if (!lock) {
        if (status) status->setText(qstr(programBusyText()));
        return nullptr;
    }
    auto job = std::make_shared<pageJob>();
    job->page = pg.shared_from_this();
    job->lock = std::move(lock);
    job->window = pg.g ? pg.g->ctx : nullptr;
    return job;
}

}  // namespace mrw
