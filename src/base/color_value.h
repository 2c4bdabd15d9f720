#pragma once

#include <QColor>
#include <QtGlobal>

// A colour as one integer, r + 256 * g + 65536 * b with red in the low byte. Values with the top bit
// set name a system colour by its index, so that a control can carry "the menu-text colour" itself
// rather than the RGB it happens to have today.
using ColorValue = quint32;

namespace SystemColor {
constexpr ColorValue Flag = 0x80000000u;
constexpr ColorValue Window = Flag | 5u;
constexpr ColorValue MenuText = Flag | 7u;
constexpr ColorValue ButtonFace = Flag | 15u;
} // namespace SystemColor

constexpr ColorValue colorValue(int r, int g, int b)
{
    return static_cast<ColorValue>(r) + 256u * static_cast<ColorValue>(g) + 65536u * static_cast<ColorValue>(b);
}

// The colour to paint with: RGB values as they stand, the window and button-face colours from the
// application palette, the menu-text colour black in every theme.
QColor toQColor(ColorValue value);

// How far apart two colours stand for the eye: the ratio of their relative luminances (sRGB), each
// plus 0.05, from 1 (the same) to 21 (black and white). Text needs 4.5, a control's outline 3.
double contrastRatio(const QColor &a, const QColor &b);

// The colour, made lighter on a dark background or darker on a light one, until it stands out from
// the background by the ratio (as far as it can).
QColor standingOut(QColor color, const QColor &background, double ratio);
