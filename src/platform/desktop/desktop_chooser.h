#pragma once

#include <QString>

#include <memory>
#include <optional>

class DesktopWallpaper;

// The desktops Pellavo knows how to give a wallpaper to.
enum class DesktopKind { Gnome, Cinnamon, Mate, Xfce, Kde, Lxqt, Sway, X11, None };

// What the chooser looks at, taken from the session's environment.
struct DesktopEnvironment {
    QString forced;         // PELLAVO_DESKTOP
    QString currentDesktop; // XDG_CURRENT_DESKTOP
    QString desktopSession; // DESKTOP_SESSION
    QString sessionType;    // XDG_SESSION_TYPE
    QString x11Display;     // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString swaySocket;     // SWAYSOCK
};

// The name PELLAVO_DESKTOP takes for a kind, and back (any letter case); nullopt for an unknown name.
QString desktopKindName(DesktopKind kind);
std::optional<DesktopKind> desktopKindFromName(const QString &name);

// Picks the backend for a session. An unknown forced name gives None rather than a guess, and a
// Wayland session never falls back to the X11 root window.
DesktopKind chooseDesktop(const DesktopEnvironment &environment);

DesktopEnvironment currentDesktopEnvironment();

// The real backend of a kind for this session.
std::unique_ptr<DesktopWallpaper> makeDesktopWallpaper(DesktopKind kind, const DesktopEnvironment &environment);
