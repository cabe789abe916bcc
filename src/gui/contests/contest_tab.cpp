// The contest page as the body of its workspace tab.
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/kit/controls.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/theme.hpp"

namespace mrw {

// The kind is the same fixed string for every contest page.
std::string contestPage::tabKind() const { return "contest"; }

QWidget* contestPage::tabWidget() const { return content; }

// Read from the document at each call, so a contest renamed there shows its new name the next time
// the title is asked for.
std::string contestPage::tabTitle() const { return doc->c.Cfg.Name; }

QIcon contestPage::tabIcon() const { return themeIcon("play"); }

std::string contestPage::tabToolTip() const { return prettyPath(doc->c.Dir); }

// Makes this page the app's current contest; shown is used just for the status line.
void contestPage::tabActivated(guiApp& app, const std::string& shown) {
    app.contest = shared_from_this();
    app.mode = "contest";
    setStatus(app, sfmt(tr("已打开模拟赛 %s"), shown));
}

void contestPage::tabClosed() { close(); }

}  // namespace mrw
