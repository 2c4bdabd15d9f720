#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

// A desktop's real components started headless for a test, in the test's private home and session
// bus; stopped, newest first, when the object goes.
class RealDesktop {
public:
    static std::unique_ptr<RealDesktop> make(const QString &name);
    virtual ~RealDesktop();

    // Starts the components and waits until the desktop draws; false with a reason when it cannot.
    virtual bool start(QString *failure) = 0;
    virtual QImage screenshot() const = 0;
    virtual QSize screenSize() const { return {1280, 1024}; }
    // The backend Pellavo chooses for this desktop.
    virtual std::unique_ptr<DesktopWallpaper> wallpaper() const = 0;
    // What the screen shows for a bitmap: scaled to fit by default; the fill colour around it where
    // the desktop paints it there.
    virtual QImage expectedScreen(const QImage &bitmap, const QColor &fill, QSize screen) const;
    // Called while the test waits for the screen: a chance to close what hides the wallpaper.
    virtual void nudge() {}
    // Where the wallpaper shows: not under a panel of the desktop's own.
    virtual QRect wallpaperArea(QSize screen) const { return QRect(QPoint(0, 0), screen); }
    // The plain colour shown after a removal: the background the test gave the desktop before it
    // started, or its defaults'; nullopt where neither fixes it.
    virtual std::optional<QColor> removedColour() const { return std::nullopt; }

protected:
    // Starts a helper program; it is stopped with the desktop.
    QProcess *launch(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    bool stillRunning(QString *failure) const;

    QString m_log; // where the helpers' output goes
    QList<QProcess *> m_processes;
};
