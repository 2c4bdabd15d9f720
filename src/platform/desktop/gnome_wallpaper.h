#pragma once

#include "platform/desktop/desktop_wallpaper.h"
#include "platform/desktop/saved_background.h"

#include <QByteArray>

// GNOME and the desktops built on its settings (Budgie, Pantheon, Unity), and Cinnamon, whose
// background schema has the same keys under another name.
class GnomeWallpaper : public DesktopWallpaper {
public:
    // savedFile keeps the background the user had before the first set.
    explicit GnomeWallpaper(QByteArray schema, const QString &savedFile = SavedBackground::defaultFile());
    bool set(const QString &path, const QColor &fill) override;

private:
    bool remove();

    QByteArray m_schema;
    SavedBackground m_saved;
};
