#include "base/color_value.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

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

namespace {

double relativeLuminance(const QColor &color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor standingOut(QColor color, const QColor &background, double ratio)
{
    const bool dark = background.lightnessF() < 0.5;
    for (int step = 0; step < 30 && contrastRatio(color, background) < ratio; ++step) {
        const QColor next = dark ? color.lighter(112) : color.darker(112);
        // A black stays black under lighter(); start it from grey.
        color = next == color ? QColor(dark ? 0x80 : 0x40, dark ? 0x80 : 0x40, dark ? 0x80 : 0x40) : next;
    }
    return color;
}
