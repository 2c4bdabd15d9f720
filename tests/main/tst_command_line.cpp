/*
 * Feeds argument lists to readCommandLine and checks the kind of request, the words kept and the
 * option reported, then checks the texts for version, usage and an unknown option. One table
 * supplies the rows and one body runs them all. Which words name files is settled by a predicate
 * passed to the parser, so the rows need no real files on disk.
 */
#include "main/command_line.h"

#include <QTest>

namespace {

// The files that exist in the test's working folder.
bool namesTestFile(const QString &word)
{
    // "-x" and "--bogus" are left out, so they count as unknown options, while "-reverse" passes
    // as a picture despite its dash.
    return word == QLatin1String("-reverse") || word == QLatin1String("--help") || word == QLatin1String("a.jpg");
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void options_data();
    void options();
    void texts();
};

void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("option");
    // Held as int because the column is declared int, and QTest requires the type streamed into a
    // row to match its column.
    const int run = CommandLineRequest::Run;
    const int help = CommandLineRequest::Help;
    const int version = CommandLineRequest::Version;
    const int unknown = CommandLineRequest::UnknownOption;
    QTest::newRow("nothing") << QStringList{} << run << QStringList{} << QString();
    QTest::newRow("pictures") << QStringList{"a.jpg", "b c.jpg"} << run << QStringList{"a.jpg", "b c.jpg"} << QString();
    // --help names a file here, yet before "--" it is the option.
    QTest::newRow("--help") << QStringList{"--help"} << help << QStringList{} << QString();
    QTest::newRow("-h") << QStringList{"-h"} << help << QStringList{} << QString();
    QTest::newRow("help after a picture") << QStringList{"a.jpg", "-h"} << help << QStringList{} << QString();
    QTest::newRow("--version") << QStringList{"--version"} << version << QStringList{} << QString();
    QTest::newRow("-- then --help") << QStringList{"--", "--help"} << run << QStringList{"--help"} << QString();
    // Only the first "--" ends the options: "-x" after it is kept though it names no file, and the
    // second "--" is itself a word.
    QTest::newRow("-- then an unknown word")
        << QStringList{"a.jpg", "--", "-x", "--"} << run << QStringList{"a.jpg", "-x", "--"} << QString();
    QTest::newRow("unknown option") << QStringList{"a.jpg", "--bogus"} << unknown << QStringList{} << "--bogus";
    QTest::newRow("unknown short option") << QStringList{"-x"} << unknown << QStringList{} << "-x";
    QTest::newRow("a lone dash") << QStringList{"-"} << unknown << QStringList{} << "-";
    QTest::newRow("a file named like an option")
        << QStringList{"-reverse", "a.jpg"} << run << QStringList{"-reverse", "a.jpg"} << QString();
    // The order decides: a later --help does not rescue an unknown option before it.
    QTest::newRow("the first option wins") << QStringList{"--bogus", "--help"} << unknown << QStringList{} << "--bogus";
    QTest::newRow("blank words stay for the history step")
        << QStringList{" ", "a.jpg"} << run << QStringList{" ", "a.jpg"} << QString();
}

void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QStringList, words);
    QFETCH(QString, option);
    const CommandLineRequest request = readCommandLine(arguments, namesTestFile);
    QCOMPARE(int(request.kind), kind);
    // For the other kinds the words are not compared, so the empty lists in their rows promise
    // nothing.
    if (kind == CommandLineRequest::Run)
        QCOMPARE(request.words, words);
    // Compared for every kind, so a run, help or version request must leave the option empty.
    QCOMPARE(request.option, option);
}

void TestCommandLine::texts()
{
    QCOMPARE(versionText(1, 40, 41), QStringLiteral("Pellavo 1.40.41\n"));
    const QString usage = usageText();
    QVERIFY(usage.startsWith(QStringLiteral("使い方: pellavo")));
    for (const char *option : {"--help", "-h", "--version", "--"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
    const QString error = unknownOptionText(QStringLiteral("--bogus"));
    QVERIFY(error.contains(QLatin1String("--bogus")));
    // Together with the next check, this makes the message exactly one terminated line.
    QCOMPARE(error.count(QLatin1Char('\n')), 1);
    QVERIFY(error.endsWith(QLatin1Char('\n')));
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
