/*
 * Checks with data-driven Qt tests how text is read as a number under two sets of rules. The
 * strict readers take the whole text, apart from spaces at its ends, or give an empty result. The
 * lenient ones read the number that the text begins with and ignore the rest. Each _data slot
 * fills a table, and Qt Test then calls the slot of the same name without that ending once per
 * row, so column names and types must agree between the two.
 */
#include "base/conversions.h"

#include <QTest>

// Table cells travel by meta-type, so both optional types are declared before addColumn and QFETCH
// use them.
Q_DECLARE_METATYPE(std::optional<qint32>)
Q_DECLARE_METATYPE(std::optional<qint16>)

namespace {
// Default-made optionals are empty: the expected cell for refused text, which keeps a refusal
// apart from a valid 0.
const std::optional<qint32> fails32;
const std::optional<qint16> fails16;
} // namespace

class TestConversions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strict_data();
    void strict();
    void lenient_data();
    void lenient();
};

void TestConversions::strict_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("int32");
    QTest::addColumn<std::optional<qint16>>("int16");

    // The typed parameters turn a plain int such as 32768 into an optional before it is streamed.
    // Cells must follow the order and the types of the columns above.
    const auto row = [](const char *name, const QString &text, std::optional<qint32> a, std::optional<qint16> b) {
        QTest::newRow(name) << text << a << b;
    };
    // Rows that read the same in 16 and 32 bits.
    const auto ok = [&](const char *name, const QString &text, qint16 v) { row(name, text, v, v); };

    ok("plain", QStringLiteral("128"), 128);
    ok("zero", QStringLiteral("0"), 0);
    ok("negative", QStringLiteral("-5"), -5);
    ok("plus sign", QStringLiteral("+7"), 7);
    // 2.5 lies midway between 2 and 3 and goes to the even 2; rounding halves away from zero would
    // give 3.
    ok("half down to even", QStringLiteral("2.5"), 2);
    ok("half up to even", QStringLiteral("1.5"), 2);
    ok("negative half to even", QStringLiteral("-2.5"), -2);
    ok("negative half up", QStringLiteral("-3.5"), -4);
    // This row and the next have more decimals than a double holds. Read through a double, both
    // would become 2.5 and round to 2, yet this one must give 3.
    ok("just above a half", QStringLiteral("2.5000000000000000000001"), 3);
    ok("just below a half", QStringLiteral("2.4999999999999999999999"), 2);
    ok("rounds up", QStringLiteral("12.6"), 13);
    ok("point first", QStringLiteral(".5"), 0);
    ok("point first above half", QStringLiteral(".51"), 1);
    ok("point last", QStringLiteral("5."), 5);
    ok("exponent", QStringLiteral("1e3"), 1000);
    // The exponent counts before rounding: 25E-1 is 2.5, which goes to 2.
    ok("capital exponent with sign", QStringLiteral("25E-1"), 2);
    ok("exponent plus", QStringLiteral("1.5e+1"), 15);
    // Too small for a double, but still a valid number that rounds to 0 rather than a failure.
    ok("tiny", QStringLiteral("4e-400"), 0);
    ok("leading zeros", QStringLiteral("000042"), 42);
    ok("zeros in fraction", QStringLiteral("0.0005e4"), 5);
    ok("negative zero", QStringLiteral("-0"), 0);
    ok("blanks at ends", QStringLiteral("   300  "), 300);
    row("int16 top", QStringLiteral("32767"), 32767, qint16(32767));
    row("int16 bottom", QStringLiteral("-32768"), -32768, qint16(-32768));
    row("past int16 top", QStringLiteral("32768"), 32768, fails16);
    // The range applies to the rounded value: 32767.5 goes to the even 32768, which no longer fits
    // 16 bits.
    row("past int16 top by rounding", QStringLiteral("32767.5"), 32768, fails16);
    row("past int16 bottom", QStringLiteral("-32769"), -32769, fails16);
    row("int32 top", QStringLiteral("2147483647"), 2147483647, fails16);
    row("int32 bottom", QStringLiteral("-2147483648"), std::numeric_limits<qint32>::min(), fails16);
    row("past int32 top", QStringLiteral("2147483648"), fails32, fails16);
    row("past int32 top by rounding", QStringLiteral("2147483647.5"), fails32, fails16);
    row("int32 top kept below half", QStringLiteral("2147483647.4"), 2147483647, fails16);
    row("past int32 bottom", QStringLiteral("-2147483649"), fails32, fails16);
    // The exponent itself is past 32 bits, and must not wrap round to a smaller power that would
    // fit.
    row("huge exponent", QStringLiteral("1e999999999999999999"), fails32, fails16);
    row("many digits", QStringLiteral("99999999999"), fails32, fails16);

    row("empty", QString(), fails32, fails16);
    row("blanks only", QStringLiteral("   "), fails32, fails16);
    row("letters", QStringLiteral("abc"), fails32, fails16);
    row("trailing letters", QStringLiteral("12abc"), fails32, fails16);
    row("unit", QStringLiteral("800px"), fails32, fails16);
    row("group separator", QStringLiteral("1,024"), fails32, fails16);
    row("point alone", QStringLiteral("."), fails32, fails16);
    row("sign alone", QStringLiteral("-"), fails32, fails16);
    row("blank after sign", QStringLiteral("- 5"), fails32, fails16);
    row("blank inside", QStringLiteral("1 2"), fails32, fails16);
    // Only spaces are dropped at the ends here, whereas the lenient reader skips tabs too.
    row("tab at end", QStringLiteral("12\t"), fails32, fails16);
    row("two points", QStringLiteral("1.2.3"), fails32, fails16);
    row("exponent without digits", QStringLiteral("1e"), fails32, fails16);
    row("exponent sign without digits", QStringLiteral("1e+"), fails32, fails16);
    row("exponent alone", QStringLiteral("e3"), fails32, fails16);
    row("two signs", QStringLiteral("--5"), fails32, fails16);
    // Unicode counts these characters as decimal digits, but the strict readers take ASCII digits
    // alone.
    row("full-width digits", QStringLiteral("１２"), fails32, fails16);
    row("hexadecimal", QStringLiteral("0x10"), fails32, fails16);
}

void TestConversions::strict()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, int32);
    QFETCH(std::optional<qint16>, int16);
    // QCOMPARE leaves the function when it fails, so the 16-bit result is compared only after the
    // 32-bit one matched.
    QCOMPARE(strictToInt32(text), int32);
    QCOMPARE(strictToInt16(text), int16);
}

void TestConversions::lenient_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    // Tells a 0 that was read from the 0 that stands for no number.
    QTest::addColumn<bool>("hasNumber");
    QTest::addColumn<std::optional<qint32>>("int32");

    const auto row = [](const char *name, const QString &text, double number, bool has, std::optional<qint32> i) {
        QTest::newRow(name) << text << number << has << i;
    };
    row("plain", QStringLiteral("1920"), 1920, true, 1920);
    row("unit after", QStringLiteral("800px"), 800, true, 800);
    row("stops at comma", QStringLiteral("1,024"), 1, true, 1);
    row("below half", QStringLiteral("1024.5"), 1024.5, true, 1024);
    row("half to even up", QStringLiteral("1025.5"), 1025.5, true, 1026);
    row("negative", QStringLiteral("-1"), -1, true, -1);
    row("plus", QStringLiteral("+3"), 3, true, 3);
    row("empty", QString(), 0, false, 0);
    row("letters", QStringLiteral("abc"), 0, false, 0);
    // Spaces, tabs and line feeds are skipped even between digits, but a carriage return ends the
    // number.
    row("blanks between digits", QStringLiteral(" 1 0 2 4 "), 1024, true, 1024);
    row("tabs and line feeds", QStringLiteral("\t1\n2\t"), 12, true, 12);
    row("blank after sign", QStringLiteral("- 5"), -5, true, -5);
    row("carriage return stops", QStringLiteral("1\r2"), 1, true, 1);
    row("second point stops", QStringLiteral("1.2.3"), 1.2, true, 1);
    row("exponent", QStringLiteral("1e3x"), 1000, true, 1000);
    row("capital exponent", QStringLiteral("15E-1"), 1.5, true, 2);
    // An exponent without digits is left out as a whole, and the 7 before it stays.
    row("exponent without digits", QStringLiteral("7e"), 7, true, 7);
    row("exponent sign without digits", QStringLiteral("7e-"), 7, true, 7);
    row("point alone", QStringLiteral("."), 0, false, 0);
    row("sign alone", QStringLiteral("-"), 0, false, 0);
    row("point first", QStringLiteral("-.5"), -0.5, true, 0);
    row("point last", QStringLiteral("5."), 5, true, 5);
    row("int32 top", QStringLiteral("2147483647"), 2147483647.0, true, 2147483647);
    row("int32 bottom", QStringLiteral("-2147483648"), -2147483648.0, true, std::numeric_limits<qint32>::min());
    // An empty int32 means out of range here; text without a number gives 0 instead.
    row("past int32 top", QStringLiteral("2147483648"), 2147483648.0, true, std::nullopt);
    row("past int32 by a half", QStringLiteral("2147483647.5"), 2147483647.5, true, std::nullopt);
    row("many digits", QStringLiteral("99999999999"), 99999999999.0, true, std::nullopt);
    row("overflowing exponent", QStringLiteral("1e999"), qInf(), true, std::nullopt);
    row("vanishing exponent", QStringLiteral("1e-999"), 0, true, 0);
    row("locale comma is no point", QStringLiteral("2,5"), 2, true, 2);
}

void TestConversions::lenient()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(bool, hasNumber);
    QFETCH(std::optional<qint32>, int32);
    // QCOMPARE allows doubles a small relative difference, so a row that expects 0 still needs
    // exactly 0.
    QCOMPARE(lenientNumber(text), number);
    QCOMPARE(leadingNumber(text).has_value(), hasNumber);
    QCOMPARE(lenientToInt32(text), int32);
}

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
