#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QImage>
#include <QList>
#include <QString>

// Any other X11 session: the root window shows the picture, and a login entry starts Pellavo in its
// restore mode to show it again after the next login.
class X11Wallpaper : public DesktopWallpaper {
public:
    // program is the executable the login entry starts (Pellavo itself); autostartFolder is the
    // user's XDG autostart folder.
    X11Wallpaper(QString displayName, QString program, QString autostartFolder);
    bool set(const QString &path, const QColor &fill) override;
    // Each monitor's rectangle of the root shows its own bitmap.
    bool setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors) override;

    // The further monitors' bitmaps found beside the primary's (monitorBitmapPath), for the monitors of
    // the display now, as the login entry finds them.
    static QList<QImage> bitmapsBeside(const QString &displayName, const QString &path);

private:
    QString m_displayName;
    QString m_program;
    QString m_autostartFolder;
};
