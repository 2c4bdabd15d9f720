#include "base/conversions.h"

#include <QString>

#include <cmath>
#include <cstdint>

// Any text through the strict and lenient number conversions: they never fail in any other way than
// by giving no number, and they agree with one another.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::optional<qint32> strict = strictToInt32(text);
    const std::optional<qint16> strict16 = strictToInt16(text);
    const std::optional<qint32> lenient = lenientToInt32(text);
    const std::optional<double> leading = leadingNumber(text);
    const double value = lenientNumber(text);

    // The 16-bit conversion is the 32-bit one within a narrower range.
    if (strict16 && (!strict || *strict != *strict16))
        __builtin_trap();
    if (strict && *strict >= -32768 && *strict <= 32767 && !strict16)
        __builtin_trap();
    // A text that is wholly a number begins with that number.
    if (strict && (!lenient || *lenient != *strict))
        __builtin_trap();
    // A text that begins with no number reads as 0.
    if (!leading && value != 0)
        __builtin_trap();
    if (leading && *leading != value && !(std::isnan(*leading) && std::isnan(value)))
        __builtin_trap();
    // Digits written back read as the same number.
    if (strict && strictToInt32(QString::number(*strict)) != strict)
        __builtin_trap();
    if (lenient && lenientToInt32(QString::number(*lenient)) != lenient)
        __builtin_trap();
    return 0;
}
