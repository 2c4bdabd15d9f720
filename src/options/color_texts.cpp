#include "options/color_texts.h"

#include <QLocale>

#include <cmath>

namespace {

// The shortest plain decimal form; a whole number as digits without a point.
QString realText(double value)
{
    if (std::trunc(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

std::array<QString, 3> colorComponentTexts(qint32 c)
{
    // C++ remainders take the sign of the dividend, and the differences cannot overflow: each
    // remainder lies between c and 0.
    const qint32 low = c % 256;
    const qint32 lowTwo = c % 65536;
    return {QString::number(low), realText(double(lowTwo - low) / 256.0), realText(double(c - lowTwo) / 65536.0)};
}
