/*
 * Turns judged points into list rows and paints them. The model keeps a trimmed copy of each point
 * and the width of the widest verdict badge; the delegate asks it for the verdict, id and info
 * text through roles and for the badge width directly. Changes to the rows go between Qt's begin
 * and end calls, and the badge width is brought up to date with them. The detail text is built
 * apart from the rows, from a full point.
 */
#include "gui/projects/point_rows.hpp"

#include <QApplication>
#include <QListView>
#include <QPainter>

#include <set>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "judging/history.hpp"

namespace mrw {

namespace {

// Text of nothing but whitespace counts as empty too.
bool blank(const std::string& s) { return trimSpace(s).empty(); }

// Shared by paint and sizeHint, so that a row is tall enough for its badge.
constexpr int badgeHeight = 26;

}  // namespace

std::string pointInfoText(double limit, const pointResult& r) {
    const std::string& v = r.Verdict;
    if (v == "AC" || v == "WA" || v == "RE" || v == "MLE") return sfmt("%dms · %s", r.WallMS, memStr(r));
    // The measured time is not shown for a TLE, only the limit: 1.5 seconds gives ">1500ms".
    if (v == "TLE") return sfmt(">%.0fms", limit * 1000);
    if (v == "MISSING") return tr("文件缺失");
    // A verdict without a text of its own is shown as it stands.
    return v;
}

std::string pointDetailText(const pointResult& r, double limit, double memCap) {
    const std::string& v = r.Verdict;
    if (v == "AC") {
        std::string text = sfmt(tr("#%s 通过\n\n用时 %dms，峰值内存 %s。"), r.ID, r.WallMS, memStr(r));
        if (!blank(r.Detail)) text += "\n\nchecker：" + capText(r.Detail, viewerTextCap);
        return text;
    }
    if (v == "RE")
        return sfmt(tr("#%s 运行时错误\n\n用时 %dms，峰值内存 %s\n\n%s"), r.ID, r.WallMS, memStr(r),
                    blank(r.Detail) ? tr("（程序没有输出 stderr）") : capText(r.Detail, viewerTextCap));
    if (v == "WA") {
        // The outputs are shown when either exists, and also when there is no detail to show in
        // their place; only a WA with a detail and no outputs goes on to the text below.
        if (!r.Expected.empty() || !r.Actual.empty() || blank(r.Detail))
            return sfmt(tr("#%s 输出不一致\n\n期望：\n%s\n\n实际：\n%s"), r.ID, capText(r.Expected, viewerTextCap),
                        capText(r.Actual, viewerTextCap));
        return sfmt(tr("#%s 未通过\n\n用时 %dms，峰值内存 %s\n\n%s"), r.ID, r.WallMS, memStr(r),
                    capText(r.Detail, viewerTextCap));
    }
    if (v == "MLE") return sfmt(tr("#%s 超出内存限制（%.2fMB / %.0fMB）"), r.ID, r.MemMB, memCap);
    if (v == "TLE") return sfmt(tr("#%s 超出时限（%.2fs）"), r.ID, limit);
    if (v == "MISSING") return sfmt(tr("#%s 样例文件缺失：需要同时存在 %s.in 与 %s.out/.ans。"), r.ID, r.ID, r.ID);
    return sfmt("#%s %s", r.ID, v);
}

int pointRowModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

QVariant pointRowModel::data(const QModelIndex& index, int role) const {
    const pointResult* r = at(index.row());
    if (!r || index.column() != 0) return {};
    switch (role) {
        case Qt::DisplayRole: return qstr("#" + r->ID + "  " + r->Verdict + "  " + pointInfoText(lim, *r));
        case verdictRole: return qstr(r->Verdict);
        case idRole: return qstr("#" + r->ID);
        case infoRole: return qstr(pointInfoText(lim, *r));
        default: return {};
    }
}

namespace {

// What a row shows; the long texts stay with the page.
pointResult rowOf(const pointResult& r) {
    // Fields not copied here keep their defaults, so a point got from at() has empty Expected,
    // Actual and Detail. A field that a row comes to show must be added here.
    pointResult row;
    row.ID = r.ID;
    row.Verdict = r.Verdict;
    row.WallMS = r.WallMS;
    row.MemMB = r.MemMB;
    row.MemOK = r.MemOK;
    return row;
}

}  // namespace

void pointRowModel::append(const pointResult& r) {
    int n = static_cast<int>(rows.size());
    beginInsertRows({}, n, n);
    rows.push_back(rowOf(r));
    endInsertRows();
    fitBadge(r.Verdict);
}

void pointRowModel::append(const std::vector<pointResult>& points) {
    // With no points the range below would end before it starts, which Qt does not allow.
    if (points.empty()) return;
    int n = static_cast<int>(rows.size());
    // Both ends are inclusive: 3 points after 5 rows take rows 5 to 7.
    beginInsertRows({}, n, n + static_cast<int>(points.size()) - 1);
    for (const auto& p : points) rows.push_back(rowOf(p));
    endInsertRows();
    // Runs after the insertion has ended, since fitBadge may emit dataChanged for the whole list.
    for (const auto& p : points) fitBadge(p.Verdict);
}

void pointRowModel::setPoints(const std::vector<pointResult>& points) {
    beginResetModel();
    rows.clear();
    rows.reserve(points.size());
    for (const auto& p : points) rows.push_back(rowOf(p));
    // Done before the reset ends, so that the view paints the new rows with the new width.
    refitBadges();
    endResetModel();
}

bool pointRowModel::replace(int i, const pointResult& r) {
    if (i < 0 || i >= static_cast<int>(rows.size())) return false;
    rows[size_t(i)] = rowOf(r);
    int before = badgeW;
    // The row replaced may have had the widest badge, so the column can shrink as well as grow;
    // either way every row moves and the whole list is repainted.
    refitBadges();
    if (badgeW != before) emit dataChanged(index(0), index(static_cast<int>(rows.size()) - 1));
    else emit dataChanged(index(i), index(i));
    return true;
}

void pointRowModel::clear() {
    if (rows.empty()) return;
    beginResetModel();
    rows.clear();
    badgeW = 0;
    endResetModel();
}

void pointRowModel::fitBadge(const std::string& verdict) {
    int w = verdictBadgeWidth(verdict);
    if (w <= badgeW) return;
    // With no earlier width or just one row, no other row was painted with a narrower column.
    bool repaint = badgeW > 0 && rows.size() > 1;
    badgeW = w;
    if (repaint) emit dataChanged(index(0), index(static_cast<int>(rows.size()) - 1));
}

void pointRowModel::refitBadges() {
    // Few distinct verdicts among many rows: each is measured once.
    std::set<std::string> verdicts;
    for (const auto& r : rows) verdicts.insert(r.Verdict);
    badgeW = 0;
    for (const auto& v : verdicts) badgeW = std::max(badgeW, verdictBadgeWidth(v));
}

void pointRowModel::setLimit(double limit) {
    if (limit == lim) return;
    lim = limit;
    if (!rows.empty()) emit dataChanged(index(0), index(static_cast<int>(rows.size()) - 1));
}

// The pointer goes into the vector, so it holds only until the rows next change.
const pointResult* pointRowModel::at(int i) const {
    return i >= 0 && i < static_cast<int>(rows.size()) ? &rows[size_t(i)] : nullptr;
}

void pointRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    // Draws just the row's background and selection; the contents are painted by hand below.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);

    int pad = int(themeSize("padding")) * 2;
    QRect r = option.rect.adjusted(pad, 0, -pad, 0);
    std::string verdict = index.data(pointRowModel::verdictRole).toString().toStdString();
    // Behind a proxy model the cast gives null, and the badge takes its own verdict's width.
    const auto* model = dynamic_cast<const pointRowModel*>(index.model());
    int bw = std::max(model ? model->badgeWidth() : 0, verdictBadgeWidth(verdict));
    QRectF badge(r.left(), r.top() + (r.height() - badgeHeight) / 2.0, bw, badgeHeight);
    drawVerdictBadge(*p, badge, verdict, themeIsDark());

    p->save();
    p->setPen(themeColor("disabled"));
    QRect textArea(r.left() + bw + pad, r.top(), std::max(0, r.width() - bw - pad), r.height());
    QFont info = themeFont(12);
    p->setFont(info);
    QString infoText = index.data(pointRowModel::infoRole).toString();
    int infoWidth = QFontMetrics(info).horizontalAdvance(infoText);
    p->drawText(textArea, Qt::AlignRight | Qt::AlignVCenter, infoText);
    QFont id = themeFont(13, true);
    p->setFont(id);
    // The id gets what the info text leaves: a text area of 324 with an info text of 100 and a pad
    // of 16 leaves 208, and a longer id is elided.
    QRect idArea = textArea.adjusted(0, 0, -(infoWidth + pad), 0);
    p->drawText(idArea, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(id).elidedText(index.data(pointRowModel::idRole).toString(), Qt::ElideRight,
                                            std::max(0, idArea.width())));
    p->restore();
}

QSize pointRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Rows differ in nothing here, which the view's uniform item sizes rely on. A padding of 8
    // gives 26 + 16 + 4 = 46.
    int pad = int(themeSize("padding"));
    return {200, badgeHeight + 2 * pad + 4};
}

QListView* newPointList(pointRowModel* model) {
    auto* view = new QListView;
    view->setObjectName("pointList");
    // setModel takes no ownership, so a model without a parent is given to the view; one with a
    // parent stays with it.
    if (!model->parent()) model->setParent(view);
    view->setModel(model);
    view->setItemDelegate(new pointRowDelegate(view));
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

}  // namespace mrw
