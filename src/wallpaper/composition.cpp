/*
 * Works out sizes and positions for composing a picture at a target size, from numbers alone and
 * with no state kept. Proportions are compared by cross-multiplying, so the equal case needs no
 * division.
 */
#include "wallpaper/composition.h"

#include "picture/canvas.h"
#include "picture/checked_int.h"

#include <limits>

DestinationRect fitRectangle(double w, double h, qint32 xx, qint32 yy)
{
    const double fullWidth = checkedMul(xx, 15);
    const double fullHeight = checkedMul(yy, 15);
    const double a = w * double(yy);
    const double b = h * double(xx);
    DestinationRect rect;
    // Picture narrower than the target: 800 × 600 into 1920 × 1080 gives a = 864000 < b = 1152000,
    // so the width is 21600 of 28800 units and x is 3600 (240 pixels).
    if (a < b) {
        const double pictureWidth = w * double(yy) * 15.0 / h;
        rect.x = float((fullWidth - pictureWidth) / 2.0);
        rect.width = float(fullWidth - (fullWidth - pictureWidth));
        rect.height = float(fullHeight);
    } else if (a > b) {
        const double pictureHeight = h * double(xx) * 15.0 / w;
        rect.y = float((fullHeight - pictureHeight) / 2.0);
        rect.width = float(fullWidth);
        rect.height = float(fullHeight - (fullHeight - pictureHeight));
    } else {
        rect.width = float(fullWidth);
        rect.height = float(fullHeight);
    }
    return rect;
}

ThumbnailBox thumbnailBox(qint32 xx, qint32 yy)
{
    const qint32 wide = checkedMul(xx, 3);
    const qint32 tall = checkedMul(yy, 4);
    ThumbnailBox box{2400, 1800, 360, 240};
    // Compares xx / yy with the area's 4:3. A 1080 × 1920 target gives 3240 < 7680, hence width
    // 1012.5 and left 1053.75.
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
    // Widened to 64 bits so that the test itself cannot overflow; the 30 matches the sum
    // SizeChange checks.
    constexpr qint64 max32 = std::numeric_limits<qint32>::max();
    return Canvas::canHold(QSize(xx, yy)) && qint64(xx) * 15 + 30 <= max32 && qint64(yy) * 15 + 30 <= max32;
}
