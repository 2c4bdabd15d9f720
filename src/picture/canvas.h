#pragma once

#include "base/color_value.h"

#include <QImage>
#include <QObject>
#include <QRectF>

// The hidden picture box on which the wallpaper is composed. It keeps an exact drawable area of the
// requested size and its drawing while hidden.
class Canvas : public QObject {
    Q_OBJECT
public:
    // Largest drawable area the canvas accepts, in pixels.
    static constexpr qint64 MaxPixels = qint64(1) << 28;

    explicit Canvas(QSize designedDrawable, QObject *parent = nullptr);

    ColorValue backColor() const { return m_backColor; }
    void setBackColor(ColorValue color) { m_backColor = color; }

    // Fills the whole drawable area with the background colour.
    void clear();

    // Gives the drawable area this size, holding only the background colour; raises PictureError
    // for a size of zero or less, beyond MaxPixels, or one the memory cannot hold.
    void setDrawableSize(QSize size);
    // Whether setDrawableSize can accept the size at all (memory aside).
    static bool canHold(QSize size)
    {
        return size.width() > 0 && size.height() > 0 && qint64(size.width()) * size.height() <= MaxPixels;
    }
    QSize drawableSize() const { return m_image.size(); }

    // Paints the whole picture stretched into a destination rectangle given in pixels, fractions
    // allowed. The rectangle is snapped to whole pixels and the picture scaled there with a Lanczos
    // filter first, which keeps large pictures from aliasing.
    void paintScaled(const QImage &picture, const QRectF &destination);

    // The whole pixels paintScaled() covers for a destination rectangle.
    static QRect snappedRect(const QRectF &destination);

    // The drawable area as last drawn.
    QImage snapshot() const
    {
        settle();
        return m_image;
    }

private:
    // Fills the area with the background it was cleared to, if that is still owed.
    void settle() const;

    ColorValue m_backColor = 0;
    // A cleared area is filled only when something needs its pixels: a picture that covers all of it
    // replaces it whole, and filling it first would be work for nothing.
    mutable QImage m_image;
    mutable bool m_fillOwed = false;
    ColorValue m_owedColor = 0;
};
