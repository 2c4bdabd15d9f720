#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QByteArray>

#include <utility>

// GNOME and the desktops built on its settings (Budgie, Pantheon, Unity), and Cinnamon, whose
// background schema has the same keys under another name.
class GnomeWallpaper : public DesktopWallpaper {
public:
    explicit GnomeWallpaper(QByteArray schema)
        : m_schema(std::move(schema))
    {
    }
    bool set(const QString &path, const QColor &fill) override;

private:
    QByteArray m_schema;
};
