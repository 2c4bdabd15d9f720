#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QColor>
#include <QDBusConnection>
#include <QString>

// Plasma takes its wallpaper from a script run by the shell over the session bus; it stores the
// choice in its own configuration.
class KdeWallpaper : public DesktopWallpaper {
public:
    explicit KdeWallpaper(QDBusConnection bus);
    bool set(const QString &path, const QColor &fill) override;
    // Each screen's desktop shows the bitmap of its monitor, found by its place on the screen.
    bool setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors) override;

private:
    bool run(const QString &script) const;

    QDBusConnection m_bus;
};

// A text as a string literal of the shell's scripting language (JSON rules, with the line and
// paragraph separators escaped since older engines end a literal there).
QString scriptStringLiteral(const QString &text);

// A local path as a file:// URL with every byte outside the unreserved characters percent-encoded,
// so that "#", "?" and "%" in a name stay part of the path.
QString encodedFileUrl(const QString &path);

// The script that makes the image wallpaper the one shown on every desktop.
QString plasmaPluginScript();

// The script that gives every desktop the whole picture on the fill colour, or the plain colour
// wallpaper (whose colour is the user's own) for an empty path. The desktop of a screen that lies
// where one of monitors does (in its pixels, or in logical pixels of its scale) shows that monitor's
// bitmap instead.
QString plasmaScript(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors = {});
