#include "widgets/focus_mark.h"

#include "base/color_value.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>

namespace {
const char *const MarkedProperty = "pellavoFocusMarked";
} // namespace

FocusMark::FocusMark(QWidget *control, Placement placement)
    : QFocusFrame(placement == Around && control->parentWidget() ? control->parentWidget() : control)
    , m_control(control)
    , m_placement(placement == Around && control->parentWidget() ? Around : Over)
{
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    control->setProperty(MarkedProperty, true);
    follow();
    control->installEventFilter(this);
    // The focus may rest on a part of the control (the text of an editable combo box).
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

void FocusMark::follow()
{
    constexpr int Gap = Width + 1;
    setGeometry(m_placement == Over ? m_control->rect() : m_control->geometry().adjusted(-Gap, -Gap, Gap, Gap));
    setVisible(m_placement == Over || !m_control->isHidden());
    raise();
}

bool FocusMark::controlHasFocus() const
{
    const QWidget *control = m_control;
    const QWidget *focus = QApplication::focusWidget();
    return control->hasFocus() || (focus && control->isAncestorOf(focus) && focus->window() == control->window());
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        follow();
        break;
    case QEvent::ChildPolished:
        // Controls made later stand in front of the mark otherwise.
        raise();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
    }
    // It only watches; the control gets every event. (QFocusFrame's own filter follows a widget set
    // with setWidget, which this mark has none of.)
    Q_UNUSED(watched);
    return false;
}

QColor FocusMark::colorFor(const QPalette &palette)
{
    // The style's highlight, made lighter on a dark window or darker on a light one where it would
    // not stand out from the window by 3 to 1.
    return standingOut(palette.color(QPalette::Highlight), palette.color(QPalette::Window), 3.0);
}

void FocusMark::paintEvent(QPaintEvent *)
{
    if (!controlHasFocus())
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorFor(palette()));
    const QRect frame = rect();
    painter.drawRect(QRect(frame.left(), frame.top(), frame.width(), Width));
    painter.drawRect(QRect(frame.left(), frame.bottom() - Width + 1, frame.width(), Width));
    painter.drawRect(QRect(frame.left(), frame.top(), Width, frame.height()));
    painter.drawRect(QRect(frame.right() - Width + 1, frame.top(), Width, frame.height()));
}

void markFocusOfControls(QWidget *window)
{
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (control->focusPolicy() == Qt::NoFocus || control->isWindow() || qobject_cast<QFocusFrame *>(control))
            continue;
        // The text part of a combo box is marked with the box.
        if (qobject_cast<QComboBox *>(control->parentWidget()))
            continue;
        if (control->property(MarkedProperty).toBool())
            continue;
        new FocusMark(control);
    }
}
