#include "test_platform.h"
#include "xvfb_display.h"
#include "wait_limit.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

namespace {

const QColor Orange(255, 128, 0);

// The display's own size, orange with a blue frame near the edges and a green mark near the top left
// corner, so that a shift, a flip or a scaling of the preview shows.
QImage markedPicture(int width, int height)
{
    QImage picture = solidPicture(width, height, Orange);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x == 10 || x == 11 || x == width - 12 || y == 10 || y == 11 || y == height - 12)
                picture.setPixelColor(x, y, Qt::blue);
            if (x >= 100 && x < 140 && y >= 50 && y < 70)
                picture.setPixelColor(x, y, QColor(0, 200, 0));
        }
    return picture;
}

QMap<QString, QString> shellValues(const QByteArray &text)
{
    QMap<QString, QString> values;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromLatin1(line.left(equals)), QString::fromLatin1(line.mid(equals + 1)));
    }
    return values;
}

// Pixel for pixel; the screenshot carries a colour space of its own, which does not matter here.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            if ((left.pixel(x, y) & 0xFFFFFF) != (right.pixel(x, y) & 0xFFFFFF))
                return false;
    return true;
}

bool screenShows(const XvfbDisplay &display, const QImage &expected, int timeoutMs = WaitLimitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (samePixels(display.screenshot(), expected))
            return true;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

} // namespace

// Clicks the thumbnail of the real program and looks at the preview the X server shows.
class TestPreviewEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void previewCoversScreenAndClosesOnDoubleClick_data();
    void previewCoversScreenAndClosesOnDoubleClick();
};

void TestPreviewEndToEnd::previewCoversScreenAndClosesOnDoubleClick_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("scale 1") << QString();
    // Qt's logical screen is 853 x 683 at 1.5: the display size and the preview must still be the
    // monitor's own pixels, one to one.
    QTest::newRow("scale 1.5") << QStringLiteral("1.5");
    QTest::newRow("scale 2") << QStringLiteral("2");
}

void TestPreviewEndToEnd::previewCoversScreenAndClosesOnDoubleClick()
{
    QFETCH(QString, scale);
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    const QImage picture = markedPicture(1280, 1024);
    writePicture(program.path(QStringLiteral("PV_saved.bmp")), picture);

    QProcess pellavo;
    QProcessEnvironment environment = display.environment();
    if (!scale.isEmpty())
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    pellavo.setProcessEnvironment(environment);
    pellavo.start(program.executable(), {});
    QVERIFY(pellavo.waitForStarted());
    auto stop = qScopeGuard([&] {
        pellavo.kill();
        pellavo.waitForFinished(3000);
    });
    const QString window = display.waitForWindow(QRegularExpression::escape(QStringLiteral("PV_saved.bmp(1280x1024)")));
    QVERIFY2(!window.isEmpty(), "no main window");

    // The thumbnail is the orange area inside the main window, once the window is painted.
    const auto geometry = shellValues(display.run(
        QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}));
    const QRect frame(geometry.value(QStringLiteral("X")).toInt(), geometry.value(QStringLiteral("Y")).toInt(),
                      geometry.value(QStringLiteral("WIDTH")).toInt(),
                      geometry.value(QStringLiteral("HEIGHT")).toInt());
    QImage before;
    QRect thumbnail;
    QDeadlineTimer painted(WaitLimitMs);
    do {
        if (!thumbnail.isNull())
            QTest::qWait(100);
        before = display.screenshot().convertToFormat(QImage::Format_RGB32);
        thumbnail = QRect();
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x)
                if (before.rect().contains(x, y) && before.pixelColor(x, y) == Orange)
                    thumbnail |= QRect(x, y, 1, 1);
    } while (thumbnail.width() <= 100 && !painted.hasExpired());
    QVERIFY2(thumbnail.width() > 100, "no thumbnail in the main window");
    display.run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(thumbnail.center().x()),
                 QString::number(thumbnail.center().y()), QStringLiteral("click"), QStringLiteral("1")});

    // The wallpaper at its real size fills the screen; the border lies just outside it.
    QVERIFY2(screenShows(display, picture), "the screen does not show the wallpaper one to one");

    // A modal dialog of the main window, which keeps it out of the task bar.
    const auto pointer = shellValues(
        display.run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}));
    const QString preview = pointer.value(QStringLiteral("WINDOW"));
    QVERIFY(!preview.isEmpty() && preview != window);
    const QString properties = QString::fromLatin1(
        display.run(QStringLiteral("xprop"), {QStringLiteral("-id"), preview, QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                              QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_TRANSIENT_FOR")}));
    QVERIFY2(properties.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(properties));
    QVERIFY2(properties.contains(QStringLiteral("_NET_WM_STATE_MODAL")), qPrintable(properties));
    const QRegularExpressionMatch owner =
        QRegularExpression(QStringLiteral("WM_TRANSIENT_FOR\\(WINDOW\\): window id # (0x[0-9a-f]+)")).match(properties);
    QVERIFY2(owner.hasMatch(), qPrintable(properties));
    QCOMPARE(owner.captured(1).toULongLong(nullptr, 16), window.toULongLong());

    // A press within the double-click interval of the opening click would pair with that click (so a
    // double-click on the thumbnail does not open and close the preview at once); wait it out. On a
    // busy machine the two clicks may come too far apart to make a double-click, and single clicks
    // leave the preview open, so a preview still open after the whole wait gets one more try.
    bool closed = false;
    for (int attempt = 0; attempt < 2 && !closed; ++attempt) {
        QTest::qWait(800);
        display.run(QStringLiteral("xdotool"),
                    {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
        closed = screenShows(display, before);
    }
    QVERIFY2(closed, "the preview did not close on a double-click");
    QCOMPARE(pellavo.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestPreviewEndToEnd)
#include "tst_preview_e2e.moc"
