#include "platform/module1.h"

#include "platform/monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Without a screen (no display yet, or it went away) windows are placed as on a small one.
const QRect noScreenArea(0, 0, 640, 480);
} // namespace

QSize QtModule1::displaySize() const { return primaryMonitor().pixels.size(); }

QList<Monitor> QtModule1::monitors() const { return currentMonitors(); }

QRect QtModule1::screenArea() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : noScreenArea;
}

qreal QtModule1::screenPixelRatio() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const QList<Monitor> monitors = currentMonitors();
    Monitor shown = monitors.constFirst();
    for (const Monitor &monitor : monitors)
        if (monitor.name == screen->name())
            shown = monitor;
    return monitorPixelRatio(screen->geometry().size(), shown.pixels.size(), screen->devicePixelRatio());
}

void QtModule1::coverScreen(QWidget &window) const
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.setScreen(screen);
    window.setGeometry(screenArea());
    // A Wayland client cannot place its windows; a full-screen one is put over its screen whole.
    if (QGuiApplication::platformName() == u"wayland")
        window.setWindowState(window.windowState() | Qt::WindowFullScreen);
}

const Module1 &systemModule1()
{
    // Built at the first call and shared by all callers until the program ends.
    static const QtModule1 module1;
    return module1;
}
