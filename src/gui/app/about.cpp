/*
 * Builds the about dialog: a centred column with the version title, a description, two web links
 * and a note on fonts, which aboutDialog hands to showCustomDialog as its content.
 */
#include "gui/app/about.hpp"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "base/i18n.hpp"
#include "base/version.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// Address and text are HTML-escaped, so an ampersand or a quote in them cannot break the anchor.
// The two-argument arg() fills both places in one pass, so a sequence such as %20 in the address
// is not taken for a placeholder.
QLabel* linkLabel(const char* name, const std::string& text, const std::string& url) {
    auto* l = new QLabel(QString("<a href=\"%1\">%2</a>").arg(qstr(url).toHtmlEscaped(), qstr(text).toHtmlEscaped()));
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setCursor(Qt::PointingHandCursor);
    // The label does not open links by itself; this handler passes the activated address to the
    // desktop's browser.
    QObject::connect(l, &QLabel::linkActivated, l,
                     [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    return l;
}

}  // namespace

void aboutDialog(guiApp& g) {
    auto* content = new QWidget;
    content->setObjectName("aboutContent");

    QLabel* title = strong(std::string("Marrow ") + mrwVersion);
    title->setObjectName("aboutTitle");
    title->setFont(themeFont(themeSize("subHeadingText"), true));
    title->setAlignment(Qt::AlignCenter);

    QLabel* desc = caption(tr("为 Olympian 打造的轻量级本地评测与题目管理工具\n命令行与图形界面共用同一套引擎"));
    desc->setObjectName("aboutDescription");
    desc->setAlignment(Qt::AlignCenter);

    QLabel* fonts = caption(tr("界面字体：使用系统字体"));
    fonts->setObjectName("aboutFonts");
    fonts->setAlignment(Qt::AlignCenter);

    column(content, 10,
           {title, desc,
            row(nullptr, 16,
                {stretch(), linkLabel("aboutSource", tr("项目地址"), homeURLFor("source")),
                 linkLabel("aboutHome", tr("主页"), homeURL()), stretch()}),
            separatorLine(), fonts})
        ->setContentsMargins(24, 16, 24, 8);

    // The result may be null, so the minimum width is set only when there is a dialog.
    if (QDialog* d = showCustomDialog(g, tr("关于"), tr("关闭"), content)) d->setMinimumWidth(420);
}

}  // namespace mrw
