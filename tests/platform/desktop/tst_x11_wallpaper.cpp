#include "desktop_test_util.h"
#include "xvfb_display.h"

#include "platform/desktop/autostart_entry.h"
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
    void otherSizesAreFittedAndCentred();
    void removeLeavesNothingBehind();
    void handsOverToOtherSetters();
    void loginEntryPutsPictureBack();
    void loginEntryKeepsOddPathsWhole_data();
    void loginEntryKeepsOddPathsWhole();
    void failuresAreReported();

private:
    struct Ids {
        unsigned long root = 0;
        unsigned long esetroot = 0;
    };
    Ids ids() const;
    bool alive(unsigned long pixmap) const;
    QImage dump(unsigned long pixmap) const;
    QString entryPath() const { return QDir(autostart()).filePath(AutostartEntry::fileName()); }
    QString autostart() const { return m_folder->filePath(QStringLiteral("autostart")); }
    X11Wallpaper backend() const
    {
        return X11Wallpaper(m_display->name(), QStringLiteral(RESTORE_PROGRAM), autostart());
    }

    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {
constexpr int screenWidth = 320;
constexpr int screenHeight = 240;
const QString reader = QStringLiteral(ROOT_PIXMAP_READER);
} // namespace

void TestX11Wallpaper::initTestCase()
{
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
    QProcess process;
    process.setProcessEnvironment(m_display->environment());
    process.start(reader, {QStringLiteral("alive"), QString::number(pixmap)});
    process.waitForFinished(WaitLimitMs);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QImage TestX11Wallpaper::dump(unsigned long pixmap) const
{
    const QString file = m_folder->filePath(QStringLiteral("dump.png"));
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
    QVERIFY(setter.set(first));
    const Ids one = ids();
    QVERIFY(one.root != 0);
    QCOMPARE(one.esetroot, one.root);
    QCOMPARE(dump(one.root), patternPicture(screenWidth, screenHeight, 1));
    // What the screen shows is the pixmap: the root window's own contents.
    QImage screen = m_display->screenshot().convertToFormat(QImage::Format_RGB32);
    // The screenshot carries a colour space tag; the pixels are what counts.
    screen.setColorSpace(QColorSpace());
    QCOMPARE(screen, patternPicture(screenWidth, screenHeight, 1));

    QVERIFY(setter.set(second));
    const Ids two = ids();
    QVERIFY(two.root != one.root);
    QCOMPARE(two.esetroot, two.root);
    QCOMPARE(dump(two.root), patternPicture(screenWidth, screenHeight, 2));
    QVERIFY2(!alive(one.root), "the first pixmap was not freed");
}

void TestX11Wallpaper::otherSizesAreFittedAndCentred()
{
    // A wide picture: full width, black strips above and below.
    QImage wide(160, 60, QImage::Format_RGB32);
    wide.fill(QColor(255, 255, 255));
    const QString path = m_folder->filePath(QStringLiteral("wide.bmp"));
    QVERIFY(wide.save(path, "BMP"));
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path));
    const QImage shown = dump(ids().root);
    QCOMPARE(shown.size(), QSize(screenWidth, screenHeight));
    QCOMPARE(shown.pixelColor(160, 5), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(160, 234), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(1, 120), QColor(Qt::white));
    QCOMPARE(shown.pixelColor(318, 120), QColor(Qt::white));
    QCOMPARE(shown.pixelColor(160, 76), QColor(Qt::white));
    QCOMPARE(shown.pixelColor(160, 163), QColor(Qt::white));
}

void TestX11Wallpaper::removeLeavesNothingBehind()
{
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("a.bmp")), screenWidth, screenHeight, 3);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path));
    const Ids shown = ids();
    QVERIFY(QFileInfo::exists(entryPath()));

    QVERIFY(desktop.set(QString()));
    const Ids after = ids();
    QCOMPARE(after.root, 0ul);
    QCOMPARE(after.esetroot, 0ul);
    QVERIFY2(!alive(shown.root), "the pixmap was not freed");
    QVERIFY(!QFileInfo::exists(entryPath()));
    const QImage screen = m_display->screenshot();
    QCOMPARE(screen.pixelColor(10, 10), QColor(Qt::black));
    QCOMPARE(screen.pixelColor(200, 100), QColor(Qt::black));

    // Removing with no wallpaper shown succeeds as well.
    QVERIFY(desktop.set(QString()));
}

void TestX11Wallpaper::handsOverToOtherSetters()
{
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("a.bmp")), screenWidth, screenHeight, 4);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path));
    const Ids ours = ids();

    // hsetroot frees a pixmap left the way we leave ours.
    QVERIFY(runTool(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#ff0000")},
                    m_display->environment()));
    const Ids theirs = ids();
    QVERIFY(theirs.root != 0 && theirs.root != ours.root);
    QVERIFY2(!alive(ours.root), "hsetroot did not recognise our pixmap as retained");

    // And ours frees theirs, and feh's.
    QVERIFY(desktop.set(path));
    QVERIFY2(!alive(theirs.root), "hsetroot's pixmap was not freed");
    QProcess feh;
    QProcessEnvironment environment = m_display->environment();
    environment.insert(QStringLiteral("HOME"), m_folder->path());
    feh.setProcessEnvironment(environment);
    feh.start(QStringLiteral("feh"), {QStringLiteral("--no-fehbg"), QStringLiteral("--bg-fill"), path});
    QVERIFY(feh.waitForFinished(WaitLimitMs));
    QCOMPARE(feh.exitCode(), 0);
    const Ids fehs = ids();
    QVERIFY(fehs.root != 0 && fehs.root == fehs.esetroot);
    QVERIFY(desktop.set(QString()));
    QVERIFY2(!alive(fehs.root), "feh's pixmap was not freed");
}

void TestX11Wallpaper::loginEntryPutsPictureBack()
{
    const QString path =
        writePatternBitmap(m_folder->filePath(QStringLiteral("PV_saved.bmp")), screenWidth, screenHeight, 5);
    X11Wallpaper desktop = backend();
    QVERIFY(desktop.set(path));
    QVERIFY2(runTool(QStringLiteral("desktop-file-validate"), {entryPath()}, m_display->environment()),
             "entry does not validate");

    // A new login: the root shows something else until the entry runs.
    QVERIFY(runTool(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00ff00")},
                    m_display->environment()));
    const Ids before = ids();
    QVERIFY(runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath()}, m_display->environment()));
    QDeadlineTimer deadline(WaitLimitMs);
    while (ids().root == before.root && !deadline.hasExpired())
        QThread::msleep(50);
    const Ids restored = ids();
    QVERIFY(restored.root != before.root);
    QCOMPARE(dump(restored.root), patternPicture(screenWidth, screenHeight, 5));
    QVERIFY(!alive(before.root));
    QVERIFY(desktop.set(QString()));
}

void TestX11Wallpaper::loginEntryKeepsOddPathsWhole_data()
{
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
    const QString bin = m_folder->filePath(QStringLiteral("my bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString recorder = writeStandIn(bin, QStringLiteral("restore"));
    const QString bitmap = m_folder->filePath(folder) + QStringLiteral("/PV_saved.bmp");
    QVERIFY(AutostartEntry::write(autostart(), recorder, bitmap));
    QVERIFY2(runTool(QStringLiteral("desktop-file-validate"), {entryPath()}, m_display->environment()),
             AutostartEntry::content(recorder, bitmap).constData());

    QVERIFY(runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath()}, m_display->environment()));
    QDeadlineTimer deadline(WaitLimitMs);
    while (recordedCalls(bin, QStringLiteral("restore")).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    const QList<QStringList> calls = recordedCalls(bin, QStringLiteral("restore"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first(), QStringList{bitmap});
}

void TestX11Wallpaper::failuresAreReported()
{
    const QString path = writePatternBitmap(m_folder->filePath(QStringLiteral("a.bmp")), 8, 8, 6);
    QVERIFY(!X11Wallpaper(QStringLiteral(":9999"), QStringLiteral(RESTORE_PROGRAM), autostart()).set(path));
    QVERIFY(!X11Wallpaper(QStringLiteral(":9999"), QStringLiteral(RESTORE_PROGRAM), autostart()).set(QString()));
    // Without the program the login entry needs, the choice would not outlive the session.
    QVERIFY(!X11Wallpaper(m_display->name(), m_folder->filePath(QStringLiteral("missing")), autostart()).set(path));
    QVERIFY(!QFileInfo::exists(entryPath()));
    // A file that is not a picture leaves the root as it was.
    const Ids before = ids();
    QFile junk(m_folder->filePath(QStringLiteral("junk.bmp")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("BM not really");
    junk.close();
    QVERIFY(!backend().set(junk.fileName()));
    QCOMPARE(ids().root, before.root);
}

QTEST_GUILESS_MAIN(TestX11Wallpaper)
#include "tst_x11_wallpaper.moc"
