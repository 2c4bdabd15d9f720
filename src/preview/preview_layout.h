#pragma once

#include <QRect>
#include <QSize>

// Where the full-screen preview puts its picture box, in the window's logical pixels: the snapshot at
// its real size in device pixels, framed by a one-pixel border, centred on a screen of the given
// logical size. A box larger than the screen reaches beyond its edges on both sides.
QRect previewBox(QSize screen, QSize pictureDevicePixels, qreal devicePixelRatio);
