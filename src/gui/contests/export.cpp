// The standings exports of a contest board: the menu under the export button, the HTML page, the CSV and
// Markdown files, and the Markdown on the clipboard. Every file is written whole or not at all.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "contests/contest_html.hpp"
#include "contests/contest_rank.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_document.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// Asks where to save the standings under the proposed name and hands the chosen path on; a cancelled
// or failed chooser does nothing.
void chooseTarget(contestBoard& board, const char* suffix, bool mdFilter, std::function<void(contestBoard&, const std::string&)> write) {
    // The result check runs before the window check and before any chooser exists, so a board
    // without standings reports that at once instead of asking for a path first.
    if (!board.doc->hasResult) {
        showFailure(board.g, tr("还没有评测结果"));
        return;
    }
    if (!board.g || !board.g->win) return;
    // The chooser's answer can arrive after this function has returned. The callback therefore
    // holds a weak pointer: an open dialog neither keeps the board alive nor uses one that is
    // gone.
    std::weak_ptr<contestBoard> weak = board.weak_from_this();
    auto chooser = newLargeFileSave(
        [weak, write = std::move(write)](Result<std::string> path) {
            auto p = weak.lock();
            // The order matters: the board is locked before alive() is called on it, and path is
            // tested for failure before its value is read.
            if (!p || !p->alive() || !path || path->empty()) return;
            write(*p, *path);
        },
        board.g->win);
    // The suffix has no English entry: it stays as written in both languages.
    chooser->setFileName(sanitizeFileName(board.doc->c.Cfg.Name) + tr(suffix));
    if (mdFilter) chooser->setExtensions({".md"});
    chooser->show();
}

// The caller passes the finished bytes and an untranslated message. The message goes through tr
// here and the path is appended, so done must end where a path can follow.
void writeStandings(contestBoard& p, const std::string& path, const std::string& bytes, const char* done) {
    if (auto st = writeFileAtomic(path, bytes); !st) {
        showFailure(p.g, sfmt(tr("导出失败：%v"), st.error()));
        return;
    }
    setStatus(p.g, tr(done) + path);
}

}  // namespace

void contestBoard::showExportMenu() {
    if (!g || !g->win || !exportBtn) return;
    auto* menu = new QMenu(g->win);
    menu->setObjectName("exportMenu");
    // Each call builds a new menu owned by the window. Without this attribute closed menus would
    // pile up until the window goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<contestBoard> weak = weak_from_this();
    auto entry = [&](const char* text, void (contestBoard::*fn)()) {
        QAction* a = menu->addAction(trq(text));
        // The menu is the connection's context, so the handler ends with it. The weak pointer
        // covers a board that goes while the menu is open.
        QObject::connect(a, &QAction::triggered, menu, [weak, fn] {
            if (auto p = weak.lock(); p && p->alive()) (p.get()->*fn)();
        });
    };
    entry("HTML 榜单", &contestBoard::exportHTML);
    entry("CSV 表格", &contestBoard::exportCSV);
    entry("Markdown 文档", &contestBoard::exportMarkdown);
    // The position is worked out in window coordinates, as the window's width is the limit passed
    // along, and is mapped to the screen only for popup.
    QRect button(exportBtn->mapTo(g->win, QPoint(0, 0)), exportBtn->size());
    QPoint at = exportMenuPos(button, menu->sizeHint().width(), g->win->width());
    menu->popup(g->win->mapToGlobal(at));
}

// The contest and result are read when the path arrives, not when the menu entry is clicked, so
// changes made while the chooser is open reach the page.
void contestBoard::exportHTML() {
    chooseTarget(*this, "-排名.html", false, [](contestBoard& p, const std::string& path) {
        auto written = exportContestHTML(path, p.doc->c, p.doc->res);
        if (!written) {
            showFailure(p.g, sfmt(tr("导出失败：%v"), written.error()));
            return;
        }
        // The path reported by the export is copied because the question's callback outlives
        // written.
        std::string file = *written;
        setStatus(p.g, tr("榜单已导出：") + file);
        guiApp* app = p.g;
        // showQuestion takes a reference, so a null app ends here. The page is already written;
        // only the offer to open its folder is dropped.
        if (!app) return;
        showQuestion(*app, tr("导出成功"), tr("榜单已写入：") + "\n" + file + "\n\n" + tr("要现在打开吗？"),
                    tr("打开所在目录"), [app, file](bool open) {
                        if (!open) return;
                        if (auto st = openPath(dirName(file)); !st) showError(*app, st);
                    });
    });
}

void contestBoard::exportCSV() {
    chooseTarget(*this, "-排名.csv", false, [](contestBoard& p, const std::string& path) {
        writeStandings(p, path, rankingCSV(p.doc->c, p.doc->res), "榜单 CSV 已导出：");
    });
}

void contestBoard::exportMarkdown() {
    chooseTarget(*this, "-排名.md", true, [](contestBoard& p, const std::string& path) {
        writeStandings(p, path, rankingMarkdown(p.doc->c, p.doc->res), "榜单 Markdown 已导出：");
    });
}

// Puts the same Markdown on the clipboard as exportMarkdown writes. No chooser is involved, so the
// work finishes within the call and needs no weak pointer.
void contestBoard::copyRanking() {
    if (!doc->hasResult) {
        showFailure(g, tr("还没有评测结果"));
        return;
    }
    if (!g || !g->win) return;
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip) return;
    clip->setText(qstr(rankingMarkdown(doc->c, doc->res)));
    setStatus(g, tr("榜单已复制到剪贴板"));
}

}  // namespace mrw
