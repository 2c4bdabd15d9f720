#pragma once

#include "wait_limit.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DesktopWallpaper;

// The sessions of today's displays that the display tests start headless: an X server with RandR
// monitors, sway, kwin_wayland and gnome-shell, each with the means to read its monitors back.

// The fill colour of the compositions the sessions show.
inline const QColor sessionFill(0x20, 0x40, 0x80);

// One monitor of the session, as the test set it up.
struct SessionMonitor {
    QString name;
    QSize pixels;
    // Whether the screen can be compared pixel for pixel with the bitmap fitted to it; not where the
    // compositor resamples at a fractional scale.
    bool exact = true;
};

// Waits until ready() holds, up to the time limit; whether it came to hold.
bool waitUntil(const std::function<bool()> &ready, int timeoutMs = WaitLimitMs);
// A program's standard output, or a null array when it fails to run or exits with a status other than 0.
QByteArray toolOutput(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
bool writeFile(const QString &path, const QByteArray &content);
// The picture centred on a screen of the fill colour.
QImage onFill(const QImage &shown, QSize screen);
// Colours equal but for a desktop's rounding.
bool near(const QColor &a, const QColor &b);
// What differs between the screen and what it should show, outside the area the program's own window
// hides; empty when nothing does. Pixel for pixel where exact, else at points well inside regions of
// one colour.
QString differences(const QImage &screen, const QImage &wanted, const QRect &hidden, bool exact);

// One session: its display server started, its monitors read back, the program's windows found.
class Session {
public:
    virtual ~Session() = default;
    virtual bool start(QString *failure) = 0;
    // The monitors, the primary first.
    virtual QList<SessionMonitor> monitors() const = 0;
    // One monitor's pixels as it shows them now.
    virtual QImage shot(const SessionMonitor &monitor) const = 0;
    // Where the program's window with that title covers the monitor, in its pixels.
    virtual QRect windowOn(const QString &title, const SessionMonitor &monitor) const = 0;
    // The titles of the windows on show.
    virtual QStringList titles() const = 0;
    // The title of the program's window showing that picture, or an empty text while there is none.
    virtual QString titleFor(const QString &picture) const = 0;
    virtual void press(const QString &title, const QStringList &keys) const = 0;
    // The environment the program runs in, with its own home and runtime folder.
    virtual QProcessEnvironment environment(const QString &home) const = 0;
    // Whether the test can read the screen and the windows' titles back; kwin grants its screenshots
    // only to programs it knows.
    virtual bool readsScreen() const { return true; }
    // Whether a window of the program can show its pixels one to one: not on XWayland, whose windows
    // the compositor scales from their logical size.
    virtual bool windowsExact() const { return true; }
    // What the monitor shows for a bitmap: the X11 root shows it as the preview does, sway fits it.
    virtual QImage expected(const QImage &bitmap, QSize monitor) const = 0;
    // Where the screen cannot be read back: the backend of the session's desktop, and what the desktop
    // keeps of its wallpaper, read back from its settings (one "key=value" a line); null and empty
    // where the session runs no desktop.
    virtual std::unique_ptr<DesktopWallpaper> wallpaper() const;
    virtual QStringList wallpaperSettings() const { return {}; }
};

// One output of a sway session.
struct SwayOutput {
    SessionMonitor monitor;
    qreal scale;
    QPoint place; // in the layout's logical pixels
};

// places: each monitor's rectangle on the X screen; scale: Qt's scale for the program.
std::unique_ptr<Session> makeX11Session(QSize screen, QList<SessionMonitor> monitors, QList<QRect> places, qreal scale);
// With xwayland, the program runs on Qt's X11 platform under XWayland, which sees logical sizes only.
std::unique_ptr<Session> makeSwaySession(QList<SwayOutput> outputs, bool xwayland);
// logical: the virtual output's size in logical pixels, as kwin takes it.
std::unique_ptr<Session> makeKwinSession(QSize logical, qreal scale);
// fractional turns on mutter's experimental fractional scaling, which lays the screens out in
// logical pixels.
std::unique_ptr<Session> makeGnomeSession(QSize pixels, qreal scale, bool fractional);

// The session of that name (x11-scale, x11-monitors, sway-outputs, sway-scale2, sway-xwayland,
// kwin-scale, gnome-scale2, gnome-fractional), not yet started; null for another name.
std::unique_ptr<Session> makeSession(const QString &name);
