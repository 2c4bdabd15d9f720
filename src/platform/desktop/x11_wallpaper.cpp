/*
 * Shows bitmaps on the X11 root window and keeps the login entry in step with them. A set checks
 * the program, reads every bitmap, changes the root and writes the entry last, so a failed check
 * or read leaves the screen as it was. An empty path undoes both parts.
 */
#include "platform/desktop/x11_wallpaper.h"

#include "platform/desktop/autostart_entry.h"
#include "platform/desktop/desktop_log.h"
#include "platform/desktop/root_pixmap.h"
#include "platform/monitors.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <utility>

X11Wallpaper::X11Wallpaper(QString displayName, QString program, QString autostartFolder)
    : m_displayName(std::move(displayName))
    , m_program(std::move(program))
    , m_autostartFolder(std::move(autostartFolder))
{
}

bool X11Wallpaper::set(const QString &path, const QColor &fill) { return setPerMonitor(path, fill, {}); }

QList<QImage> X11Wallpaper::bitmapsBeside(const QString &displayName, const QString &path)
{
    QList<QImage> bitmaps;
    for (const Monitor &monitor : x11Monitors(displayName)) {
        // The name is derived from the primary's path and the monitor's pixel size; a monitor
        // without such a file adds nothing to the list.
        const QString own = monitorBitmapPath(path, monitor.pixels.size());
        if (QFileInfo::exists(own))
            bitmaps << QImage(own);
    }
    return bitmaps;
}

bool X11Wallpaper::setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors)
{
    if (path.isEmpty()) {
        const bool cleared = RootPixmap::clear(m_displayName);
        // The removal stands before the && so that the login entry goes even when clearing the
        // root failed.
        return AutostartEntry::remove(m_autostartFolder) && cleared;
    }
    const QString desktop = QStringLiteral("X11 root window");
    // Without the program the login entry would start, the choice could not outlive the session.
    if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable())
        return desktopFailure(desktop, QStringLiteral("writing the login entry"),
                              QStringLiteral("the program \"%1\" is not an executable file").arg(m_program));
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull())
        return desktopFailure(desktop, QStringLiteral("reading the bitmap"),
                              path + QStringLiteral(": ") + reader.errorString());
    QList<QImage> own;
    // Starts with the primary's path, so a bitmap shared by monitors is read once: for a.png with
    // monitors on a.png, b.png and b.png, own holds just b.png.
    QStringList read{path};
    for (const MonitorBitmap &monitor : monitors) {
        if (read.contains(monitor.path))
            continue;
        read << monitor.path;
        QImageReader monitorReader(monitor.path);
        const QImage bitmap = monitorReader.read();
        if (bitmap.isNull())
            return desktopFailure(desktop, QStringLiteral("reading the bitmap"),
                                  monitor.path + QStringLiteral(": ") + monitorReader.errorString());
        own << bitmap;
    }
    if (!RootPixmap::show(m_displayName, picture, fill, own))
        return false;
    // Full paths, since the entry is used in a later session whose working folder may differ. Only
    // the primary's path is handed over; bitmapsBeside derives the others from it.
    return AutostartEntry::write(m_autostartFolder, QFileInfo(m_program).absoluteFilePath(),
                                 QFileInfo(path).absoluteFilePath(), fill);
}
