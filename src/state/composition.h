#pragma once

#include <QRectF>
#include <QSize>
#include <QString>
#include <QtGlobal>

// Where the picture goes on the canvas, in canvas units of one twip (1/15 pixel), single precision.
struct DestinationRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// The picture of w × h (any unit, only the ratio counts) fitted into the target xx × yy with its
// proportions kept and centred: it fills one dimension and the leftover of the other is split evenly.
// Raises PictureError when xx or yy in twips overflows 32 bits.
DestinationRect fitRectangle(double w, double h, qint32 xx, qint32 yy);

// The same rectangle for a picture of the given size, in pixels with fractions.
QRectF destinationPixels(QSize picture, qint32 xx, qint32 yy);

// The thumbnail's box in twips within its frame: as large as the 2400 × 1800 area at (360, 240)
// allows with the target's proportions, centred in it. Raises PictureError on 32-bit overflow.
struct ThumbnailBox {
    float width = 0, height = 0, left = 0, top = 0;
};
ThumbnailBox thumbnailBox(qint32 xx, qint32 yy);

// The size guard: whether the wallpaper can be composed at the target size at all, memory aside: a
// canvas of that many pixels, and the canvas's outer size in twips within 32 bits.
bool composableSize(qint32 xx, qint32 yy);
// Raises PictureError when the size guard refuses the size.
void requireComposableSize(qint32 xx, qint32 yy);

// The main window's title once a picture is composed: "path(WxH)".
QString titleText(const QString &curfile, qint32 xx, qint32 yy);
