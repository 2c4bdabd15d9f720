#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The X11 root window's background, shared with other setters through the _XROOTPMAP_ID and
// ESETROOT_PMAP_ID properties. Each call opens a connection of its own: keeping the pixmap after the
// program ends (RetainPermanent) applies to the whole connection, so it must never be Qt's.
namespace RootPixmap {

// What the screen shows for a bitmap, as the preview shows it: at its real size when it fits, else
// scaled down to fit keeping its proportions, centred on the fill colour.
QImage screenImage(const QImage &picture, const QColor &fill, int width, int height);

// Draws the picture over the whole screen as screenImage() does and keeps it after the connection
// closes; the pixmap a previous setter left behind is freed. A failure is logged.
bool show(const QString &displayName, const QImage &picture, const QColor &fill);

// Frees the retained pixmap, removes both properties and leaves the root a plain colour.
bool clear(const QString &displayName);

} // namespace RootPixmap
