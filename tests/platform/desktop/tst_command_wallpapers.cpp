#include "desktop_test_util.h"

#include "platform/desktop/lxqt_wallpaper.h"
#include "platform/desktop/sway_wallpaper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// pcmanfm-qt and swaymsg are replaced by recording stand-ins first on PATH.
class TestCommandWallpapers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void lxqtSetAndRemove();
    void lxqtFailingExitFails();
    void failedSetKeepsShownPicture();
    void swaySetAndKeep();
    void swayAddsIncludeOnce();
    void swayWithoutConfigOfItsOwn();
    void swayWritesThroughLinkedConfig();
    void swayFailingExitChangesNothing();
    void swayRefusesWordsItWouldExpand_data();
    void swayRefusesWordsItWouldExpand();

private:
    QString bitmap(const QString &folder, int seed);
    QString bin() const { return m_folder->filePath(QStringLiteral("bin")); }
    QString configHome() const { return m_folder->filePath(QStringLiteral("config")); }
    QString home() const { return m_folder->filePath(QStringLiteral("home")); }
    void setStatus(const QString &name, int status);

    std::unique_ptr<QTemporaryDir> m_folder;
    QByteArray m_path;
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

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
}

void TestCommandWallpapers::cleanup() { qputenv("PATH", m_path); }

QString TestCommandWallpapers::bitmap(const QString &folder, int seed)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("PV_saved.bmp"));
    writePatternBitmap(path + QStringLiteral(".new"), 8, 6, seed);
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

void TestCommandWallpapers::lxqtSetAndRemove()
{
    LxqtWallpaper desktop;
    const QString folder = m_folder->filePath(QStringLiteral("My Pictures"));
    QVERIFY(desktop.set(bitmap(folder, 1)));
    QVERIFY(desktop.set(bitmap(folder, 2)));
    QVERIFY(desktop.set(QString()));
    const QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("pcmanfm-qt"));
    QCOMPARE(calls.size(), 3);
    QStringList shown;
    for (int n = 0; n < 2; ++n) {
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
    QCOMPARE(QImage(shown.at(1)), patternPicture(8, 6, 2));
    QCOMPARE(calls.at(2), QStringList{QStringLiteral("--wallpaper-mode=color")});
}

void TestCommandWallpapers::lxqtFailingExitFails()
{
    setStatus(QStringLiteral("pcmanfm-qt"), 1);
    LxqtWallpaper desktop;
    QVERIFY(!desktop.set(bitmap(m_folder->path(), 1)));
    QVERIFY(!desktop.set(QString()));
    QVERIFY(!LxqtWallpaper(QStringLiteral("pcmanfm-qt-not-installed")).set(QString()));
}

void TestCommandWallpapers::failedSetKeepsShownPicture()
{
    LxqtWallpaper desktop;
    const QString folder = m_folder->filePath(QStringLiteral("pictures"));
    QVERIFY(desktop.set(bitmap(folder, 1)));
    const QString shown = recordedCalls(bin(), QStringLiteral("pcmanfm-qt")).constFirst().constFirst().mid(16);
    setStatus(QStringLiteral("pcmanfm-qt"), 3);
    QVERIFY(!desktop.set(bitmap(folder, 2)));
    // The desktop still shows the first picture, so its file stays and no new name is left over.
    QCOMPARE(QImage(shown), patternPicture(8, 6, 1));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestCommandWallpapers::swaySetAndKeep()
{
    const QString config = configHome() + QStringLiteral("/sway/config");
    QDir().mkpath(configHome() + QStringLiteral("/sway"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("set $mod Mod4\noutput * bg /usr/share/backgrounds/sway/default.png fill");
    file.close();

    SwayWallpaper desktop(configHome(), home());
    const QString path = bitmap(m_folder->filePath(QStringLiteral("pictures")), 1);
    QVERIFY(desktop.set(path));
    const QList<QStringList> calls = recordedCalls(bin(), QStringLiteral("swaymsg"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().size(), 5);
    const QString shown = calls.first().at(3);
    QCOMPARE(calls.first(), (QStringList{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"), shown,
                                         QStringLiteral("fit")}));
    QVERIFY(freshName.match(shown).hasMatch());
    QCOMPARE(QImage(shown), patternPicture(8, 6, 1));

    // The next login reads the same line through the include added to the user's configuration.
    QCOMPARE(readAll(desktop.snippetPath()),
             QByteArray("# The wallpaper Pellavo set last.\noutput * bg ") + shown.toUtf8() + " fit\n");
    QCOMPARE(readAll(config), QByteArray("set $mod Mod4\noutput * bg /usr/share/backgrounds/sway/default.png fill\n"
                                         "# Keeps the wallpaper set by Pellavo after login.\ninclude ")
                                  + desktop.snippetPath().toUtf8() + "\n");

    QVERIFY(desktop.set(QString()));
    QCOMPARE(recordedCalls(bin(), QStringLiteral("swaymsg")).constLast(),
             (QStringList{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
                          QStringLiteral("#000000"), QStringLiteral("solid_color")}));
    QCOMPARE(readAll(desktop.snippetPath()),
             QByteArray("# The wallpaper Pellavo set last.\noutput * bg #000000 solid_color\n"));
}

void TestCommandWallpapers::swayAddsIncludeOnce()
{
    const QString config = home() + QStringLiteral("/.sway/config");
    QDir().mkpath(home() + QStringLiteral("/.sway"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("set $mod Mod4\n");
    file.close();
    SwayWallpaper desktop(configHome(), home());
    const QString path = bitmap(m_folder->filePath(QStringLiteral("pictures")), 1);
    QVERIFY(desktop.set(path));
    QVERIFY(desktop.set(path));
    QVERIFY(desktop.set(QString()));
    QCOMPARE(readAll(config).count("include "), 1);
    QVERIFY2(!QFileInfo::exists(configHome() + QStringLiteral("/sway/config")),
             "the configuration sway reads first is used");
}

void TestCommandWallpapers::swayWithoutConfigOfItsOwn()
{
    SwayWallpaper desktop(configHome(), home());
    QVERIFY(desktop.set(bitmap(m_folder->filePath(QStringLiteral("pictures")), 1)));
    const QByteArray config = readAll(configHome() + QStringLiteral("/sway/config"));
    QVERIFY2(config.endsWith(QByteArray("include ") + desktop.snippetPath().toUtf8() + "\n"), config.constData());
    QCOMPARE(config.contains("include /etc/sway/config\n"), QFileInfo::exists(QStringLiteral("/etc/sway/config")));
}

void TestCommandWallpapers::swayWritesThroughLinkedConfig()
{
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
    QVERIFY(desktop.set(bitmap(m_folder->filePath(QStringLiteral("pictures")), 1)));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(readAll(real).contains("include "));
}

void TestCommandWallpapers::swayFailingExitChangesNothing()
{
    setStatus(QStringLiteral("swaymsg"), 1);
    SwayWallpaper desktop(configHome(), home());
    QVERIFY(!desktop.set(bitmap(m_folder->filePath(QStringLiteral("pictures")), 1)));
    QVERIFY(!desktop.set(QString()));
    QVERIFY(!QFileInfo::exists(desktop.snippetPath()));
    QVERIFY(!QFileInfo::exists(configHome() + QStringLiteral("/sway/config")));
}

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
    QVERIFY(!desktop.set(bitmap(m_folder->filePath(folder), 1)));
    QVERIFY(recordedCalls(bin(), QStringLiteral("swaymsg")).isEmpty());
    QVERIFY(!QFileInfo::exists(desktop.snippetPath()));
    // Letters of any script pass: Japanese folder names are common here.
    QVERIFY(isPlainSwayWord(QStringLiteral("/home/太郎/壁紙/PV_saved-0123456789ab.bmp")));
}

QTEST_GUILESS_MAIN(TestCommandWallpapers)
#include "tst_command_wallpapers.moc"
