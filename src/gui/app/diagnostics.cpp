/*
 * Builds a plain-text report of the program version, the tools found and the project library, and
 * shows it in a dialog with a copy button. The text is made once when the dialog opens and serves
 * both the label and the button, so the copied report is the one on screen even if tools or
 * projects change meanwhile.
 */
#include "gui/app/diagnostics.hpp"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdint>
#include <vector>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/settings.hpp"
#include "base/version.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/widgets.hpp"
#include "platform/osinfo.hpp"
#include "platform/process.hpp"
#include "projects/config.hpp"
#include "projects/registry.hpp"

namespace mrw {

void diagnosticsDialog(guiApp& g) {
    std::string text = diagnosticsText();
    auto* content = new QWidget;
    content->setObjectName("diagnosticsContent");

    guiApp* gp = &g;
    // The handler holds its own copy of the text, since the local is gone by the time the button
    // is clicked.
    QPushButton* copy = actionButton(tr("复制"), "", importance::medium, [gp, text] {
        QGuiApplication::clipboard()->setText(qstr(text));
        setStatus(*gp, tr("诊断信息已复制"));
    });
    copy->setObjectName("diagnosticsCopy");

    QLabel* report = hint(text);
    report->setObjectName("diagnosticsText");
    // QLabel would otherwise guess the format and could read a path with angle brackets as markup.
    report->setTextFormat(Qt::PlainText);
    report->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    auto* inner = new QWidget;
    column(inner, styleSpacing, {report, stretch()})->setContentsMargins(4, 4, 4, 4);
    column(content, 8, {buttonLine({copy}), {vScroll(inner), 1}});

    if (QDialog* d = showCustomDialog(g, tr("环境诊断"), tr("关闭"), content)) d->resize(620, 440);
}

std::string diagnosticsText() {
    std::string out = sfmt("Marrow %s\n", mrwVersion);
    out += platform::builtRuntime() + "\n";
    out += sfmt(tr("配置目录: %s\n\n"), baseDir());
    for (const char* name : {"g++", "gdb"}) {
        if (auto found = platform::lookPath(name)) out += sfmt("%s: %s\n", name, *found);
        else out += sfmt(tr("%s: 未找到\n"), name);
    }
    // Entries whose folder is gone still count as entries: three entries with one folder missing
    // are reported as 3 and 2.
    std::vector<std::string> entries = registryRead();
    int64_t available = 0;
    for (const std::string& d : entries)
        if (dirExists(d)) ++available;
    out += sfmt(tr("\n项目库: %d 个条目，%d 个目录可用\n"), int64_t(entries.size()), available);
    out += sfmt(tr("编辑器: %s\n"), guiPref("editor", defaultEditor()));
    return out;
}

}  // namespace mrw
