/*
 * Draws a flat block of colour that works as a button. Mouse and keyboard input both end in
 * clicked(), and m_pressed carries the state of a mouse click from the press to the release.
 */
#include "widgets/swatch.h"

#include "widgets/accessibility.h"
#include "widgets/focus_mark.h"
#include "widgets/press_keys.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

Swatch::Swatch(QWidget *parent)
    : QFrame(parent)
{
    installAccessibleInterfaces();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    new FocusMark(this);
}

void Swatch::setBackColor(ColorValue color)
{
    // Setting the colour already shown ends here, with no repaint and no accessibility event.
    if (color == m_backColor)
        return;
    m_backColor = color;
    update();
    // A screen reader reads the colour in the description.
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void Swatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(m_backColor));
}

void Swatch::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Swatch::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release of the left button both on the swatch.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on the release of any button, so each click needs a new left press.
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}

void Swatch::keyPressEvent(QKeyEvent *event)
{
    if (pressesButton(event)) {
        // A held key gives one click; its repeats are still accepted, so they don't reach the
        // parent.
        if (!event->isAutoRepeat())
            Q_EMIT clicked();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}
