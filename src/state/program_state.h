#pragma once

#include "base/color_value.h"

#include <QString>
#include <QtGlobal>

// The main window's state record, the one shape in which every part of the program sees it: the
// settings file reads into it and writes from it, the settings dialog edits it, the composition
// works from it. The history list, which the window shows in its history box, lives beside it.
struct ProgramState {
    // The target size in pixels; 0 x 0 stands for the picture's own size until start-up fills it in.
    qint32 xx = 0;
    qint32 yy = 0;
    // The fill colour. A damaged settings file can hold components beyond a byte, which are kept
    // as read so that the file is written back as it came.
    qint16 r = 0;
    qint16 g = 0;
    qint16 b = 0;
    // The custom size the settings dialog offers, and the size option (1 to 4 a preset, 5 custom).
    qint32 sx = 0;
    qint32 sy = 0;
    qint16 chk = 0;
    // The current picture.
    QString curfile;

    // The fill colour as the canvas, the swatch and the desktop take it: the low 24 bits of the
    // colour value, whatever a damaged file put into the components.
    ColorValue fillColor() const { return colorValue(r, g, b) & 0xFFFFFFu; }

    friend bool operator==(const ProgramState &, const ProgramState &) = default;
};
