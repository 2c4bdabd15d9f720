/*
 * Describes the primary screen and lays windows over it, asking Qt anew at each call so that a
 * changed screen counts at once.
 */
#include "platform/module1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
// Without a screen (no display yet, or it went away) windows are placed as on a small one.
const QRect noScreenArea(0, 0, 640, 480);
} // namespace

QSize QtModule1::displaySize() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return noScreenArea.size();
    // Qt gives the size in logical pixels: 1280 by 720 at ratio 1.5 becomes 1920 by 1080. Rounding
    // keeps a product just below a whole number from losing a pixel.
    const QSize logical = screen->size();
    const qreal ratio = screen->devicePixelRatio();
    return QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio)));
}

QRect QtModule1::screenArea() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : noScreenArea;
}

qreal QtModule1::screenPixelRatio() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void QtModule1::coverScreen(QWidget &window) const
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.setScreen(screen);
    window.setGeometry(screenArea());
}

const Module1 &systemModule1()
{
    // Built at the first call and shared by all callers until the program ends.
    static const QtModule1 module1;
    return module1;
}
