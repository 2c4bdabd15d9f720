#pragma once

#include <QString>

// Sets or removes the desktop wallpaper of the running session. Each desktop has its own backend;
// the chooser picks one from the session's environment.
class DesktopWallpaper {
public:
    virtual ~DesktopWallpaper() = default;
    // Makes the BMP file at path the wallpaper, or removes the wallpaper for an empty path. True on
    // success, checked as far as the desktop lets us; the choice outlives a new login.
    virtual bool set(const QString &path) = 0;
};

// For a session where no desktop could be recognised: every request fails.
class NullDesktopWallpaper : public DesktopWallpaper {
public:
    bool set(const QString &) override { return false; }
};
