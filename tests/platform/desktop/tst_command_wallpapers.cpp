/*
 * Drives LxqtWallpaper and SwayWallpaper and judges them by the words their command line programs
 * received and by the files left on disk. main() first moves the run into a private home with its
 * own bus; init() then builds a fresh folder with programs, configuration and home for the test
 * about to run. A test prepares what the programs will answer through setStatus() and swayRuns(),
 * calls set() or setPerMonitor(), and reads the calls back with recordedCalls(). Calls pile up in
 * one log during a test, so later checks skip the earlier ones by count.
 */
#include "desktop_test_util.h"
#include "private_session.h"

#include "platform/desktop/lxqt_wallpaper.h"
#include "platform/desktop/sway_wallpaper.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// pcmanfm-qt and swaymsg are replaced by recording stand-ins first on PATH; the test holds the bus name
// of a running pcmanfm-qt desktop on a private session bus.
class TestCommandWallpapers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function, and for a data-driven
    // test around each row, so no row sees the calls or files of another.
    void init();
    void cleanup();
    void lxqtSetAndRemove();
    void lxqtRemoveShowsBackgroundOfProfile_data();
    void lxqtRemoveShowsBackgroundOfProfile();
    void lxqtProfileOfCommandLine_data();
    void lxqtProfileOfCommandLine();
    void lxqtStripsOfFillColour_data();
    void lxqtStripsOfFillColour();
    void lxqtLeavesOnlyThePictureShown();
    void lxqtRewritesNoPictureShown_data();
    void lxqtRewritesNoPictureShown();
    void lxqtTakesPrimaryMonitorsProportions();
    void lxqtWithoutRunningDesktopFails();
    void lxqtFailingExitFails();
    void failedSetKeepsShownPicture();
    void swaySetAndKeep();
    void swayRemovePutsBackUsersBackground_data();
    void swayRemovePutsBackUsersBackground();
    void swayRemoveFollowsRunningConfiguration();
    void swayAddsIncludeOnce();
    void swayWithoutConfigOfItsOwn();
    void swayWritesThroughLinkedConfig();
    void swayFailingExitChangesNothing();
    void swayRefusesWordsItWouldExpand_data();
    void swayRefusesWordsItWouldExpand();
    void swayGivesEachOutputItsOwnBitmap();
    void swayFailingPartwayKeepsWhatOutputsShow_data();
    void swayFailingPartwayKeepsWhatOutputsShow();

private:
    QString bitmap(const QString &folder, int seed);
    QString bin() const { return m_folder->filePath(QStringLiteral("bin")); }
    QString configHome() const { return m_folder->filePath(QStringLiteral("config")); }
    QString home() const { return m_folder->filePath(QStringLiteral("home")); }
    void setStatus(const QString &name, int status);
    // The bitmaps here have the screen's proportions unless a test says otherwise.
    LxqtWallpaper lxqt(const QString &program = QStringLiteral("pcmanfm-qt"), QSize screen = QSize(1280, 960)) const
    {
        // 1280 x 960 and the 8 x 6 bitmaps are both 4:3, so by default no strips are needed. Each
        // call builds a new object, so whatever one set has to know about the previous one must
        // come from the disk.
        return LxqtWallpaper(QDBusConnection::sessionBus(), configHome(), m_folder->filePath(QStringLiteral("cache")),
                             screen, program);
    }
    // What sway answers when asked for the configuration it runs.
    void swayRuns(const QByteArray &config);
    void writeFile(const QString &path, const QByteArray &content);

    // Replaced by the next init(), which deletes the folder of the test before it.
    std::unique_ptr<QTemporaryDir> m_folder;
    // PATH as it was before init() put bin() in front; cleanup() restores it.
    QByteArray m_path;
};

namespace {

// A file that cannot be opened gives a text of its own, so that a comparison fails visibly and is
// not mistaken for an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The slash and the end anchor make this match the whole file name: PV_saved, a hyphen and twelve
// lower-case hex digits. The plain PV_saved.bmp does not match.
const QRegularExpression freshName(QStringLiteral("/PV_saved-[0-9a-f]{12}\\.bmp$"));

} // namespace

void TestCommandWallpapers::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    for (const QString &dir : {bin(), configHome(), home()})
        QVERIFY(QDir().mkpath(dir));
    QVERIFY(!writeStandIn(bin(), QStringLiteral("pcmanfm-qt")).isEmpty());
    QVERIFY(!writeStandIn(bin(), QStringLiteral("swaymsg")).isEmpty());
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin()) + ':' + m_path);
    // Registering fails if another connection owns the name, so cleanup() has to give it up before
    // the next test.
    QVERIFY(QDBusConnection::sessionBus().registerService(LxqtWallpaper::serviceName()));
    // A running configuration without any output line, for the tests that do not set one
    // themselves.
    swayRuns("set $mod Mod4\n");
}

void TestCommandWallpapers::swayRuns(const QByteArray &config)
{
    writeFile(QDir(bin()).filePath(QStringLiteral("swaymsg.output")),
              QJsonDocument(QJsonObject{{QStringLiteral("config"), QString::fromUtf8(config)}}).toJson());
}

// Without restoring PATH, the next init() would save the changed value and put one more folder in
// front. Unregistering a name that a test has already given up does no harm, as the result is not
// looked at.
void TestCommandWallpapers::cleanup()
{
    qputenv("PATH", m_path);
    QDBusConnection::sessionBus().unregisterService(LxqtWallpaper::serviceName());
}

// Creates missing parent folders and replaces earlier content. A failing QVERIFY here returns from
// this helper alone: the test is marked as failed, but its remaining lines still run.
void TestCommandWallpapers::writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Puts a new picture under the same name by writing it beside the old one and renaming. A hard
// link to the earlier picture thus keeps its pixels, where writing into the file would change both
// names. Returns the path without checking that the steps worked, since QVERIFY cannot be used in
// a function that returns a value.
QString TestCommandWallpapers::bitmap(const QString &folder, int seed)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("PV_saved.bmp"));
    writePatternBitmap(path + QStringLiteral(".new"), 8, 6, seed);
    // QFile::rename does not replace an existing file, so the old name has to go first.
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".new"), path);
    return path;
}

void TestCommandWallpapers::setStatus(const QString &name, int status)
{
    QFile file(QDir(bin()).filePath(name + QStringLiteral(".status")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(status));
}

// Two pictures and a removal make four calls: one for each picture and two for the removal. The
// blank in the folder's name shows that the path travels inside a single argument.
void TestCommandWallpapers::lxqtSetAndRemove()
{
    LxqtWallpaper desktop = lxqt();
    const QString folder = m_folder->filePath(QStringLiteral("My Pictures"));
    QVERIFY(desktop.set(bitmap(folder, 1), anyFill));
    QVERIFY(desktop.set(bitmap(folder, 2), anyFill));
    // An empty path asks for the removal of the wallpaper.
    QVERIFY(desktop.set(QString(), anyFill));
    const QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("pcmanfm-qt"));
    QCOMPARE(calls.size(), 4);
    QStringList shown;
    for (int n = 0; n < 2; ++n) {
        // The size is checked first because a failing QCOMPARE leaves the test, so at(0) and at(1)
        // are not reached on a shorter list.
        QCOMPARE(calls.at(n).size(), 2);
        const QString option = calls.at(n).at(0);
        QVERIFY2(option.startsWith(QLatin1String("--set-wallpaper=") + folder), qPrintable(option));
        shown << option.mid(QStringLiteral("--set-wallpaper=").size());
        QVERIFY2(freshName.match(shown.constLast()).hasMatch(), qPrintable(shown.constLast()));
        QCOMPARE(calls.at(n).at(1), QStringLiteral("--wallpaper-mode=fit"));
    }
    // pcmanfm-qt caches by name: the second picture comes under a new one, the first is gone.
    QVERIFY(shown.at(0) != shown.at(1));
    QVERIFY(!QFileInfo::exists(shown.at(0)));
    // The removal has already run by now, and the second picture's file is still there with its
    // pixels unchanged.
    QCOMPARE(QImage(shown.at(1)), patternPicture(8, 6, 2));
    // In the colour mode alone pcmanfm-qt keeps drawing its picture: a plain one replaces it first.
    QCOMPARE(calls.at(2).size(), 2);
    QVERIFY(calls.at(2).at(0).startsWith(QLatin1String("--set-wallpaper=")));
    QCOMPARE(calls.at(2).at(1), QStringLiteral("--wallpaper-mode=stretch"));
    const QImage plain(calls.at(2).at(0).mid(QStringLiteral("--set-wallpaper=").size()));
    // One pixel is enough, since the stretch mode spreads it over the whole screen.
    QCOMPARE(plain.size(), QSize(1, 1));
    // Black, because this test writes no settings file that names a colour.
    QCOMPARE(plain.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(calls.at(3), QStringList{QStringLiteral("--wallpaper-mode=color")});
}

// The colour counts when it stands in the [Desktop] group; a BgColor elsewhere gives black, just
// as a missing key or a missing file does.
void TestCommandWallpapers::lxqtRemoveShowsBackgroundOfProfile_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("the user's colour") << QByteArray("[Desktop]\nWallpaperMode=fit\nBgColor=#336699\n")
                                       << QColor(0x33, 0x66, 0x99);
    QTest::newRow("no colour of the user's") << QByteArray("[Desktop]\nWallpaperMode=fit\n") << QColor(Qt::black);
    QTest::newRow("colour in another group") << QByteArray("[System]\nBgColor=#ffffff\n") << QColor(Qt::black);
    // Empty settings make the test write no file at all, not an empty one.
    QTest::newRow("no settings") << QByteArray() << QColor(Qt::black);
}

void TestCommandWallpapers::lxqtRemoveShowsBackgroundOfProfile()
{
    QFETCH(QByteArray, settings);
    QFETCH(QColor, shown);
    // The running desktop is this test, started without a profile: pcmanfm-qt's "default".
    if (!settings.isEmpty())
        writeFile(configHome() + QStringLiteral("/pcmanfm-qt/default/settings.conf"), settings);
    // A bait in another profile: red would show up in the picture if the wrong profile were read.
    writeFile(configHome() + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf"), "[Desktop]\nBgColor=#ff0000\n");
    QVERIFY(lxqt().set(QString(), anyFill));
    const QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("pcmanfm-qt"));
    QCOMPARE(calls.size(), 2);
    // The first of the two calls carries the one-pixel picture, the second just switches to the
    // colour mode.
    const QImage plain(calls.at(0).at(0).mid(QStringLiteral("--set-wallpaper=").size()));
    QCOMPARE(plain.pixelColor(0, 0), shown);
}

// Words as a process list would show them, with the program itself first. Without a usable profile
// option the answer is "default".
void TestCommandWallpapers::lxqtProfileOfCommandLine_data()
{
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<QString>("profile");
    QTest::newRow("LXQt's autostart") << QStringList{"pcmanfm-qt", "--desktop", "--profile=lxqt"} << "lxqt";
    QTest::newRow("separate word") << QStringList{"pcmanfm-qt", "--profile", "mine", "--desktop"} << "mine";
    QTest::newRow("short option") << QStringList{"/usr/bin/pcmanfm-qt", "-p", "lxqt", "--desktop"} << "lxqt";
    QTest::newRow("none") << QStringList{"pcmanfm-qt", "--desktop"} << "default";
    QTest::newRow("unreadable") << QStringList() << "default";
    // The option is the last word, so there is no value after it to take.
    QTest::newRow("option without value") << QStringList{"pcmanfm-qt", "--desktop", "--profile"} << "default";
    // After "--" words are file names, even those that look like options.
    QTest::newRow("a file named like it") << QStringList{"pcmanfm-qt", "--", "--profile=x"} << "default";
}

void TestCommandWallpapers::lxqtProfileOfCommandLine()
{
    QFETCH(QStringList, commandLine);
    QFETCH(QString, profile);
    QCOMPARE(pcmanfmProfile(commandLine), profile);
}

void TestCommandWallpapers::lxqtStripsOfFillColour_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QRect>("placed");
    // The bitmaps are 8 x 6.
    QTest::newRow("screen wider") << QSize(1600, 600) << QSize(16, 6) << QRect(4, 0, 8, 6);
    // At 8 columns, an 800 x 1000 screen needs 8 * 1000 / 800 = 10 rows, which leaves 2 above and
    // 2 below.
    QTest::newRow("screen taller") << QSize(800, 1000) << QSize(8, 10) << QRect(0, 2, 8, 6);
    // 8 * 1024 / 1280 is 6.4 rows, which rounds to the 6 the bitmap has, so no strip is added.
    QTest::newRow("rounded to the nearest row") << QSize(1280, 1024) << QSize(8, 6) << QRect(0, 0, 8, 6);
}

void TestCommandWallpapers::lxqtStripsOfFillColour()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, shown);
    QFETCH(QRect, placed);
    // pcmanfm-qt paints the strips of a fitted picture in a colour of its own: they come drawn.
    const QColor fill(0x20, 0x40, 0x80);
    QVERIFY(lxqt(QStringLiteral("pcmanfm-qt"), screen).set(bitmap(m_folder->filePath(QStringLiteral("p")), 1), fill));
    const QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("pcmanfm-qt"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).at(1), QStringLiteral("--wallpaper-mode=fit"));
    const QImage picture(calls.at(0).at(0).mid(QStringLiteral("--set-wallpaper=").size()));
    QCOMPARE(picture.size(), shown);
    const QImage pattern = patternPicture(8, 6, 1);
    // Compares pixel by pixel: inside "placed" the bitmap's own pixel, moved by the offset, and
    // outside it the fill colour. With a wider screen, x = 4 shows the bitmap's column 0, while x
    // = 3 and x = 12 are fill.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            QCOMPARE(picture.pixelColor(x, y),
                     placed.contains(x, y) ? pattern.pixelColor(x - placed.x(), y - placed.y()) : fill);
}

void TestCommandWallpapers::lxqtTakesPrimaryMonitorsProportions()
{
    // pcmanfm-qt takes one picture for every screen: the primary's, in the primary monitor's proportions.
    const QString path = bitmap(m_folder->filePath(QStringLiteral("p")), 1);
    const QString other = writePatternBitmap(m_folder->filePath(QStringLiteral("p/PV_saved-800x1000.bmp")), 8, 10, 2);
    const QList<MonitorBitmap> monitors{{Monitor{QStringLiteral("DP-1"), QRect(0, 0, 1600, 600), true}, path},
                                        {Monitor{QStringLiteral("DP-2"), QRect(1600, 0, 800, 1000), false}, other}};
    // The screen size is left empty, so the proportions can come from nowhere but the list of
    // monitors.
    QVERIFY(lxqt(QStringLiteral("pcmanfm-qt"), QSize()).setPerMonitor(path, anyFill, monitors));
    const QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("pcmanfm-qt"));
    QCOMPARE(calls.size(), 1);
    // The primary monitor is 8:3, which widens its 8 x 6 bitmap to 16 x 6. Had the second
    // monitor's bitmap been taken, the size would be 8 x 10.
    QCOMPARE(QImage(calls.at(0).at(0).mid(QStringLiteral("--set-wallpaper=").size())).size(), QSize(16, 6));
}

void TestCommandWallpapers::lxqtLeavesOnlyThePictureShown()
{
    // A bitmap of the screen's proportions goes as it is, another one with its strips drawn.
    const QString folder = m_folder->filePath(QStringLiteral("p"));
    const QString cache = m_folder->filePath(QStringLiteral("cache"));
    // Twelve characters between the last hyphen and the ending: this finds the fresh names, but
    // neither PV_saved.bmp nor screen-wallpaper.bmp.
    const QStringList fresh{QStringLiteral("*-????????????.bmp")};
    // The three sets alternate between a screen that needs strips, whose picture is made in the
    // cache, and one that does not, whose picture lies beside the bitmap. Each set must clear away
    // what the one before left in the other folder, although it is made by a new object.
    QVERIFY(lxqt(QStringLiteral("pcmanfm-qt"), QSize(1600, 600)).set(bitmap(folder, 1), anyFill));
    QVERIFY(lxqt().set(bitmap(folder, 2), anyFill));
    QCOMPARE(QDir(cache).entryList(fresh, QDir::Files), QStringList());
    QCOMPARE(QDir(folder).entryList(fresh, QDir::Files).size(), 1);
    QVERIFY(lxqt(QStringLiteral("pcmanfm-qt"), QSize(1600, 600)).set(bitmap(folder, 3), anyFill));
    QCOMPARE(QDir(cache).entryList(fresh, QDir::Files).size(), 1);
    QCOMPARE(QDir(folder).entryList(fresh, QDir::Files), QStringList());
}

void TestCommandWallpapers::lxqtRewritesNoPictureShown_data()
{
    // Both kinds of picture that are drawn into the cache: the bitmap with its strips, and the
    // plain one for a removal.
    QTest::addColumn<bool>("removing");
    QTest::addColumn<QString>("written");
    QTest::newRow("strips drawn") << false << "screen-wallpaper.bmp";
    QTest::newRow("plain background") << true << "plain-desktop.png";
}

// Holds the first file through a second hard link while the next set writes the same name. If that
// set wrote into the existing file, the held link would change with it; a new file put in its
// place leaves the link with the old pixels.
void TestCommandWallpapers::lxqtRewritesNoPictureShown()
{
    QFETCH(bool, removing);
    QFETCH(QString, written);
    // pcmanfm-qt is handed another name of the file written; the next set leaves that picture alone.
    LxqtWallpaper desktop = lxqt(QStringLiteral("pcmanfm-qt"), QSize(1600, 600));
    const QString folder = m_folder->filePath(QStringLiteral("p"));
    const auto setOnce = [&](int seed) {
        // Seed 1 gives the colour #111111 and seed 2 gives #222222, so the plain pictures of two
        // removals differ as well. The strips case tells its pictures apart by the bitmap's seed.
        writeFile(configHome() + QStringLiteral("/pcmanfm-qt/default/settings.conf"),
                  "[Desktop]\nBgColor=#" + QByteArray::number(seed * 111111) + "\n");
        return desktop.set(removing ? QString() : bitmap(folder, seed), anyFill);
    };
    QVERIFY(setOnce(1));
    const QString file = QDir(m_folder->filePath(QStringLiteral("cache"))).filePath(written);
    const QImage first(file);
    QVERIFY(!first.isNull());
    const QString held = m_folder->filePath(QStringLiteral("held"));
    // A hard link, not a symbolic one: it stays tied to the file's content when the name is
    // replaced. Both names lie in the test's folder, as hard links cannot cross file systems.
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(held).constData()), 0);
    QVERIFY(setOnce(2));
    QCOMPARE(QImage(held), first);
    // Proves that the second set did write a new picture; without this, a set that wrote nothing
    // would pass the check above.
    QVERIFY(QImage(file) != first);
}

void TestCommandWallpapers::lxqtWithoutRunningDesktopFails()
{
    // Alone, pcmanfm-qt exits with 0 and shows nothing: without a running desktop the set fails.
    QVERIFY(QDBusConnection::sessionBus().unregisterService(LxqtWallpaper::serviceName()));
    FailureLog log;
    LxqtWallpaper desktop = lxqt();
    QVERIFY(!desktop.set(bitmap(m_folder->path(), 1), anyFill));
    QVERIFY(!desktop.set(QString(), anyFill));
    // The check for a running desktop comes before the program is started, for a picture and for a
    // removal alike.
    QVERIFY(recordedCalls(bin(), QStringLiteral("pcmanfm-qt")).isEmpty());
    QCOMPARE(log.lines().size(), 2);
    // A failure line has to say which step failed and name the bus service that was looked for.
    for (const QString &line : log.lines())
        QVERIFY2(line.startsWith(QLatin1String("LXQt (pcmanfm-qt): finding the desktop: "))
                     && line.contains(QLatin1String("org.pcmanfm.PCManFM")),
                 qPrintable(line));
}

void TestCommandWallpapers::lxqtFailingExitFails()
{
    setStatus(QStringLiteral("pcmanfm-qt"), 1);
    FailureLog log;
    LxqtWallpaper desktop = lxqt();
    QVERIFY(!desktop.set(bitmap(m_folder->path(), 1), anyFill));
    QVERIFY(!desktop.set(QString(), anyFill));
    // A program that cannot be found fails at the start and not by its status, and its line must
    // say so with the name that was tried.
    QVERIFY(!lxqt(QStringLiteral("pcmanfm-qt-not-installed")).set(QString(), anyFill));
    // One line for each of the three sets, in order. The failing removal logs a single line,
    // although a successful one runs the program twice.
    QCOMPARE(log.lines(),
             (QStringList{QStringLiteral("LXQt (pcmanfm-qt): setting the wallpaper: pcmanfm-qt exited with status 1"),
                          QStringLiteral("LXQt (pcmanfm-qt): showing the plain background: pcmanfm-qt exited with "
                                         "status 1"),
                          QStringLiteral("LXQt (pcmanfm-qt): showing the plain background: pcmanfm-qt-not-installed "
                                         "could not be started: execvp: No such file or directory")}));
}

void TestCommandWallpapers::failedSetKeepsShownPicture()
{
    LxqtWallpaper desktop = lxqt();
    const QString folder = m_folder->filePath(QStringLiteral("pictures"));
    QVERIFY(desktop.set(bitmap(folder, 1), anyFill));
    // 16 is the length of "--set-wallpaper=", so what remains is the path.
    const QString shown = recordedCalls(bin(), QStringLiteral("pcmanfm-qt")).constFirst().constFirst().mid(16);
    setStatus(QStringLiteral("pcmanfm-qt"), 3);
    // The bitmap has already been replaced by the second picture when the set fails, so the first
    // picture survives just under the name that was shown.
    QVERIFY(!desktop.set(bitmap(folder, 2), anyFill));
    // The desktop still shows the first picture, so its file stays and no new name is left over.
    QCOMPARE(QImage(shown), patternPicture(8, 6, 1));
    // PV_saved.bmp, now with the second picture, and the fresh name of the first.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestCommandWallpapers::swaySetAndKeep()
{
    const QString config = configHome() + QStringLiteral("/sway/config");
    QDir().mkpath(configHome() + QStringLiteral("/sway"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The user's own background has to be a file that exists, because a removal leaves out
    // pictures that are not there.
    const QString own = bitmap(m_folder->filePath(QStringLiteral("own")), 9);
    // The last line has no line break at its end, so an include appended without one would run
    // into the user's background line.
    const QByteArray text = "set $mod Mod4\noutput * bg " + own.toUtf8() + " fill";
    file.write(text);
    file.close();
    // Sway is made to answer with the text the user wrote, without the include that the set is
    // about to add to the file.
    swayRuns(text);

    SwayWallpaper desktop(configHome(), home());
    const QString path = bitmap(m_folder->filePath(QStringLiteral("pictures")), 1);
    QVERIFY(desktop.set(path, QColor(0x12, 0xab, 0xef)));
    const QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("swaymsg"));
    QCOMPARE(calls.size(), 1);
    // Checked before at(3) is used below.
    QCOMPARE(calls.first().size(), 6);
    const QString shown = calls.first().at(3);
    // The fill colour covers what the picture leaves of the output.
    QCOMPARE(calls.first(), (QStringList{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"), shown,
                                         QStringLiteral("fit"), QStringLiteral("#12abef")}));
    QVERIFY(freshName.match(shown).hasMatch());
    QCOMPARE(QImage(shown), patternPicture(8, 6, 1));

    // The next login reads the same line through the include added to the user's configuration.
    QCOMPARE(readAll(desktop.snippetPath()),
             QByteArray("# The wallpaper Pellavo set last.\noutput * bg ") + shown.toUtf8() + " fit #12abef\n");
    // The expected text starts with a line break, which ends the user's last line; everything the
    // user wrote stays in front, untouched.
    const QByteArray withInclude =
        text + "\n# Keeps the wallpaper set by Pellavo after login.\ninclude " + desktop.snippetPath().toUtf8() + "\n";
    QCOMPARE(readAll(config), withInclude);

    // Removing shows the user's own background again, now and at the next login: sway's own plain
    // one first, over every output, then the configuration's.
    QVERIFY(desktop.set(QString(), anyFill));
    // Skips the one call made by the set.
    const QList<QStringList> removal = recordedCalls(bin(), QStringLiteral("swaymsg")).mid(1);
    // A removal asks for the configuration first and changes the background afterwards. Each of
    // its commands is passed as one argument, whereas a set passes its words separately.
    QCOMPARE(removal, (QList<QStringList>{{QStringLiteral("-t"), QStringLiteral("get_config"), QStringLiteral("-r")},
                                          {QStringLiteral("output * bg #3f3f3f solid_color")},
                                          {QStringLiteral("output * bg ") + own + QStringLiteral(" fill")}}));
    // The included file stays but names no background any more, so the include in the user's
    // configuration can remain where it is.
    QVERIFY(!readAll(desktop.snippetPath()).contains("output"));
    QCOMPARE(readAll(config), withInclude);
}

// Each row pairs a configuration with the background commands that must be found in it, in order.
// Where none is usable, sway's plain grey stands in.
void TestCommandWallpapers::swayRemovePutsBackUsersBackground_data()
{
    // "@" stands for the folder of pictures that exist, "%" for the configuration's folder.
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("none: sway's own grey")
        << QByteArray("set $mod Mod4\n") << QStringList{QStringLiteral("output * bg #3f3f3f solid_color")};
    // Replacing $wall first would turn $wallmode into "@/sea.pngmode", so the longer name has to
    // be matched first.
    QTest::newRow("variables, longest name first")
        << QByteArray("set $wall @/sea.png\nset $wallmode fill\n  output * bg $wall $wallmode\n")
        << QStringList{QStringLiteral("output * bg @/sea.png fill")};
    // The commented line yields nothing. The backslash joins two lines, and the indentation
    // between them shrinks to one blank.
    QTest::newRow("comments and continued lines")
        << QByteArray("# output * bg @/not/this.png fill\noutput HDMI-A-1 \\\n    bg @/a.png center #000000\n")
        << QStringList{QStringLiteral("output HDMI-A-1 bg @/a.png center #000000")};
    // A bg line inside a block becomes a command for the block's output; the mode line is dropped.
    QTest::newRow("blocks") << QByteArray("output eDP-1 {\n  mode 1920x1080\n  bg @/b.png stretch\n}\n")
                            << QStringList{QStringLiteral("output eDP-1 bg @/b.png stretch")};
    // The lines are kept as they were written, with "background" in full and with the position
    // that stands before bg.
    QTest::newRow("several, in order") << QByteArray("output * background #102030 solid_color\n"
                                                     "output DP-2 pos 0 0 bg @/c.png tile\n")
                                       << QStringList{QStringLiteral("output * background #102030 solid_color"),
                                                      QStringLiteral("output DP-2 pos 0 0 bg @/c.png tile")};
    QTest::newRow("other output settings only")
        << QByteArray("output * scale 2\n") << QStringList{QStringLiteral("output * bg #3f3f3f solid_color")};
    // Includes through the home folder, through a pattern relative to the configuration's folder,
    // whose matches come in name order, and one of a missing file, which adds nothing.
    QTest::newRow("included files") << QByteArray(
        "include ~/inc/first.conf\ninclude parts/*.conf\ninclude $HOME/missing.conf\n")
                                    << QStringList{QStringLiteral("output * bg @/first.png fill"),
                                                   QStringLiteral("output * bg @/p1.png fit"),
                                                   QStringLiteral("output * bg @/p2.png fit")};
    // Sway logs a picture it cannot find and keeps showing what it had: Pellavo's.
    QTest::newRow("a picture that is not there draws nothing")
        << QByteArray("output * bg /usr/share/backgrounds/sway/not-installed.png fill\n")
        << QStringList{QStringLiteral("output * bg #3f3f3f solid_color")};
    // The expected path climbs from config/sway to the test's home folder, which shows that "~"
    // was replaced by the home given to the constructor.
    QTest::newRow("only the pictures that are there")
        << QByteArray("output * bg @/missing.png fill\noutput DP-1 bg ~/home-picture.png center\n")
        << QStringList{QStringLiteral("output DP-1 bg %/../../home/home-picture.png center")};
    QTest::newRow("relative names in full")
        << QByteArray("output * bg local.png fill\n") << QStringList{QStringLiteral("output * bg %/local.png fill")};
}

void TestCommandWallpapers::swayRemovePutsBackUsersBackground()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, commands);
    const QString pictures = m_folder->filePath(QStringLiteral("pics"));
    const QString folder = configHome() + QStringLiteral("/sway");
    // The content is no real image, since these cases turn on whether the file exists. The names
    // "missing" and "not-installed" are left out on purpose.
    for (const char *name : {"sea", "a", "b", "c", "first", "p1", "p2"})
        writeFile(pictures + u'/' + QLatin1String(name) + QStringLiteral(".png"), "picture");
    writeFile(folder + QStringLiteral("/local.png"), "picture");
    writeFile(home() + QStringLiteral("/home-picture.png"), "picture");
    config.replace('@', pictures.toUtf8());
    writeFile(home() + QStringLiteral("/inc/first.conf"), "output * bg " + pictures.toUtf8() + "/first.png fill\n");
    writeFile(folder + QStringLiteral("/parts/1.conf"), "output * bg " + pictures.toUtf8() + "/p1.png fit\n");
    writeFile(folder + QStringLiteral("/parts/2.conf"), "output * bg " + pictures.toUtf8() + "/p2.png fit\n");
    writeFile(folder + QStringLiteral("/config"), config);
    // Sway's answer equals the file as it stands before the set below adds its include.
    swayRuns(config);
    // cleanPath folds the dots inside the command: ".../config/sway/../../home/home-picture.png"
    // becomes ".../home/home-picture.png". The commands hold no other dots or doubled slashes for
    // it to change.
    for (QString &command : commands)
        command = QDir::cleanPath(command.replace(u'@', pictures).replace(u'%', folder));
    SwayWallpaper desktop(configHome(), home());
    // Pellavo's own line is never taken for the user's.
    QVERIFY(desktop.set(bitmap(m_folder->filePath(QStringLiteral("pictures")), 1), anyFill));
    QCOMPARE(desktop.usersBackgrounds(), std::optional<QStringList>(commands));
    QVERIFY(desktop.set(QString(), anyFill));
    QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("swaymsg"));
    // Three calls came before the removal's commands: the set, the question asked by
    // usersBackgrounds() and the question asked by the removal itself.
    calls.remove(0, 3);
    // Sway's own plain background goes first over every output, so that an output the configuration
    // names no picture for does not keep Pellavo's.
    QList<QStringList> expected{{QStringLiteral("output * bg #3f3f3f solid_color")}};
    // When the plain grey is all there is, it is sent once and not repeated.
    for (const QString &command : std::as_const(commands))
        if (command != expected.constFirst().constFirst())
            expected << QStringList{command};
    QCOMPARE(calls, expected);
}

void TestCommandWallpapers::swayRemoveFollowsRunningConfiguration()
{
    // Sway was started with a configuration of its own (sway -c): the files where sway looks first
    // say something else, and the system's names a picture that is not installed.
    writeFile(configHome() + QStringLiteral("/sway/config"),
              "include /etc/sway/config\noutput * bg /usr/share/backgrounds/sway/Sway_Wallpaper_Blue.png fill\n");
    // The answer differs from the file on purpose: the colour checked below can come from nowhere
    // but the running configuration.
    swayRuns("output * bg #204060 solid_color\n");
    SwayWallpaper desktop(configHome(), home());
    QVERIFY(desktop.set(bitmap(m_folder->filePath(QStringLiteral("pictures")), 1), anyFill));
    QVERIFY(desktop.set(QString(), anyFill));
    QCOMPARE(recordedCalls(bin(), QStringLiteral("swaymsg")).constLast(),
             QStringList{QStringLiteral("output * bg #204060 solid_color")});

    // When sway does not say, nothing is guessed: the removal fails and says why.
    setStatus(QStringLiteral("swaymsg"), 2);
    FailureLog log;
    QVERIFY(!desktop.set(QString(), anyFill));
    QCOMPARE(log.lines(), QStringList{QStringLiteral("sway: asking sway for the configuration it runs: swaymsg exited "
                                                     "with status 2")});
    setStatus(QStringLiteral("swaymsg"), 0);
    log.clear();
    // Valid JSON and a status of 0, but a list of results instead of an object with a "config"
    // entry: success of the program alone is not enough.
    writeFile(QDir(bin()).filePath(QStringLiteral("swaymsg.output")), "[{\"success\": true}]\n");
    QVERIFY(!desktop.set(QString(), anyFill));
    QCOMPARE(log.lines().size(), 1);
    // Just the beginning is compared, so the rest of the line may give details of the answer.
    QVERIFY2(log.lines().constFirst().startsWith(
                 QLatin1String("sway: asking sway for the configuration it runs: the answer holds no configuration")),
             qPrintable(log.lines().constFirst()));
}

void TestCommandWallpapers::swayAddsIncludeOnce()
{
    // The older place in the home folder, which sway looks at before the one under the
    // configuration folder.
    const QString config = home() + QStringLiteral("/.sway/config");
    QDir().mkpath(home() + QStringLiteral("/.sway"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("set $mod Mod4\n");
    file.close();
    SwayWallpaper desktop(configHome(), home());
    const QString path = bitmap(m_folder->filePath(QStringLiteral("pictures")), 1);
    QVERIFY(desktop.set(path, anyFill));
    // The same picture again, and then a removal: none of the later calls may add a second
    // include.
    QVERIFY(desktop.set(path, anyFill));
    QVERIFY(desktop.set(QString(), anyFill));
    QCOMPARE(readAll(config).count("include "), 1);
    // A new file there would go unread, as sway stops at the first configuration it finds.
    QVERIFY2(!QFileInfo::exists(configHome() + QStringLiteral("/sway/config")),
             "the configuration sway reads first is used");
}

void TestCommandWallpapers::swayWithoutConfigOfItsOwn()
{
    SwayWallpaper desktop(configHome(), home());
    QVERIFY(desktop.set(bitmap(m_folder->filePath(QStringLiteral("pictures")), 1), anyFill));
    // There was no configuration, so the set had to create one. Sway reads a user's file instead
    // of the system's, so the new file has to include the system's, or the user would lose the key
    // bindings at the next login.
    const QByteArray config = readAll(configHome() + QStringLiteral("/sway/config"));
    QVERIFY2(config.endsWith(QByteArray("include ") + desktop.snippetPath().toUtf8() + "\n"), config.constData());
    // The expected result depends on the machine: the system's file is included exactly when it
    // exists there.
    QCOMPARE(config.contains("include /etc/sway/config\n"), QFileInfo::exists(QStringLiteral("/etc/sway/config")));
}

void TestCommandWallpapers::swayWritesThroughLinkedConfig()
{
    // Many users keep their configuration in a folder of its own and link to it. Replacing the
    // link by a new file would cut that tie, so the text must arrive in the file behind it.
    const QString real = m_folder->filePath(QStringLiteral("dotfiles/sway-config"));
    QDir().mkpath(QFileInfo(real).absolutePath());
    QFile file(real);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("set $mod Mod4\n");
    file.close();
    QDir().mkpath(configHome() + QStringLiteral("/sway"));
    const QString link = configHome() + QStringLiteral("/sway/config");
    QVERIFY(QFile::link(real, link));
    SwayWallpaper desktop(configHome(), home());
    QVERIFY(desktop.set(bitmap(m_folder->filePath(QStringLiteral("pictures")), 1), anyFill));
    // Both halves matter: the link is still a link, and the include is in the real file.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(readAll(real).contains("include "));
}

void TestCommandWallpapers::swayFailingExitChangesNothing()
{
    setStatus(QStringLiteral("swaymsg"), 1);
    FailureLog log;
    SwayWallpaper desktop(configHome(), home());
    QVERIFY(!desktop.set(bitmap(m_folder->filePath(QStringLiteral("pictures")), 1), anyFill));
    QVERIFY(!desktop.set(QString(), anyFill));
    // The picture is shown first and the login files are written afterwards, so a refused command
    // leaves neither the included file nor a new configuration behind.
    QVERIFY(!QFileInfo::exists(desktop.snippetPath()));
    QVERIFY(!QFileInfo::exists(configHome() + QStringLiteral("/sway/config")));
    // The set and the removal fail at different steps: the removal already stops at its question
    // and sends no background command.
    QCOMPARE(log.lines(),
             (QStringList{QStringLiteral("sway: setting the background: swaymsg exited with status 1"),
                          QStringLiteral("sway: asking sway for the configuration it runs: swaymsg exited with "
                                         "status 1")}));
}

// Folder names that would not survive as one word in a sway command: blanks split them, ";" and
// "," end a command, and the others are quoted or expanded.
void TestCommandWallpapers::swayRefusesWordsItWouldExpand_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("blank") << "My Pictures";
    QTest::newRow("command substitution") << "$(touch owned)";
    QTest::newRow("backquote") << "`touch owned`";
    QTest::newRow("command separator") << "a;exec touch owned";
    QTest::newRow("comma") << "a,b";
    QTest::newRow("quote") << "it's";
    QTest::newRow("glob") << "pic*";
}

void TestCommandWallpapers::swayRefusesWordsItWouldExpand()
{
    QFETCH(QString, folder);
    SwayWallpaper desktop(configHome(), home());
    // The bitmap does exist in that folder, so it is the path's characters that make the set fail,
    // and this happens before swaymsg is started or a file is written.
    QVERIFY(!desktop.set(bitmap(m_folder->filePath(folder), 1), anyFill));
    QVERIFY(recordedCalls(bin(), QStringLiteral("swaymsg")).isEmpty());
    QVERIFY(!QFileInfo::exists(desktop.snippetPath()));
    // Letters of any script pass: Japanese folder names are common here.
    QVERIFY(isPlainSwayWord(QStringLiteral("/home/太郎/壁紙/PV_saved-0123456789ab.bmp")));
}

void TestCommandWallpapers::swayGivesEachOutputItsOwnBitmap()
{
    swayRuns("output * bg #204060 solid_color\n");
    const QString folder = m_folder->filePath(QStringLiteral("pictures"));
    const QString path = bitmap(folder, 1);
    // Differs from the common bitmap in size and seed, so the checks below can tell which of the
    // two an output received.
    const QString own = writePatternBitmap(QDir(folder).filePath(QStringLiteral("PV_saved-16x10.bmp")), 16, 10, 2);
    // The first monitor uses the same bitmap as "*", so it needs no command of its own.
    const QList<MonitorBitmap> monitors{{Monitor{QStringLiteral("HEADLESS-1"), QRect(0, 0, 8, 6), true}, path},
                                        {Monitor{QStringLiteral("HEADLESS-2"), QRect(8, 0, 16, 10), false}, own},
                                        // A name sway would split into two commands is not given one of its own.
                                        {Monitor{QStringLiteral("odd;name"), QRect(24, 0, 16, 10), false}, own}};
    SwayWallpaper desktop(configHome(), home());
    QVERIFY(desktop.setPerMonitor(path, QColor(0x12, 0xab, 0xef), monitors));
    const QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("swaymsg"));
    // Three monitors, but two commands: one for all outputs and one for HEADLESS-2. The order
    // matters, since a later "*" would cover the single output again.
    QCOMPARE(calls.size(), 2);
    // Every output first, then the one with a bitmap of its own, each fitted on the fill colour.
    QCOMPARE(calls.at(0).mid(0, 3), (QStringList{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg")}));
    QCOMPARE(QImage(calls.at(0).at(3)), patternPicture(8, 6, 1));
    QCOMPARE(calls.at(1).mid(0, 3),
             (QStringList{QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("bg")}));
    QCOMPARE(QImage(calls.at(1).at(3)), patternPicture(16, 10, 2));
    // The output gets a fresh name for its picture, not the file that was handed in.
    QVERIFY(calls.at(1).at(3) != own);
    for (const QStringList &call : calls)
        QCOMPARE(call.mid(4), (QStringList{QStringLiteral("fit"), QStringLiteral("#12abef")}));
    // The next login shows the same.
    QCOMPARE(readAll(desktop.snippetPath()), QByteArray("# The wallpaper Pellavo set last.\n")
                                                 + calls.at(0).join(u' ').toUtf8() + '\n'
                                                 + calls.at(1).join(u' ').toUtf8() + '\n');
    // Removing clears every output, the one with its own line too, before the configuration's background.
    QVERIFY(desktop.set(QString(), anyFill));
    // Skips the two calls of the set and the removal's question.
    QCOMPARE(recordedCalls(bin(), QStringLiteral("swaymsg")).mid(3),
             (QList<QStringList>{{QStringLiteral("output * bg #3f3f3f solid_color")},
                                 {QStringLiteral("output * bg #204060 solid_color")}}));
}

void TestCommandWallpapers::swayFailingPartwayKeepsWhatOutputsShow_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("loginFileBlocked");
    QTest::newRow("second output refused") << "HEADLESS-2" << false;
    // With no output refused, both commands succeed, and the failure comes from the login file.
    QTest::newRow("login file not written") << QString() << true;
}

// Whatever the point of failure, an output that already took its new picture must still find that
// file on disk.
void TestCommandWallpapers::swayFailingPartwayKeepsWhatOutputsShow()
{
    QFETCH(QString, refused);
    QFETCH(bool, loginFileBlocked);
    // This swaymsg takes every command but those for one output, and notes the pictures it was given.
    const QString swaymsg = QDir(bin()).filePath(QStringLiteral("swaymsg"));
    QFile::remove(swaymsg);
    // The words are "output", the name, "bg" and the picture, so $2 is compared with the refused
    // output and $4 is noted. An empty name matches no command. A refused command exits before its
    // picture is noted.
    writeFile(swaymsg, "#!/bin/sh\n[ \"$2\" = \"" + refused.toUtf8()
                           + "\" ] && exit 1\nprintf '%s\\n' \"$4\" >> \"$(dirname \"$0\")/shown\"\nexit 0\n");
    // A file from writeFile() is not executable.
    QVERIFY(QFile::setPermissions(swaymsg, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    SwayWallpaper desktop(configHome(), home());
    // A folder with something in it stands where the login file belongs, so that file can neither
    // be opened for writing nor be moved into place.
    if (loginFileBlocked)
        QVERIFY(QDir().mkpath(desktop.snippetPath() + QStringLiteral("/in-the-way")));
    const QString folder = m_folder->filePath(QStringLiteral("pictures"));
    const QString path = bitmap(folder, 1);
    const QString own = writePatternBitmap(QDir(folder).filePath(QStringLiteral("PV_saved-16x10.bmp")), 16, 10, 2);
    const QList<MonitorBitmap> monitors{{Monitor{QStringLiteral("HEADLESS-1"), QRect(0, 0, 8, 6), true}, path},
                                        {Monitor{QStringLiteral("HEADLESS-2"), QRect(8, 0, 16, 10), false}, own}};
    FailureLog log;
    QVERIFY(!desktop.setPerMonitor(path, anyFill, monitors));
    const QStringList shown =
        QString::fromUtf8(readAll(QDir(bin()).filePath(QStringLiteral("shown")))).split(u'\n', Qt::SkipEmptyParts);
    // With the login file blocked both outputs had taken their pictures; otherwise just the first
    // command got through.
    QCOMPARE(shown.size(), loginFileBlocked ? 2 : 1);
    // Loading the pictures by the noted names, after the failed call has returned, proves that its
    // clean-up left them in place.
    QCOMPARE(QImage(shown.at(0)), patternPicture(8, 6, 1));
    if (loginFileBlocked)
        QCOMPARE(QImage(shown.at(1)), patternPicture(16, 10, 2));
}

// Written out instead of using Qt's macro, because the private copy has to be started between
// creating the application and running the tests. The outer process just passes on the inner one's
// exit code.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A bus of its own is needed because init() claims the service name there, which on the user's
    // bus could already belong to the real desktop.
    if (const auto code = rerunInPrivateHome(true))
        return *code;
    TestCommandWallpapers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_command_wallpapers.moc"
