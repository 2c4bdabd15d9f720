#include "test_platform.h"
#include "xvfb_display.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

// Picture files whose names look like the toolkit's own command-line options, given to the real
// program as a file manager would: each is a picture path like any other word.
class TestOptionWordsEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void optionLikeNamesArePictures_data();
    void optionLikeNamesArePictures();
    void optionsAnswerWithoutAWindow_data();
    void optionsAnswerWithoutAWindow();
};

void TestOptionWordsEndToEnd::optionLikeNamesArePictures_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("current");
    QTest::newRow("-reverse") << QStringList{QStringLiteral("-reverse")} << QStringLiteral("-reverse");
    // "-style" would take the next word as the name of a style.
    QTest::newRow("-style and a picture")
        << QStringList{QStringLiteral("-style"), QStringLiteral("b.bmp")} << QStringLiteral("b.bmp");
    QTest::newRow("-platform and a picture")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << QStringLiteral("offscreen");
    // After "--" even the program's own options are pictures.
    QTest::newRow("-- --help") << QStringList{QStringLiteral("--"), QStringLiteral("--help")}
                               << QStringLiteral("--help");
}

void TestOptionWordsEndToEnd::optionLikeNamesArePictures()
{
    QFETCH(QStringList, words);
    QFETCH(QString, current);
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    QTemporaryDir pictures;
    const QStringList pictureNames = QStringList(words).filter(QRegularExpression(QStringLiteral("^(?!--$)")));
    for (const QString &word : pictureNames)
        writePicture(pictures.filePath(word + QStringLiteral(".tmp.bmp")), solidPicture(64, 48, QColor(0, 120, 60)));
    for (const QString &word : pictureNames)
        QVERIFY(QFile::rename(pictures.filePath(word + QStringLiteral(".tmp.bmp")), pictures.filePath(word)));

    QProcess pellavo;
    pellavo.setProcessEnvironment(display.environment());
    pellavo.setWorkingDirectory(pictures.path());
    pellavo.start(program.executable(), words);
    QVERIFY(pellavo.waitForStarted());
    auto stop = qScopeGuard([&] {
        pellavo.kill();
        pellavo.waitForFinished(3000);
    });

    // The last word is the current picture, made a full path and composed at the display size.
    const QString title =
        QDir(pictures.path()).canonicalPath() + QLatin1Char('/') + current + QStringLiteral("(1280x1024)");
    const QString window = display.waitForWindow(QRegularExpression::escape(title));
    QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("no window titled %1").arg(title)));
}

void TestOptionWordsEndToEnd::optionsAnswerWithoutAWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // the start of standard output
    QTest::addColumn<QString>("error");  // the start of standard error
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("使い方: pellavo")
                            << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("使い方: pellavo") << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("Pellavo 1.40.41\n")
                               << QString();
    QTest::newRow("unknown") << QStringList{QStringLiteral("a.jpg"), QStringLiteral("--bogus")} << 2 << QString()
                             << QStringLiteral("pellavo: 不明なオプションです: --bogus");
}

void TestOptionWordsEndToEnd::optionsAnswerWithoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    ProgramCopy program;
    QTemporaryDir home;
    QProcess pellavo;
    // No display at all: the answer needs none.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    pellavo.setProcessEnvironment(env);
    pellavo.setWorkingDirectory(home.path());
    pellavo.start(program.executable(), arguments);
    QVERIFY(pellavo.waitForFinished(WaitLimitMs));
    QCOMPARE(pellavo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(pellavo.exitCode(), exitCode);
    const QString out = QString::fromUtf8(pellavo.readAllStandardOutput());
    const QString err = QString::fromUtf8(pellavo.readAllStandardError());
    QVERIFY2(out.startsWith(output), qPrintable(out));
    if (error.isEmpty()) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
    } else {
        QVERIFY2(err.startsWith(error), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    }
    // Nothing was written: neither the settings file nor the history.
    QVERIFY(!QFile::exists(program.path(QStringLiteral("Pellavo.ini"))));
    QVERIFY(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestOptionWordsEndToEnd)
#include "tst_option_words_e2e.moc"
