#include "desktop_test_util.h"
#include "private_session.h"

#include "platform/desktop/kde_wallpaper.h"
#include "wait_limit.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

// A stand-in Plasma shell on the test's private bus records the scripts; each is then run against a
// mock of Plasma's scripting objects to see what it would do.
class TestKdeWallpaper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pathSurvivesTheScript_data();
    void pathSurvivesTheScript();
    void secondSetNamesNewFile();
    void imageWallpaperShownBeforeItsSettings();
    void removeChoosesPlainColour();
    void eachScreenShowsItsMonitorsBitmap();
    void errorReplyFails();
    void missingShellFails();

private:
    bool startShell(bool locked);
    QStringList scripts() const;

    std::unique_ptr<QTemporaryDir> m_folder;
    // Null until startShell runs; missingShellFails leaves it so, and cleanup has to allow for
    // that.
    std::unique_ptr<QProcess> m_shell;
};

namespace {

// What one script left behind. plugins, groups and fitting have one entry per desktop, in the
// order desktops() made them; images has entries just for desktops whose Image key was written in
// the image plugin's group, so it is empty when no picture was set. With error filled, the lists
// stay empty.
struct Outcome {
    QStringList plugins;
    QStringList images;
    QStringList groups;
    QStringList fitting; // FillMode, Color and Blur as written, of each desktop
    QString error;
};

// Runs a script against two desktops that remember what was done to them.
Outcome runAgainstMock(const QString &script, const QString &plugin = QStringLiteral("org.kde.image"))
{
    // plugin is what both desktops show before the script runs, so a test can start from the
    // picture or from the plain colour.
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("plugin"), plugin);
    // Keys are stored under the joined group path: Image lands in
    // Wallpaper/org.kde.image/General/Image, but in /Image if no group was chosen, and is then
    // missing from images. made grows by two at each call of desktops(), so a script calling it
    // twice would give lists of four. The report after the script opens with a parenthesis, so the
    // script has to end its last statement itself, or the report would be read as the arguments of
    // a call.
    const QJSValue result = engine.evaluate(QStringLiteral(R"(
        var made = [];
        function desktops() {
            for (var n = 0; n < 2; ++n)
                made.push({ wallpaperPlugin: plugin, currentConfigGroup: [], written: {},
                            writeConfig: function (key, value) {
                                this.written[this.currentConfigGroup.join("/") + "/" + key] = value; } });
            return made;
        })") + script + QStringLiteral(R"(
        ({ plugins: made.map(function (d) { return d.wallpaperPlugin; }),
           images: made.map(function (d) { return d.written["Wallpaper/org.kde.image/General/Image"]; })
                       .filter(function (v) { return v !== undefined; }),
           groups: made.map(function (d) { return d.currentConfigGroup.join("/"); }),
           fitting: made.map(function (d) {
               var g = "Wallpaper/org.kde.image/General/";
               return [d.written[g + "FillMode"], d.written[g + "Color"], d.written[g + "Blur"]].join(" "); }) }))"));
    Outcome outcome;
    // A syntax error or an uncaught exception in the script arrives here as a value, not as a C++
    // exception.
    if (result.isError()) {
        outcome.error = result.toString();
        return outcome;
    }
    outcome.plugins = result.property(QStringLiteral("plugins")).toVariant().toStringList();
    outcome.images = result.property(QStringLiteral("images")).toVariant().toStringList();
    outcome.groups = result.property(QStringLiteral("groups")).toVariant().toStringList();
    outcome.fitting = result.property(QStringLiteral("fitting")).toVariant().toStringList();
    return outcome;
}

} // namespace

void TestKdeWallpaper::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QDir().mkpath(m_folder->filePath(QStringLiteral("scripts")));
}

void TestKdeWallpaper::cleanup()
{
    // kill does not wait, so the process has to be seen ending before its QProcess is dropped.
    if (m_shell) {
        m_shell->kill();
        m_shell->waitForFinished(3000);
        m_shell.reset();
    }
    // The next case's shell takes the name only once this one has let it go.
    QDeadlineTimer deadline(WaitLimitMs);
    while (QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.plasmashell"))
           && !deadline.hasExpired())
        QThread::msleep(20);
}

bool TestKdeWallpaper::startShell(bool locked)
{
    m_shell = std::make_unique<QProcess>();
    QStringList arguments{m_folder->filePath(QStringLiteral("scripts"))};
    if (locked)
        arguments << QStringLiteral("--locked");
    m_shell->setProcessChannelMode(QProcess::ForwardedChannels);
    m_shell->start(QStringLiteral(FAKE_PLASMASHELL), arguments);
    if (!m_shell->waitForStarted(WaitLimitMs))
        return false;
    // A started process does not own its bus name yet, and a call sent too early would fail as in
    // missingShellFails. So ask every 20 ms until the name appears or the limit runs out.
    QDeadlineTimer deadline(WaitLimitMs);
    while (!deadline.hasExpired()) {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.plasmashell")))
            return true;
        QThread::msleep(20);
    }
    return false;
}

QStringList TestKdeWallpaper::scripts() const
{
    const QDir folder(m_folder->filePath(QStringLiteral("scripts")));
    QStringList texts;
    // Counts up from 0 and stops at the first file that cannot be opened, so the list has the
    // order of the numbers and is empty when nothing was sent.
    for (int n = 0;; ++n) {
        QFile file(folder.filePath(QStringLiteral("script-%1.js").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            break;
        texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

void TestKdeWallpaper::pathSurvivesTheScript_data()
{
    // Folder names that would break a script or a URL if put in as they are. Quotes, a backslash
    // or a line feed end or alter a string literal, # starts a URL fragment, and %41 would be
    // decoded to A. U+2028 and U+2029 counted as line ends inside literals in older ECMAScript
    // editions. The "script end" row closes the literal and the call, then adds a statement that
    // would show up as a changed plugin.
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "pictures";
    QTest::newRow("blanks") << "My Pictures";
    QTest::newRow("double quote") << "say \"cheese\"";
    QTest::newRow("single quote") << "it's";
    QTest::newRow("backslash") << "back\\slash";
    QTest::newRow("hash") << "#1 pick";
    QTest::newRow("percent") << "100% sure %41";
    QTest::newRow("line feed") << "two\nlines";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2029c");
    QTest::newRow("script end") << "\"); desktops()[0].wallpaperPlugin = \"evil\"; (\"";
    QTest::newRow("Japanese") << "壁紙 ｶﾞｿﾞｳ";
}

void TestKdeWallpaper::pathSurvivesTheScript()
{
    QFETCH(QString, folder);
    QVERIFY(startShell(false));
    const QString dir = m_folder->filePath(folder);
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/PV_saved.bmp");
    QVERIFY(!writePatternBitmap(path, 16, 12, 1).isEmpty());

    QVERIFY(KdeWallpaper(QDBusConnection::sessionBus()).set(path, QColor(0x20, 0x40, 0x80)));
    const QStringList recorded = scripts();
    // A picture takes two scripts: the first switches the plugin, the second writes the settings.
    // The second is run on desktops that already have the image plugin, as the first would leave
    // them.
    QCOMPARE(recorded.size(), 2);
    const Outcome outcome = runAgainstMock(recorded.last());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(outcome.plugins, QStringList(2, QStringLiteral("org.kde.image")));
    QCOMPARE(outcome.groups, QStringList(2, QStringLiteral("Wallpaper/org.kde.image/General")));
    // The whole picture (PreserveAspectFit) on the fill colour, not Plasma's cropping default.
    QCOMPARE(outcome.fitting, QStringList(2, QStringLiteral("1 #204080 false")));
    QCOMPARE(outcome.images.size(), 2);
    // StrictMode makes an unescaped blank or quote an invalid URL, where the default mode would
    // quietly repair it.
    const QUrl url(outcome.images.first(), QUrl::StrictMode);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("file"));
    // An unescaped # in "#1 pick" would cut the path there and leave the rest as a fragment.
    QVERIFY2(!url.hasFragment() && !url.hasQuery(), qPrintable(outcome.images.first()));
    const QString shown = url.toLocalFile();
    QCOMPARE(QFileInfo(shown).absolutePath(), dir);
    // The file shown lies beside the given one, under a longer name, with the same pixels.
    QVERIFY(QFileInfo(shown).fileName().startsWith(QLatin1String("PV_saved-")));
    QCOMPARE(QImage(shown), patternPicture(16, 12, 1));

    // The literal itself also carries any text whole, for texts that are not URLs.
    QJSEngine engine;
    QCOMPARE(engine.evaluate(scriptStringLiteral(folder)).toString(), folder);
}

void TestKdeWallpaper::secondSetNamesNewFile()
{
    QVERIFY(startShell(false));
    const QString path = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    KdeWallpaper desktop(QDBusConnection::sessionBus());
    QStringList shown;
    for (int seed = 1; seed <= 2; ++seed) {
        // The path stays the same while its content changes. QFile::rename does not overwrite,
        // hence the remove before it; in the first round there is nothing to remove, and its
        // result is ignored.
        QVERIFY(!writePatternBitmap(path + QStringLiteral(".new"), 16, 12, seed).isEmpty());
        QFile::remove(path);
        QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
        QVERIFY(desktop.set(path, anyFill));
        const Outcome outcome = runAgainstMock(scripts().constLast());
        QCOMPARE(outcome.images.size(), 2);
        shown << QUrl(outcome.images.first()).toLocalFile();
        QCOMPARE(QImage(shown.constLast()), patternPicture(16, 12, seed));
    }
    QVERIFY(shown.at(0) != shown.at(1));
    // The second set also deletes the file the first one showed, so they do not pile up.
    QVERIFY(!QFileInfo::exists(shown.at(0)));
}

void TestKdeWallpaper::imageWallpaperShownBeforeItsSettings()
{
    // Settings written in the script that leaves the plain colour would land in the plain colour's.
    QVERIFY(startShell(false));
    const QString path = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    QVERIFY(!writePatternBitmap(path, 16, 12, 1).isEmpty());
    QVERIFY(KdeWallpaper(QDBusConnection::sessionBus()).set(path, anyFill));
    const QStringList recorded = scripts();
    QCOMPARE(recorded.size(), 2);
    // Both desktops start with the plain colour here. An empty group and no image mean that this
    // script changed the plugin and left the settings to the next one.
    const Outcome first = runAgainstMock(recorded.first(), QStringLiteral("org.kde.color"));
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(first.plugins, QStringList(2, QStringLiteral("org.kde.image")));
    QCOMPARE(first.groups, QStringList(2, QString()));
    QVERIFY(first.images.isEmpty());
}

void TestKdeWallpaper::eachScreenShowsItsMonitorsBitmap()
{
    QVERIFY(startShell(false));
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved.bmp")), 16, 12, 1);
    const QString wide = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved-1600x900.bmp")), 16, 9, 2);
    const QString large = writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved-3840x2160.bmp")), 32, 18, 3);
    // Rectangles in pixels. At a scale of 2, DP-3 at x 2880 with 3840x2160 becomes x 1440 with
    // 1920x1080, the third entry of places below. The bitmaps are small, but differ in size and
    // seed, so each picture found points to one monitor.
    const QList<MonitorBitmap> monitors{{Monitor{QStringLiteral("DP-1"), QRect(0, 0, 1280, 1024), true}, path},
                                        {Monitor{QStringLiteral("DP-2"), QRect(1280, 0, 1600, 900), false}, wide},
                                        {Monitor{QStringLiteral("DP-3"), QRect(2880, 0, 3840, 2160), false}, large}};
    QVERIFY(KdeWallpaper(QDBusConnection::sessionBus()).setPerMonitor(path, anyFill, monitors));

    // Plasma's screens: the primary, one laid out in its pixels, one at a scale of 2 in logical
    // pixels, and a desktop on no screen.
    QJSEngine engine;
    // The fourth desktop has screen -1, for which screenGeometry would read an undefined entry and
    // throw, so the script must not ask for it. That desktop is expected to get the primary's
    // bitmap. This writeConfig keeps Image and drops other keys.
    const QJSValue result = engine.evaluate(QStringLiteral(R"(
        var places = [[0, 0, 1280, 1024], [1280, 0, 1600, 900], [1440, 0, 1920, 1080]];
        function screenGeometry(n) {
            var p = places[n];
            return { x: p[0], y: p[1], width: p[2], height: p[3] };
        }
        var made = [];
        function desktops() {
            for (var n = 0; n < 4; ++n)
                made.push({ screen: n < 3 ? n : -1, wallpaperPlugin: "org.kde.image", currentConfigGroup: [],
                            image: "", writeConfig: function (key, value) {
                                if (key == "Image") this.image = value; } });
            return made;
        })") + scripts().constLast() + QStringLiteral("\nmade.map(function (d) { return d.image; })"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    const QStringList images = result.toVariant().toStringList();
    QCOMPARE(images.size(), 4);
    QList<QImage> shown;
    for (const QString &image : images)
        shown << QImage(QUrl(image).toLocalFile());
    QCOMPARE(shown.at(0), patternPicture(16, 12, 1));
    QCOMPARE(shown.at(1), patternPicture(16, 9, 2));
    QCOMPARE(shown.at(2), patternPicture(32, 18, 3));
    QCOMPARE(shown.at(3), patternPicture(16, 12, 1));
    // Plasma keeps pictures by their URL: each is a new name.
    const QStringList given{path, wide, large};
    for (const QString &image : images)
        QVERIFY(!given.contains(QUrl(image).toLocalFile()));
}

void TestKdeWallpaper::removeChoosesPlainColour()
{
    QVERIFY(startShell(false));
    // An empty path means removal. The mock starts with the image plugin, so the plain colour
    // found below was chosen by the script.
    QVERIFY(KdeWallpaper(QDBusConnection::sessionBus()).set(QString(), anyFill));
    const Outcome outcome = runAgainstMock(scripts().constLast());
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(outcome.plugins, QStringList(2, QStringLiteral("org.kde.color")));
    QVERIFY(outcome.images.isEmpty());
}

void TestKdeWallpaper::errorReplyFails()
{
    QVERIFY(startShell(true));
    const QString path = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    QVERIFY(!writePatternBitmap(path, 16, 12, 1).isEmpty());
    FailureLog log;
    KdeWallpaper desktop(QDBusConnection::sessionBus());
    QVERIFY(!desktop.set(path, anyFill));
    QVERIFY(!desktop.set(QString(), anyFill));
    // The locked shell still records what it refuses. One script per call: had the first set gone
    // on after the refusal, its second script would make three.
    QCOMPARE(scripts().size(), 2);
    // The shell's own words reach the log line.
    QCOMPARE(log.lines().size(), 2);
    for (const QString &line : log.lines())
        QVERIFY2(line.startsWith(QLatin1String("KDE Plasma: running the wallpaper script in plasmashell: "))
                     && line.contains(QLatin1String("Widgets are locked")),
                 qPrintable(line));
}

void TestKdeWallpaper::missingShellFails()
{
    const QString path = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    QVERIFY(!writePatternBitmap(path, 16, 12, 1).isEmpty());
    FailureLog log;
    // startShell is not called, so nobody owns the name and the bus itself answers with
    // ServiceUnknown.
    QVERIFY(!KdeWallpaper(QDBusConnection::sessionBus()).set(path, anyFill));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().contains(QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")),
             qPrintable(log.lines().first()));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A value from rerunInPrivateHome is the exit code to end with; the tests run in this process
    // only when there is none.
    if (const auto code = rerunInPrivateHome(true))
        return *code;
    TestKdeWallpaper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kde_wallpaper.moc"
