#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QString>

// Any other X11 session: the root window shows the picture, and a login entry runs a small program
// that shows it again after the next login.
class X11Wallpaper : public DesktopWallpaper {
public:
    // restoreProgram is the program the login entry starts with the bitmap's path; autostartFolder is
    // the user's XDG autostart folder.
    X11Wallpaper(QString displayName, QString restoreProgram, QString autostartFolder);
    bool set(const QString &path) override;

private:
    QString m_displayName;
    QString m_restoreProgram;
    QString m_autostartFolder;
};
