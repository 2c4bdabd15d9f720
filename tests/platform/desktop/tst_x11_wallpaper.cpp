/*
 * Sets wallpapers on a 320x240 Xvfb and checks what the X server holds afterwards. Tests call
 * X11Wallpaper, mostly through backend(); ids() then fetches the root's two pixmap ids from a
 * reader process, and dump() and alive() ask about such an id. Tests of the login entry put
 * another pixmap on the root, start the entry with launchEntry() and compare again. The display
 * lasts for the whole run while the folder is new for each test, so a picture left on the root is
 * still there in the next test, and checks for change use ids read beforehand.
 */
#include "desktop_test_util.h"
#include "xvfb_display.h"

#include "platform/desktop/autostart_entry.h"
#include "platform/desktop/restore_mode.h"
#include "platform/desktop/root_pixmap.h"
#include "platform/monitor_bitmaps.h"
#include "platform/desktop/x11_wallpaper.h"
#include "wait_limit.h"

#include <QColorSpace>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The root window of a private Xvfb, read back by another process; feh and hsetroot, which follow
// the same convention, check that pixmaps are handed over and freed as every setter expects.
class TestX11Wallpaper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void showsBitmapPixelForPixel();
    void otherSizesShownAsPreviewShowsThem_data();
    void otherSizesShownAsPreviewShowsThem();
    void eachMonitorShowsThePicture();
    void clonedMonitorShowsTheLargerOnesPicture_data();
    void clonedMonitorShowsTheLargerOnesPicture();
    void eachMonitorShowsItsOwnBitmap();
    void removeLeavesNothingBehind();
    void handsOverToOtherSetters();
    void loginEntryPutsPictureBack();
    void loginEntryOfEarlierVersionIsReplaced();
    void loginEntryKeepsOddPathsWhole_data();
    void loginEntryKeepsOddPathsWhole();
    void failuresAreReported();
    void restoreModeReportsWhatItCannotDo_data();
    void restoreModeReportsWhatItCannotDo();
    void restoreModeLeavesOtherDesktopsAlone_data();
    void restoreModeLeavesOtherDesktopsAlone();

private:
    // The two words the reader prints. 0 stands for no pixmap; after a successful set both have to
    // name the same one.
    struct Ids {
        unsigned long root = 0;
        unsigned long esetroot = 0;
    };
    Ids ids() const;
    bool alive(unsigned long pixmap) const;
    QImage dump(unsigned long pixmap) const;
    QString entryPath() const { return QDir(autostart()).filePath(AutostartEntry::fileName()); }
    QString autostart() const { return m_folder->filePath(QStringLiteral("autostart")); }
    // A new object at each call, with the same display, program and folder. Passing the autostart
    // folder keeps the login entry inside the test's own folder instead of the user's.
    X11Wallpaper backend() const
    {
        return X11Wallpaper(m_display->name(), QStringLiteral(PELLAVO_EXECUTABLE), autostart());
    }
    // The private display as a plain X11 session sees it, whatever desktop the tests run in.
    QProcessEnvironment sessionEnvironment() const;
    // Launches the login entry as a session would and waits until the root shows another pixmap.
    void launchEntry();
    // Runs xrandr on the private display; true when it succeeded.
    bool xrandr(const QStringList &arguments) const;
    // Takes away the two monitors LEFT and RIGHT that a test set.
    void removeMonitors() const
    {
        // RIGHT is named here without the asterisk it was set with, which marks the primary and is
        // not part of the name.
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("LEFT")});
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")});
    }

    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {
// The rectangles and positions expected in the tests are worked out from this size, so a change
// here means working them out again.
constexpr int screenWidth = 320;
constexpr int screenHeight = 240;
const QString reader = QStringLiteral(ROOT_PIXMAP_READER);

// The smallest rectangle holding every pixel that is not the fill colour.
QRect pictureArea(const QImage &screen, const QColor &fill)
{
    // Only the outer bounds count: a fill-coloured pixel inside the picture does no harm, but the
    // picture's edges have to differ from the fill. A screen of nothing but fill gives a null
    // rectangle.
    QRect area;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixelColor(x, y) != fill)
                area |= QRect(x, y, 1, 1);
    return area;
}

QString writeSolidBitmap(const QString &path, QSize size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path, "BMP") ? path : QString();
}
} // namespace

void TestX11Wallpaper::initTestCase()
{
    // If this fails, QTest runs none of the test functions, so they can use m_display without a
    // check.
    m_display = std::make_unique<XvfbDisplay>(screenWidth, screenHeight);
    QVERIFY2(m_display->isRunning(), "Xvfb did not start");
}

void TestX11Wallpaper::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

TestX11Wallpaper::Ids TestX11Wallpaper::ids() const
{
    // The ids are decimal numbers with one blank between them. Any other number of words leaves
    // both at 0, which reads the same as a root without a pixmap.
    const QList<QByteArray> words = m_display->run(reader, {QStringLiteral("ids")}).trimmed().split(' ');
    Ids result;
    if (words.size() == 2) {
        result.root = words.at(0).toULong();
        result.esetroot = words.at(1).toULong();
    }
    return result;
}

bool TestX11Wallpaper::alive(unsigned long pixmap) const
{
    // Asks through another process with its own connection to the server; exit code 0 means the
    // pixmap exists. Called with an id read before a change, it tells whether the pixmap that was
    // replaced has also been freed.
    QProcess process;
    process.setProcessEnvironment(m_display->environment());
    process.start(reader, {QStringLiteral("alive"), QString::number(pixmap)});
    process.waitForFinished(WaitLimitMs);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QImage TestX11Wallpaper::dump(unsigned long pixmap) const
{
    const QString file = m_folder->filePath(QStringLiteral("dump.png"));
    // The previous dump goes first, so that a failed one gives a null image and not the last
    // picture. The conversion matters too, as QImage's comparison takes the pixel format into
    // account.
    QFile::remove(file);
    m_display->run(reader, {QStringLiteral("dump"), QString::number(pixmap), file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

void TestX11Wallpaper::showsBitmapPixelForPixel()
{
    const QString first = writePatternBitmap(m_folder->filePath(QStringLiteral("a.bmp")), screenWidth, screenHeight, 1);
    const QString second =
        writePatternBitmap(m_folder->filePath(QStringLiteral("b.bmp")), screenWidth, screenHeight, 2);
    X11Wallpaper setter = backend();
    QVERIFY(setter.set(first, anyFill));
    const Ids one = ids();
    // A root id that is not 0 shows that the pixmap was announced on the root window, and the
    // second id has to agree with it.
    QVERIFY(one.root != 0);
    QCOMPARE(one.esetroot, one.root);
    QCOMPARE(dump(one.root), patternPicture(screenWidth, screenHeight, 1));
    // What the screen shows is the pixmap: the root window's own contents.
    QImage screen = m_display->screenshot().convertToFormat(QImage::Format_RGB32);
    // The screenshot carries a colour space tag; the pixels are what counts.
    screen.setColorSpace(QColorSpace());
    QCOMPARE(screen, patternPicture(screenWidth, screenHeight, 1));

    QVERIFY(setter.set(second, anyFill));
    const Ids two = ids();
    // The same setter replaces its own picture: the new pixmap has another id, and the old one has
    // to be gone from the server.
    QVERIFY(two.root != one.root);
    QCOMPARE(two.esetroot, two.root);
    QCOMPARE(dump(two.root), patternPicture(screenWidth, screenHeight, 2));
    QVERIFY2(!alive(one.root), "the first pixmap was not freed");
}

void TestX11Wallpaper::otherSizesShownAsPreviewShowsThem_data()
{
    QTest::addColumn<QSize>("bitmap");
    QTest::addColumn<QRect>("shown");
    // Smaller than the screen: real size, centred, never enlarged.
    QTest::newRow("smaller") << QSize(160, 60) << QRect(80, 90, 160, 60);
    // Odd remainders round down: (320 - 2) / 2 = 159, while (240 - 3) / 2 = 118.5 becomes 118.
    QTest::newRow("narrow and short") << QSize(2, 3) << QRect(159, 118, 2, 3);
    QTest::newRow("as wide as the screen") << QSize(320, 100) << QRect(0, 70, 320, 100);
    // Larger: scaled down to fit, proportions kept, centred.
    QTest::newRow("larger, same proportions") << QSize(640, 480) << QRect(0, 0, 320, 240);
    // The width decides: 320 / 640 = 0.5 gives 320x60 at y = (240 - 60) / 2 = 90.
    QTest::newRow("larger and wide") << QSize(640, 120) << QRect(0, 90, 320, 60);
    // The height decides: 240 / 480 = 0.5 gives 50x240 at x = (320 - 50) / 2 = 135.
    QTest::newRow("larger and tall") << QSize(100, 480) << QRect(135, 0, 50, 240);
    // One side too large is enough to scale the picture: 320 / 400 = 0.8 gives 320x80 at y = (240
    // - 80) / 2 = 80.
    QTest::newRow("wider only") << QSize(400, 100) << QRect(0, 80, 320, 80);
}

void TestX11Wallpaper::otherSizesShownAsPreviewShowsThem()
{
    QFETCH(QSize, bitmap);
    QFETCH(QRect, shown);
    // Fill and picture have to differ, since pictureArea finds the picture by what is not fill.
    const QColor fill(10, 200, 90);
    const QColor picture(250, 250, 250);
    const QString path = writeSolidBitmap(m_folder->filePath(QStringLiteral("PV_saved.bmp")), bitmap, picture);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path, fill));
    const QImage screen = dump(ids().root);
    QCOMPARE(screen.size(), QSize(screenWidth, screenHeight));
    QCOMPARE(pictureArea(screen, fill), shown);
    QCOMPARE(screen.pixelColor(shown.center()), picture);
    // The corner shows the fill exactly when the picture starts elsewhere; in the row with the
    // same proportions the picture covers it.
    QCOMPARE(screen.pixelColor(0, 0) == fill, shown.topLeft() != QPoint(0, 0));
}

bool TestX11Wallpaper::xrandr(const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(m_display->environment());
    process.start(QStringLiteral("xrandr"), arguments);
    // Also false when xrandr cannot be started or runs past the limit.
    return process.waitForFinished(WaitLimitMs) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

void TestX11Wallpaper::eachMonitorShowsThePicture()
{
    // Two monitors side by side, as RandR reports them: the primary on the right at the bitmap's size.
    QVERIFY(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("*RIGHT"), QStringLiteral("200/53x240/63+120+0"),
                    QStringLiteral("screen")}));
    // The geometry reads width/mm x height/mm + x + y. LEFT is 120x240 pixels at 0,0 and RIGHT
    // 200x240 at 120,0, together the 320 pixels of the screen. The asterisk makes RIGHT the
    // primary, and "none" gives LEFT no output.
    QVERIFY(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("LEFT"), QStringLiteral("120/32x240/63+0+0"),
                    QStringLiteral("none")}));
    // The display outlives this test, so the monitors have to go even when a failed check returns
    // early.
    auto restore = qScopeGuard([&] { removeMonitors(); });
    const QColor fill(10, 200, 90);
    // On LEFT this bitmap shrinks by 120 / 200 = 0.6 to 120x144, which leaves (240 - 144) / 2 = 48
    // rows of fill above it and as many below.
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved.bmp")), 200, 240, 4);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path, fill));
    const QImage screen = dump(ids().root);
    QCOMPARE(screen.size(), QSize(screenWidth, screenHeight));
    // The primary shows the bitmap of its own size pixel for pixel, not the screen's centre.
    QCOMPARE(screen.copy(120, 0, 200, 240), patternPicture(200, 240, 4));
    // The narrower monitor shows it fitted, centred on its own rectangle.
    QCOMPARE(pictureArea(screen.copy(0, 0, 120, 240), fill), QRect(0, 48, 120, 144));
}

void TestX11Wallpaper::clonedMonitorShowsTheLargerOnesPicture_data()
{
    // Mirrored outputs, as RandR lists them on a plain X11 session: one monitor per output, all at the
    // same place.
    QTest::addColumn<QList<QRect>>("monitors");
    const QRect screen(0, 0, screenWidth, screenHeight);
    QTest::newRow("smaller listed after") << QList<QRect>{screen, QRect(0, 0, 160, 120)};
    QTest::newRow("smaller listed first") << QList<QRect>{QRect(0, 0, 160, 120), screen};
    QTest::newRow("smaller in the middle") << QList<QRect>{QRect(80, 60, 160, 120), screen};
    // The largest monitor is neither first nor last here, so a choice by place in the list would
    // fail.
    QTest::newRow("three nested") << QList<QRect>{QRect(0, 0, 200, 240), screen, QRect(80, 60, 160, 120)};
    QTest::newRow("identical") << QList<QRect>{screen, screen};
}

void TestX11Wallpaper::clonedMonitorShowsTheLargerOnesPicture()
{
    QFETCH(QList<QRect>, monitors);
    const QImage picture = patternPicture(screenWidth, screenHeight, 3).convertToFormat(QImage::Format_RGB32);
    // The smaller monitors have bitmaps of their own, which must not paint over the larger one.
    const QList<QImage> own{patternPicture(160, 120, 5), patternPicture(200, 240, 6)};
    // Calls the drawing code directly, with no display involved. The picture has the screen's
    // size, and the bitmaps in own have the sizes of the smaller rectangles, so a single pixel
    // taken from one of those would spoil the comparison.
    const QImage shown = RootPixmap::screenImage(picture, anyFill, QSize(screenWidth, screenHeight), monitors, own);
    QCOMPARE(shown, picture);
}

void TestX11Wallpaper::eachMonitorShowsItsOwnBitmap()
{
    QVERIFY(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("*RIGHT"), QStringLiteral("200/53x240/63+120+0"),
                    QStringLiteral("screen")}));
    // LEFT is 200 pixels high here, so the 40 rows below it belong to no monitor.
    QVERIFY(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("LEFT"), QStringLiteral("120/32x200/53+0+0"),
                    QStringLiteral("none")}));
    auto restore = qScopeGuard([&] { removeMonitors(); });
    const QColor fill(10, 200, 90);
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved.bmp")), 200, 240, 4);
    // monitorBitmapPath gives the name because the login entry passes on just the primary's path
    // and the fill; the program it starts has to find this file by its name.
    const QString own = writePatternBitmap(monitorBitmapPath(path, QSize(120, 200)), 120, 200, 6);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.setPerMonitor(path, fill,
                                  {{Monitor{QStringLiteral("RIGHT"), QRect(120, 0, 200, 240), true}, path},
                                   {Monitor{QStringLiteral("LEFT"), QRect(0, 0, 120, 200), false}, own}}));
    const QImage screen = dump(ids().root);
    // Each monitor shows its own bitmap pixel for pixel; below the shorter one, the fill.
    QCOMPARE(screen.copy(120, 0, 200, 240), patternPicture(200, 240, 4));
    QCOMPARE(screen.copy(0, 0, 120, 200), patternPicture(120, 200, 6));
    QCOMPARE(screen.pixelColor(60, 220), fill);

    // At the next login the entry finds the other monitor's bitmap beside the primary's.
    QVERIFY(runTool(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00ff00")},
                    m_display->environment()));
    // The root is plain green at this point, so the picture compared next was drawn by the entry.
    launchEntry();
    QCOMPARE(dump(ids().root), screen);
    // Takes the wallpaper away while both monitors are still set; the guard removes those
    // afterwards.
    QVERIFY(desktop.set(QString(), fill));
}

void TestX11Wallpaper::removeLeavesNothingBehind()
{
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("a.bmp")), screenWidth, screenHeight, 3);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path, anyFill));
    const Ids shown = ids();
    QVERIFY(QFileInfo::exists(entryPath()));

    // An empty path means removal: both ids go, the pixmap is freed, the login entry is deleted
    // and the root turns black.
    QVERIFY(desktop.set(QString(), anyFill));
    const Ids after = ids();
    QCOMPARE(after.root, 0ul);
    QCOMPARE(after.esetroot, 0ul);
    QVERIFY2(!alive(shown.root), "the pixmap was not freed");
    QVERIFY(!QFileInfo::exists(entryPath()));
    const QImage screen = m_display->screenshot();
    QCOMPARE(screen.pixelColor(10, 10), QColor(Qt::black));
    QCOMPARE(screen.pixelColor(200, 100), QColor(Qt::black));

    // Removing with no wallpaper shown succeeds as well.
    QVERIFY(desktop.set(QString(), anyFill));
}

void TestX11Wallpaper::handsOverToOtherSetters()
{
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("a.bmp")), screenWidth, screenHeight, 4);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path, anyFill));
    const Ids ours = ids();

    // hsetroot frees a pixmap left the way we leave ours.
    QVERIFY(runTool(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#ff0000")},
                    m_display->environment()));
    const Ids theirs = ids();
    // hsetroot has to have put up a pixmap of its own, or the next check would not show that it
    // was hsetroot that freed ours.
    QVERIFY(theirs.root != 0 && theirs.root != ours.root);
    QVERIFY2(!alive(ours.root), "hsetroot did not recognise our pixmap as retained");

    // And ours frees theirs, and feh's.
    QVERIFY(desktop.set(path, anyFill));
    QVERIFY2(!alive(theirs.root), "hsetroot's pixmap was not freed");
    QProcess feh;
    QProcessEnvironment environment = m_display->environment();
    // feh gets the test folder as its home, and --no-fehbg keeps it from writing its script for
    // restoring the background.
    environment.insert(QStringLiteral("HOME"), m_folder->path());
    feh.setProcessEnvironment(environment);
    feh.start(QStringLiteral("feh"), {QStringLiteral("--no-fehbg"), QStringLiteral("--bg-fill"), path});
    QVERIFY(feh.waitForFinished(WaitLimitMs));
    QCOMPARE(feh.exitCode(), 0);
    const Ids fehs = ids();
    QVERIFY(fehs.root != 0 && fehs.root == fehs.esetroot);
    QVERIFY(desktop.set(QString(), anyFill));
    QVERIFY2(!alive(fehs.root), "feh's pixmap was not freed");
}

QProcessEnvironment TestX11Wallpaper::sessionEnvironment() const
{
    // Such variables of the desktop the tests run in would mislead the program:
    // restoreModeLeavesOtherDesktopsAlone shows for three of them that it then leaves the root as
    // it is, and launchEntry would wait in vain.
    QProcessEnvironment environment = m_display->environment();
    for (const char *name : {"PELLAVO_DESKTOP", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_SESSION_TYPE",
                             "WAYLAND_DISPLAY", "SWAYSOCK"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

void TestX11Wallpaper::launchEntry()
{
    // Needs a written entry and another pixmap on the root, which the callers put there with
    // hsetroot; the entry's work is recognised by the change of id. A failed check in here returns
    // from this method only, so the calling test still runs on to its own comparisons.
    const Ids before = ids();
    QVERIFY(runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath()}, sessionEnvironment()));
    // gio may return before the started program has drawn anything, so look at the root every 50
    // ms until the limit.
    QDeadlineTimer deadline(WaitLimitMs);
    while (ids().root == before.root && !deadline.hasExpired())
        QThread::msleep(50);
    QVERIFY(ids().root != before.root);
    QVERIFY(!alive(before.root));
}

void TestX11Wallpaper::loginEntryPutsPictureBack()
{
    // A bitmap smaller than the screen comes back as the set showed it, on the same fill.
    const QColor fill(200, 30, 60);
    // 200x100 is centred at x = (320 - 200) / 2 = 60 and y = (240 - 100) / 2 = 70, where the
    // pattern is looked for below.
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved.bmp")), 200, 100, 5);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path, fill));
    const QImage set = dump(ids().root);
    QVERIFY2(runTool(QStringLiteral("desktop-file-validate"), {entryPath()}, m_display->environment()),
             "entry does not validate");

    // A new login: the root shows something else until the entry runs.
    QVERIFY(runTool(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00ff00")},
                    m_display->environment()));
    launchEntry();
    const QImage restored = dump(ids().root);
    QCOMPARE(restored, set);
    QCOMPARE(restored.copy(60, 70, 200, 100), patternPicture(200, 100, 5));
    QCOMPARE(restored.pixelColor(0, 0), fill);
    QVERIFY(desktop.set(QString(), fill));
}

void TestX11Wallpaper::loginEntryOfEarlierVersionIsReplaced()
{
    // Earlier versions started a helper program that is no longer installed.
    QVERIFY(QDir().mkpath(autostart()));
    // The old entry lies at the very path the new one uses, so set has to replace the content and
    // not keep a file it finds. Otherwise launchEntry would see no new pixmap and run into its
    // limit.
    QFile old(entryPath());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("[Desktop Entry]\nType=Application\nName=Pellavo wallpaper\n"
              "Exec=/usr/local/bin/pellavo-restore-wallpaper /home/someone/PV_saved.bmp\n");
    old.close();
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved.bmp")), 50, 40, 7);
    QVERIFY(backend().set(path, anyFill));
    QVERIFY(runTool(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00ff00")},
                    m_display->environment()));
    launchEntry();
    // 50x40 is centred at x = (320 - 50) / 2 = 135 and y = (240 - 40) / 2 = 100.
    QCOMPARE(dump(ids().root).copy(135, 100, 50, 40), patternPicture(50, 40, 7));
}

void TestX11Wallpaper::loginEntryKeepsOddPathsWhole_data()
{
    // Names with characters that mean something in the Exec line of a desktop entry. Quotes, the
    // dollar sign, backquotes and backslashes need escaping inside a quoted word, % starts field
    // codes such as %f that a launcher replaces, and a bare line feed would end the line.
    QTest::addColumn<QString>("folder");
    QTest::newRow("blanks") << "My Pictures";
    QTest::newRow("quotes") << "say \"cheese\" it's";
    QTest::newRow("shell characters") << "$HOME `id` $(id) ; & | < > * ? ~ # ( )";
    QTest::newRow("backslash") << "back\\slash \\\\ \\n";
    QTest::newRow("field codes") << "%f %F %u 100%";
    QTest::newRow("equals") << "a=b";
    QTest::newRow("line feed and tab") << "two\nlines\tand tab";
    QTest::newRow("Japanese") << "壁紙 ｶﾞｿﾞｳ";
}

void TestX11Wallpaper::loginEntryKeepsOddPathsWhole()
{
    QFETCH(QString, folder);
    // The program's path has a blank too, so the quoting is tested for the program as well as for
    // its arguments.
    const QString bin = m_folder->filePath(QStringLiteral("my bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString recorder = writeStandIn(bin, QStringLiteral("restore"));
    const QString bitmap = m_folder->filePath(folder) + QStringLiteral("/PV_saved.bmp");
    const QColor fill(1, 2, 254);
    QVERIFY(AutostartEntry::write(autostart(), recorder, bitmap, fill));
    QVERIFY2(runTool(QStringLiteral("desktop-file-validate"), {entryPath()}, m_display->environment()),
             AutostartEntry::content(recorder, bitmap, fill).constData());

    QVERIFY(runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath()}, m_display->environment()));
    QDeadlineTimer deadline(WaitLimitMs);
    while (recordedCalls(bin, QStringLiteral("restore")).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    const QList<QStringList> calls = recordedCalls(bin, QStringLiteral("restore"));
    // One call with two words: a path split at a blank, or a character lost or doubled on the way,
    // would show here. The fill (1, 2, 254) arrives in hexadecimal as #0102fe.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first(), (QStringList{bitmap, QStringLiteral("#0102fe")}));
}

void TestX11Wallpaper::failuresAreReported()
{
    // Each failure is reported as false and told in one line: the desktop, the step, the cause.
    FailureLog log;
    // Takes the lines and empties the log, so the next check sees only what was logged after this
    // one. It has to be called after each failure, or the lines of two steps would add up and fail
    // the count.
    const auto toldOnce = [&log](const QString &start) {
        const QStringList lines = log.lines();
        log.clear();
        return lines.size() == 1 && lines.first().startsWith(start) && !lines.first().contains(u'\n');
    };
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("a.bmp")), 8, 8, 6);
    const QString program = QStringLiteral(PELLAVO_EXECUTABLE);
    QVERIFY(!X11Wallpaper(QStringLiteral(":9999"), program, autostart()).set(path, anyFill));
    QVERIFY(toldOnce(QStringLiteral("X11 root window: connecting to the display: cannot open display \":9999\"")));
    QVERIFY(!X11Wallpaper(QStringLiteral(":9999"), program, autostart()).set(QString(), anyFill));
    QVERIFY(toldOnce(QStringLiteral("X11 root window: connecting to the display: ")));
    // Without the program the login entry needs, the choice would not outlive the session.
    QVERIFY(!X11Wallpaper(m_display->name(), m_folder->filePath(QStringLiteral("missing")), autostart())
                 .set(path, anyFill));
    QVERIFY(toldOnce(QStringLiteral("X11 root window: writing the login entry: ")));
    QVERIFY(!QFileInfo::exists(entryPath()));
    // A file that is not a picture leaves the root as it was.
    const Ids before = ids();
    // Starts with BM as a real bitmap does, so a look at the first two bytes is not enough to turn
    // it down.
    QFile junk(m_folder->filePath(QStringLiteral("junk.bmp")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("BM not really");
    junk.close();
    QVERIFY(!backend().set(junk.fileName(), anyFill));
    QVERIFY(toldOnce(QStringLiteral("X11 root window: reading the bitmap: ") + junk.fileName()));
    QCOMPARE(ids().root, before.root);
    // An autostart folder that cannot be made.
    QVERIFY(!X11Wallpaper(m_display->name(), program, path + QStringLiteral("/autostart")).set(path, anyFill));
    // The folder was to lie below a.bmp, which is a regular file, so no directory can be made
    // there.
    QVERIFY(toldOnce(QStringLiteral("X11 root window: writing the login entry: ")));
    // The counterpart to the failures: a removal that works returns true and logs nothing.
    QVERIFY(backend().set(QString(), anyFill));
    QVERIFY(log.lines().isEmpty());
}

void TestX11Wallpaper::restoreModeReportsWhatItCannotDo_data()
{
    QTest::addColumn<QStringList>("words");
    // 1 is the exit code for a bitmap that cannot be read, 2 for a call that lacks words. The
    // column after it holds a piece of the message that names the cause.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing bitmap") << QStringList{m_folder->filePath(QStringLiteral("gone.bmp")), "#000000"} << 1
                                    << "gone.bmp";
    QTest::newRow("no colour") << QStringList{m_folder->filePath(QStringLiteral("a.bmp"))} << 2 << "fill colour";
    QTest::newRow("no words") << QStringList() << 2 << "fill colour";
}

void TestX11Wallpaper::restoreModeReportsWhatItCannotDo()
{
    QFETCH(QStringList, words);
    QFETCH(int, status);
    QFETCH(QString, said);
    writePatternBitmap(m_folder->filePath(QStringLiteral("a.bmp")), 8, 8, 8);
    const Ids before = ids();
    QProcess restore;
    QProcessEnvironment environment = sessionEnvironment();
    // The variable puts the program into restore mode, in which it takes its words as the bitmap
    // and the fill colour. HOME points to the test folder to keep the user's own files out of the
    // run.
    environment.insert(QStringLiteral("PELLAVO_RESTORE_WALLPAPER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), m_folder->path());
    restore.setProcessEnvironment(environment);
    restore.start(QStringLiteral(PELLAVO_EXECUTABLE), words);
    QVERIFY(restore.waitForFinished(WaitLimitMs));
    QCOMPARE(restore.exitCode(), status);
    // trimmed drops the line feed at the end, so one found afterwards means that more than a
    // single line was written.
    const QString error = QString::fromUtf8(restore.readAllStandardError()).trimmed();
    QVERIFY2(error.startsWith(QLatin1String("pellavo.desktop: X11 root window: ")) && error.contains(said)
                 && !error.contains(u'\n'),
             qPrintable(error));
    QCOMPARE(ids().root, before.root);
}

void TestX11Wallpaper::restoreModeLeavesOtherDesktopsAlone_data()
{
    // Each row adds one variable to an otherwise bare session. XDG_CURRENT_DESKTOP may hold a list
    // separated by colons, so in ubuntu:GNOME the desktop has to be recognised from the second
    // name.
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("XFCE") << "XDG_CURRENT_DESKTOP"
                          << "XFCE";
    QTest::newRow("GNOME") << "XDG_CURRENT_DESKTOP"
                           << "ubuntu:GNOME";
    QTest::newRow("Plasma") << "XDG_CURRENT_DESKTOP"
                            << "KDE";
    QTest::newRow("Plasma by session name") << "DESKTOP_SESSION"
                                            << "plasma";
    QTest::newRow("Wayland session") << "XDG_SESSION_TYPE"
                                     << "wayland";
}

void TestX11Wallpaper::restoreModeLeavesOtherDesktopsAlone()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    // The login entry runs in whatever session the user logs into later.
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved.bmp")), 8, 8, 9);
    const Ids before = ids();
    QProcess restore;
    // Starts without the variables that name a desktop, so the one inserted below is what the
    // program has to go by.
    QProcessEnvironment environment = sessionEnvironment();
    environment.insert(RestoreMode::variable(), RestoreMode::value());
    environment.insert(QStringLiteral("HOME"), m_folder->path());
    environment.insert(variable, value);
    restore.setProcessEnvironment(environment);
    restore.start(QStringLiteral(PELLAVO_EXECUTABLE), RestoreMode::arguments(path, QColor(1, 2, 3)));
    QVERIFY(restore.waitForFinished(WaitLimitMs));
    // Standing aside counts as success: exit code 0, nothing on standard error and the same pixmap
    // as before. The exit status comes first because the code means nothing after a crash.
    QCOMPARE(restore.exitStatus(), QProcess::NormalExit);
    QCOMPARE(restore.exitCode(), 0);
    QCOMPARE(restore.readAllStandardError(), QByteArray());
    QCOMPARE(ids().root, before.root);
}

// Without a GUI application the test needs no display of its own; the one it works on is started
// in initTestCase.
QTEST_GUILESS_MAIN(TestX11Wallpaper)
#include "tst_x11_wallpaper.moc"
