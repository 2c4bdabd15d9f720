/*
 * Exercises an XfceWallpaper backend against a live xfce4-desktop channel: a test seeds backdrop
 * properties with xfconf-query, calls set or setPerMonitor, then checks the properties and the
 * pixels of the picture files they name. An empty path passed to set means removal, which is
 * expected to give the earlier values back with the picture switched off. State lives in two
 * places, the channel and a temporary folder holding the bitmaps and the backend's saved.json, and
 * both are renewed around every test function. The custom main has to settle the private
 * environment before any test touches the session bus.
 */
#include "desktop_test_util.h"
#include "private_session.h"

#include "platform/desktop/xfce_wallpaper.h"
#include "platform/monitor_bitmaps.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Talks to the real xfconfd, started on demand on the test's private bus, and reads back with
// xfconf-query as another process.
class TestXfceWallpaper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before every test function and cleanup after it, so no test sees the
    // bitmaps, the saved settings or the backdrops of the one before.
    void init();
    void cleanup();
    void emptyChannelGetsOneBackdrop();
    void everyExistingBackdropFollows();
    void eachConnectorShowsItsOwnBitmap();
    void failedSetKeepsWhatBackdropsName();
    void removeSwitchesPicturesOff();
    void removeGivesBackOwnBackground();
    void unreachableServiceFails();

private:
    // Writes a picture made from the seed to one fixed path and returns that path; a later call
    // replaces the earlier content.
    QString bitmap(int seed);
    // Needs the folder made by init. Backends built within one test share the same saved.json,
    // while the next test starts without one.
    XfceWallpaper backend(const QString &output) const
    {
        return XfceWallpaper(QDBusConnection::sessionBus(), output, m_folder->filePath(QStringLiteral("saved.json")));
    }
    // Replacing the pointer in init destroys the previous QTemporaryDir, which deletes that folder
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {

const QString channel = QStringLiteral("xfce4-desktop");

// The trailing newline is trimmed so that values compare directly. When the tool gives no result
// the text <missing> comes back, which keeps an absent property apart from one holding an empty
// string.
QString query(const QString &property)
{
    const auto out =
        runTool(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-p"), property});
    return out ? QString::fromUtf8(out->trimmed()) : QStringLiteral("<missing>");
}

// Adds a property that does not exist yet: -n asks xfconf-query to create it, and it then needs
// the type as well. One value fits here, so array properties such as rgba1 have to be written out
// by the caller. A failed QVERIFY marks the test as failed but returns from this helper alone.
void create(const QString &property, const QString &type, const QString &value)
{
    QVERIFY(runTool(QStringLiteral("xfconf-query"),
                    {QStringLiteral("-c"), channel, QStringLiteral("-p"), property, QStringLiteral("-n"),
                     QStringLiteral("-t"), type, QStringLiteral("-s"), value}));
}

// Reads an array of four doubles as red, green, blue and alpha. For an array xfconf-query prints
// other text besides the values, so lines that don't parse as a number are skipped. QColor keeps
// 16 bits a channel, which absorbs the rounding of the printed decimals: 0x20 is 32/255, about
// 0.12549, and comes back as 0x20.
QColor colour(const QString &property)
{
    const QStringList lines = query(property).split(u'\n');
    QList<double> components;
    for (const QString &line : lines) {
        bool number = false;
        const double value = line.trimmed().toDouble(&number);
        if (number)
            components << value;
    }
    // A missing property or one of another length gives an invalid QColor, which equals none of
    // the colours the tests expect.
    if (components.size() != 4)
        return {};
    return QColor::fromRgbF(components.at(0), components.at(1), components.at(2), components.at(3));
}

// Lists the full paths of the properties in the channel, in the order the tool prints them; a
// failed call gives an empty list.
QStringList properties()
{
    const auto out = runTool(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-l")});
    return out ? QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

} // namespace

void TestXfceWallpaper::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// The result is not checked, because a test may have left nothing under /backdrop to reset.
void TestXfceWallpaper::cleanup()
{
    // Each case starts from an empty channel.
    runTool(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-p"),
                                             QStringLiteral("/backdrop"), QStringLiteral("-r"), QStringLiteral("-R")});
}

QString TestXfceWallpaper::bitmap(int seed)
{
    const QString path = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    // The bitmap is completed under a second name and then moved into place. QFile::rename refuses
    // to overwrite, so the old file has to be removed first.
    const QString fresh = path + QStringLiteral(".new");
    writePatternBitmap(fresh, 32, 24, seed);
    QFile::remove(path);
    QFile::rename(fresh, path);
    return path;
}

void TestXfceWallpaper::emptyChannelGetsOneBackdrop()
{
    XfceWallpaper desktop = backend(QStringLiteral("HDMI-1"));
    const QString path = bitmap(1);
    QVERIFY(desktop.set(path, QColor(0x20, 0x40, 0x80)));
    const QString property = QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image");
    const QString first = query(property);
    // The property names a file beside the bitmap that was passed in, so the checks read whatever
    // file it names and don't assume a name.
    QCOMPARE(QFileInfo(first).absolutePath(), m_folder->path());
    QCOMPARE(QImage(first), patternPicture(32, 24, 1));
    // The whole bitmap, scaled to fit, on the fill colour.
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/image-style")), QStringLiteral("4"));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/color-style")), QStringLiteral("0"));
    QCOMPARE(colour(QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/rgba1")), QColor(0x20, 0x40, 0x80));
    // Exactly the four properties checked above: last-image, image-style, color-style and rgba1.
    // Anything more would mean that the backend left extra settings in the channel.
    QCOMPARE(properties().size(), 4);

    // A second set of the same name with new content names a new file, so the desktop reloads it.
    QVERIFY(desktop.set(bitmap(2), anyFill));
    const QString second = query(property);
    QVERIFY(second != first);
    QCOMPARE(QImage(second), patternPicture(32, 24, 2));
    // The superseded file is deleted once the new one is shown, so repeated sets don't pile up
    // copies in the folder.
    QVERIFY(!QFileInfo::exists(first));
}

void TestXfceWallpaper::everyExistingBackdropFollows()
{
    // Two monitors, one of them with two workspaces, and none of them the connector given to the
    // backend below.
    const QStringList images{QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace0/last-image"),
                             QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace1/last-image"),
                             QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/last-image")};
    for (const QString &image : images)
        create(image, QStringLiteral("string"), QStringLiteral("/usr/share/backgrounds/xfce/old.png"));
    // Whatever the style before (xfdesktop's own first one, zoomed, crops), the whole picture shows.
    create(QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace0/image-style"), QStringLiteral("int"),
           QStringLiteral("5"));
    create(QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace1/image-style"), QStringLiteral("int"),
           QStringLiteral("0"));

    // HDMI-1 has no backdrop here. The connector given to the backend matters when the channel is
    // empty, as in emptyChannelGetsOneBackdrop, and must not add a backdrop when others exist.
    XfceWallpaper desktop = backend(QStringLiteral("HDMI-1"));
    QVERIFY(desktop.set(bitmap(3), anyFill));
    const QString shown = query(images.first());
    QCOMPARE(QImage(shown), patternPicture(32, 24, 3));
    // One file serves all three backdrops, so the property values themselves are equal, not just
    // the pictures.
    for (const QString &image : images)
        QCOMPARE(query(image), shown);
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace0/image-style")), QStringLiteral("4"));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace1/image-style")), QStringLiteral("4"));
    // This backdrop had no image-style at all, so the set has to create the property as well as
    // change existing ones.
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/image-style")), QStringLiteral("4"));
    QVERIFY2(!properties().join(u' ').contains(QLatin1String("HDMI-1")), "no default backdrop beside existing ones");
}

void TestXfceWallpaper::eachConnectorShowsItsOwnBitmap()
{
    // xfdesktop wrote backdrops for two of the monitors; the third it has not met yet.
    const QStringList written{QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace0/last-image"),
                              QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/last-image"),
                              QStringLiteral("/backdrop/screen0/monitorDP-2/workspace1/last-image")};
    for (const QString &image : written)
        create(image, QStringLiteral("string"), QStringLiteral("/usr/share/backgrounds/xfce/old.png"));
    const QString path = bitmap(1);
    const QString own = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved-40x30.bmp")), 40, 30, 2);
    // The connector name in each entry picks the backdrops. DP-2 has two workspaces and both must
    // get its bitmap; HDMI-1 has none and gets a new workspace0. The two 40x30 monitors share one
    // source file.
    const QList<MonitorBitmap> monitors{{Monitor{QStringLiteral("eDP-1"), QRect(0, 0, 32, 24), true}, path},
                                        {Monitor{QStringLiteral("DP-2"), QRect(32, 0, 40, 30), false}, own},
                                        {Monitor{QStringLiteral("HDMI-1"), QRect(72, 0, 40, 30), false}, own}};
    XfceWallpaper desktop = backend(QStringLiteral("eDP-1"));
    QVERIFY(desktop.setPerMonitor(path, QColor(0x20, 0x40, 0x80), monitors));
    QCOMPARE(QImage(query(written.at(0))), patternPicture(32, 24, 1));
    for (const QString &image :
         {written.at(1), written.at(2), QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image")}) {
        QCOMPARE(QImage(query(image)), patternPicture(40, 30, 2));
        // Under a name of its own each time, so the desktop reloads it.
        QVERIFY(query(image) != own);
        // The name last-image has ten characters, so chopping ten leaves the backdrop's prefix
        // with its slash, to which the sibling property is appended.
        QCOMPARE(query(image.chopped(10) + QStringLiteral("image-style")), QStringLiteral("4"));
        QCOMPARE(colour(image.chopped(10) + QStringLiteral("rgba1")), QColor(0x20, 0x40, 0x80));
    }

    // The removal takes the pictures off every connector, and the backdrop made for the third goes.
    QVERIFY(desktop.set(QString(), anyFill));
    for (const QString &image : written)
        QCOMPARE(query(image), QStringLiteral("/usr/share/backgrounds/xfce/old.png"));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image")),
             QStringLiteral("<missing>"));
}

// When a set fails halfway, the files that backdrops may still name must stay on disk, both from
// the last good set and from the failed one. The next set that succeeds clears both.
void TestXfceWallpaper::failedSetKeepsWhatBackdropsName()
{
    XfceWallpaper desktop = backend(QStringLiteral("eDP-1"));
    QVERIFY(desktop.set(bitmap(1), anyFill));
    const QString image = QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace0/last-image");
    const QString first = query(image);
    // xfconf refuses a property named after this monitor, after the first backdrop took the new picture.
    const QString path = bitmap(2);
    const QString own = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved-40x30.bmp")), 40, 30, 3);
    // The order of the entries matters: eDP-1 comes first and has its new picture by the time the
    // second name, which contains a space, is refused.
    const QList<MonitorBitmap> monitors{{Monitor{QStringLiteral("eDP-1"), QRect(0, 0, 32, 24), true}, path},
                                        {Monitor{QStringLiteral("odd name"), QRect(32, 0, 40, 30), false}, own}};
    FailureLog log;
    QVERIFY(!desktop.setPerMonitor(path, anyFill, monitors));
    // One failed call reports one line, however many properties it had to write.
    QCOMPARE(log.lines().size(), 1);
    // The backdrop was changed before the failure and is not rolled back, so it now shows seed 2
    // from a new file.
    const QString shown = query(image);
    QVERIFY(shown != first);
    QCOMPARE(QImage(shown), patternPicture(32, 24, 2));
    // The earlier name stays too: only a set that succeeds clears them away.
    QCOMPARE(QImage(first), patternPicture(32, 24, 1));
    QVERIFY(desktop.set(path, anyFill));
    QVERIFY(!QFileInfo::exists(first));
    // The successful set wrote yet another file, so the one left by the failed attempt is cleared
    // too, although it held the same picture.
    QVERIFY(!QFileInfo::exists(shown));
}

// Covers removal when this backend has set nothing before: image-style becomes 0 on both
// workspaces, though neither had that property.
void TestXfceWallpaper::removeSwitchesPicturesOff()
{
    const QStringList images{QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace0/last-image"),
                             QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace1/last-image")};
    for (const QString &image : images)
        create(image, QStringLiteral("string"), QStringLiteral("/tmp/old.png"));
    XfceWallpaper desktop = backend(QStringLiteral("VGA-1"));
    // An empty path asks for removal; the fill colour is still a required argument.
    QVERIFY(desktop.set(QString(), anyFill));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace0/image-style")), QStringLiteral("0"));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace1/image-style")), QStringLiteral("0"));
    // Removing again with nothing shown succeeds too; a later set shows the picture again.
    QVERIFY(desktop.set(QString(), anyFill));
    QVERIFY(desktop.set(bitmap(4), anyFill));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace1/image-style")), QStringLiteral("4"));
}

// The first set must record the user's values, later sets must leave that record alone, and
// removal must write it back and then drop it, so that the next set records afresh.
void TestXfceWallpaper::removeGivesBackOwnBackground()
{
    // The user's own: a picture zoomed on a vertical gradient; a second backdrop has no colour yet.
    const QString own = QStringLiteral("/backdrop/screen0/monitorDP-1/workspace0/");
    const QString other = QStringLiteral("/backdrop/screen0/monitorDP-1/workspace1/");
    create(own + QStringLiteral("last-image"), QStringLiteral("string"), QStringLiteral("/home/u/cat.jpg"));
    create(own + QStringLiteral("image-style"), QStringLiteral("int"), QStringLiteral("5"));
    create(own + QStringLiteral("color-style"), QStringLiteral("int"), QStringLiteral("2"));
    // Written out because create passes a single value. Each further -t and -s pair adds an
    // element, giving the array 0.2, 0.4, 0.6, 1.
    QVERIFY(runTool(QStringLiteral("xfconf-query"), {QStringLiteral("-c"),     channel,
                                                     QStringLiteral("-p"),     own + QStringLiteral("rgba1"),
                                                     QStringLiteral("-n"),     QStringLiteral("-t"),
                                                     QStringLiteral("double"), QStringLiteral("-s"),
                                                     QStringLiteral("0.2"),    QStringLiteral("-t"),
                                                     QStringLiteral("double"), QStringLiteral("-s"),
                                                     QStringLiteral("0.4"),    QStringLiteral("-t"),
                                                     QStringLiteral("double"), QStringLiteral("-s"),
                                                     QStringLiteral("0.6"),    QStringLiteral("-t"),
                                                     QStringLiteral("double"), QStringLiteral("-s"),
                                                     QStringLiteral("1")}));
    create(other + QStringLiteral("last-image"), QStringLiteral("string"), QStringLiteral("/home/u/dog.jpg"));
    // Five properties at this point: four of the first backdrop and last-image of the second.
    const QStringList before = properties();

    // Two sets, the second of which must not take Pellavo's background for the user's.
    XfceWallpaper desktop = backend(QStringLiteral("DP-1"));
    QVERIFY(desktop.set(bitmap(6), QColor(0x20, 0x40, 0x80)));
    QVERIFY(desktop.set(bitmap(7), QColor(0xa0, 0x50, 0x20)));
    // Shows that the second set reached the channel, so the colour found after the removal was
    // really restored and not just left over.
    QCOMPARE(colour(own + QStringLiteral("rgba1")), QColor(0xa0, 0x50, 0x20));
    QVERIFY(desktop.set(QString(), anyFill));
    // The user's style was 5, yet 0 stays: writing 5 back would show the picture again. The other
    // three values of this backdrop do return.
    QCOMPARE(query(own + QStringLiteral("image-style")), QStringLiteral("0"));
    QCOMPARE(query(own + QStringLiteral("last-image")), QStringLiteral("/home/u/cat.jpg"));
    QCOMPARE(query(own + QStringLiteral("color-style")), QStringLiteral("2"));
    QCOMPARE(colour(own + QStringLiteral("rgba1")), QColor::fromRgbF(0.2, 0.4, 0.6, 1));
    QCOMPARE(query(other + QStringLiteral("last-image")), QStringLiteral("/home/u/dog.jpg"));
    QCOMPARE(query(other + QStringLiteral("image-style")), QStringLiteral("0"));
    // What the user never had is gone again, but for the style that keeps the picture off.
    QStringList after = QStringList(before) << other + QStringLiteral("image-style");
    // The expected list is the five earlier paths and the second backdrop's image-style. It is
    // sorted because the new path was appended at the end, while the listing it is compared with
    // has its own order.
    after.sort();
    QCOMPARE(properties(), after);

    // Once given back, the next set keeps what the user has then.
    create(other + QStringLiteral("color-style"), QStringLiteral("int"), QStringLiteral("1"));
    QVERIFY(desktop.set(bitmap(8), anyFill));
    QCOMPARE(query(other + QStringLiteral("color-style")), QStringLiteral("0"));
    QVERIFY(desktop.set(QString(), anyFill));
    QCOMPARE(query(other + QStringLiteral("color-style")), QStringLiteral("1"));
}

void TestXfceWallpaper::unreachableServiceFails()
{
    // No socket exists at this path in the fresh folder, so the connection cannot be made. It has
    // a name of its own, which leaves the shared session bus connection untouched.
    const QString address = QStringLiteral("unix:path=") + m_folder->filePath(QStringLiteral("no-bus"));
    FailureLog log;
    XfceWallpaper desktop(QDBusConnection::connectToBus(address, QStringLiteral("nowhere")), QStringLiteral("X"));
    QVERIFY(!desktop.set(bitmap(5), anyFill));
    QVERIFY(!desktop.set(QString(), anyFill));
    // Setting and removing must both return false and log one line each; a removal may not pass as
    // done just because there is nothing to show.
    QCOMPARE(log.lines().size(), 2);
    for (const QString &line : log.lines())
        QVERIFY2(line.startsWith(QLatin1String("XFCE: connecting to the session bus: ")), qPrintable(line));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A returned value ends this process with that exit code before any test runs here. The call
    // comes before the test object and any use of the session bus, since
    // QDBusConnection::sessionBus keeps the connection it first opened.
    if (const auto code = rerunInPrivateHome(true))
        return *code;
    TestXfceWallpaper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xfce_wallpaper.moc"
