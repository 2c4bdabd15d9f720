#include "base/color_value.h"

#include <QGuiApplication>
#include <QPalette>

QColor toQColor(ColorValue value)
{
    if ((value & SystemColor::Flag) == 0)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    const QPalette palette = QGuiApplication::palette();
    switch (value) {
    case SystemColor::Window:
        return palette.color(QPalette::Base);
    case SystemColor::ButtonFace:
        return palette.color(QPalette::Button);
    case SystemColor::MenuText:
    default:
        return palette.color(QPalette::WindowText);
    }
}
