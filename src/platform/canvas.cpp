#include "platform/canvas.h"

#include "platform/picture_error.h"

#include <QPainter>

#include <cmath>

Canvas::Canvas(QSize designedDrawable, QObject *parent)
    : QObject(parent)
    , m_image(designedDrawable, QImage::Format_RGB32)
{
    clear();
}

void Canvas::clear()
{
    m_image.fill(toQColor(m_backColor));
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

void Canvas::paintScaled(const QImage &picture, const QRectF &destination)
{
    if (picture.isNull())
        return;
    // Rounding both edges, not the size, keeps the strips on either side within one pixel of each other.
    int left = int(std::lround(destination.left()));
    int top = int(std::lround(destination.top()));
    int right = int(std::lround(destination.left() + destination.width()));
    int bottom = int(std::lround(destination.top() + destination.height()));
    // A sliver thinner than half a pixel still shows as one line: the whole picture is always shown.
    if (right <= left)
        right = left + 1;
    if (bottom <= top)
        bottom = top + 1;
    const QSize target(right - left, bottom - top);
    const QImage scaled = picture.size() == target
                              ? picture
                              : picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        throw PictureError("no memory to scale the picture");
    QPainter painter(&m_image);
    painter.drawImage(QPoint(left, top), scaled);
}
