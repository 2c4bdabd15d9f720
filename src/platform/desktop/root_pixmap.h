#pragma once

#include <QImage>
#include <QString>

// The X11 root window's background, shared with other setters through the _XROOTPMAP_ID and
// ESETROOT_PMAP_ID properties. Each call opens a connection of its own: keeping the pixmap after the
// program ends (RetainPermanent) applies to the whole connection, so it must never be Qt's.
namespace RootPixmap {

// Draws the picture over the whole screen, scaled to fit and centred on black, and keeps it after the
// connection closes; the pixmap a previous setter left behind is freed.
bool show(const QString &displayName, const QImage &picture);

// Frees the retained pixmap, removes both properties and leaves the root a plain colour.
bool clear(const QString &displayName);

} // namespace RootPixmap
