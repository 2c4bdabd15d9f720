#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

// The red, green and blue texts for a colour value c as the swatch click writes them into the
// component boxes: c mod 256, then ((c mod 65536) - (c mod 256)) / 256 and (c - (c mod 65536)) /
// 65536 as real numbers, the remainders taking the sign of c.
std::array<QString, 3> colorComponentTexts(qint32 c);
