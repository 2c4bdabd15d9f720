/*
 * Turns the session's environment into a wallpaper backend in three steps:
 * currentDesktopEnvironment() takes a snapshot of the variables, chooseDesktop() maps that
 * snapshot to a DesktopKind, and makeDesktopWallpaper() builds the backend for the kind. The
 * snapshot is passed to the last step too, because the X11 backend needs its display and the
 * failure messages quote its values. A session that matches nothing still gets an object, whose
 * set() logs the reason and returns false.
 */
#include "platform/desktop/desktop_chooser.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/desktop_wallpaper.h"
#include "platform/desktop/gnome_wallpaper.h"
#include "platform/desktop/kde_wallpaper.h"
#include "platform/desktop/lxqt_wallpaper.h"
#include "platform/desktop/mate_wallpaper.h"
#include "platform/desktop/sway_wallpaper.h"
#include "platform/desktop/x11_wallpaper.h"
#include "platform/desktop/xfce_wallpaper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace {

// desktopKindName() and desktopKindFromName() both search this table, so a new kind needs a row
// here and a larger array size. Without a row it would be written as "none" and could not be
// forced by name.
constexpr std::array<std::pair<DesktopKind, const char *>, 9> kindNames{{
    {DesktopKind::Gnome, "gnome"},
    {DesktopKind::Cinnamon, "cinnamon"},
    {DesktopKind::Mate, "mate"},
    {DesktopKind::Xfce, "xfce"},
    {DesktopKind::Kde, "kde"},
    {DesktopKind::Lxqt, "lxqt"},
    {DesktopKind::Sway, "sway"},
    {DesktopKind::X11, "x11"},
    {DesktopKind::None, "none"},
}};

// One token of XDG_CURRENT_DESKTOP, as the desktops spell themselves.
std::optional<DesktopKind> kindOfDesktopName(const QString &token)
{
    // The whole token has to match after trimming and lowering: "GNOME" is recognised,
    // "ubuntu-wayland" is not. Looser matching is left to kindOfSessionName().
    const QString name = token.trimmed().toLower();
    if (name == u"gnome" || name == u"ubuntu" || name == u"budgie" || name == u"pantheon" || name == u"unity"
        || name == u"gnome-classic" || name == u"gnome-flashback")
        return DesktopKind::Gnome;
    if (name == u"x-cinnamon" || name == u"cinnamon")
        return DesktopKind::Cinnamon;
    if (name == u"mate")
        return DesktopKind::Mate;
    if (name == u"xfce")
        return DesktopKind::Xfce;
    if (name == u"kde")
        return DesktopKind::Kde;
    if (name == u"lxqt")
        return DesktopKind::Lxqt;
    if (name == u"sway")
        return DesktopKind::Sway;
    return std::nullopt;
}

// DESKTOP_SESSION names the session file, which often carries a suffix ("ubuntu-wayland",
// "plasmawayland", "budgie-desktop").
std::optional<DesktopKind> kindOfSessionName(const QString &session)
{
    const QString name = session.trimmed().toLower();
    if (name.isEmpty())
        return std::nullopt;
    // Exact names go first because "x-cinnamon" starts with none of the prefixes below and is
    // caught only here.
    if (const auto kind = kindOfDesktopName(name))
        return kind;
    const auto startsWith = [&name](const char *prefix) { return name.startsWith(QLatin1String(prefix)); };
    // Prefixes count only at the very start, so "xubuntu" and "lubuntu" do not match "ubuntu" here
    // and reach their own tests further down.
    if (startsWith("gnome") || startsWith("ubuntu") || startsWith("budgie") || startsWith("pantheon")
        || startsWith("unity"))
        return DesktopKind::Gnome;
    if (startsWith("cinnamon"))
        return DesktopKind::Cinnamon;
    if (startsWith("mate"))
        return DesktopKind::Mate;
    if (startsWith("xfce") || startsWith("xubuntu"))
        return DesktopKind::Xfce;
    if (startsWith("plasma") || startsWith("kde"))
        return DesktopKind::Kde;
    if (startsWith("lxqt") || startsWith("lubuntu"))
        return DesktopKind::Lxqt;
    if (startsWith("sway"))
        return DesktopKind::Sway;
    return std::nullopt;
}

} // namespace

QString desktopKindName(DesktopKind kind)
{
    for (const auto &[k, name] : kindNames)
        if (k == kind)
            return QString::fromLatin1(name);
    // Reached only by a value that has no row in the table.
    return QStringLiteral("none");
}

std::optional<DesktopKind> desktopKindFromName(const QString &name)
{
    const QString wanted = name.trimmed().toLower();
    // The word "none" has a row as well, so it gives DesktopKind::None, while an empty or unknown
    // word gives nullopt.
    for (const auto &[kind, text] : kindNames)
        if (wanted == QLatin1String(text))
            return kind;
    return std::nullopt;
}

DesktopKind chooseDesktop(const DesktopEnvironment &environment)
{
    // A forced name ends the search whatever it holds: "KDE" gives Kde, and "kdee" gives None even
    // if XDG_CURRENT_DESKTOP says KDE. A blank value counts as not forced.
    if (!environment.forced.trimmed().isEmpty())
        return desktopKindFromName(environment.forced).value_or(DesktopKind::None);
    // The variable is a colon-separated list and the first recognised token wins: "Foo:MATE" skips
    // Foo and gives Mate.
    const QStringList tokens = environment.currentDesktop.split(u':', Qt::SkipEmptyParts);
    for (const QString &token : tokens)
        if (const auto kind = kindOfDesktopName(token))
            return *kind;
    if (!environment.swaySocket.isEmpty())
        return DesktopKind::Sway;
    if (const auto kind = kindOfSessionName(environment.desktopSession))
        return *kind;
    // Either sign is enough for Wayland. DISPLAY is often set there too, for XWayland, so the test
    // for X11 below cannot rely on DISPLAY alone.
    const bool wayland =
        environment.sessionType.trimmed().toLower() == u"wayland" || !environment.waylandDisplay.isEmpty();
    if (!wayland && !environment.x11Display.isEmpty())
        return DesktopKind::X11;
    return DesktopKind::None;
}

DesktopEnvironment currentDesktopEnvironment()
{
    // An unset variable comes back as a null QString, which isEmpty() treats like one set to
    // nothing, so the chooser does not tell the two apart.
    const auto value = [](const char *name) { return qEnvironmentVariable(name); };
    DesktopEnvironment environment;
    environment.forced = value("PELLAVO_DESKTOP");
    environment.currentDesktop = value("XDG_CURRENT_DESKTOP");
    environment.desktopSession = value("DESKTOP_SESSION");
    environment.sessionType = value("XDG_SESSION_TYPE");
    environment.x11Display = value("DISPLAY");
    environment.waylandDisplay = value("WAYLAND_DISPLAY");
    environment.swaySocket = value("SWAYSOCK");
    return environment;
}

NullDesktopWallpaper::NullDesktopWallpaper(QString reason)
    : m_reason(std::move(reason))
{
}

bool NullDesktopWallpaper::set(const QString &path, const QColor &)
{
    // An empty path is a request to remove the wallpaper, so the log names that step instead of a
    // set.
    return desktopFailure(
        QStringLiteral("no desktop"),
        path.isEmpty() ? QStringLiteral("removing the wallpaper") : QStringLiteral("setting the wallpaper"), m_reason);
}

namespace {

QString primaryOutputName()
{
    // The pointer is null when there is no screen; the Xfce backend then receives an empty output
    // name.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->name() : QString();
}

} // namespace

std::unique_ptr<DesktopWallpaper> makeDesktopWallpaper(DesktopKind kind, const DesktopEnvironment &environment)
{
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    switch (kind) {
    case DesktopKind::Gnome:
        return std::make_unique<GnomeWallpaper>(QByteArrayLiteral("org.gnome.desktop.background"));
    case DesktopKind::Cinnamon:
        return std::make_unique<GnomeWallpaper>(QByteArrayLiteral("org.cinnamon.desktop.background"));
    case DesktopKind::Mate:
        return std::make_unique<MateWallpaper>();
    case DesktopKind::Xfce:
        return std::make_unique<XfceWallpaper>(QDBusConnection::sessionBus(), primaryOutputName());
    case DesktopKind::Kde:
        return std::make_unique<KdeWallpaper>(QDBusConnection::sessionBus());
    case DesktopKind::Lxqt:
        return std::make_unique<LxqtWallpaper>(QDBusConnection::sessionBus(), configHome,
                                               QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                                               QSize());
    case DesktopKind::Sway:
        return std::make_unique<SwayWallpaper>(configHome, QDir::homePath());
    case DesktopKind::X11:
        // The login entry starts this very program again, in its restore mode.
        return std::make_unique<X11Wallpaper>(environment.x11Display, QCoreApplication::applicationFilePath(),
                                              configHome + QStringLiteral("/autostart"));
    case DesktopKind::None:
        break;
    }
    // With a forced name the other variables were not looked at, so quoting them would point the
    // user to the wrong cause; the message names the forced value instead.
    if (!environment.forced.trimmed().isEmpty())
        return std::make_unique<NullDesktopWallpaper>(
            QStringLiteral("PELLAVO_DESKTOP=%1 names no desktop Pellavo knows").arg(environment.forced));
    // All three values go in through one arg() call, which fills the markers in a single pass.
    // Chained calls could take a "%2" inside the first value for a marker.
    return std::make_unique<NullDesktopWallpaper>(
        QStringLiteral("no desktop was recognised (XDG_CURRENT_DESKTOP=\"%1\", DESKTOP_SESSION=\"%2\", "
                       "XDG_SESSION_TYPE=\"%3\"); PELLAVO_DESKTOP can name one")
            .arg(environment.currentDesktop, environment.desktopSession, environment.sessionType));
}
