#pragma once

#include "platform/monitors.h"

#include <QList>
#include <QSize>
#include <QString>

// One monitor and the bitmap fitted to its own pixels that it is to show.
struct MonitorBitmap {
    Monitor monitor;
    QString path;

    bool operator==(const MonitorBitmap &) const = default;
};

// Where the bitmap of a further monitor lies beside the primary's: PV_saved.bmp of a 1920 x 1080
// monitor is PV_saved-1920x1080.bmp.
QString monitorBitmapPath(const QString &primaryPath, QSize pixels);

// Removes the further monitors' bitmaps beside the primary's, and the names desktops were handed for
// them, except those of the sizes in keep.
void removeMonitorBitmaps(const QString &primaryPath, const QList<QSize> &keep = {});
