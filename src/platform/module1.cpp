#include "platform/module1.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

QSize QtModule1::displaySize() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(640, 480);
    const QSize logical = screen->size();
    const qreal ratio = screen->devicePixelRatio();
    return QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio)));
}
