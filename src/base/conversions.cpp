#include "base/conversions.h"

#include "base/blanks.h"

#include <QByteArray>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// A number as written: digits × 10^exponent, the digits without leading zeros (none for zero).
struct Decimal {
    bool negative = false;
    QByteArray digits;
    qint64 exponent = 0;
};

// Reads a number from `text` at `pos`, skipping the characters `skip` accepts before every
// character. With `wholeText` any character left after the number makes the reading fail; without
// it the reading stops at the first character that cannot continue the number.
template <typename Skip> std::optional<Decimal> readDecimal(const QString &text, Skip skip, bool wholeText)
{
    qsizetype pos = 0;
    const auto peek = [&]() -> QChar {
        while (pos < text.size() && skip(text.at(pos)))
            ++pos;
        return pos < text.size() ? text.at(pos) : QChar();
    };
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };

    Decimal number;
    QChar c = peek();
    if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
        number.negative = c == QLatin1Char('-');
        ++pos;
        c = peek();
    }

    qsizetype mantissaDigits = 0;
    qint64 fractionDigits = 0;
    bool point = false;
    while (true) {
        if (isDigit(c)) {
            ++mantissaDigits;
            if (point)
                ++fractionDigits;
            // Leading zeros carry no value; after the point they still count as fraction digits.
            if (!number.digits.isEmpty() || c != QLatin1Char('0'))
                number.digits.append(char(c.unicode()));
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
        ++pos;
        c = peek();
    }
    if (mantissaDigits == 0)
        return std::nullopt;

    // An exponent counts only when it has at least one digit; otherwise the number ends before it.
    qint64 exponent = 0;
    if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
        const qsizetype beforeExponent = pos;
        ++pos;
        c = peek();
        bool exponentNegative = false;
        if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            exponentNegative = c == QLatin1Char('-');
            ++pos;
            c = peek();
        }
        bool exponentDigits = false;
        while (isDigit(c)) {
            exponentDigits = true;
            // Anything beyond this is far outside every range the callers accept.
            if (exponent < 1'000'000'000'000)
                exponent = exponent * 10 + (c.unicode() - '0');
            ++pos;
            c = peek();
        }
        if (!exponentDigits) {
            if (wholeText)
                return std::nullopt;
            pos = beforeExponent;
            exponent = 0;
        } else if (exponentNegative) {
            exponent = -exponent;
        }
    }
    if (wholeText && pos < text.size())
        return std::nullopt;

    number.exponent = number.digits.isEmpty() ? 0 : exponent - fractionDigits;
    return number;
}

// Rounds a number as written to the nearest integer, a half to the even neighbour, within
// [minimum, maximum].
std::optional<qint64> roundDecimal(const Decimal &number, qint64 minimum, qint64 maximum)
{
    const QByteArray &d = number.digits;
    if (d.isEmpty())
        return 0;
    const qint64 count = d.size();
    const qint64 integerDigits = count + number.exponent;
    // At least 10^12 in magnitude: beyond every range here.
    if (integerDigits > 12)
        return std::nullopt;

    qint64 magnitude = 0;
    for (qint64 i = 0; i < integerDigits; ++i)
        magnitude = magnitude * 10 + (i < count ? d.at(i) - '0' : 0);

    if (integerDigits >= 0 && integerDigits < count) {
        const int first = d.at(integerDigits) - '0';
        bool restNonZero = false;
        for (qint64 i = integerDigits + 1; i < count && !restNonZero; ++i)
            restNonZero = d.at(i) != '0';
        if (first > 5 || (first == 5 && (restNonZero || magnitude % 2 == 1)))
            ++magnitude;
    }
    // Below one tenth the number rounds to 0 whatever its digits.

    const qint64 value = number.negative ? -magnitude : magnitude;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

double toDouble(const Decimal &number)
{
    if (number.digits.isEmpty())
        return 0.0;
    const qint64 integerDigits = number.digits.size() + number.exponent;
    double magnitude = 0.0;
    if (integerDigits > 400) {
        magnitude = std::numeric_limits<double>::infinity();
    } else if (integerDigits >= -400) {
        // No decimal point, so the reading does not depend on the locale.
        const QByteArray text = number.digits + 'e' + QByteArray::number(number.exponent);
        magnitude = std::strtod(text.constData(), nullptr);
    }
    return number.negative ? -magnitude : magnitude;
}

std::optional<Decimal> readStrict(const QString &text)
{
    return readDecimal(
        trimBlanks(text), [](QChar) { return false; }, true);
}

std::optional<Decimal> readLenient(const QString &text)
{
    return readDecimal(
        text, [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'); }, false);
}

} // namespace

std::optional<qint32> roundHalfEvenToInt32(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding mode is to nearest, ties to even
    if (rounded < double(std::numeric_limits<qint32>::min()) || rounded > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

std::optional<qint32> strictToInt32(const QString &text)
{
    const auto number = readStrict(text);
    if (!number)
        return std::nullopt;
    const auto value = roundDecimal(*number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!value)
        return std::nullopt;
    return qint32(*value);
}

std::optional<qint16> strictToInt16(const QString &text)
{
    const auto number = readStrict(text);
    if (!number)
        return std::nullopt;
    const auto value = roundDecimal(*number, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    if (!value)
        return std::nullopt;
    return qint16(*value);
}

std::optional<double> leadingNumber(const QString &text)
{
    const auto number = readLenient(text);
    if (!number)
        return std::nullopt;
    return toDouble(*number);
}

double lenientNumber(const QString &text) { return leadingNumber(text).value_or(0.0); }

std::optional<qint32> lenientToInt32(const QString &text)
{
    const auto number = readLenient(text);
    if (!number)
        return 0;
    const auto value = roundDecimal(*number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!value)
        return std::nullopt;
    return qint32(*value);
}
