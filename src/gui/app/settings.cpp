#include "gui/app/settings.hpp"

#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "gui/app/backup.hpp"
#include "gui/app/shortcut.hpp"
#include "gui/app/update.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"
#include "platform/osinfo.hpp"
#include "platform/process.hpp"
#include "projects/config.hpp"
#include "projects/config_set.hpp"
#include "projects/project.hpp"
#include "projects/registry.hpp"
#include "projects/remotes.hpp"

namespace mrw {

namespace {

const char* const exampleSite = "https://oj.example";

// The language select's options, shown untranslated, and the values they store.
const char* const langOptions[] = {"跟随系统", "中文", "English"};
const char* const langValues[] = {"auto", "zh", "en"};
const char* const parallelOptions[] = {"1", "2", "4", "8", "12", "16", "24", "32"};

struct settingsSheet {
    QPointer<QComboBox> lang, theme, parallel;
    QPointer<QLineEdit> editor;
    // The default editor shown because none is stored: saved untouched, it stays unstored, so the
    // default keeps following $VISUAL and $EDITOR.
    std::string editorDefault;
    QPointer<QCheckBox> terminal;
    QPointer<QLabel> desktopState, menuState;
    QPointer<QWidget> rowsBox;
    std::vector<std::shared_ptr<remoteRow>> rows;
    // The form labels of all sections while the sheet is built, given one width so the fields line up.
    std::vector<QLabel*> formLabels;
};

// A section of the sheet: a column under its heading.
QVBoxLayout* sectionColumn(QWidget* w, const char* title) {
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(section(tr(title)));
    return v;
}

void addFormRow(settingsSheet& s, QFormLayout* form, const char* label, QWidget* field) {
    auto* l = new QLabel(trq(label));
    s.formLabels.push_back(l);
    form->addRow(l, field);
}

QComboBox* newSelect(const char* name) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->setMinimumWidth(220);
    c->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return c;
}

QFormLayout* newForm() {
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return form;
}

QPushButton* namedButton(const char* name, const std::string& text, const QString& icon,
                         std::function<void()> action) {
    QPushButton* b = actionButton(text, icon, importance::medium, std::move(action));
    b->setObjectName(name);
    return b;
}

void refreshDesktopState(settingsSheet& s) {
    if (s.desktopState)
        s.desktopState->setText(trq(shortcutExists() ? "桌面快捷方式：已创建" : "桌面快捷方式：未创建"));
}

void refreshMenuState(settingsSheet& s) {
    if (s.menuState)
        s.menuState->setText(trq(menuShortcutExists() ? "应用菜单快捷方式：已创建" : "应用菜单快捷方式：未创建"));
}

void createDesktopAction(guiApp& g, settingsSheet& s) {
    if (auto r = createDesktopShortcut(); !r) {
        showError(g, r.error());
        return;
    }
    refreshDesktopState(s);
    setStatus(g, tr("桌面快捷方式已创建"));
}

void deleteDesktopAction(guiApp& g, settingsSheet& s) {
    auto dir = desktopDir();
    if (!dir) {
        showError(g, dir.error());
        return;
    }
    std::string path = shortcutPath(*dir);
    if (!fileExists(path)) {
        showError(g, Error{tr("桌面上没有找到快捷方式")});
        return;
    }
    if (::unlink(path.c_str()) != 0) {
        showError(g, Error{osErrorText("remove", path, errno)});
        return;
    }
    refreshDesktopState(s);
    setStatus(g, tr("桌面快捷方式已删除"));
}

// After the menu entry was made or removed: the preference, the label and the status line. The label
// follows the entry itself, even when the preference cannot be written.
void menuChanged(guiApp& g, settingsSheet& s, const char* pref, const std::string& statusText) {
    Status st = setGuiPref("gui_menu_shortcut", pref);
    refreshMenuState(s);
    if (!st) {
        showError(g, st.error());
        return;
    }
    setStatus(g, statusText);
}

void createMenuAction(guiApp& g, settingsSheet& s) {
    if (auto r = createMenuShortcut(); !r) {
        showError(g, r.error());
        return;
    }
    menuChanged(g, s, "1", tr("应用菜单快捷方式已创建"));
}

void removeMenuAction(guiApp& g, settingsSheet& s) {
    if (!menuShortcutExists()) {
        showError(g, Error{tr("没有找到应用菜单快捷方式")});
        return;
    }
    if (auto r = removeMenuShortcut(); !r) {
        showError(g, r.error());
        return;
    }
    menuChanged(g, s, "0", tr("应用菜单快捷方式已删除"));
}

// Builds a row and appends it to the sheet's list and its container. The token itself never reaches
// the row: only whether one is stored.
void addRemoteRow(settingsSheet& s, const std::string& name, const std::string& base, bool hasToken) {
    auto r = std::make_shared<remoteRow>();
    r->origName = name;
    auto* row = new QWidget;
    row->setObjectName("remoteRow");
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* nameE = new QLineEdit(qstr(name));
    nameE->setObjectName("remoteName");
    nameE->setPlaceholderText(trq("名称"));
    nameE->setFixedSize(150, 34);
    nameE->setEnabled(name.empty());
    auto* baseE = new QLineEdit(qstr(base));
    baseE->setObjectName("remoteBase");
    baseE->setPlaceholderText(exampleSite);
    baseE->setFixedHeight(34);
    line->addWidget(nameE);
    line->addWidget(baseE, 1);
    std::weak_ptr<remoteRow> weak = r;
    QToolButton* del = deleteIconButton([weak] {
        auto self = weak.lock();
        if (!self || self->removed) return;
        self->removed = true;
        if (self->row) self->row->hide();
    });
    del->setObjectName("remoteDelete");
    line->addWidget(del);
    column->addLayout(line);

    auto* tokE = new QLineEdit;
    tokE->setObjectName("remoteToken");
    tokE->setEchoMode(QLineEdit::Password);
    tokE->setPlaceholderText(trq(hasToken ? "令牌已配置（留空保持不变）" : "令牌（留空保持不变）"));
    tokE->setFixedHeight(34);
    column->addWidget(tokE);

    r->nameE = nameE;
    r->baseE = baseE;
    r->tokE = tokE;
    r->row = row;
    if (s.rowsBox && s.rowsBox->layout()) s.rowsBox->layout()->addWidget(row);
    s.rows.push_back(std::move(r));
}

Status saveRemoteRows(const settingsSheet& s) {
    for (const auto& r : s.rows) {
        if (r->removed) {
            if (r->origName.empty()) continue;
            if (auto x = removeRemote(r->origName); !x) return x;
            continue;
        }
        std::string name = trimmed(r->nameE), base = trimmed(r->baseE), token = trimmed(r->tokE);
        if (name.empty() && base.empty()) continue;
        if (name.empty() || base.empty()) return fail(sfmt(tr("远端“%s”的名称与地址都要填写"), name));
        if (auto x = saveRemote(name, base, token); !x) return x;
        if (!r->origName.empty() && r->origName != name) (void)removeRemote(r->origName);
    }
    return {};
}

// The confirm steps in their order; the first failure ends them, what came before stays written.
Status saveSettings(const settingsSheet& s) {
    if (s.lang) {
        int i = s.lang->currentIndex();
        if (i >= 0 && i < 3)
            if (auto r = setGuiPref("gui_lang", langValues[i]); !r) return r;
    }
    if (s.theme) {
        int i = s.theme->currentIndex();
        if (i >= 0 && i < 3)
            if (auto r = setGuiPref("gui_theme", themeValueAt(i)); !r) return r;
    }
    if (s.parallel) {
        int i = s.parallel->currentIndex();
        if (i == 0) {
            if (auto r = setGuiPref("gui_judge_parallel", "0"); !r) return r;
        } else if (i > 0) {
            if (auto r = setGuiPref("gui_judge_parallel", s.parallel->itemText(i).toStdString()); !r) return r;
        }
    }
    std::string editor = trimmed(s.editor);
    if (!s.editorDefault.empty() && editor == trimSpace(s.editorDefault)) editor.clear();
    if (auto r = setGlobalConfig("editor", editor); !r) return std::unexpected(r.error());
    if (auto r = setGuiPref("gui_editor_terminal", s.terminal && s.terminal->isChecked() ? "1" : "0"); !r) return r;
    return saveRemoteRows(s);
}

QWidget* appearanceSection(settingsSheet& s) {
    auto* w = new QWidget;
    QVBoxLayout* v = sectionColumn(w, "外观");
    QFormLayout* form = newForm();

    QComboBox* lang = newSelect("langSelect");
    for (const char* o : langOptions) lang->addItem(QString::fromUtf8(o));
    std::string stored = guiPref("gui_lang", "auto");
    lang->setCurrentIndex(stored == "en" ? 2 : stored == "zh" ? 1 : 0);
    addFormRow(s, form, "界面语言", lang);

    QComboBox* theme = newSelect("themeSelect");
    for (const std::string& o : themeLabels()) theme->addItem(qstr(o));
    theme->setCurrentIndex(themeIndexFromValue(guiPref("gui_theme", "auto")));
    addFormRow(s, form, "主题", theme);

    v->addLayout(form);
    v->addWidget(caption(tr("语言与主题改动在重启应用后生效。")));
    s.lang = lang;
    s.theme = theme;
    return w;
}

QWidget* judgeSection(settingsSheet& s) {
    auto* w = new QWidget;
    QVBoxLayout* v = sectionColumn(w, "评测");
    QFormLayout* form = newForm();
    QComboBox* parallel = newSelect("parallelSelect");
    parallel->addItem(trq("自动（推荐）"));
    for (const char* o : parallelOptions) parallel->addItem(QString::fromLatin1(o));
    int64_t n = guiPrefInt("gui_judge_parallel", 0);
    if (n <= 0) {
        parallel->setCurrentIndex(0);
    } else {
        int i = parallel->findText(QString::number(n));
        // A stored number that is no option stays as it is unless another option is chosen.
        if (i < 0) parallel->setPlaceholderText(QString::number(n));
        parallel->setCurrentIndex(i);
    }
    addFormRow(s, form, "并发度", parallel);
    v->addLayout(form);
    s.parallel = parallel;
    return w;
}

QWidget* shortcutSection(guiApp& g, const std::shared_ptr<settingsSheet>& s, bool menu) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    guiApp* gp = &g;
    std::weak_ptr<settingsSheet> weak = s;
    auto act = [gp, weak](void (*fn)(guiApp&, settingsSheet&)) {
        return [gp, weak, fn] {
            if (auto p = weak.lock()) fn(*gp, *p);
        };
    };
    QLabel* state = caption("");
    if (!menu) {
        v->addWidget(section(tr("桌面快捷方式")));
        state->setObjectName("desktopState");
        s->desktopState = state;
        refreshDesktopState(*s);
        v->addWidget(state);
        v->addWidget(buttonLine({namedButton("desktopCreate", tr("创建桌面快捷方式"), "", act(createDesktopAction)),
                                 namedButton("desktopDelete", tr("删除"), "", act(deleteDesktopAction))}));
    } else {
        v->addWidget(section(tr("应用程序菜单")));
        state->setObjectName("menuState");
        s->menuState = state;
        refreshMenuState(*s);
        v->addWidget(state);
        v->addWidget(buttonLine({namedButton("menuCreate", tr("添加到应用菜单"), "", act(createMenuAction)),
                                 namedButton("menuRemove", tr("从应用菜单移除"), "", act(removeMenuAction))}));
    }
    return w;
}

QWidget* editorSection(settingsSheet& s) {
    auto* w = new QWidget;
    QVBoxLayout* v = sectionColumn(w, "编辑器");
    QFormLayout* form = newForm();
    std::string stored = trimSpace(guiPref("editor", ""));
    if (stored.empty()) s.editorDefault = defaultEditor();
    auto* editor = new QLineEdit(qstr(stored.empty() ? s.editorDefault : guiPref("editor", "")));
    editor->setObjectName("editorEntry");
    editor->setPlaceholderText("code -g %s");
    addFormRow(s, form, "编辑器命令", editor);
    v->addLayout(form);
    auto* terminal = new QCheckBox(trq("在应用内置终端中打开编辑器（适合 nvim / vim）"));
    terminal->setObjectName("editorTerminal");
    terminal->setChecked(guiPrefBool("gui_editor_terminal", false));
    v->addWidget(terminal);
    s.editor = editor;
    s.terminal = terminal;
    return w;
}

QWidget* remotesSection(const std::shared_ptr<settingsSheet>& s) {
    auto* w = new QWidget;
    w->setObjectName("remotesSection");
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(section(tr("远端列表")));
    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(12);
    s->rowsBox = rows;
    for (const remoteDef& r : listRemotes()) addRemoteRow(*s, r.Name, r.Base, !r.Token.empty());
    v->addWidget(rows);
    std::weak_ptr<settingsSheet> weak = s;
    v->addWidget(buttonLine({namedButton("remoteAdd", tr("添加远端"), "add", [weak] {
        if (auto p = weak.lock()) addRemoteRow(*p, "", "", false);
    })}));
    return w;
}

QWidget* otherSection(guiApp& g) {
    auto* w = new QWidget;
    QVBoxLayout* v = sectionColumn(w, "其他");
    guiApp* gp = &g;
    v->addWidget(buttonLine({namedButton("openConfigDir", tr("打开配置目录"), "",
                                         [gp] { showError(*gp, openPath(baseDir())); }),
                             namedButton("diagnostics", tr("环境诊断"), "", [gp] { diagnosticsDialog(*gp); }),
                             namedButton("checkUpdates", tr("检查更新"), "", [gp] { checkForUpdates(*gp, true); })}));
    return w;
}

QWidget* backupSection(guiApp& g) {
    auto* w = new QWidget;
    QVBoxLayout* v = sectionColumn(w, "备份与迁移");
    v->addWidget(configBackupButtons(g));
    return w;
}

}  // namespace

void settingsDialog(guiApp& g) {
    auto s = std::make_shared<settingsSheet>();
    auto* content = new QWidget;
    content->setObjectName("settingsContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(14);
    QWidget* sections[] = {appearanceSection(*s), judgeSection(*s),     shortcutSection(g, s, false),
                           shortcutSection(g, s, true), editorSection(*s), remotesSection(s),
                           backupSection(g),        otherSection(g)};
    bool first = true;
    for (QWidget* w : sections) {
        if (!first) column->addWidget(separatorLine());
        first = false;
        column->addWidget(w);
    }
    int labelWidth = 0;
    for (QLabel* l : s->formLabels) labelWidth = std::max(labelWidth, l->sizeHint().width());
    for (QLabel* l : s->formLabels) l->setMinimumWidth(labelWidth);
    s->formLabels.clear();

    sheetOptions o = settingsSheetOptions();
    o.Title = tr("设置");
    o.Confirm = tr("保存");
    o.Dismiss = tr("取消");
    o.Content = content;
    guiApp* gp = &g;
    // The sheet's state lives with its confirm action; dismissing drops it with every edit.
    o.OnConfirm = [gp, s] {
        if (auto r = saveSettings(*s); !r) {
            showError(*gp, r.error());
            return;
        }
        setStatus(*gp, tr("全局设置已保存"));
    };
    showSheet(g, std::move(o));
}

void remoteConfigDialog(guiApp& g, const std::string& name, const std::string& dir) {
    settingsTable t = cfg(project{name, dir});
    auto* content = new QWidget;
    content->setObjectName("remoteConfigContent");
    QFormLayout* form = newForm();
    content->setLayout(form);
    form->setContentsMargins(0, 8, 0, 0);

    auto* select = new QComboBox;
    select->setObjectName("remoteSelect");
    select->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    std::vector<remoteDef> remotes = listRemotes();
    {
        QSignalBlocker block(select);
        for (const remoteDef& r : remotes) select->addItem(qstr(r.Name));
        select->setCurrentIndex(-1);
    }
    auto* base = new QLineEdit(qstr(propsOr(t, "remote_base", "")));
    base->setObjectName("remoteBaseEntry");
    base->setPlaceholderText(exampleSite);
    auto* id = new QLineEdit(qstr(propsOr(t, "remote_id", "")));
    id->setObjectName("remoteIDEntry");
    id->setPlaceholderText(trq("题号"));
    form->addRow(trq("选择远端"), select);
    form->addRow(trq("远端地址"), base);
    form->addRow(trq("题号"), id);
    if (remotes.empty()) form->setRowVisible(0, false);

    QPointer<QLineEdit> baseP = base, idP = id;
    QObject::connect(select, &QComboBox::activated, select, [select, baseP](int index) {
        if (index < 0 || !baseP) return;
        std::string chosen = select->itemText(index).toStdString();
        // Read again: the list may have changed since the sheet opened.
        for (const remoteDef& r : listRemotes())
            if (r.Name == chosen) {
                baseP->setText(qstr(r.Base));
                return;
            }
    });

    guiApp* gp = &g;
    showFormConfirm(g, {.Title = tr("配置远端"), .Confirm = tr("保存"), .Dismiss = tr("取消"),
                        .Content = content, .OnConfirm = [gp, name, dir, baseP, idP](bool ok) {
        if (!ok) return;
        if (auto r = setProjectConfig(name, dir, "remote_base", trimmed(baseP)); !r) {
            showError(*gp, r.error());
            return;
        }
        if (auto r = setProjectConfig(name, dir, "remote_id", trimmed(idP)); !r) {
            showError(*gp, r.error());
            return;
        }
        if (gp->page) gp->page->refresh();
        setStatus(*gp, tr("远端配置已保存"));
    }});
}

namespace {

QLabel* linkLabel(const char* name, const std::string& text, const std::string& url) {
    auto* l = new QLabel(QString("<a href=\"%1\">%2</a>").arg(qstr(url).toHtmlEscaped(), qstr(text).toHtmlEscaped()));
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setCursor(Qt::PointingHandCursor);
    QObject::connect(l, &QLabel::linkActivated, l,
                     [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    return l;
}

}  // namespace

void aboutDialog(guiApp& g) {
    auto* content = new QWidget;
    content->setObjectName("aboutContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(10);

    QLabel* title = strong(std::string("Marrow ") + mrwVersion);
    title->setObjectName("aboutTitle");
    title->setFont(themeFont(themeSize("subHeadingText"), true));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    QLabel* desc = caption(tr("为 Olympian 打造的轻量级本地评测与题目管理工具\n命令行与图形界面共用同一套引擎"));
    desc->setObjectName("aboutDescription");
    desc->setAlignment(Qt::AlignCenter);
    column->addWidget(desc);

    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    links->addStretch(1);
    links->addWidget(linkLabel("aboutSource", tr("项目地址"), homeURLFor("source")));
    links->addWidget(linkLabel("aboutHome", tr("主页"), homeURL()));
    links->addStretch(1);
    column->addLayout(links);

    column->addWidget(separatorLine());
    QLabel* fonts = caption(tr("界面字体：使用系统字体"));
    fonts->setObjectName("aboutFonts");
    fonts->setAlignment(Qt::AlignCenter);
    column->addWidget(fonts);

    if (QDialog* d = showCustomDialog(g, tr("关于"), tr("关闭"), content)) d->setMinimumWidth(420);
}

void diagnosticsDialog(guiApp& g) {
    std::string text = diagnosticsText();
    auto* content = new QWidget;
    content->setObjectName("diagnosticsContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    guiApp* gp = &g;
    QPushButton* copy = actionButton(tr("复制"), "", importance::medium, [gp, text] {
        QGuiApplication::clipboard()->setText(qstr(text));
        setStatus(*gp, tr("诊断信息已复制"));
    });
    copy->setObjectName("diagnosticsCopy");
    column->addWidget(buttonLine({copy}));

    QLabel* report = hint(text);
    report->setObjectName("diagnosticsText");
    report->setTextFormat(Qt::PlainText);
    report->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(4, 4, 4, 4);
    innerColumn->addWidget(report);
    innerColumn->addStretch(1);
    column->addWidget(vScroll(inner), 1);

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
    std::vector<std::string> entries = registryRead();
    int64_t available = 0;
    for (const std::string& d : entries)
        if (dirExists(d)) ++available;
    out += sfmt(tr("\n项目库: %d 个条目，%d 个目录可用\n"), int64_t(entries.size()), available);
    out += sfmt(tr("编辑器: %s\n"), guiPref("editor", defaultEditor()));
    return out;
}

}  // namespace mrw
