#pragma once

#include "platform/desktop/desktop_wallpaper.h"
#include "platform/desktop/saved_background.h"

#include <QDBusConnection>
#include <QString>

// XFCE's desktop reads its backdrops from the xfconf channel "xfce4-desktop"; xfconfd is asked over
// the session bus, which also tells a running desktop about the change.
class XfceWallpaper : public DesktopWallpaper {
public:
    // outputName names the monitor for the one backdrop made when the channel has none yet; savedFile
    // keeps the background the user had before the first set.
    XfceWallpaper(QDBusConnection bus, QString outputName, const QString &savedFile = SavedBackground::defaultFile());
    bool set(const QString &path, const QColor &fill) override;
    // Each monitor's backdrops (named by its connector) show its own bitmap; others the primary's.
    bool setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors) override;

private:
    bool saveOwnBackground(const QStringList &images) const;
    bool remove(const QStringList &images) const;

    QDBusConnection m_bus;
    QString m_outputName;
    SavedBackground m_saved;
};
