#include "platform/monitors.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Without a screen (no display yet, or it went away) windows are placed as on a small one.
const QSize noScreenSize(640, 480);

QList<QtScreenFacts> qtScreens()
{
    QList<QtScreenFacts> facts;
    if (!qGuiApp)
        return facts;
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        facts << QtScreenFacts{screen->name(), screen->geometry(), screen->devicePixelRatio(), screen == primary};
    return facts;
}

QString qtPrimaryName()
{
    const QScreen *primary = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return primary ? primary->name() : QString();
}

} // namespace

QList<Monitor> withPrimary(QList<Monitor> monitors, const QString &preferredName)
{
    monitors.removeIf([](const Monitor &monitor) { return monitor.pixels.isEmpty(); });
    if (monitors.isEmpty())
        return monitors;
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor &m) { return m.primary; });
    if (primary == monitors.end() && !preferredName.isEmpty())
        primary =
            std::find_if(monitors.begin(), monitors.end(), [&](const Monitor &m) { return m.name == preferredName; });
    if (primary == monitors.end())
        primary = monitors.begin();
    std::rotate(monitors.begin(), primary, primary + 1);
    for (qsizetype i = 0; i < monitors.size(); ++i)
        monitors[i].primary = i == 0;
    return monitors;
}

QSize outputPixels(QSize mode, int transform)
{
    // The odd transforms (90, 270, flipped 90, flipped 270) stand the mode on its side.
    return transform % 2 == 1 ? mode.transposed() : mode;
}

QList<Monitor> monitorsFromScreens(const QList<QtScreenFacts> &screens)
{
    QList<Monitor> monitors;
    for (const QtScreenFacts &screen : screens) {
        const qreal ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
        const QRect &g = screen.geometry;
        const QPoint place(int(std::lround(g.x() * ratio)), int(std::lround(g.y() * ratio)));
        const QSize size(int(std::lround(g.width() * ratio)), int(std::lround(g.height() * ratio)));
        monitors << Monitor{screen.name, QRect(place, size), screen.primary};
    }
    QString preferred;
    for (const QtScreenFacts &screen : screens)
        if (screen.primary)
            preferred = screen.name;
    monitors = withPrimary(monitors, preferred);
    if (monitors.isEmpty())
        monitors << Monitor{QString(), QRect(QPoint(0, 0), noScreenSize), true};
    return monitors;
}

qreal monitorPixelRatio(QSize logicalSize, QSize monitorPixels, qreal qtRatio)
{
    if (qtRatio <= 0)
        qtRatio = 1.0;
    // A compositor that lays its screens out in pixels (mutter without fractional scaling) shows a
    // window drawn at Qt's integer ratio pixel for pixel.
    if (logicalSize.isEmpty() || monitorPixels.isEmpty() || logicalSize == monitorPixels)
        return qtRatio;
    // Qt rounds the logical size to whole pixels, which puts its device size up to a ratio off.
    const qreal slack = qtRatio + 0.5;
    if (std::abs(logicalSize.width() * qtRatio - monitorPixels.width()) <= slack
        && std::abs(logicalSize.height() * qtRatio - monitorPixels.height()) <= slack)
        return qtRatio;
    return qreal(monitorPixels.width()) / logicalSize.width();
}

QList<Monitor> currentMonitors()
{
    const QString platform = qGuiApp ? QGuiApplication::platformName() : QString();
    const bool onX11 = platform == u"xcb";
    const bool onWayland = platform == u"wayland";
    QList<Monitor> found;
    if (onWayland)
        found = withPrimary(waylandMonitors(QString()), qtPrimaryName());
    if (onX11) {
        bool xwayland = false;
        const QList<Monitor> x11 = x11Monitors(QString(), &xwayland);
        // XWayland shows logical sizes only: the compositor behind it knows the pixels. Any other X
        // server (Xvfb or a remote one started from a Wayland session) is asked itself.
        if (xwayland && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            found = withPrimary(waylandMonitors(QString()), qtPrimaryName());
        if (found.isEmpty())
            found = withPrimary(x11, qtPrimaryName());
    }
    if (!found.isEmpty())
        return found;
    // Offscreen and other platforms without a display server have only Qt's screens to go by.
    if (onX11 || onWayland)
        std::fprintf(stderr, "pellavo: the display server did not say which monitors it has; taking Qt's screen "
                             "sizes, which can be a pixel off or a scale off\n");
    return monitorsFromScreens(qtScreens());
}

Monitor primaryMonitor() { return currentMonitors().constFirst(); }
