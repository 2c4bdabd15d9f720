#include "test_platform.h"
#include "xvfb_display.h"

#include <QDeadlineTimer>
#include <QTest>

// Starts the real program as a user would and looks at what the X server shows.
class TestStartupEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsLeftoverBitmapAtDisplaySize();
};

void TestStartupEndToEnd::showsLeftoverBitmapAtDisplaySize()
{
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    // A bright picture with the display's proportions: the thumbnail shows it without strips.
    writePicture(program.path(QStringLiteral("PV_saved.bmp")), solidPicture(640, 512, QColor(255, 200, 0)));

    QProcess pellavo;
    pellavo.setProcessEnvironment(display.environment());
    pellavo.start(program.executable(), {});
    QVERIFY(pellavo.waitForStarted());
    auto stop = qScopeGuard([&] {
        pellavo.kill();
        pellavo.waitForFinished(3000);
    });

    const QString expected = program.path(QStringLiteral("PV_saved.bmp")) + QStringLiteral("(1280x1024)");
    const QString window = display.waitForWindow(QRegularExpression::escape(expected));
    QVERIFY2(!window.isEmpty(), "no window with the expected title");
    QCOMPARE(display.windowTitle(window), expected);

    // The window is centred; its thumbnail is the only large yellow area on a black screen once the
    // window is painted, which on a busy machine may take a while after it is mapped.
    const auto yellowPixels = [&display] {
        const QImage screen = display.screenshot();
        int yellow = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (screen.pixelColor(x, y) == QColor(255, 200, 0))
                    ++yellow;
        return yellow;
    };
    // The thumbnail box for 1280 × 1024 is 150 × 120 pixels.
    const int thumbnail = 150 * 120 * 9 / 10;
    int yellow = 0;
    QDeadlineTimer deadline(WaitLimitMs);
    while ((yellow = yellowPixels()) <= thumbnail && !deadline.hasExpired())
        QTest::qWait(100);
    QVERIFY2(yellow > thumbnail, qPrintable(QString::number(yellow)));
}

QTEST_GUILESS_MAIN(TestStartupEndToEnd)
#include "tst_startup_e2e.moc"
