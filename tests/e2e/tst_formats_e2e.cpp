#include "format_pictures.h"
#include "picture_support.h"
#include "test_platform.h"
#include "xvfb_display.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The real program given a picture of each newer kind on its command line, as a file manager gives
// it: the window shows it, and the set-wallpaper button writes the bitmap ImageMagick would compose.
class TestFormatsEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void setsEveryKindAsWallpaper_data();
    void setsEveryKindAsWallpaper();

private:
    // One display for every picture: the program is started afresh for each.
    XvfbDisplay m_display{640, 480};
    QList<FormatPicture> m_pictures;
};

void TestFormatsEndToEnd::initTestCase()
{
    QVERIFY2(m_display.isRunning(), "Xvfb did not start");
    m_pictures = formatPictures(formatPicturesFolder());
    // The make_format_pictures fixture makes them before this test runs.
    for (const FormatPicture &picture : std::as_const(m_pictures))
        QVERIFY2(QFile::exists(picture.file), qPrintable(picture.file));
}

void TestFormatsEndToEnd::setsEveryKindAsWallpaper_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QRect>("covered");
    // On a 640 × 480 display the photo fills the canvas; 600 × 400 covers 426 rows from row 27.
    for (const FormatPicture &picture : std::as_const(m_pictures))
        QTest::newRow(qPrintable(picture.name)) << picture.file << picture.referenceSource
                                                << (picture.photo ? QRect(0, 0, 640, 480) : QRect(0, 27, 640, 426));
}

void TestFormatsEndToEnd::setsEveryKindAsWallpaper()
{
    QFETCH(QString, file);
    QFETCH(QString, reference);
    QFETCH(QRect, covered);
    const XvfbDisplay &display = m_display;
    ProgramCopy program;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess pellavo;
    pellavo.setProcessEnvironment(x11DesktopEnvironment(display, home));
    pellavo.start(program.executable(), {file});
    QVERIFY(pellavo.waitForStarted());
    auto stop = qScopeGuard([&] {
        pellavo.kill();
        pellavo.waitForFinished(3000);
    });
    const QString window = display.waitForWindow(QRegularExpression::escape(file + QStringLiteral("(640x480)")));
    QVERIFY2(!window.isEmpty(), "no window showing the picture");

    QVERIFY2(!setWallpaperFromKeyboard(display, window, home).isEmpty(), "the wallpaper was not set");
    const QString bitmap = program.path(QStringLiteral("PV_saved.bmp"));

    const QImage composed = QImage(bitmap).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(composed.size(), QSize(640, 480));
    // The fill colour is whatever the first start chose; a strip, where there is one, shows it.
    const QColor fill = covered.top() > 0 ? composed.pixelColor(320, 0) : QColor(Qt::black);
    const QImage expected = imageMagickComposition(reference, QSize(640, 480), covered, fill, home.path());
    const double db = psnr(composed, expected);
    QVERIFY2(db >= 45, qPrintable(QStringLiteral("%1 dB").arg(db, 0, 'f', 1)));
}

QTEST_GUILESS_MAIN(TestFormatsEndToEnd)
#include "tst_formats_e2e.moc"
