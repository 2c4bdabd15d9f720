/*
 * Works out the geometry of a composed wallpaper: where the picture lies on the canvas, how large
 * the thumbnail is, and which target sizes are possible. Fitting compares cross products instead
 * of quotients and is computed in double, then stored as single-precision twips; the pixel version
 * runs through the same fit, so both describe one rectangle.
 */
#include "state/composition.h"

#include "base/twips.h"
#include "picture/canvas.h"
#include "picture/checked_int.h"
#include "picture/picture_error.h"

#include <limits>

DestinationRect fitRectangle(double w, double h, qint32 xx, qint32 yy)
{
    const double fullWidth = checkedMul(xx, TwipsPerPixel);
    const double fullHeight = checkedMul(yy, TwipsPerPixel);
    // a < b means w/h < xx/yy, a picture narrower than the target, found without dividing. A 100 ×
    // 100 picture on 200 × 100 gives 10000 < 20000: it becomes 1500 twips wide in 3000, so x is
    // 750.
    const double a = w * double(yy);
    const double b = h * double(xx);
    DestinationRect rect;
    if (a < b) {
        const double pictureWidth = w * double(yy) * TwipsPerPixel / h;
        rect.x = float((fullWidth - pictureWidth) / 2.0);
        rect.width = float(fullWidth - (fullWidth - pictureWidth));
        rect.height = float(fullHeight);
    } else if (a > b) {
        const double pictureHeight = h * double(xx) * TwipsPerPixel / w;
        rect.y = float((fullHeight - pictureHeight) / 2.0);
        rect.width = float(fullWidth);
        rect.height = float(fullHeight - (fullHeight - pictureHeight));
    } else {
        // Equal proportions fill the target. A picture of 0 × 0 lands here too, which keeps it
        // away from the divisions above.
        rect.width = float(fullWidth);
        rect.height = float(fullHeight);
    }
    return rect;
}

ThumbnailBox thumbnailBox(qint32 xx, qint32 yy)
{
    // Compares xx/yy with the area's 4:3 in whole numbers. For 1080 × 1920, 3240 < 7680, so the
    // width is 0.5625 × 1800 = 1012.5 and left is 693.75 + 360 = 1053.75.
    const qint32 wide = checkedMul(xx, 3);
    const qint32 tall = checkedMul(yy, 4);
    ThumbnailBox box{2400, 1800, 360, 240};
    if (wide < tall) {
        const double width = double(xx) / double(yy) * 1800.0;
        box.width = float(width);
        box.left = float((2400.0 - width) / 2.0 + 360.0);
    } else if (tall < wide) {
        const double height = double(yy) / double(xx) * 2400.0;
        box.height = float(height);
        box.top = float((1800.0 - height) / 2.0 + 240.0);
    }
    return box;
}

QString titleText(const QString &curfile, qint32 xx, qint32 yy)
{
    return curfile + QLatin1Char('(') + QString::number(xx) + QLatin1Char('x') + QString::number(yy) + QLatin1Char(')');
}

bool composableSize(qint32 xx, qint32 yy)
{
    // The sums are made in 64 bits, so the test itself cannot overflow for any 32-bit size.
    constexpr qint64 max32 = std::numeric_limits<qint32>::max();
    // The canvas's outer size adds its one-pixel border on each side: 30 twips each way.
    return Canvas::canHold(QSize(xx, yy)) && qint64(xx) * TwipsPerPixel + 30 <= max32
           && qint64(yy) * TwipsPerPixel + 30 <= max32;
}

void requireComposableSize(qint32 xx, qint32 yy)
{
    if (!composableSize(xx, yy))
        throw PictureError("the canvas cannot have this size");
}

QRectF destinationPixels(QSize picture, qint32 xx, qint32 yy)
{
    // Scaling both sides by the same factor leaves the proportions, and so the result, alone.
    const DestinationRect destination =
        fitRectangle(picture.width() * double(TwipsPerPixel), picture.height() * double(TwipsPerPixel), xx, yy);
    return QRectF(destination.x / double(TwipsPerPixel), destination.y / double(TwipsPerPixel),
                  destination.width / double(TwipsPerPixel), destination.height / double(TwipsPerPixel));
}
