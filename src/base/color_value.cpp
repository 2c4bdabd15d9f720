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
        // A fixed black: it stands for a fill of 0, 0, 0 that was never touched, and a dark theme's
        // near-white window text would paint that stored black as light grey.
        return QColor(0, 0, 0);
    }
}
