#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QString>

// LXQt's desktop is drawn by pcmanfm-qt, which takes the wallpaper on its command line, hands it to
// the running instance and keeps it in its own settings.
class LxqtWallpaper : public DesktopWallpaper {
public:
    explicit LxqtWallpaper(QString program = QStringLiteral("pcmanfm-qt"));
    bool set(const QString &path) override;

private:
    QString m_program;
};
