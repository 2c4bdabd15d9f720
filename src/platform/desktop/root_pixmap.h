#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// The X11 root window's background, shared with other setters through the _XROOTPMAP_ID and
// ESETROOT_PMAP_ID properties. Each call opens a connection of its own: keeping the pixmap after the
// program ends (RetainPermanent) applies to the whole connection, so it must never be Qt's.
namespace RootPixmap {

// What the root of a screen of that size shows for a bitmap: on each monitor's rectangle, as the
// preview shows it there (at its real size when it fits, else scaled down to fit keeping its
// proportions), centred on the fill colour, which also covers what no monitor shows. A monitor of the
// size of one of ownPictures (the bitmaps made for the other monitors) shows that one instead. A
// bitmap of a monitor's own size lands on it pixel for pixel. A monitor lying wholly inside another,
// as a clone of a larger output does, is not drawn over it.
QImage screenImage(const QImage &picture, const QColor &fill, QSize screen, const QList<QRect> &monitors,
                   const QList<QImage> &ownPictures = {});

// Draws the picture on every monitor of the screen as screenImage() does, the monitors asked of
// RandR now, and keeps it after the connection closes; the pixmap a previous setter left behind is
// freed. A failure is logged.
bool show(const QString &displayName, const QImage &picture, const QColor &fill, const QList<QImage> &ownPictures = {});

// Frees the retained pixmap, removes both properties and leaves the root a plain colour.
bool clear(const QString &displayName);

} // namespace RootPixmap
