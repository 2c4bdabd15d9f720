/*
 * Overlays a control with a child widget that watches the control's events to keep its size and
 * repaint as the focus comes and goes.
 */
#include "widgets/focus_mark.h"

#include <QEvent>
#include <QPainter>

FocusMark::FocusMark(QWidget *control)
    : QWidget(control)
{
    setObjectName(QStringLiteral("focusMark"));
    // Clicks pass through to the control underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    raise();
    control->installEventFilter(this);
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        setGeometry(parentWidget()->rect());
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent *)
{
    if (!parentWidget()->hasFocus())
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's size, so 100 × 20 is drawn as 99
    // × 19 to stay inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
