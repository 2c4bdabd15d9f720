#include "preview/preview_layout.h"

#include <cmath>

QRect previewBox(QSize screen, QSize pictureDevicePixels, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // A picture whose device size is no whole number of logical pixels gets the next larger box, so
    // that none of it is cut off.
    const int innerWidth = int(std::ceil(pictureDevicePixels.width() / ratio - 1e-9));
    const int innerHeight = int(std::ceil(pictureDevicePixels.height() / ratio - 1e-9));
    const int width = innerWidth + 2;
    const int height = innerHeight + 2;
    const int left = int(std::floor((screen.width() - width) / 2.0));
    const int top = int(std::floor((screen.height() - height) / 2.0));
    return QRect(left, top, width, height);
}
