#pragma once

#include "base/color_value.h"
#include "platform/monitor_bitmaps.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class PictureHolder;

// Writes a wallpaper bitmap as a BMP file whole or not at all, taking the place of a link found at
// the path rather than writing through it: the bitmaps are the program's own files in its folder.
// Raises PictureError, with the system's reason, when it cannot.
void writeWallpaperBitmap(const QImage &picture, const QString &path);

// The wallpaper composed as the canvas is, at other pixels: the held picture fitted into them, whole
// and centred, on the fill colour. Raises PictureError when it cannot be composed at that size.
QImage composedFor(const PictureHolder &picture, ColorValue fill, QSize pixels);

// The bitmap each monitor shows (the primary first): the primary's own, and any monitor of the target
// size's, is wallfile; every other monitor gets the picture composed at its own pixels, written
// beside wallfile (monitorBitmapPath). Those of sizes no monitor has now go. Raises PictureError
// when a bitmap cannot be composed or written.
QList<MonitorBitmap> writeMonitorBitmaps(const PictureHolder &picture, ColorValue fill, QSize target,
                                         const QString &wallfile, const QList<Monitor> &monitors);
