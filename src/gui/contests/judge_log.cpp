/*
 * Drives the status line, progress bar and log viewer of one judging run: begin resets them,
 * showProgress feeds each event to them, and end hides the bar and leaves the closing words. The
 * widgets sit in guarded pointers, so each call tests one first and skips it once it has been
 * destroyed.
 */
#include "gui/contests/judge_log.hpp"

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/theme.hpp"

namespace mrw {

std::shared_ptr<contestJudgeLog> newContestJudgeLog() {
    auto l = std::make_shared<contestJudgeLog>();
    auto* status = new elidedLabel(trq("准备就绪。"));
    status->setObjectName("contestStatus");
    status->setFont(themeFont(themeSize("helperText")));
    setImportance(status, importance::low);
    l->status = status;
    fractionBar* bar = newFractionBar();
    bar->setObjectName("contestBar");
    bar->hide();
    l->bar = bar;
    plainViewer* log = newPlainViewer();
    log->setObjectName("contestLog");
    l->detail = log;
    float pad = themeSize("padding");
    // Only the log goes inside content; the status line and the bar stay separate, for the tab to
    // place.
    l->content = inset(pad * 3, pad * 2, pad * 3, pad * 2, log);
    return l;
}

void contestJudgeLog::begin(const std::string& firstLine) {
    if (bar) {
        bar->setFraction(0);
        bar->show();
    }
    if (detail) detail->setPlainText(qstr(firstLine));
    say(tr("正在编译并评测 ..."));
}

void contestJudgeLog::showProgress(const judgeEvent& e) {
    if (e.Kind == "isolation") {  // said once, before any result
        if (detail) detail->appendPlainText(qstr(e.Message));
        return;
    }
    if (bar) bar->advance(e.Percent);
    // Percent is a fraction: 0.25 prints as 25%.
    say(sfmt("%.0f%% · %s", e.Percent * 100, shorten(e.Message, 60)));
    if (detail) detail->appendPlainText(qstr(e.Message));
}

void contestJudgeLog::end(const std::string& text) {
    if (bar) bar->hide();
    say(text);
}

void contestJudgeLog::say(const std::string& text) {
    if (status) status->setText(qstr(text));
}

}  // namespace mrw
