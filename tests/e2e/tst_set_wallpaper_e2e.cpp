#include "test_platform.h"
#include "xvfb_display.h"
#include "wait_limit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The real program on an X11 session with no known desktop: the set-wallpaper button, pressed from the
// keyboard, puts the composed picture on the root window, and the login entry it leaves starts the same
// copy of the program to put it back. The copy is alone in its folder: nothing else is needed.
class TestSetWallpaperEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setButtonShowsPictureOnRoot();
};

namespace {

// Two colour blocks, so a picture shifted or mirrored on the way does not pass.
QImage blocks(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(255, 160, 0));
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
            picture.setPixel(x, y, qRgb(0, 90, 200));
    return picture;
}

} // namespace

void TestSetWallpaperEndToEnd::setButtonShowsPictureOnRoot()
{
    XvfbDisplay display(640, 480);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    // The bitmap left by an earlier run becomes the current picture, with the display's proportions.
    const QString bitmap = program.path(QStringLiteral("PV_saved.bmp"));
    writePicture(bitmap, blocks(320, 240));

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QProcessEnvironment environment = x11DesktopEnvironment(display, home);
    QProcess pellavo;
    pellavo.setProcessEnvironment(environment);
    pellavo.start(program.executable(), {});
    QVERIFY(pellavo.waitForStarted());
    auto stop = qScopeGuard([&] {
        pellavo.kill();
        pellavo.waitForFinished(3000);
    });
    const QString window = display.waitForWindow(QRegularExpression::escape(bitmap + QStringLiteral("(640x480)")));
    QVERIFY2(!window.isEmpty(), "no window showing the picture");

    const QString entry = setWallpaperFromKeyboard(display, window, home);
    QVERIFY2(!entry.isEmpty(), "the login entry was not written");

    // The root pixmap, read by another process, is the composed bitmap the button wrote.
    const QImage composed = QImage(bitmap).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(composed.size(), QSize(640, 480));
    const QList<QByteArray> ids =
        display.run(QStringLiteral(ROOT_PIXMAP_READER), {QStringLiteral("ids")}).trimmed().split(' ');
    QCOMPARE(ids.size(), 2);
    QVERIFY(ids.at(0) != "0");
    QCOMPARE(ids.at(1), ids.at(0));
    const QString dump = home.filePath(QStringLiteral("root.png"));
    display.run(QStringLiteral(ROOT_PIXMAP_READER), {QStringLiteral("dump"), QString::fromLatin1(ids.at(0)), dump});
    QCOMPARE(QImage(dump).convertToFormat(QImage::Format_RGB32), composed);

    // And the screen shows it around the program's window.
    QImage screen = display.screenshot().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen.pixelColor(5, 5), QColor(0, 90, 200));
    QCOMPARE(screen.pixelColor(634, 474), QColor(255, 160, 0));
    QCOMPARE(screen.pixelColor(634, 5), QColor(255, 160, 0));

    // A new login: something else is on the root until the entry runs the copy in its restore mode,
    // which shows the bitmap again without opening a window.
    pellavo.kill();
    pellavo.waitForFinished(3000);
    QProcess hsetroot;
    hsetroot.setProcessEnvironment(display.environment());
    hsetroot.start(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00ff00")});
    QVERIFY(hsetroot.waitForFinished(WaitLimitMs));
    QCOMPARE(hsetroot.exitCode(), 0);
    const QByteArray other = display.run(QStringLiteral(ROOT_PIXMAP_READER), {QStringLiteral("ids")}).trimmed();
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry});
    QVERIFY(launcher.waitForFinished(WaitLimitMs));
    QCOMPARE(launcher.exitCode(), 0);
    QDeadlineTimer restoring(WaitLimitMs);
    while (display.run(QStringLiteral(ROOT_PIXMAP_READER), {QStringLiteral("ids")}).trimmed() == other
           && !restoring.hasExpired())
        QThread::msleep(50);
    screen = display.screenshot().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen.pixelColor(5, 5), QColor(0, 90, 200));
    QCOMPARE(screen.pixelColor(400, 300), QColor(255, 160, 0));
}

QTEST_GUILESS_MAIN(TestSetWallpaperEndToEnd)
#include "tst_set_wallpaper_e2e.moc"
