#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QString>

// Sway shows the background swaymsg asks for at once; a small file of its own configuration, included
// from the user's sway configuration, keeps it for the next login.
class SwayWallpaper : public DesktopWallpaper {
public:
    SwayWallpaper(QString configHome, QString home, QString program = QStringLiteral("swaymsg"));
    bool set(const QString &path) override;

    // The file holding the background line.
    QString snippetPath() const;

private:
    bool keepForLogin(const QString &line) const;

    QString m_configHome;
    QString m_home;
    QString m_program;
};

// Sway joins swaymsg's words into one command, splits it at ";" and "," and expands the picture's name
// like a shell would ($, backquotes, ~, globs). A text made only of letters, digits, non-ASCII
// characters and "/._-+@" passes through all of that unchanged.
bool isPlainSwayWord(const QString &text);
