#pragma once

#include "platform/desktop/desktop_wallpaper.h"

#include <QString>
#include <QStringList>

#include <optional>

// Sway shows the background swaymsg asks for at once; a small file of its own configuration, included
// from the user's sway configuration, keeps it for the next login. Removing empties that file and
// shows the background the configuration sway runs gives again.
class SwayWallpaper : public DesktopWallpaper {
public:
    SwayWallpaper(QString configHome, QString home, QString program = QStringLiteral("swaymsg"));
    bool set(const QString &path, const QColor &fill) override;
    // Every output shows the primary's bitmap, and each output named in monitors its own.
    bool setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors) override;

    // The file holding the background line.
    QString snippetPath() const;

    // The background commands of the configuration sway runs, asked over its IPC (the included files
    // too, this program's own left out; a picture sway would not find draws nothing), to be run again
    // when the wallpaper is removed; sway's own plain background when none draws. nullopt, logged,
    // when sway does not answer.
    std::optional<QStringList> usersBackgrounds() const;

private:
    bool run(const QString &step, const QStringList &command) const;
    bool remove() const;
    std::optional<QString> configFile() const;
    bool keepForLogin(const QString &line) const;

    QString m_configHome;
    QString m_home;
    QString m_program;
};

// Sway joins swaymsg's words into one command, splits it at ";" and "," and expands the picture's name
// like a shell would ($, backquotes, ~, globs). A text made only of letters, digits, non-ASCII
// characters and "/._-+@" passes through all of that unchanged.
bool isPlainSwayWord(const QString &text);
