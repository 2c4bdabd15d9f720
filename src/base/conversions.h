#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Rounds to the nearest integer, a half going to the even neighbour; fails outside the 32-bit range
// and for values that are not finite.
std::optional<qint32> roundHalfEvenToInt32(double value);

// The whole text, blanks at either end aside, read as one number (sign, digits, decimal part,
// exponent) and rounded half to even, exactly as written; fails for anything else or out of range.
std::optional<qint32> strictToInt32(const QString &text);
std::optional<qint16> strictToInt16(const QString &text);

// The number the text begins with, blanks, tabs and line feeds skipped wherever they stand; 0 when
// the text does not begin with a number.
double lenientNumber(const QString &text);

// The leading number as above, or nothing when the text does not begin with one.
std::optional<double> leadingNumber(const QString &text);

// The leading number rounded half to even, exactly as written; fails outside the 32-bit range.
std::optional<qint32> lenientToInt32(const QString &text);
