/*
 * Composes the picture over the fill colour at a monitor's pixel size and writes the result as a
 * bitmap through a replacing file. The monitor loop pairs each monitor with a bitmap path,
 * composing and writing just once per size that needs its own file. Failures to open, write or
 * commit leave as PictureError, which ends the loop early.
 */
#include "state/wallpaper_bitmaps.h"

#include "picture/bmp_file.h"
#include "picture/canvas.h"
#include "picture/picture_error.h"
#include "picture/picture_holder.h"
#include "platform/replacing_file.h"
#include "state/composition.h"

void writeWallpaperBitmap(const QImage &picture, const QString &path)
{
    ReplacingFile file(path);
    if (!file.open())
        throw PictureError(file.errorString().toStdString());
    try {
        writeBmp(picture, file);
    } catch (const PictureError &) {
        // A write the system refused says why on the file.
        if (file.writeFailed())
            throw PictureError(file.errorString().toStdString());
        throw;
    }
    if (!file.commit())
        throw PictureError(file.errorString().toStdString());
}

QImage composedFor(const PictureHolder &picture, ColorValue fill, QSize pixels)
{
    requireComposableSize(pixels.width(), pixels.height());
    Canvas canvas(pixels);
    canvas.setBackColor(fill);
    canvas.setDrawableSize(pixels);
    if (picture.hasPicture()) {
        const QRectF destination = destinationPixels(picture.size(), pixels.width(), pixels.height());
        // The source is requested at the snapped size, while painting receives the unsnapped
        // rectangle.
        canvas.paintScaled(picture.sourceFor(Canvas::snappedRect(destination).size()), destination);
    }
    return canvas.snapshot();
}

QList<MonitorBitmap> writeMonitorBitmaps(const PictureHolder &picture, ColorValue fill, QSize target,
                                         const QString &wallfile, const QList<Monitor> &monitors)
{
    QList<MonitorBitmap> bitmaps;
    QList<QSize> written;
    for (const Monitor &monitor : monitors) {
        const QSize pixels = monitor.pixels.size();
        // The first monitor takes wallfile whatever its size, as do later ones matching target;
        // wallfile itself is not written here.
        if (bitmaps.isEmpty() || pixels == target) {
            bitmaps << MonitorBitmap{monitor, wallfile};
            continue;
        }
        const QString path = monitorBitmapPath(wallfile, pixels);
        // Monitors of one size share a bitmap.
        if (!written.contains(pixels)) {
            writeWallpaperBitmap(composedFor(picture, fill, pixels), path);
            written << pixels;
        }
        bitmaps << MonitorBitmap{monitor, path};
    }
    // Reached only once every write has succeeded; written then lists each separately composed
    // size once.
    removeMonitorBitmaps(wallfile, written);
    return bitmaps;
}
