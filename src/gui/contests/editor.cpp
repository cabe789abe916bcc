/*
 * Builds the form that edits a contest's problems, a problem list on the left and the selected
 * problem's fields on the right, and keeps it in step with the document. Each accepted edit goes
 * to the document by the problem's position, and the document's changed signal comes back here: a
 * change of problems or subtasks rebuilds the form, while a change of plain fields refreshes
 * labels around the entries. The selected index ties the list, the form and the stored callbacks
 * together. Callbacks hold the editor weakly and look it up when they run, so a late signal finds
 * nothing to change.
 */
#include "gui/contests/editor.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QWheelEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "contests/contest_rank.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_document.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/markdown_math.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/statement_resources.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

// Reads the whole trimmed text as one finite number; out is written on success alone. For example
// " +1.5 " gives 1.5 and "1e3" gives 1000, while "+-2", "12ab", "inf" and empty text fail.
bool parseDecimal(const std::string& text, double* out) {
    std::string t = trimSpace(text);
    // The view points into t, so t has to stay alive and unchanged until the parse is done.
    std::string_view s = t;
    // from_chars takes no leading plus sign; one is allowed, and nothing after it but the number.
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) return false;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it can't use, so the end check is what rejects
    // "12ab". It also accepts "inf" and "nan", which the finite check turns away.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Gives the error to show under an entry, not the number. Empty text and 0 both pass, so a caller
// still has to parse the text and decide what to do with them: an emptied entry shows no error,
// yet parseDecimal then fails and the stored value stays.
Status positiveNumber(const std::string& text) {
    if (trimSpace(text).empty()) return {};
    double v;
    if (!parseDecimal(text, &v)) return fail(tr("请输入数字"));
    if (v < 0) return fail(tr("不能为负数"));
    return {};
}

// Any mode other than "any" and "sum" gets the label of "all", the same default that modeOfLabel
// and the mode box of a subtask row use.
std::string modeLabelOf(const std::string& mode) {
    if (mode == "any") return tr("任意通过");
    if (mode == "sum") return tr("按比例给分");
    return tr("捆绑（全部通过）");
}

// The inverse of modeLabelOf. It compares translated text, so the label has to come from
// modeLabelOf in the same language; an unknown label falls back to "all".
std::string modeOfLabel(const std::string& label) {
    if (label == tr("任意通过")) return "any";
    if (label == tr("按比例给分")) return "sum";
    return "all";
}

// Splits a typed list at spaces, tabs and both the ASCII and the full-width comma, dropping empty
// pieces. "1, 2,,3" gives 1, 2 and 3. Order and duplicates are kept, and nothing here checks that
// the ids exist.
std::vector<std::string> splitIDs(const std::string& text) {
    std::vector<std::string> out;
    std::string piece;
    auto flush = [&] {
        std::string t = trimSpace(piece);
        if (!t.empty()) out.push_back(t);
        piece.clear();
    };
    for (size_t i = 0; i < text.size();) {
        size_t len = 0;
        // Decoded by code point because the full-width comma takes several bytes in UTF-8; a
        // byte-wise comparison could not match it.
        char32_t cp = decodeRune(text, i, &len);
        if (cp == ' ' || cp == '\t' || cp == ',' || cp == U'\uFF0C') flush();
        else piece.append(text, i, len);
        i += len;
    }
    // The last id has no separator after it and would be lost without this flush.
    flush();
    return out;
}

// The warnings to show under the form, one a line, or empty text when there are none. With
// subtasks, the subtasks are checked against the existing test ids; without them, the tests' own
// scores have to add up to something.
std::string problemWarnings(const contest& c, const contestProblem& p) {
    std::vector<std::string> lines;
    if (!p.Subtasks.empty()) {
        std::map<std::string, bool> ids;
        for (const testPoint& t : p.Tests) ids[t.ID] = true;
        for (const contestSubtask& s : p.Subtasks) {
            if (s.Tests.empty()) lines.push_back(sfmt(tr("子任务「%s」没有包含任何测试点。"), s.Name));
            for (const std::string& id : s.Tests)
                if (!ids.count(id)) lines.push_back(sfmt(tr("子任务「%s」引用了不存在的测试点 %s。"), s.Name, id));
        }
    } else {
        double sum = 0;
        for (const testPoint& t : p.Tests) sum += t.Score;
        // Also true when there are no tests, as the sum is then 0, and when the sum is not a
        // number.
        if (!(sum > 0)) lines.push_back(tr("所有测试点分值都是 0，做对了也拿不到分。"));
    }
    // The absent checker is reported just when nothing above was, so it appears after the other
    // warnings have been dealt with.
    if (lines.empty() && p.SPJ && !spjActive(c, p))
        lines.push_back(sfmt(tr("开了特殊判题，但 data/%s/checker.cpp 不存在，评测会退回普通比对。"), p.Name));
    return joinStrings(lines, "\n");
}

// simpleRow

simpleRow::simpleRow() {
    name = new elidedLabel;
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    sub = new elidedLabel;
    sub->setFont(themeFont(themeSize("helperText")));
    setImportance(sub, importance::low);
    float pad = themeSize("padding");
    column(this, int(pad), {name, sub})->setContentsMargins(int(pad * 2), int(pad), int(pad * 2), int(pad));
}

// Sets both texts and marks the selected row by giving its name high importance. The same call
// serves a first fill and a later change of selection.
void simpleRow::update(const std::string& n, const std::string& s, bool selected) {
    name->setText(qstr(n));
    sub->setText(qstr(s));
    setImportance(name, selected ? importance::high : importance::medium);
    // Qualified to reach QWidget's repaint request; simpleRow's own update takes the texts and
    // hides that name.
    name->QWidget::update();
}

namespace {

// A fixed-size cell of the subtask and test tables.
QWidget* cell(QWidget* w, int width, int height) {
    w->setFixedSize(width, height);
    return w;
}

// The widget at its natural width at the start of a row.
QWidget* leading(QWidget* w) { return rowOf({w, stretch()}, 0); }

// A row of the tables: the leading cells, a stretch, then the trailing cells.
QWidget* tableRow(std::initializer_list<lineItem> leading, std::initializer_list<lineItem> trailing, int height) {
    auto* w = new QWidget;
    w->setFixedHeight(height);
    QHBoxLayout* h = row(w, int(themeSize("padding")), leading);
    // The stretch takes up the spare width, which keeps the trailing cells at the right edge and
    // lined up between rows whose fixed cells have equal widths.
    h->addStretch(1);
    addItems(h, trailing);
    return w;
}

QLineEdit* entry(const std::string& text, const std::string& placeholder = "") {
    auto* e = new QLineEdit(qstr(text));
    if (!placeholder.empty()) e->setPlaceholderText(qstr(placeholder));
    // A line edit made with text has its cursor at the end, which would scroll a long text out of
    // view at its start.
    e->setCursorPosition(0);
    return e;
}


// The statement preview's scroll container: as high as the preview between 120 and 400, then it
// scrolls; the wheel scrolls it while it has more to show, and the form otherwise.
class previewScroll : public QScrollArea {
public:
    explicit previewScroll(QWidget* preview) {
        setObjectName("statementPreviewScroll");
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::StyledPanel);
        setWidget(preview);
        // The filter is needed from the start to hear the preview's resizes; the height below
        // holds until the first one arrives.
        preview->installEventFilter(this);
        setFixedHeight(lowest);
    }
    // Puts this filter ahead of those installed earlier, since Qt asks the latest installed filter
    // first. It covers the widgets that exist at the call, so it has to run after the form has
    // been put in its place.
    void takeWheelFirst() {
        QList<QWidget*> all = widget()->findChildren<QWidget*>();
        all << widget() << viewport();
        for (QWidget* w : all) {
            w->removeEventFilter(this);
            w->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        // Children of the preview are filtered too once takeWheelFirst has run, so the object is
        // compared: a child's resize says nothing about the preview's height.
        if (e->type() == QEvent::Resize && obj == widget()) {
            int h = widget()->height() + 2 * frameWidth();
            // With a frame of 1, a preview 200 high gives 202, one of 50 gives the lower bound 120
            // and one of 600 the upper bound 400. The resize event itself still goes on to the
            // base class.
            setFixedHeight(std::clamp(h, lowest, highest));
        } else if (e->type() == QEvent::Wheel && verticalScrollBar()->maximum() > 0) {
            // Moved by hand: the bar, inside the form, hands wheel events it gets on to the form.
            auto* w = static_cast<QWheelEvent*>(e);
            QScrollBar* bar = verticalScrollBar();
            // Pixel deltas are used when the device gives them. Otherwise a wheel notch of 120
            // moves wheelScrollLines single steps: 120 * 3 * 20 / 120 is 60. Multiplying before
            // dividing keeps part notches, so a delta of 40 still moves 20.
            int step = w->pixelDelta().y() != 0
                           ? w->pixelDelta().y()
                           : w->angleDelta().y() * QApplication::wheelScrollLines() * bar->singleStep() / 120;
            // A positive delta means scrolling up, hence the subtraction; setValue clamps the
            // result to the bar's range.
            bar->setValue(bar->value() - step);
            // The event ends here even when the bar is already at one of its ends. A preview that
            // fits has a maximum of 0 and doesn't reach this branch.
            return true;
        }
        return QScrollArea::eventFilter(obj, e);
    }

private:
    static constexpr int lowest = 120, highest = 400;
};

// A change of the problem at index, handed to the editor's document while the editor lives.
using problemStore = std::function<void(std::function<void(contestProblem&)>)>;

// Binds a form's edits to the problem position it was built for. The position is fixed here, so
// selecting another problem later doesn't redirect an edit; showProblem makes a new store for each
// form.
problemStore storeInto(const std::weak_ptr<contestEditor>& weak, int index) {
    return [weak, index](std::function<void(contestProblem&)> change) {
        if (auto e = weak.lock(); e && e->doc) e->doc->updateProblem(index, change);
    };
}

QFormLayout* problemForm(QWidget* box) {
    float pad = themeSize("padding");
    auto* form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(int(pad * 3));
    form->setVerticalSpacing(int(pad * 2));
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// The title, the time and memory limits and the compiler.
void addLimitRows(QFormLayout* form, const contestProblem& prob, const problemStore& store) {
    // The problem's name is the placeholder, so it shows through while the display title is empty.
    QLineEdit* titleEntry = entry(prob.Title, prob.Name);
    titleEntry->setObjectName("editTitle");
    // textEdited reports typing and not setText, so filling the form doesn't write to the
    // document.
    QObject::connect(titleEntry, &QLineEdit::textEdited, titleEntry, [store](const QString& t) {
        std::string v = trimSpace(t.toStdString());
        store([v](contestProblem& p) { p.Title = v; });
    });
    form->addRow(qstr(tr("显示标题")), titleEntry);

    // A limit entry: checked as typed; a finite number above 0 is stored.
    auto limitEntry = [&](const std::string& text, const char* name, std::function<void(contestProblem&, double)> set) {
        QLineEdit* e = entry(text);
        e->setObjectName(name);
        // The handler outlives this function, so it takes the entry, the store and the setter by
        // value; capturing by reference would leave it with dead locals.
        QObject::connect(e, &QLineEdit::textEdited, e, [e, store, set](const QString& t) {
            std::string s = t.toStdString();
            Status ok = positiveNumber(s);
            setEntryError(e, ok ? "" : ok.error().Message);
            double v;
            // Stricter than the check above: 0 and empty text show no error but store nothing, so
            // the earlier limit stays in the document.
            if (ok && parseDecimal(s, &v) && v > 0) store([set, v](contestProblem& p) { set(p, v); });
        });
        return e;
    };
    // Milliseconds are shown as seconds with two decimals, so 1500 reads 1.50 and 1234 reads 1.23.
    // Showing it stores nothing: 1234 stays exact until the entry is edited. Typing 0.5 stores
    // 500.
    form->addRow(qstr(tr("时限（秒）")),
                 limitEntry(sfmt("%.2f", double(prob.TimeMS) / 1000), "editTime", [](contestProblem& p, double v) {
                     // A positive limit below a millisecond stores 1 ms: 0 would mean the judge's default.
                     p.TimeMS = std::max<int64_t>(1, int64_t(v * 1000));
                 }));
    form->addRow(qstr(tr("内存（MB）")), limitEntry(fmtScore(prob.MemMB), "editMemory",
                                                    [](contestProblem& p, double v) { p.MemMB = v; }));

    auto* compiler = new QComboBox;
    compiler->setObjectName("editCompiler");
    compiler->addItems({"g++", "gcc"});
    // A stored compiler other than "gcc" shows as g++. The indexes follow the order of the items
    // added above, and the handler below relies on the same order.
    compiler->setCurrentIndex(prob.Compiler == "gcc" ? 1 : 0);
    // StrongFocus takes the focus by Tab or click but not by the wheel.
    compiler->setFocusPolicy(Qt::StrongFocus);
    // activated is sent for a choice by the user, not for the setCurrentIndex above.
    QObject::connect(compiler, &QComboBox::activated, compiler, [store](int i) {
        std::string v = i == 1 ? "gcc" : "";
        store([v](contestProblem& p) { p.Compiler = v; });
    });
    form->addRow(qstr(tr("编译器")), compiler);
}

// The file I/O and the checker.
void addJudgingRows(QFormLayout* form, const contestProblem& prob, const problemStore& store) {
    float pad = themeSize("padding");
    auto* ioFile = new QCheckBox(trq("文件读写题"));
    ioFile->setObjectName("editIOFile");
    ioFile->setChecked(prob.IOFile);
    // The file names have defaults as placeholders: a problem named "sum" shows sum.in and sum.out
    // while the entries are empty. They can be edited whether the box is ticked or not, and each
    // stores its own field.
    QLineEdit* ioIn = entry(prob.IOIn, prob.Name + ".in");
    ioIn->setObjectName("editIOIn");
    QLineEdit* ioOut = entry(prob.IOOut, prob.Name + ".out");
    ioOut->setObjectName("editIOOut");
    QObject::connect(ioFile, &QCheckBox::clicked, ioFile, [store](bool on) {
        store([on](contestProblem& p) { p.IOFile = on; });
    });
    QObject::connect(ioIn, &QLineEdit::textEdited, ioIn, [store](const QString& t) {
        std::string v = trimSpace(t.toStdString());
        store([v](contestProblem& p) { p.IOIn = v; });
    });
    QObject::connect(ioOut, &QLineEdit::textEdited, ioOut, [store](const QString& t) {
        std::string v = trimSpace(t.toStdString());
        store([v](contestProblem& p) { p.IOOut = v; });
    });
    form->addRow(qstr(tr("输入输出")), columnOf({ioFile, ioIn, ioOut}, int(pad)));

    auto* spj = new QCheckBox(trq("特殊判题（checker.cpp）"));
    spj->setObjectName("editSPJ");
    spj->setChecked(prob.SPJ);
    QObject::connect(spj, &QCheckBox::clicked, spj, [store](bool on) { store([on](contestProblem& p) { p.SPJ = on; }); });
    form->addRow(qstr(tr("特殊判题")), spj);
}

// The statement's edit button over its preview, which becomes the editor's preview.
previewScroll* addStatementRow(QFormLayout* form, contestEditor& editor, const contestProblem& prob) {
    std::weak_ptr<contestEditor> weak = editor.weak_from_this();
    QPushButton* edit = actionButton(tr("编辑题面"), "document-create", importance::medium, [weak] {
        if (auto e = weak.lock()) e->editStatement();
    });
    edit->setObjectName("editStatement");
    auto* md = new fittedMathBrowser("statementPreview");
    if (editor.doc) setStatementFolder(md, editor.doc->c.Dir);
    renderMarkdown(md, stmtPreviewText(prob.Statement));
    // Kept on the editor so that confirming the statement sheet can redraw the preview without a
    // rebuild of the form.
    editor.preview = md;
    auto* previewBox = new previewScroll(md);
    form->addRow(qstr(tr("题面")), columnOf({leading(edit), previewBox}, int(themeSize("padding"))));
    // Returned because the caller has to call takeWheelFirst on it once the form is in place.
    return previewBox;
}

}  // namespace

// The editor has to be owned by a shared_ptr before its panes are built: their callbacks come from
// weak_from_this, which would be empty otherwise. The detail box also has to exist before the
// first reload fills it.
std::shared_ptr<contestEditor> newContestEditor(guiApp* g, std::shared_ptr<contestDocument> doc) {
    auto e = std::make_shared<contestEditor>();
    e->g = g;
    e->doc = std::move(doc);
    float pad = themeSize("padding");

    e->detail = columnOf({}, 0);
    e->detail->setObjectName("editorDetail");
    QScrollArea* right = scrollWithWheel(inset(pad * 3, pad * 3, pad * 3, pad * 3, e->detail));
    right->setObjectName("editorScroll");
    QSplitter* split = fractionSplit(Qt::Horizontal, 0.24, e->buildLeftPane(), right);
    split->setObjectName("contestEditor");
    e->content = split;
    std::weak_ptr<contestEditor> weak = e;
    // The split is the connection's context, so the connection goes when the widget does; the weak
    // pointer covers the editor itself going first.
    QObject::connect(e->doc.get(), &contestDocument::changed, split, [weak](unsigned what) {
        auto ed = weak.lock();
        if (!ed) return;
        // Tested first: a change that carries both kinds of flag gets the full rebuild, which also
        // refreshes the labels.
        if (what & (contestDocument::problems | contestDocument::subtasks)) {
            ed->reload();
        } else if (what & contestDocument::problemFields) {
            // Typing in an entry comes back here as a field change. A rebuild would replace that
            // entry and lose its focus and cursor, so just the derived texts are updated: scores,
            // warnings and the tests' subtask names.
            ed->refreshSummary();
            ed->refreshTestHints();
        }
    });
    e->reload();
    return e;
}

QWidget* contestEditor::buildLeftPane() {
    float pad = themeSize("padding");
    auto* list = new QListWidget;
    list->setObjectName("problemList");
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    std::weak_ptr<contestEditor> weak = weak_from_this();
    // This signal is also sent when code changes the row or clears the list, which is why reload
    // blocks it.
    QObject::connect(list, &QListWidget::currentRowChanged, list, [weak](int row) {
        if (auto e = weak.lock()) e->select(row);
    });
    probList = list;

    // Turns a document method without arguments into a button action that does nothing once the
    // editor or its document is gone.
    auto act = [weak](void (contestDocument::*fn)()) {
        return [weak, fn] {
            if (auto e = weak.lock(); e && e->doc) (e->doc.get()->*fn)();
        };
    };
    auto* buttons = columnOf({}, int(pad));
    struct button {
        const char* text;
        const char* icon;
        const char* name;
        void (contestDocument::*fn)();
    };
    for (const button& b : {button{"重新扫描测试点", "refresh", "editorRescan", &contestDocument::rescan},
                            button{"自动生成子任务", "add", "editorAutoSubtasks", &contestDocument::autoSubtasks},
                            button{"每题补足 100 分", "confirm", "editorFillScores", &contestDocument::fillScores}}) {
        QPushButton* p = actionButton(tr(b.text), b.icon, importance::medium, act(b.fn));
        p->setObjectName(b.name);
        buttons->layout()->addWidget(p);
    }
    auto* pane = new QWidget;
    column(pane, 0, {inset(pad * 2, pad * 2, pad * 2, pad * 2, caption(tr("题目"))), separatorLine(), {list, 1},
                     separatorLine(), inset(pad * 2, pad * 2, pad * 2, pad * 2, buttons)});
    return pane;
}

// The shown problem inside the document's own vector, or null when the selection is out of range.
// The pointer holds just while that vector is unchanged, so use it at once, or copy the problem as
// showProblem does.
const contestProblem* contestEditor::current() const {
    if (!doc || selected < 0 || size_t(selected) >= doc->c.Cfg.Problems.size()) return nullptr;
    return &doc->c.Cfg.Problems[size_t(selected)];
}

// Rebuilds the list from the document and then the form, keeping the selected position rather than
// following a problem by name.
void contestEditor::reload() {
    if (!doc || !probList) return;
    probNames.clear();
    for (const contestProblem& p : doc->c.Cfg.Problems) probNames.push_back(p.Name);
    // Keeps the selection inside a list that has shrunk: with index 4 selected and 3 problems left
    // it becomes 2, and with none left it becomes -1, which leads to the empty notice below.
    if (selected >= int(probNames.size())) selected = int(probNames.size()) - 1;

    {
        // Clearing the list and setting the row would each send currentRowChanged, and select
        // would build the form in the middle of the rebuild. The block ends with this scope,
        // before showProblem runs once.
        QSignalBlocker quiet(probList);
        probList->clear();
        for (size_t i = 0; i < probNames.size(); ++i) {
            auto* item = new QListWidgetItem(probList);
            auto* row = new simpleRow;
            std::string sub;
            if (const contestProblem* p = problemOf(doc->c, probNames[i]))
                sub = sfmt(tr("%d 测试点 · 满分 %s 分"), p->Tests.size(), fmtScore(fullScoreOf(doc->c, probNames[i])));
            row->update(probNames[i], sub, int(i) == selected);
            // The list doesn't size an item from its widget, so the row's size is handed to the
            // item.
            item->setSizeHint(row->sizeHint());
            probList->setItemWidget(item, row);
        }
        if (selected >= 0) probList->setCurrentRow(selected);
    }

    if (selected < 0) {
        // These belong to the form that is about to be replaced. refreshSummary and
        // refreshTestHints skip null labels and missing rows.
        titleLabel = nullptr;
        scoreSum = nullptr;
        warnLabel = nullptr;
        preview = nullptr;
        subtaskRows.clear();
        testRows.clear();
        float pad = themeSize("padding");
        QLabel* none = caption(tr("没有题目。"));
        none->setObjectName("editorNone");
        none->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        replaceContent(detail, inset(pad, pad, pad, pad, none));
        return;
    }
    showProblem();
}

// Follows a click or key in the list. Out-of-range rows are ignored, including the -1 Qt sends
// when no row is current, so the form on display stays.
void contestEditor::select(int i) {
    if (i < 0 || size_t(i) >= probNames.size()) return;
    int before = selected;
    selected = i;
    if (probList) {
        // Just the row left and the row entered change their look. Each gets its own texts back,
        // read from its labels, with the selected mark recomputed; a before outside the list is
        // skipped.
        for (int r : {before, i}) {
            if (r < 0 || r >= probList->count()) continue;
            if (auto* row = dynamic_cast<simpleRow*>(probList->itemWidget(probList->item(r))))
                row->update(row->name->text().toStdString(), row->sub->text().toStdString(), r == i);
        }
    }
    showProblem();
}

// Builds a whole new form for the selected problem and swaps it in at the end. The labels and
// boxes have to be assigned before buildSubtasks, buildTests and refreshSummary, which fill them
// through the members.
void contestEditor::showProblem() {
    const contestProblem* shown = current();
    if (!shown || !detail) return;
    // The form starts from a copy; every change goes to the document's problem at the index.
    const contestProblem prob = *shown;
    float pad = themeSize("padding");

    QLabel* title = strong(sfmt(tr("%s（满分 %s 分）"), prob.Name, fmtScore(fullScoreOf(doc->c, prob.Name))));
    title->setObjectName("editorTitle");
    title->setFont(themeFont(themeSize("subHeadingText"), true));
    titleLabel = title;

    auto* formBox = new QWidget;
    QFormLayout* form = problemForm(formBox);
    problemStore store = storeInto(weak_from_this(), selected);
    addLimitRows(form, prob, store);
    addJudgingRows(form, prob, store);
    previewScroll* previewBox = addStatementRow(form, *this, prob);

    auto* sum = caption("");
    sum->setObjectName("editorScoreSum");
    scoreSum = sum;
    auto* warn = new wrapLabel("");
    warn->setTextInteractionFlags(Qt::TextSelectableByMouse);
    warn->setObjectName("editorWarnings");
    setImportance(warn, importance::warning);
    // Hidden until refreshSummary finds something to warn of, so an empty warning takes no room.
    warn->hide();
    warnLabel = warn;

    auto* subs = columnOf({}, int(pad));
    subs->setObjectName("subtaskBox");
    subtaskBox = subs;
    auto* tests = columnOf({}, int(pad));
    tests->setObjectName("testBox");
    testBox = tests;
    buildSubtasks(prob);
    buildTests(prob);
    // Fills the sum and the warnings, which were made empty above, through the same code that
    // later field changes use.
    refreshSummary();

    QWidget* body = columnOf({title, section(tr("基本信息")), formBox, sum, warn, separatorLine(), section(tr("子任务")),
                              subs, separatorLine(), section(tr("测试点")), tests, stretch()},
                             int(pad * 2));
    body->setObjectName("editorForm");
    replaceContent(detail, body);
    // Now that the form's own wheel handling is in place, the preview's goes before it.
    previewBox->takeWheelFirst();
}

// Opens the sheet for the selected problem's statement. Typing changes the draft alone; the
// document gets the text when the sheet is confirmed.
void contestEditor::editStatement() {
    const contestProblem* p = current();
    if (!p || !doc || !g) return;
    // A new entry for every sheet: the sheet deletes its content when it closes. It starts from what was
    // typed into this problem's sheet and not saved, else from the stored statement.
    std::string name = p->Name;
    auto draft = statementDrafts.find(name);
    // The text is given before the signal below is connected, so opening the sheet doesn't count
    // as an edit.
    auto* text = new QPlainTextEdit(draft != statementDrafts.end() ? draft->second : qstr(p->Statement));
    text->setObjectName("statementEntry");
    text->setPlaceholderText(trq("## 题面\n\n支持 Markdown……"));
    // The sheet deletes the entry, so the callbacks reach it through a QPointer that turns null
    // instead of dangling.
    QPointer<QPlainTextEdit> held = text;
    std::weak_ptr<contestEditor> weak = weak_from_this();
    int index = selected;
    // Every edit is kept as the draft, so that a cancel, Escape or a sheet opened over it loses nothing.
    QObject::connect(text, &QPlainTextEdit::textChanged, text, [weak, held, name] {
        auto e = weak.lock();
        if (!e || !e->doc || !held) return;
        QString now = held->toPlainText();
        const contestProblem* stored = problemOf(e->doc->c, name);
        // Typing back to the stored statement drops the draft. Otherwise a leftover draft would
        // later hide a statement changed elsewhere.
        if (stored && qstr(stored->Statement) == now) e->statementDrafts.erase(name);
        else e->statementDrafts[name] = now;
    });
    sheetOptions o;
    o.Title = p->Name + tr(" 题面");
    o.Confirm = tr("保存");
    o.Dismiss = tr("取消");
    o.Content = text;
    // Takes the typed text first, then drops the draft and stores the statement. The problem is
    // addressed by the position it had when the sheet opened, the draft by its name.
    o.OnConfirm = [weak, held, index, name] {
        auto e = weak.lock();
        if (!e || !e->doc || !held) return;
        std::string typed = held->toPlainText().toStdString();
        e->statementDrafts.erase(name);
        e->doc->updateProblem(index, [typed](contestProblem& x) { x.Statement = typed; },
                              contestDocument::problemFields | contestDocument::statement);
        // The flags passed above make this editor refresh its labels but not rebuild the form, so
        // the preview is redrawn here. With another problem selected by now, the preview is not
        // this statement's and is left alone.
        if (e->preview && e->selected == index) renderMarkdown(e->preview, stmtPreviewText(typed));
            };
    showSheet(*g, o);
}

namespace {

// A change of one subtask of the shown problem, by its position.
using subtaskEdit = std::function<void(size_t i, std::function<void(contestSubtask&)> change)>;

// 110 wide, or as wide as the longest label needs, so no label is cut.
int modeWidthOf(const QStringList& labels) {
    // Never shown; it exists to be measured with the real labels. A hint of 96 gives 110, one of
    // 140 gives 140.
    QComboBox probe;
    probe.addItems(labels);
    probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return std::max(110, probe.sizeHint().width());
}

// The row of subtask i: its entries, its mode and its delete button, each change handed to edit.
subtaskRow newSubtaskRow(const contestSubtask& s, size_t i, const QStringList& labels, int modeWidth,
                         const subtaskEdit& edit, std::function<void()> remove) {
    subtaskRow r;
    r.name = entry(s.Name);
    r.name->setObjectName("subtaskName");
    // Shown joined by a comma and a space, a form that splitIDs reads back.
    r.tests = entry(joinStrings(s.Tests, ", "), "1, 2, 3");
    r.tests->setObjectName("subtaskTests");
    r.score = entry(fmtScore(s.Score));
    r.score->setObjectName("subtaskScore");
    r.mode = new QComboBox;
    r.mode->setObjectName("subtaskMode");
    r.mode->addItems(labels);
    // The indexes depend on the label order buildSubtasks sets up: all, any, sum. An unknown mode
    // shows as all.
    r.mode->setCurrentIndex(s.Mode == "any" ? 1 : s.Mode == "sum" ? 2 : 0);
    QToolButton* del = deleteIconButton(std::move(remove));
    del->setObjectName("subtaskDelete");
    del->setToolTip(trq("删除这个子任务"));

    // Stored just as typed, spaces included, unlike the problem's title, which is trimmed.
    QObject::connect(r.name, &QLineEdit::textEdited, r.name, [edit, i](const QString& t) {
        std::string v = t.toStdString();
        edit(i, [v](contestSubtask& x) { x.Name = v; });
    });
    QLineEdit* score = r.score;
    QObject::connect(score, &QLineEdit::textEdited, score, [edit, i, score](const QString& t) {
        std::string v = t.toStdString();
        Status ok = positiveNumber(v);
        setEntryError(score, ok ? "" : ok.error().Message);
        double n;
        // Unlike the limits, 0 is stored here. Empty text passes the check but fails to parse, so
        // the previous score stays.
        if (ok && parseDecimal(v, &n)) edit(i, [n](contestSubtask& x) { x.Score = n; });
    });
    QComboBox* mode = r.mode;
    QObject::connect(mode, &QComboBox::activated, mode, [edit, i, mode](int k) {
        // The mode is found from the item's text, so the labels have to be those of modeLabelOf.
        std::string m = modeOfLabel(mode->itemText(k).toStdString());
        edit(i, [m](contestSubtask& x) { x.Mode = m; });
    });
    QObject::connect(r.tests, &QLineEdit::textEdited, r.tests, [edit, i](const QString& t) {
        // The list is replaced at each keystroke, so a half-typed id such as the 1 of 12 is stored
        // for a moment. Unknown ids are stored as well, and problemWarnings then names them.
        std::vector<std::string> ids = splitIDs(t.toStdString());
        edit(i, [ids](contestSubtask& x) { x.Tests = ids; });
    });

    // The cell widths repeat those of the heading row in buildSubtasks; change both together or
    // the columns no longer line up.
    r.obj = tableRow({cell(r.name, 150, 34), cell(r.tests, 200, 34)},
                     {cell(r.score, 70, 34), cell(r.mode, modeWidth, 34), cell(leading(del), 52, 34)}, 34);
    r.obj->setObjectName("subtaskRow");
    return r;
}

}  // namespace

// Refills the subtask box for a problem: a button to generate subtasks when it has none, otherwise
// a heading, one row for each subtask and a button to add another.
void contestEditor::buildSubtasks(const contestProblem& problem) {
    // Cleared before the box is emptied, as the rows hold pointers to the widgets in it.
    subtaskRows.clear();
    if (!subtaskBox) return;
    replaceContent(subtaskBox, nullptr);
    QLayout* box = subtaskBox->layout();
    std::weak_ptr<contestEditor> weak = weak_from_this();
    const int index = selected;
    if (problem.Subtasks.empty()) {
        QPushButton* gen = actionButton(tr("按测试点生成子任务"), "add", importance::medium, [weak] {
            if (auto e = weak.lock(); e && e->doc) e->doc->autoSubtasks();
        });
        gen->setObjectName("editorGenerateSubtasks");
        box->addWidget(leading(gen));
        return;
    }
    QStringList labels = {qstr(modeLabelOf("all")), qstr(modeLabelOf("any")), qstr(modeLabelOf("sum"))};
    // Measured once and shared by the heading and the rows, so the mode column has one width.
    int modeWidth = modeWidthOf(labels);
    box->addWidget(tableRow({cell(caption(tr("子任务名")), 150, 28), cell(caption(tr("包含测试点（逗号分隔）")), 200, 28)},
                            {cell(caption(tr("分值")), 70, 28), cell(caption(tr("判定方式")), modeWidth, 28),
                             cell(caption(tr("操作")), 52, 28)},
                            28));
    // Each action checks, when it runs, that the problem still has the row's subtask.
    subtaskEdit edit = [weak, index](size_t i, std::function<void(contestSubtask&)> change) {
        auto e = weak.lock();
        if (!e || !e->doc) return;
        const auto& probs = e->doc->c.Cfg.Problems;
        // Checked before the document is called, so a stale row causes no update at all. With two
        // subtasks left, the row built for position 2 stops here.
        if (index < 0 || size_t(index) >= probs.size() || probs[size_t(index)].Subtasks.size() <= i) return;
        e->doc->updateProblem(index, [i, change](contestProblem& p) {
            if (p.Subtasks.size() > i) change(p.Subtasks[i]);
        });
    };
    for (size_t i = 0; i < problem.Subtasks.size(); ++i) {
        auto remove = [weak, index, i] {
            auto e = weak.lock();
            if (!e || !e->doc) return;
            const auto& probs = e->doc->c.Cfg.Problems;
            if (index < 0 || size_t(index) >= probs.size() || probs[size_t(index)].Subtasks.size() <= i) return;
            // Removal shifts the later subtasks down, so the positions held by the other rows are
            // right again only after the rows have been rebuilt.
            e->doc->removeSubtask(index, int(i));
        };
        subtaskRow r = newSubtaskRow(problem.Subtasks[i], i, labels, modeWidth, edit, remove);
        box->addWidget(r.obj);
        subtaskRows.push_back(r);
    }
    box->addWidget(separatorLine());
    QPushButton* add = actionButton(tr("添加子任务"), "add", importance::medium, [weak, index] {
        auto e = weak.lock();
        if (!e || !e->doc) return;
        e->doc->addSubtask(index);
    });
    add->setObjectName("editorAddSubtask");
    box->addWidget(leading(add));
}

// Refills the test box with a row for each test: its id, the subtask it belongs to and its score.
// Only the score can be edited.
void contestEditor::buildTests(const contestProblem& problem) {
    testRows.clear();
    if (!testBox) return;
    replaceContent(testBox, nullptr);
    QLayout* box = testBox->layout();
    if (problem.Tests.empty()) {
        QLabel* none = caption(tr("没有测试点。"));
        none->setObjectName("editorNoTests");
        box->addWidget(none);
        return;
    }
    std::weak_ptr<contestEditor> weak = weak_from_this();
    const int index = selected;
    std::string pts = tr("分");
    for (size_t i = 0; i < problem.Tests.size(); ++i) {
        const testPoint& t = problem.Tests[i];
        testRow r;
        // The id is how refreshTestHints finds the row's subtask later.
        r.id = t.ID;
        r.score = entry(fmtScore(t.Score));
        r.score->setObjectName("testScore");
        r.subtask = caption("");
        r.subtask->setObjectName("testHint");
        QLineEdit* score = r.score;
        QObject::connect(score, &QLineEdit::textEdited, score, [weak, index, i, score](const QString& text) {
            std::string v = text.toStdString();
            Status ok = positiveNumber(v);
            setEntryError(score, ok ? "" : ok.error().Message);
            double n;
            auto e = weak.lock();
            // An emptied or invalid score changes nothing in the document; 0 is a valid score and
            // is stored.
            if (!ok || !parseDecimal(v, &n) || !e || !e->doc) return;
            const auto& probs = e->doc->c.Cfg.Problems;
            // The row's position may be past the end if the tests have changed since the row was
            // built.
            if (index < 0 || size_t(index) >= probs.size() || probs[size_t(index)].Tests.size() <= i) return;
            e->doc->updateProblem(index, [i, n](contestProblem& p) {
                if (p.Tests.size() > i) p.Tests[i].Score = n;
            });
        });
        auto* id = new QLabel(qstr(t.ID));
        id->setTextFormat(Qt::PlainText);
        id->setFont(monoFont());
        r.obj = tableRow({cell(id, 120, 34), cell(caption(pts), 60, 34), cell(r.subtask, 160, 34)},
                         {cell(r.score, 90, 34)}, 34);
        r.obj->setObjectName("testRow");
        box->addWidget(r.obj);
        testRows.push_back(r);
    }
    // The hint labels were made empty, and this fills them for the first time.
    refreshTestHints();
}

// Updates the hint of each test row from the current subtasks without rebuilding the rows, so it
// can run while a subtask's name or test list is being typed.
void contestEditor::refreshTestHints() {
    const contestProblem* p = current();
    if (!p) return;
    std::map<std::string, std::string> owner;
    for (const contestSubtask& s : p->Subtasks)
        for (const std::string& id : s.Tests) {
            auto it = owner.find(id);
            // The first subtask with a name wins: if A and B both list test 3, the hint says A. An
            // unnamed subtask holds the place just until a named one lists the same test.
            if (it == owner.end() || it->second.empty()) owner[id] = s.Name;
        }
    std::string in = tr("属于 "), unassigned = tr("未分配给子任务"), alone = tr("独立计分");
    for (testRow& r : testRows) {
        if (!r.subtask) continue;
        auto it = owner.find(r.id);
        // Three cases: the test is in a subtask, the problem has subtasks but none lists this
        // test, or the problem has no subtasks and the test scores by itself.
        std::string text = it != owner.end() ? in + it->second : !p->Subtasks.empty() ? unassigned : alone;
        r.subtask->setText(qstr(text));
    }
}

// Recomputes the texts that depend on scores, tests and subtasks: the sum, the title, the warnings
// and the shown problem's list row. It leaves the entries alone and can run after each keystroke.
void contestEditor::refreshSummary() {
    const contestProblem* p = current();
    if (!p) return;
    std::string full = fmtScore(fullScoreOf(doc->c, p->Name));
    if (scoreSum) scoreSum->setText(qstr(sfmt(tr("本题满分 %s 分"), full)));
    if (titleLabel) titleLabel->setText(qstr(sfmt(tr("%s（满分 %s 分）"), p->Name, full)));
    if (warnLabel) {
        std::string warn = problemWarnings(doc->c, *p);
        warnLabel->setText(qstr(warn));
        // Shown or hidden by whether there is text, so the label disappears once the last warning
        // is resolved.
        warnLabel->setVisible(!warn.empty());
    }
    // The list row of the shown problem follows its test count and full score.
    if (probList && selected < probList->count())
        if (auto* row = dynamic_cast<simpleRow*>(probList->itemWidget(probList->item(selected))))
            if (const contestProblem* first = problemOf(doc->c, probNames[size_t(selected)]))
                row->update(probNames[size_t(selected)],
                            sfmt(tr("%d 测试点 · 满分 %s 分"), first->Tests.size(),
                                 fmtScore(fullScoreOf(doc->c, first->Name))),
                            true);
}

}  // namespace mrw
