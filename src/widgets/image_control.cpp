/*
 * Shows a picture stretched to the widget's box and turns mouse and key presses into clicked().
 * setPicture and resizeEvent both lead to rescale, which prepares m_scaled; paintEvent only draws
 * that pixmap. setBoxTwips places the box using the layout scale, so the scale has to be set
 * before it.
 */
#include "widgets/image_control.h"

#include "base/twips.h"
#include "widgets/accessibility.h"
#include "widgets/focus_mark.h"
#include "widgets/press_keys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

ImageControl::ImageControl(QWidget *parent)
    : QWidget(parent)
{
    installAccessibleInterfaces();
    setFocusPolicy(Qt::StrongFocus);
    // The picture may have any colour, the highlight's too: the mark stands around it.
    new FocusMark(this, FocusMark::Around);
}

void ImageControl::setPicture(const QImage &picture)
{
    m_picture = picture;
    rescale();
    update();
}

void ImageControl::setBoxTwips(double width, double height, double left, double top)
{
    // Twips per pixel as laid out: at a layout scale of 1.5 it is 10 instead of 15.
    const double pixel = TwipsPerPixel / m_layoutScale;
    const int x = int(std::lround(left / pixel));
    const int y = int(std::lround(top / pixel));
    // Edges are rounded, not the width, so boxes that share an edge in twips meet without a gap.
    // At scale 1, left 22 and width 22 give edges 1 and 3, a width of 2.
    const int right = int(std::lround((left + width) / pixel));
    const int bottom = int(std::lround((top + height) / pixel));
    setGeometry(x, y, std::max(1, right - x), std::max(1, bottom - y));
}

void ImageControl::rescale()
{
    // A null picture empties the pixmap, so the next paint draws nothing.
    if (m_picture.isNull() || width() <= 0 || height() <= 0) {
        m_scaled = QPixmap();
        return;
    }
    // Scaled to device pixels to stay sharp: a box 100 wide at ratio 1.5 gets 150 pixels, and the
    // ratio set on the pixmap makes it draw 100 wide again.
    const qreal ratio = devicePixelRatioF();
    const QSize device(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    m_scaled = QPixmap::fromImage(m_picture.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_scaled.setDevicePixelRatio(ratio);
}

void ImageControl::paintEvent(QPaintEvent *)
{
    if (m_scaled.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_scaled);
}

void ImageControl::resizeEvent(QResizeEvent *) { rescale(); }

// Pressing another button while the left one is held clears the flag, which cancels the click.
void ImageControl::mousePressEvent(QMouseEvent *event) { m_pressed = event->button() == Qt::LeftButton; }

void ImageControl::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal goes out, so that whatever a handler opens, no press is left
    // pending here.
    m_pressed = false;
    if (click)
        Q_EMIT clicked();
}

void ImageControl::keyPressEvent(QKeyEvent *event)
{
    // A key held down opens the preview once; its repeats must not reach the window it opened.
    if (pressesButton(event)) {
        if (!event->isAutoRepeat())
            Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
