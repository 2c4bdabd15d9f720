#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// A preset target size of the settings dialog and the size option that stands for it.
struct SizePreset {
    qint16 option;
    qint32 width;
    qint32 height;
};

// The four preset sizes, in the order of their options; option 5 is the custom size.
inline constexpr std::array<SizePreset, 4> SizePresets{{{1, 640, 480}, {2, 800, 600}, {3, 1024, 768}, {4, 1280, 960}}};
inline constexpr qint16 CustomSizeOption = 5;

// The sides a custom size may have, which the settings dialog's spinners keep to and its Apply
// checks.
inline constexpr qint32 MinCustomSide = 1;
inline constexpr qint32 MaxCustomSide = 32768;

// The size option for a target size: the preset's option when the pair is a preset, else the custom one.
qint16 sizeOptionFor(qint32 width, qint32 height);

// A preset's caption: two blanks before it and on each side of the "x", as in "  640  x  480".
QString presetCaption(const SizePreset &preset);
