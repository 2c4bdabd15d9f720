#include "preview/preview_layout.h"

#include <cmath>

namespace {

// At a fractional ratio only some logical places fall on a whole device pixel (every second one at
// 1.5); a picture drawn anywhere else would be resampled, so it moves to the nearest such place.
int onWholeDevicePixel(int place, qreal ratio)
{
    for (int step = 0; step <= 4; ++step)
        for (const int candidate : {place + step, place - step}) {
            const qreal device = candidate * ratio;
            if (std::abs(device - std::round(device)) < 1e-6)
                return candidate;
        }
    return place;
}

} // namespace

QRect previewBox(QSize screen, QSize pictureDevicePixels, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // A picture whose device size is no whole number of logical pixels gets the next larger box, so
    // that none of it is cut off.
    const int innerWidth = int(std::ceil(pictureDevicePixels.width() / ratio - 1e-9));
    const int innerHeight = int(std::ceil(pictureDevicePixels.height() / ratio - 1e-9));
    const int width = innerWidth + 2;
    const int height = innerHeight + 2;
    const int left = onWholeDevicePixel(int(std::floor((screen.width() - width) / 2.0)) + 1, ratio) - 1;
    const int top = onWholeDevicePixel(int(std::floor((screen.height() - height) / 2.0)) + 1, ratio) - 1;
    return QRect(left, top, width, height);
}
