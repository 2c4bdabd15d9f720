#pragma once

#include "wait_limit.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private X display for an end-to-end test: Xvfb on a free display number, kept from resetting
// between clients so that root window properties survive. Stopped when the object goes.
class XvfbDisplay {
public:
    explicit XvfbDisplay(int width = 1280, int height = 1024);
    ~XvfbDisplay();

    bool isRunning() const { return !m_name.isEmpty(); }
    // Ends the server, as when a session's display goes away.
    void stop();
    QString name() const { return m_name; } // ":N"

    // The test's environment with DISPLAY set to this display and the Qt platform set to xcb.
    QProcessEnvironment environment() const;

    // Runs a program on this display and returns its standard output; empty when it fails.
    QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = WaitLimitMs) const;

    // Waits for a window whose title matches the pattern (xdotool's regular expression); returns its
    // id, or an empty text after the timeout.
    QString waitForWindow(const QString &titlePattern, int timeoutMs = WaitLimitMs) const;
    QString windowTitle(const QString &windowId) const;

    // The whole screen as the X server shows it.
    QImage screenshot() const;

private:
    QProcess m_server;
    QString m_name;
};

// A copy of the real program in a fresh folder of its own, so that its program folder (settings
// file, wallpaper bitmap) is a temporary one.
class ProgramCopy {
public:
    ProgramCopy();
    QString folder() const { return m_folder.path(); }
    QString executable() const { return m_folder.filePath(QStringLiteral("pellavo")); }
    QString path(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

// The environment for the real program on this display, with the plain X11 wallpaper and its home
// and configuration in `home`, so that what it writes there is the test's to read.
QProcessEnvironment x11DesktopEnvironment(const XvfbDisplay &display, const QTemporaryDir &home);

// Sets the wallpaper from the keyboard, as a user would right after start-up (the first button has
// the focus; Tab moves it to the history box beside it, then to the set-wallpaper button), and waits for the login
// entry that setting it writes under `home`. The entry's path, or an empty text when it does not come.
QString setWallpaperFromKeyboard(const XvfbDisplay &display, const QString &window, const QTemporaryDir &home);
