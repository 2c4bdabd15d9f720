/*
 * Checks that a wallpaper backend changes the GNOME, Cinnamon and MATE background settings,
 * restores them on removal, and reports failure when it cannot. main picks the settings backend
 * from an environment variable before the tests touch GSettings. Tests hand a bitmap, or an empty
 * path for removal, to DesktopWallpaper::set and then read the keys through the separate gsettings
 * program, so a value counts once another process can see it. Bitmaps and the saved copy of the
 * user's background live in a temporary folder that init replaces, while the settings themselves
 * carry over from one test to the next.
 */
#include "desktop_test_util.h"
#include "private_session.h"

#include "platform/desktop/gnome_wallpaper.h"
#include "platform/desktop/gsettings_keys.h"
#include "platform/desktop/mate_wallpaper.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// Runs against the real schemas on the backend the test was registered with: keyfile, dconf on a
// private bus, or dconf with no bus to answer.
class TestGSettingsWallpaper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these slots by name: init runs before every data row, and a slot ending in
    // _data supplies the rows for the test whose name it extends.
    void init();
    void setIsReadBackElsewhere_data();
    void setIsReadBackElsewhere();
    void removeShowsPlainDesktop_data();
    void removeShowsPlainDesktop();
    void removeGivesBackOwnBackground_data();
    void removeGivesBackOwnBackground();
    void everySetShowsWholeBitmapOnFill_data();
    void everySetShowsWholeBitmapOnFill();
    void setFailsWhenOwnBackgroundCannotBeKept();
    void missingSchemaFails();
    void failsWhenNothingKeepsTheValue();

private:
    // Reads the same variable main uses to choose the mode. Tests that need values to persist skip
    // when this is true, and failsWhenNothingKeepsTheValue skips when it is false.
    bool withoutBus() const { return qgetenv("PELLAVO_TEST_GSETTINGS") == "dconf-no-bus"; }
    void addDesktops();
    std::unique_ptr<DesktopWallpaper> backend(const QString &schema) const;
    // Writes a new bitmap over path by renaming, as the program writes its wallpaper bitmap.
    void replaceBitmap(const QString &path, int seed);

    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder, so
    // bitmaps and saved.json do not leak from one row into the next.
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {

// The tool prints strings in GVariant form, quotes included, so callers compare with 'none' or ''
// rather than the bare word. The text returned on failure has no quotes and therefore matches none
// of those expectations.
QString gsettingsGet(const QString &schema, const QString &key)
{
    const auto out = runTool(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    return out ? QString::fromUtf8(out->trimmed()) : QStringLiteral("<gsettings failed>");
}

// The file a stored value names: a file: URI for GNOME and Cinnamon, a plain path for MATE.
QString namedFile(const QString &stored)
{
    QString text = stored;
    if (text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2);
    return text.startsWith(QLatin1String("file:")) ? QUrl(text).toLocalFile() : text;
}

} // namespace

// Only the folder is renewed. Values left in the settings by an earlier test are still there, so a
// test that relies on particular earlier values writes them first.
void TestGSettingsWallpaper::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// Rows shared by the tests that need no more than a schema and the key holding its picture name.
void TestGSettingsWallpaper::addDesktops()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("key");
    QTest::newRow("gnome") << "org.gnome.desktop.background"
                           << "picture-uri";
    QTest::newRow("cinnamon") << "org.cinnamon.desktop.background"
                              << "picture-uri";
    QTest::newRow("mate") << "org.mate.background"
                          << "picture-filename";
}

std::unique_ptr<DesktopWallpaper> TestGSettingsWallpaper::backend(const QString &schema) const
{
    // Backends built within one row share this path, and a new row starts without the file because
    // init has changed the folder.
    const QString saved = m_folder->filePath(QStringLiteral("saved.json"));
    // GNOME and Cinnamon share one class and differ by schema name; MATE has its own class and
    // needs no schema argument.
    if (schema == u"org.mate.background")
        return std::make_unique<MateWallpaper>(saved);
    return std::make_unique<GnomeWallpaper>(schema.toUtf8(), saved);
}

void TestGSettingsWallpaper::replaceBitmap(const QString &path, int seed)
{
    // The new file sits beside the target, so the rename stays within one file system. Different
    // seeds give different pictures, which lets a test tell old content from new.
    const QString fresh = path + QStringLiteral(".new.bmp");
    QVERIFY(!writePatternBitmap(fresh, 64, 48, seed).isEmpty());
    // QFile::rename refuses to overwrite an existing file, so the target goes first. The result is
    // ignored because on the first call there is nothing to remove.
    QFile::remove(path);
    QVERIFY(QFile::rename(fresh, path));
}

void TestGSettingsWallpaper::setIsReadBackElsewhere_data() { addDesktops(); }

void TestGSettingsWallpaper::setIsReadBackElsewhere()
{
    if (withoutBus())
        QSKIP("needs a settings service");
    QFETCH(QString, schema);
    QFETCH(QString, key);
    const QString bitmap = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    replaceBitmap(bitmap, 1);
    const auto desktop = backend(schema);

    QVERIFY(desktop->set(bitmap, anyFill));
    const QString first = namedFile(gsettingsGet(schema, key));
    // The stored name need not be the bitmap's own. What is required is a file in the same folder
    // with the same pixels.
    QCOMPARE(QFileInfo(first).absolutePath(), m_folder->path());
    QCOMPARE(QImage(first), patternPicture(64, 48, 1));
    if (schema == u"org.gnome.desktop.background")
        QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-uri-dark")), gsettingsGet(schema, key));

    // The same bitmap name set again with new content reaches the desktop under a new name.
    replaceBitmap(bitmap, 2);
    QVERIFY(desktop->set(bitmap, anyFill));
    const QString second = namedFile(gsettingsGet(schema, key));
    QVERIFY(second != first);
    QCOMPARE(QImage(second), patternPicture(64, 48, 2));
    QVERIFY2(!QFileInfo::exists(first), "the earlier name is left behind");
    // Clearing away the earlier name must not touch the file the caller passed in.
    QVERIFY(QFileInfo::exists(bitmap));
}

void TestGSettingsWallpaper::removeShowsPlainDesktop_data() { addDesktops(); }

void TestGSettingsWallpaper::removeShowsPlainDesktop()
{
    if (withoutBus())
        QSKIP("needs a settings service");
    QFETCH(QString, schema);
    QFETCH(QString, key);
    // MATE signals "no picture" with an empty file name, the other two with picture-options set to
    // none, so the checks below split on this.
    const bool mate = schema == u"org.mate.background";
    const QString bitmap = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    replaceBitmap(bitmap, 3);
    const auto desktop = backend(schema);

    // Removing twice, the second time with no picture shown, succeeds both times.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(desktop->set(QString(), anyFill));
        if (mate)
            QCOMPARE(gsettingsGet(schema, key), QStringLiteral("''"));
        else
            QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-options")), QStringLiteral("'none'"));
    }

    // A set after a removal shows the picture again.
    QVERIFY(desktop->set(bitmap, anyFill));
    // Restoring the picture name alone would not be enough on GNOME and Cinnamon: picture-options
    // must also leave none, or the picture stays hidden.
    QCOMPARE(QImage(namedFile(gsettingsGet(schema, key))), patternPicture(64, 48, 3));
    if (!mate)
        QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-options")), QStringLiteral("'scaled'"));
}

void TestGSettingsWallpaper::removeGivesBackOwnBackground_data()
{
    // removedOptions is the picture-options value expected after removal. It also decides the
    // expected picture: with none the user's own name comes back, otherwise the name must be
    // empty. ownPicture is only compared as text, so no such file has to exist.
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("pictureKey");
    QTest::addColumn<QString>("ownPicture");
    QTest::addColumn<QString>("gradient");
    QTest::addColumn<QString>("removedOptions");
    QTest::newRow("gnome") << "org.gnome.desktop.background"
                           << "picture-uri"
                           << "file:///home/u/cat.jpg"
                           << "vertical"
                           << "none";
    QTest::newRow("cinnamon") << "org.cinnamon.desktop.background"
                              << "picture-uri"
                              << "file:///home/u/cat.jpg"
                              << "horizontal"
                              << "none";
    // MATE shows no picture by its empty name; the style it had comes back with the rest.
    QTest::newRow("mate") << "org.mate.background"
                          << "picture-filename"
                          << "/home/u/cat.jpg"
                          << "vertical-gradient"
                          << "zoom";
}

void TestGSettingsWallpaper::removeGivesBackOwnBackground()
{
    if (withoutBus())
        QSKIP("needs a settings service");
    QFETCH(QString, schema);
    QFETCH(QString, pictureKey);
    QFETCH(QString, ownPicture);
    QFETCH(QString, gradient);
    QFETCH(QString, removedOptions);
    const QByteArray name = schema.toUtf8();
    // Plays the user choosing a background. It writes from this process, and the keys used here
    // exist in all three schemas; only the colour varies, so the two rounds below can be told
    // apart.
    const auto giveOwn = [&](const QString &primary) {
        QVERIFY(GSettingsKeys::writeAndVerify(name, {{pictureKey.toUtf8(), ownPicture},
                                                     {QByteArrayLiteral("picture-options"), QStringLiteral("zoom")},
                                                     {QByteArrayLiteral("primary-color"), primary},
                                                     {QByteArrayLiteral("secondary-color"), QStringLiteral("#1e3c5a")},
                                                     {QByteArrayLiteral("color-shading-type"), gradient}}));
    };
    // Expects the colours, shading and picture options as giveOwn left them, except that
    // picture-options is none on GNOME and Cinnamon. For MATE the picture must read '' while its
    // style is zoom again.
    const auto checkOwn = [&](const QString &primary) {
        QCOMPARE(gsettingsGet(schema, QStringLiteral("primary-color")), u'\'' + primary + u'\'');
        QCOMPARE(gsettingsGet(schema, QStringLiteral("secondary-color")), QStringLiteral("'#1e3c5a'"));
        QCOMPARE(gsettingsGet(schema, QStringLiteral("color-shading-type")), u'\'' + gradient + u'\'');
        QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-options")), u'\'' + removedOptions + u'\'');
        const QString picture = removedOptions == u"none" ? ownPicture : QString();
        QCOMPARE(gsettingsGet(schema, pictureKey), u'\'' + picture + u'\'');
        if (schema == u"org.gnome.desktop.background")
            QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-uri-dark")), u'\'' + picture + u'\'');
    };
    // Only the GNOME schema is given the dark key, so it is written apart from giveOwn. The second
    // giveOwn does not repeat it, since checkOwn has by then confirmed that the removal restored
    // it.
    if (schema == u"org.gnome.desktop.background")
        QVERIFY(GSettingsKeys::writeAndVerify(name, {{QByteArrayLiteral("picture-uri-dark"), ownPicture}}));
    giveOwn(QStringLiteral("#5a3c1e"));
    const QString bitmap = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    const auto desktop = backend(schema);

    // The second set must not take the first one's colours for the user's.
    replaceBitmap(bitmap, 7);
    // The primary colour goes from #5a3c1e to #204080 to #a05020, and removal must return to
    // #5a3c1e. Had the second set saved what it found, #204080 would come back instead.
    QVERIFY(desktop->set(bitmap, QColor(0x20, 0x40, 0x80)));
    replaceBitmap(bitmap, 8);
    QVERIFY(desktop->set(bitmap, QColor(0xa0, 0x50, 0x20)));
    // Confirms that the second set really changed the colour, so the check after removal cannot
    // pass merely because nothing was written.
    QCOMPARE(gsettingsGet(schema, QStringLiteral("primary-color")), QStringLiteral("'#a05020'"));
    QVERIFY(desktop->set(QString(), anyFill));
    checkOwn(QStringLiteral("#5a3c1e"));

    // Once given back, the next set keeps what the user has then; a second removal changes nothing.
    giveOwn(QStringLiteral("#112233"));
    // Expecting #112233 afterwards shows that the copy saved in the first round, with #5a3c1e, is
    // not used again.
    QVERIFY(desktop->set(bitmap, anyFill));
    QVERIFY(desktop->set(QString(), anyFill));
    checkOwn(QStringLiteral("#112233"));
    QVERIFY(desktop->set(QString(), anyFill));
    checkOwn(QStringLiteral("#112233"));
}

void TestGSettingsWallpaper::everySetShowsWholeBitmapOnFill_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("gradient");
    // Three schemas times three earlier styles give nine rows, named like "org.mate.background,
    // zoom before". The schema is compared with qstrcmp because == on two char pointers would
    // compare addresses. MATE spells its gradient value differently from the others.
    for (const char *schema :
         {"org.gnome.desktop.background", "org.cinnamon.desktop.background", "org.mate.background"})
        for (const char *before : {"zoom", "centered", "wallpaper"})
            QTest::addRow("%s, %s before", schema, before)
                << schema << before << (qstrcmp(schema, "org.mate.background") == 0 ? "vertical-gradient" : "vertical");
}

void TestGSettingsWallpaper::everySetShowsWholeBitmapOnFill()
{
    if (withoutBus())
        QSKIP("needs a settings service");
    QFETCH(QString, schema);
    QFETCH(QString, before);
    QFETCH(QString, gradient);
    // The first set after the schema's default (zoom, which crops) shows the same as any other set.
    // Set here: the keyfile backend of this process would not see another process's write in time.
    QVERIFY(GSettingsKeys::writeAndVerify(schema.toUtf8(), {{QByteArrayLiteral("picture-options"), before},
                                                            {QByteArrayLiteral("color-shading-type"), gradient}}));
    const QString bitmap = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    replaceBitmap(bitmap, 4);
    // The backend is a temporary, gone at the end of this statement, so the values checked below
    // must outlast the object that wrote them. The colour parts 12, 34 and ab are expected as
    // '#1234ab', in lower case.
    QVERIFY(backend(schema)->set(bitmap, QColor(0x12, 0x34, 0xab)));
    QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-options")), QStringLiteral("'scaled'"));
    // The desktop's colour shows beside a bitmap of other proportions than the screen's.
    QCOMPARE(gsettingsGet(schema, QStringLiteral("primary-color")), QStringLiteral("'#1234ab'"));
    // Each row starts with a gradient, which would blend in the secondary colour. Solid leaves the
    // primary colour alone beside the bitmap.
    QCOMPARE(gsettingsGet(schema, QStringLiteral("color-shading-type")), QStringLiteral("'solid'"));
}

void TestGSettingsWallpaper::setFailsWhenOwnBackgroundCannotBeKept()
{
    if (withoutBus())
        QSKIP("needs a settings service");
    // Changed without a copy kept, the user's own background could never come back.
    const QByteArray schema = QByteArrayLiteral("org.gnome.desktop.background");
    QVERIFY(GSettingsKeys::writeAndVerify(schema, {{QByteArrayLiteral("primary-color"), QStringLiteral("#5a3c1e")}}));
    // An ordinary file stands where the saved copy's path needs a folder, so saved.json cannot be
    // created under it. Unlike withdrawn permissions, this also stops a run as root.
    QFile blocker(m_folder->filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bitmap = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    replaceBitmap(bitmap, 9);
    FailureLog log;
    GnomeWallpaper desktop(schema, blocker.fileName() + QStringLiteral("/saved.json"));
    QVERIFY(!desktop.set(bitmap, anyFill));
    // The colour is unchanged, so the copy has to be kept before any key is written; the reverse
    // order would lose the user's value.
    QCOMPARE(gsettingsGet(QString::fromLatin1(schema), QStringLiteral("primary-color")), QStringLiteral("'#5a3c1e'"));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().constFirst().contains(QLatin1String("keeping the desktop's own background in ")),
             qPrintable(log.lines().constFirst()));
}

// Runs in every mode, bus or not, because the schema lookup fails before any value is written.
// GLib's g_settings_new would end the process on a schema that is not installed, hence a lookup
// that can fail normally.
void TestGSettingsWallpaper::missingSchemaFails()
{
    const QString bitmap = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    replaceBitmap(bitmap, 5);
    FailureLog log;
    GnomeWallpaper desktop(QByteArrayLiteral("org.pellavo.no.such.schema"));
    QVERIFY(!desktop.set(bitmap, anyFill));
    QVERIFY(!desktop.set(QString(), anyFill));
    const QString told = QStringLiteral("GSettings org.pellavo.no.such.schema: looking up the schema: the schema or "
                                        "its picture keys are not installed");
    // Setting and removing must each report the same single line. The extra parentheses keep the
    // comma inside the braces from splitting the macro's arguments.
    QCOMPARE(log.lines(), (QStringList{told, told}));
}

void TestGSettingsWallpaper::failsWhenNothingKeepsTheValue()
{
    if (!withoutBus())
        QSKIP("only without a bus");
    const QString bitmap = m_folder->filePath(QStringLiteral("PV_saved.bmp"));
    replaceBitmap(bitmap, 6);
    FailureLog log;
    // Each call uses a fresh backend with no path for a saved copy, so the failure comes from the
    // settings and not from keeping the user's background.
    QVERIFY(!GnomeWallpaper(QByteArrayLiteral("org.gnome.desktop.background")).set(bitmap, anyFill));
    QVERIFY(!MateWallpaper().set(bitmap, anyFill));
    QVERIFY(!GnomeWallpaper(QByteArrayLiteral("org.gnome.desktop.background")).set(QString(), anyFill));
    // One line each, naming the key that did not stay.
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 3);
    QVERIFY2(
        lines.at(0).startsWith(QLatin1String("GSettings org.gnome.desktop.background: reading back picture-uri: ")),
        qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(QLatin1String("GSettings org.mate.background: reading back picture-filename: ")),
             qPrintable(lines.at(1)));
    // Removal on GNOME fails on picture-options, the key that hides the picture, where the set
    // above failed on picture-uri. The text after the colon is left unchecked here and in the two
    // lines before.
    QVERIFY2(lines.at(2).startsWith(QLatin1String("GSettings org.gnome.desktop.background: reading back "
                                                  "picture-options: ")),
             qPrintable(lines.at(2)));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = qgetenv("PELLAVO_TEST_GSETTINGS");
    // A returned code ends this process with that result and no test runs in it. An empty result
    // continues below, so the variables set there reach the process that runs the tests and the
    // gsettings programs it starts.
    if (const auto code = rerunInPrivateHome(mode == "dconf"))
        return *code;
    if (mode == "keyfile") {
        // GIO chooses its default backend once, at first use, so this has to be set before any
        // test creates a settings object.
        qputenv("GSETTINGS_BACKEND", "keyfile");
    } else {
        // Any mode other than keyfile, an unset variable included, ends up on dconf.
        qputenv("GSETTINGS_BACKEND", "dconf");
        // Points the session bus at a socket path inside the runtime folder where nothing listens:
        // with /run/x as that folder, the address is unix:path=/run/x/no-bus.
        if (mode == "dconf-no-bus")
            qputenv("DBUS_SESSION_BUS_ADDRESS",
                    "unix:path=" + QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR")) + "/no-bus");
    }
    TestGSettingsWallpaper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gsettings_wallpaper.moc"
