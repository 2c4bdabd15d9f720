#pragma once

#include <QtGlobal>
#include <optional>

// Rounds to the nearest integer, a half going to the even neighbour; fails outside the 32-bit range
// and for values that are not finite.
std::optional<qint32> roundHalfEvenToInt32(double value);
