#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

// One monitor as the display server drives it: its name (the connector, as Qt names the screen), its
// place and size in the server's own pixels, and whether it is the primary one.
struct Monitor {
    QString name;
    QRect pixels;
    bool primary = false;

    bool operator==(const Monitor &) const = default;
};

// What Qt says of one of its screens, for when the display server cannot be asked.
struct QtScreenFacts {
    QString name;
    QRect geometry; // logical pixels
    qreal devicePixelRatio = 1.0;
    bool primary = false;
};

// Which monitors there are, asked of the display server at the moment of the call, so a monitor
// plugged, unplugged, rotated or rescaled counts from the next action on. The primary comes first,
// and there is always at least one monitor with a size. On X11 the answer is RandR's; on Wayland
// (also for a program on XWayland, which only sees logical sizes) each output's current mode; where
// neither answers, Qt's screens, with one line on standard error saying so.
QList<Monitor> currentMonitors();

// The primary of currentMonitors().
Monitor primaryMonitor();

// The monitors of the X display with that name (empty: $DISPLAY) from RandR, or its root window's
// size when RandR has no monitors to give; empty when the display cannot be opened. xwayland, when
// given, tells whether the server is XWayland (its extension, or outputs named as XWayland names them).
QList<Monitor> x11Monitors(const QString &displayName, bool *xwayland = nullptr);

// The outputs of the Wayland display with that name (empty: $WAYLAND_DISPLAY, else wayland-0), each
// at its current mode with its transform applied; empty when the compositor cannot be reached.
QList<Monitor> waylandMonitors(const QString &displayName);

// Puts the primary first and marks it alone: the one the server flags, else the one named
// preferredName (Qt's primary screen), else the first. Monitors without a size are dropped.
QList<Monitor> withPrimary(QList<Monitor> monitors, const QString &preferredName);

// A Wayland output's size in pixels: its mode's width and height, swapped when the transform turns
// it by 90 or 270 degrees (flipped or not).
QSize outputPixels(QSize mode, int transform);

// Qt's answer: each screen's logical geometry times its ratio, rounded; never empty and never 0 x 0
// (a small 640 x 480 screen stands in when there is none).
QList<Monitor> monitorsFromScreens(const QList<QtScreenFacts> &screens);

// Monitor pixels per logical pixel of a screen whose logical size is logicalSize and whose monitor
// has monitorPixels. Qt's own ratio when it agrees with the monitor (Qt rounds the logical size, so
// up to one logical pixel off) or when the compositor lays its screens out in pixels; otherwise the
// monitor's real ratio, which Qt does not know (a fractional scale on Wayland that Qt rounds to an
// integer, a compositor that scales a logical XWayland screen).
qreal monitorPixelRatio(QSize logicalSize, QSize monitorPixels, qreal qtRatio);
