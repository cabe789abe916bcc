#pragma once
// Wheel scrolling over rich text: the wheel scrolls the enclosing container wherever the pointer is,
// also over entries and text views that would keep the wheel for themselves.
#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

namespace mrw {

// Watches every widget inside the target's content and hands their wheel events to the target.
class wheelForwarder : public QObject {
public:
    explicit wheelForwarder(QAbstractScrollArea* target);
    QPointer<QAbstractScrollArea> target;
    // Starts watching a widget and everything inside it, including children added later.
    void watch(QWidget* w);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;
};

wheelForwarder* newWheelForwarder(QAbstractScrollArea* target);
// A vertical scroll container round the content, with a forwarder aimed at it.
QScrollArea* scrollWithWheel(QWidget* content);
// A vertical scroll container round the content, without forwarding.
QScrollArea* vScroll(QWidget* content);

}  // namespace mrw
