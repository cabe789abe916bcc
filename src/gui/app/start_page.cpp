/*
 * Builds the start page, with its actions and the recent projects, and later renames those project
 * buttons in place. Each recent button carries an object name and its folder as a property;
 * followStartPage searches by both, so the two functions must keep using the same strings. The
 * click handlers hold a pointer to the application's record, which has to outlive the page.
 */
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/i18n.hpp"
#include "base/version.hpp"
#include "gui/app/project_dialogs.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/layouts.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "projects/project.hpp"

namespace mrw {

void followStartPage(QWidget* page, const projectMeta& row) {
    if (!page) return;
    // The search goes through all descendants, as the buttons lie several layouts deep inside the
    // scroll area that buildStartPage returns.
    for (QPushButton* b : page->findChildren<QPushButton*>("recentProject"))
        if (b->property("projectDir").toString().toStdString() == row.Dir) b->setText(buttonText(row.Name));
}

QWidget* buildStartPage(guiApp& g) {
    auto* logo = new QLabel;
    logo->setPixmap(logoPixmap(64, 64));
    logo->setAlignment(Qt::AlignCenter);

    QLabel* title = strong(tr("开始"));
    title->setFont(themeFont(themeSize("subHeadingText"), true));
    title->setAlignment(Qt::AlignCenter);

    QLabel* version = caption(std::string("Marrow ") + mrwVersion);
    version->setAlignment(Qt::AlignCenter);

    guiApp* gp = &g;
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(int(themeSize("padding")) * 2);
    grid->setVerticalSpacing(int(themeSize("padding")) * 2);
    grid->addWidget(startAction(tr("新建项目"), "add", [gp] { newProjectDialog(*gp); }), 0, 0);
    grid->addWidget(startAction(tr("从网站添加题目"), "download", [gp] { cloneDialog(*gp); }), 0, 1);
    grid->addWidget(startAction(tr("项目库"), "list", [gp] { showProjectList(*gp); }), 1, 0);
    grid->addWidget(startAction(tr("模拟赛"), "grid", [gp] { showContestList(*gp); }), 1, 1);
    for (int c = 0; c < 2; ++c) grid->setColumnStretch(c, 1);

    auto* startColumn = new QWidget;
    startColumn->setObjectName("startColumn");
    QVBoxLayout* v = column(startColumn, int(themeSize("padding")) * 2, {logo, title, version, spacerH(18), grid});

    if (!g.dirs.empty()) {
        addItems(v, {spacerH(12), section(tr("最近项目"))});
        // The last six folders are shown, in list order: with 8 folders from is 2 and rows 2 to 7
        // appear, with 4 it is 0. The test keeps the unsigned subtraction from wrapping.
        size_t from = g.dirs.size() > 6 ? g.dirs.size() - 6 : 0;
        for (size_t i = from; i < g.dirs.size(); ++i) {
            // A copy, since the click handler runs long after reloadProjects may have replaced
            // g.dirs.
            std::string dir = g.dirs[i];
            QPushButton* b = startAction(projectNameOf(dir), "", [gp, dir] { openProjectByDir(*gp, dir); });
            b->setObjectName("recentProject");
            b->setProperty("projectDir", qstr(dir));
            b->setToolTip(qstr(prettyPath(dir)));
            v->addWidget(b);
        }
    }

    QWidget* page = inset(24, 24, 24, 24, maxWidth(820, startColumn));
    page->setObjectName("startPage");
    return vScroll(page);
}

}  // namespace mrw
