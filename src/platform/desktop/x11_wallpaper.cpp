#include "platform/desktop/x11_wallpaper.h"

#include "platform/desktop/autostart_entry.h"
#include "platform/desktop/root_pixmap.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <utility>

X11Wallpaper::X11Wallpaper(QString displayName, QString restoreProgram, QString autostartFolder)
    : m_displayName(std::move(displayName))
    , m_restoreProgram(std::move(restoreProgram))
    , m_autostartFolder(std::move(autostartFolder))
{
}

bool X11Wallpaper::set(const QString &path)
{
    if (path.isEmpty()) {
        const bool cleared = RootPixmap::clear(m_displayName);
        return AutostartEntry::remove(m_autostartFolder) && cleared;
    }
    // Without the program the login entry would start, the choice could not outlive the session.
    if (m_restoreProgram.isEmpty() || !QFileInfo(m_restoreProgram).isExecutable())
        return false;
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull() || !RootPixmap::show(m_displayName, picture))
        return false;
    return AutostartEntry::write(m_autostartFolder, QFileInfo(m_restoreProgram).absoluteFilePath(),
                                 QFileInfo(path).absoluteFilePath());
}
