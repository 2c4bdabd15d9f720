#include "picture/canvas.h"

#include "picture/lanczos.h"
#include "picture/picture_error.h"

#include <QPainter>

#include <cmath>
#include <new>

Canvas::Canvas(QSize designedDrawable, QObject *parent)
    : QObject(parent)
    , m_image(designedDrawable, QImage::Format_RGB32)
{
    clear();
}

void Canvas::clear()
{
    m_fillOwed = true;
    m_owedColor = m_backColor;
}

void Canvas::settle() const
{
    if (!m_fillOwed)
        return;
    m_image.fill(toQColor(m_owedColor));
    m_fillOwed = false;
}

void Canvas::setDrawableSize(QSize size)
{
    if (!canHold(size))
        throw PictureError("the canvas cannot have this size");
    if (size == m_image.size()) {
        clear();
        return;
    }
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        throw PictureError("no memory for the canvas");
    m_image = std::move(image);
    clear();
}

QRect Canvas::snappedRect(const QRectF &destination)
{
    // Rounding both edges, not the size, keeps the strips on either side within one pixel of each other.
    const int left = int(std::lround(destination.left()));
    const int top = int(std::lround(destination.top()));
    int right = int(std::lround(destination.left() + destination.width()));
    int bottom = int(std::lround(destination.top() + destination.height()));
    // A sliver thinner than half a pixel still shows as one line: the whole picture is always shown.
    if (right <= left)
        right = left + 1;
    if (bottom <= top)
        bottom = top + 1;
    return QRect(left, top, right - left, bottom - top);
}

void Canvas::paintScaled(const QImage &picture, const QRectF &destination)
{
    if (picture.isNull())
        return;
    const QRect target = snappedRect(destination);
    // A picture made at exactly the canvas's size (a photo of the screen's proportions, already
    // scaled) becomes the drawing itself, without a copy.
    if (target == m_image.rect() && picture.size() == target.size() && picture.format() == m_image.format()) {
        m_image = picture;
        m_fillOwed = false;
        return;
    }
    settle();
    if (picture.size() == target.size()) {
        QPainter painter(&m_image);
        painter.drawImage(target.topLeft(), picture);
        return;
    }
    // An opaque picture is scaled straight into the canvas; one with transparency is scaled apart
    // and then drawn over the background.
    if (!picture.hasAlphaChannel() && m_image.format() == QImage::Format_RGB32 && m_image.rect().contains(target)) {
        try {
            lanczosScaledInto(picture, m_image, target);
        } catch (const std::bad_alloc &) {
            throw PictureError("no memory to scale the picture");
        }
        return;
    }
    const QImage scaled = lanczosScaled(picture, target.size());
    if (scaled.isNull())
        throw PictureError("no memory to scale the picture");
    QPainter painter(&m_image);
    painter.drawImage(target.topLeft(), scaled);
}
