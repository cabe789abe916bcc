/*
 * Takes wheel events from the widgets inside a scroll area and sends them to its scroll bars.
 * watch installs the filter down the widget tree, and eventFilter extends it to children added
 * later. In scrollWithWheel only the content is watched, so an event sent to a bar does not come
 * back to the filter.
 */
#include "gui/kit/scroll.hpp"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace mrw {

wheelForwarder::wheelForwarder(QAbstractScrollArea* t) : QObject(t), target(t) {}

void wheelForwarder::watch(QWidget* w) {
    w->installEventFilter(this);
    for (QObject* c : w->children())
        if (c->isWidgetType()) watch(static_cast<QWidget*>(c));
}

bool wheelForwarder::eventFilter(QObject* obj, QEvent* e) {
    if (e->type() == QEvent::ChildAdded) {
        // The child may still be under construction, so it is asked only whether it is a widget.
        QObject* c = static_cast<QChildEvent*>(e)->child();
        if (c->isWidgetType()) watch(static_cast<QWidget*>(c));
        return false;
    }
    if (e->type() != QEvent::Wheel || !target) return false;
    // The bar takes the event as it came, so its own step and direction rules apply unchanged.
    QScrollBar* bar = target->verticalScrollBar();
    auto* we = static_cast<QWheelEvent*>(e);
    // A turn without a vertical part goes to the horizontal bar.
    if (we->angleDelta().y() == 0 && we->pixelDelta().y() == 0) bar = target->horizontalScrollBar();
    // The original position is relative to the watched widget, so the copy gets one that lies on
    // the bar.
    QWheelEvent copy(QPointF(0, 0), bar->mapToGlobal(QPointF(0, 0)), we->pixelDelta(), we->angleDelta(),
                     we->buttons(), we->modifiers(), we->phase(), we->inverted(), we->source());
    QCoreApplication::sendEvent(bar, &copy);
    (void)obj;
    return true;
}

wheelForwarder* newWheelForwarder(QAbstractScrollArea* target) { return new wheelForwarder(target); }

QScrollArea* vScroll(QWidget* content) {
    auto* s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setFrameShape(QFrame::NoFrame);
    content->setObjectName(content->objectName().isEmpty() ? "scrollContent" : content->objectName());
    s->setWidget(content);
    return s;
}

QScrollArea* scrollWithWheel(QWidget* content) {
    QScrollArea* s = vScroll(content);
    newWheelForwarder(s)->watch(content);
    return s;
}

}  // namespace mrw
