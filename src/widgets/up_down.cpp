/*
 * Two arrow buttons and the Up and Down keys all lead to stepBy, which reads the buddy box's text,
 * works out the next number and writes it back. Because the text is read afresh on every step,
 * whatever the user typed in between is the starting point.
 */
#include "widgets/up_down.h"

#include "base/conversions.h"
#include "widgets/accessibility.h"
#include "widgets/focus_mark.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

UpDown::UpDown(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    installAccessibleInterfaces();
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setAccessibleName(QStringLiteral("増やす"));
    m_down->setAccessibleName(QStringLiteral("減らす"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {m_up, m_down}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setAutoRaise(false);
    }
    connect(m_up, &QToolButton::clicked, this, &UpDown::stepUp);
    connect(m_down, &QToolButton::clicked, this, &UpDown::stepDown);
    setFocusPolicy(Qt::TabFocus);
    // Tab stops here, and the arrow keys step; the buttons draw no focus of their own.
    new FocusMark(this);
}

void UpDown::setRange(qint32 minimum, qint32 maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
}

void UpDown::stepBy(int direction)
{
    if (!isEnabled() || !m_buddy)
        return;
    const QString text = m_buddy->text();
    qint64 start = m_minimum;
    if (const auto leading = leadingNumber(text)) {
        if (const auto whole = lenientToInt32(text))
            start = *whole;
        else
            // A number beyond 32 bits stands at the far bound it lies past.
            start = *leading > 0 ? m_maximum : m_minimum;
    }
    // The start itself is not clamped, only the result: in the range 0 to 10, stepping down from
    // 12 gives 11 and so writes 10. The sum is made in 64 bits, so a step from a bound near the
    // 32-bit limit cannot wrap.
    const qint64 next = std::clamp(start + qint64(direction) * m_step, qint64(m_minimum), qint64(m_maximum));
    m_buddy->setText(QString::number(next));
}

void UpDown::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        stepUp();
        break;
    case Qt::Key_Down:
        stepDown();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void UpDown::resizeEvent(QResizeEvent *)
{
    const int half = height() / 2;
    // The lower button takes the odd pixel: a height of 21 is split into 10 and 11.
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
