#pragma once
// The rows of a judged-point list, shared by the judge and submit pages: a model of the points and a
// delegate that paints each as a verdict badge, "#id" and a short info text; and the texts themselves.
#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "judging/report.hpp"

class QListView;

namespace mrw {

// The info text of a row: time and memory, the time limit (seconds) of a TLE, or a short note.
std::string pointInfoText(double limit, const pointResult& r);
// The detail text of a point, with the time limit in seconds and the memory limit in megabytes; the
// outputs are cut to viewerTextCap each.
std::string pointDetailText(const pointResult& r, double limit, double memCap);

// One row per point, in the order given. Rows keep what they show; the point's long texts are not
// copied. Appends use the insert signals, so a view keeps its selection and scroll while rows arrive.
class pointRowModel : public QAbstractListModel {
public:
    enum roles { verdictRole = Qt::UserRole + 1, idRole, infoRole };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void append(const pointResult& r);
    // Appends the points as one insertion.
    void append(const std::vector<pointResult>& points);
    // Replaces every row at once (a model reset).
    void setPoints(const std::vector<pointResult>& points);
    // Replaces row i; false when there is no such row.
    bool replace(int i, const pointResult& r);
    void clear();
    // The time limit in seconds that TLE rows show.
    void setLimit(double limit);
    double limit() const { return lim; }
    const pointResult* at(int i) const;
    // The width every badge of the list takes: that of the widest verdict listed, so that the ids
    // stand in one column whatever the verdicts.
    int badgeWidth() const { return badgeW; }

private:
    // Widens the badge column for the verdict; a wider column repaints every row.
    void fitBadge(const std::string& verdict);
    // The column from scratch, after rows were replaced.
    void refitBadges();

    std::vector<pointResult> rows;
    double lim = 0;
    int badgeW = 0;
};

// Paints a row: the badge (as wide as the model's badge column), the bold "#id" and the info text at
// the right edge, both texts in the theme's disabled colour; only the badge carries the verdict's colour.
class pointRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list view over the model with the row delegate, uniform rows, one selection at a time; the view
// owns a model that has no parent yet.
QListView* newPointList(pointRowModel* model);

}  // namespace mrw
