#pragma once

#include "platform/monitor_bitmaps.h"

#include <QColor>
#include <QList>
#include <QString>

// Sets or removes the desktop wallpaper of the running session. Each desktop has its own backend;
// the chooser picks one from the session's environment.
class DesktopWallpaper {
public:
    virtual ~DesktopWallpaper() = default;
    // Makes the BMP file at path the wallpaper, or removes the wallpaper for an empty path. True on
    // success, checked as far as the desktop lets us; the choice outlives a new login. fill is the
    // colour of the bitmap's strips: a desktop that shows the bitmap smaller than the screen paints it
    // around the bitmap, so the screen looks like the preview. A failure is logged (desktop_log.h).
    virtual bool set(const QString &path, const QColor &fill) = 0;
    // The same with a bitmap fitted to each monitor's own pixels (the primary first, its bitmap at
    // path): a desktop that keeps a picture per monitor gives each monitor its own; one that keeps one
    // picture for all shows the primary's everywhere, as this default does.
    virtual bool setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors)
    {
        Q_UNUSED(monitors);
        return set(path, fill);
    }
};

// For a session where no desktop could be recognised: every request fails, saying why.
class NullDesktopWallpaper : public DesktopWallpaper {
public:
    explicit NullDesktopWallpaper(QString reason = QStringLiteral("no desktop was recognised"));
    bool set(const QString &path, const QColor &fill) override;

private:
    QString m_reason;
};
