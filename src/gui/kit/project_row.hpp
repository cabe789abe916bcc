#pragma once
// The row of the sidebar's project tree.
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

#include "gui/kit/controls.hpp"

class QToolButton;

namespace mrw {

// The row of the sidebar's project tree: accent bar, bold name, remove button on selected rows.
class projectRow : public QWidget {
public:
    explicit projectRow(std::function<void()> remove);
    using QWidget::update;
    void update(const std::string& name, bool selected, bool missing);
    void setRemoveAction(std::function<void()> action) { removeAction = std::move(action); }
    elidedLabel* name;
    QToolButton* remove;
    QWidget* accent;
    bool selected = false;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::function<void()> removeAction;
};
projectRow* newProjectRow(std::function<void()> remove);

}  // namespace mrw
