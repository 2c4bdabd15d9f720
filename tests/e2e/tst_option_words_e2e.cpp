#include "test_platform.h"
#include "xvfb_display.h"

#include <QDir>
#include <QTest>

// Picture files whose names look like the toolkit's own command-line options, given to the real
// program as a file manager would: each is a picture path like any other word.
class TestOptionWordsEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void optionLikeNamesArePictures_data();
    void optionLikeNamesArePictures();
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
}

void TestOptionWordsEndToEnd::optionLikeNamesArePictures()
{
    QFETCH(QStringList, words);
    QFETCH(QString, current);
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    QTemporaryDir pictures;
    for (const QString &word : words)
        writePicture(pictures.filePath(word + QStringLiteral(".tmp.bmp")), solidPicture(64, 48, QColor(0, 120, 60)));
    for (const QString &word : words)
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

QTEST_GUILESS_MAIN(TestOptionWordsEndToEnd)
#include "tst_option_words_e2e.moc"
