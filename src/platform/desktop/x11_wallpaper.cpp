/*
 * Sets or clears the picture on the X11 root window and keeps an autostart entry in step with it.
 * An empty path undoes both; otherwise the program and the picture are checked before the screen
 * or the entry changes.
 */
#include "platform/desktop/x11_wallpaper.h"

#include "platform/desktop/autostart_entry.h"
#include "platform/desktop/desktop_log.h"
#include "platform/desktop/root_pixmap.h"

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

bool X11Wallpaper::set(const QString &path, const QColor &fill)
{
    if (path.isEmpty()) {
        // Clearing runs first and its result is held, so the login entry is removed even when the
        // root window could not be cleared.
        const bool cleared = RootPixmap::clear(m_displayName);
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
    if (!RootPixmap::show(m_displayName, picture, fill))
        return false;
    // Written only once the picture is showing. Both paths are made absolute because a login
    // starts the program from another working directory.
    return AutostartEntry::write(m_autostartFolder, QFileInfo(m_program).absoluteFilePath(),
                                 QFileInfo(path).absoluteFilePath(), fill);
}
