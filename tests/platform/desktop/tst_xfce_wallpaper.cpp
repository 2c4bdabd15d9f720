/*
 * Checks XfceWallpaper against a live xfconf channel: a case seeds or clears backdrop properties,
 * calls set with a bitmap path or an empty string, then compares what xfconf-query prints. The
 * cases share one channel, so they stay independent through init, which makes a new picture
 * folder, and cleanup, which resets the backdrop tree. The last case needs no channel, as it uses
 * a bus address where nobody listens. Main decides first whether this process runs the cases at
 * all.
 */
#include "desktop_test_util.h"
#include "private_session.h"

#include "platform/desktop/xfce_wallpaper.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Talks to the real xfconfd, started on demand on the test's private bus, and reads back with
// xfconf-query as another process.
class TestXfceWallpaper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void emptyChannelGetsOneBackdrop();
    void everyExistingBackdropFollows();
    void removeSwitchesPicturesOff();
    void unreachableServiceFails();

private:
    QString bitmap(int seed);
    // Replaced before each case. The wallpaper files that set leaves beside the source bitmap go
    // away with the folder, so no picture carries over.
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {

const QString channel = QStringLiteral("xfce4-desktop");

// An absent property comes back as "<missing>", which no expected value equals, so a failed
// comparison shows the reason. Trimming drops the line end that the tool prints after the value.
QString query(const QString &property)
{
    const auto out =
        runTool(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-p"), property});
    return out ? QString::fromUtf8(out->trimmed()) : QStringLiteral("<missing>");
}

// Seeds a property as if the desktop had stored it. The -n option lets xfconf-query create a
// property that does not exist yet, and then the type must be given. QVERIFY here returns from
// this helper alone: the failure is recorded, but the calling case runs on.
void create(const QString &property, const QString &type, const QString &value)
{
    QVERIFY(runTool(QStringLiteral("xfconf-query"),
                    {QStringLiteral("-c"), channel, QStringLiteral("-p"), property, QStringLiteral("-n"),
                     QStringLiteral("-t"), type, QStringLiteral("-s"), value}));
}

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

// Resets /backdrop with everything below it (-R). The result is not checked, because
// unreachableServiceFails leaves no property to reset.
void TestXfceWallpaper::cleanup()
{
    // Each case starts from an empty channel.
    runTool(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-p"),
                                             QStringLiteral("/backdrop"), QStringLiteral("-r"), QStringLiteral("-R")});
}

// Returns the same path for every seed, so two calls in one case give new content under an
// unchanged name. The picture is written under another name first and then moved, so the returned
// path does not hold a half-written file.
QString TestXfceWallpaper::bitmap(int seed)
{
    const QString path = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    const QString fresh = path + QStringLiteral(".new");
    writePatternBitmap(fresh, 32, 24, seed);
    // QFile::rename does not overwrite an existing file, so from the second call on the old one
    // has to go first.
    QFile::remove(path);
    QFile::rename(fresh, path);
    return path;
}

void TestXfceWallpaper::emptyChannelGetsOneBackdrop()
{
    // With no backdrop stored, the monitor name given here decides the property path: HDMI-1
    // becomes monitorHDMI-1, on screen0 and workspace0.
    XfceWallpaper desktop(QDBusConnection::sessionBus(), QStringLiteral("HDMI-1"));
    const QString path = bitmap(1);
    QVERIFY(desktop.set(path, anyFill));
    const QString property = QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image");
    const QString first = query(property);
    // The stored name need not be the path passed in, only a file in the same folder with the same
    // pixels.
    QCOMPARE(QFileInfo(first).absolutePath(), m_folder->path());
    QCOMPARE(QImage(first), patternPicture(32, 24, 1));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/image-style")), QStringLiteral("4"));
    // Just last-image and image-style; set adds nothing else to an empty channel.
    QCOMPARE(properties().size(), 2);

    // A second set of the same name with new content names a new file, so the desktop reloads it.
    QVERIFY(desktop.set(bitmap(2), anyFill));
    const QString second = query(property);
    QVERIFY(second != first);
    QCOMPARE(QImage(second), patternPicture(32, 24, 2));
    // The file of the previous set is deleted, otherwise each change of wallpaper would leave one
    // more picture in the folder.
    QVERIFY(!QFileInfo::exists(first));
}

void TestXfceWallpaper::everyExistingBackdropFollows()
{
    // Two monitors with three backdrops between them, and neither is the HDMI-1 handed to the
    // constructor below. That name must therefore play no part in this case.
    const QStringList images{QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace0/last-image"),
                             QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace1/last-image"),
                             QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/last-image")};
    for (const QString &image : images)
        create(image, QStringLiteral("string"), QStringLiteral("/usr/share/backgrounds/xfce/old.png"));
    // A chosen style stays; a missing one or "none" becomes a style that shows the picture.
    create(QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace0/image-style"), QStringLiteral("int"),
           QStringLiteral("5"));
    // Together the three backdrops cover each style case: eDP-1 workspace0 has 5 and keeps it,
    // eDP-1 workspace1 goes from 0 to 4, and DP-2 has no style and gets 4.
    create(QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace1/image-style"), QStringLiteral("int"),
           QStringLiteral("0"));

    XfceWallpaper desktop(QDBusConnection::sessionBus(), QStringLiteral("HDMI-1"));
    QVERIFY(desktop.set(bitmap(3), anyFill));
    const QString shown = query(images.first());
    QCOMPARE(QImage(shown), patternPicture(32, 24, 3));
    // One picture file serves all backdrops, so the stored names must be equal, not just the
    // pixels.
    for (const QString &image : images)
        QCOMPARE(query(image), shown);
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace0/image-style")), QStringLiteral("5"));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace1/image-style")), QStringLiteral("4"));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/image-style")), QStringLiteral("4"));
    QVERIFY2(!properties().join(u' ').contains(QLatin1String("HDMI-1")), "no default backdrop beside existing ones");
}

void TestXfceWallpaper::removeSwitchesPicturesOff()
{
    const QStringList images{QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace0/last-image"),
                             QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace1/last-image")};
    for (const QString &image : images)
        create(image, QStringLiteral("string"), QStringLiteral("/tmp/old.png"));
    XfceWallpaper desktop(QDBusConnection::sessionBus(), QStringLiteral("VGA-1"));
    // An empty path means removal. Neither backdrop has an image-style yet, so set has to create
    // it with 0 instead of changing an existing value.
    QVERIFY(desktop.set(QString(), anyFill));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace0/image-style")), QStringLiteral("0"));
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace1/image-style")), QStringLiteral("0"));
    // Removing again with nothing shown succeeds too; a later set shows the picture again.
    QVERIFY(desktop.set(QString(), anyFill));
    QVERIFY(desktop.set(bitmap(4), anyFill));
    // The 0 left by the removal counts as no style, so the next set turns it into 4. Were it kept
    // like a chosen style, the new picture would stay hidden.
    QCOMPARE(query(QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace1/image-style")), QStringLiteral("4"));
}

void TestXfceWallpaper::unreachableServiceFails()
{
    // The folder is new and holds no such socket, so the connection fails at once and the private
    // bus is not involved.
    const QString address = QStringLiteral("unix:path=") + m_folder->filePath(QStringLiteral("no-bus"));
    FailureLog log;
    XfceWallpaper desktop(QDBusConnection::connectToBus(address, QStringLiteral("nowhere")), QStringLiteral("X"));
    QVERIFY(!desktop.set(bitmap(5), anyFill));
    QVERIFY(!desktop.set(QString(), anyFill));
    // One line for each failed call, for setting and removing alike; building the object on a dead
    // connection logs nothing.
    QCOMPARE(log.lines().size(), 2);
    for (const QString &line : log.lines())
        QVERIFY2(line.startsWith(QLatin1String("XFCE: connecting to the session bus: ")), qPrintable(line));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A returned value is the exit code to end with, and no case runs in this process. Without
    // one, the cases run here. This check is why main is written out instead of using a QTest
    // macro.
    if (const auto code = rerunInPrivateHome(true))
        return *code;
    TestXfceWallpaper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xfce_wallpaper.moc"
