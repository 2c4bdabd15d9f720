#include "desktop_test_util.h"
#include "private_session.h"
#include "real_desktop.h"
#include "wait_limit.h"

#include "platform/desktop/desktop_wallpaper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {
struct Composition;
} // namespace

// One real desktop, started headless from its own packages (PELLAVO_REAL_DESKTOP names it), given a
// wallpaper, none, another one and none again, as Pellavo gives them; each time the screen is read
// back.
class TestRealDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void setRemoveAndSetAgain();

private:
    void checkSet(DesktopWallpaper &desktop, const Composition &composition);
    void checkRemove(DesktopWallpaper &desktop, const Composition &composition);
    // Waits until every sample point of the screen shows what is wanted; the last screenshot taken.
    QImage waitForScreen(const std::function<bool(const QImage &)> &wanted, int timeoutMs = WaitLimitMs);

    std::unique_ptr<RealDesktop> m_desktop;
    std::unique_ptr<QTemporaryDir> m_pictures;
};

namespace {

// A composition as Pellavo writes it, of other proportions than the screen: a picture of yet other
// proportions in the middle, two blocks of colour, on the fill colour, which the desktop must paint
// around the bitmap too.
struct Composition {
    QSize canvas;
    QRect picture;
    QColor fill;
    QColor first;
    QColor second;
    QImage bitmap() const
    {
        QImage image(canvas, QImage::Format_RGB32);
        image.fill(fill);
        const bool wide = picture.width() >= picture.height();
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x <= picture.right(); ++x) {
                const bool firstBlock = wide ? x < picture.center().x() : y < picture.center().y();
                image.setPixelColor(x, y, firstBlock ? first : second);
            }
        return image;
    }
};

// A 16:9 canvas on the 5:4 screen (strips above and below), then a narrower one (strips beside it).
const Composition firstComposition{QSize(1280, 720), QRect(160, 0, 960, 720), QColor(0x20, 0x40, 0x80),
                                   QColor(200, 40, 40), QColor(240, 200, 30)};
const Composition secondComposition{QSize(960, 1024), QRect(0, 192, 960, 640), QColor(0xa0, 0x50, 0x20),
                                    QColor(250, 250, 250), QColor(90, 30, 150)};

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

// Points of the expected screen that lie well inside a region of one colour, so that smoothing at
// the edges of a scaled bitmap does not matter.
QList<QPoint> samplePoints(const QImage &expected, const QRect &area)
{
    QList<QPoint> points;
    constexpr int margin = 10;
    for (int y = expected.height() / 16; y < expected.height(); y += expected.height() / 8)
        for (int x = expected.width() / 16; x < expected.width(); x += expected.width() / 8) {
            const QColor centre = expected.pixelColor(x, y);
            bool uniform = true;
            for (int dy = -margin; dy <= margin && uniform; dy += 2)
                for (int dx = -margin; dx <= margin && uniform; dx += 2) {
                    const QPoint p(qBound(0, x + dx, expected.width() - 1), qBound(0, y + dy, expected.height() - 1));
                    uniform = expected.pixelColor(p) == centre;
                }
            if (uniform && area.contains(QPoint(x, y)))
                points << QPoint(x, y);
        }
    return points;
}

QString describe(const QImage &screen, const QImage &expected, const QList<QPoint> &points)
{
    QStringList wrong;
    for (const QPoint &p : points)
        if (screen.isNull() || !near(screen.pixelColor(p), expected.pixelColor(p)))
            wrong << QStringLiteral("(%1,%2) %3 instead of %4")
                         .arg(p.x())
                         .arg(p.y())
                         .arg(screen.isNull() ? QStringLiteral("nothing") : screen.pixelColor(p).name(),
                              expected.pixelColor(p).name());
    return wrong.join(QStringLiteral(", "));
}

} // namespace

void TestRealDesktop::initTestCase()
{
    const QString name = qEnvironmentVariable("PELLAVO_REAL_DESKTOP");
    m_desktop = RealDesktop::make(name);
    QVERIFY2(m_desktop, qPrintable(QStringLiteral("no such desktop in the suite: ") + name));
    QString failure;
    QVERIFY2(m_desktop->start(&failure), qPrintable(name + QStringLiteral(" did not start: ") + failure));
    // Pictures readable by a desktop that runs as another user.
    m_pictures = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pellavo-pictures-XXXXXX"));
    QVERIFY(m_pictures->isValid());
    QFile::setPermissions(m_pictures->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

void TestRealDesktop::cleanupTestCase() { m_desktop.reset(); }

QImage TestRealDesktop::waitForScreen(const std::function<bool(const QImage &)> &wanted, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QImage screen;
    do {
        screen = m_desktop->screenshot().convertToFormat(QImage::Format_RGB32);
        if (!screen.isNull() && wanted(screen))
            break;
        m_desktop->nudge();
        QThread::msleep(250);
    } while (!deadline.hasExpired());
    return screen;
}

void TestRealDesktop::checkSet(DesktopWallpaper &desktop, const Composition &composition)
{
    // The program writes the same file each time, replacing it.
    const QString bitmap = QDir(m_pictures->path()).filePath(QStringLiteral("PV_saved.bmp"));
    const QString written = bitmap + QStringLiteral(".new");
    QVERIFY(composition.bitmap().save(written, "BMP"));
    QFile::remove(bitmap);
    QVERIFY(QFile::rename(written, bitmap));
    QFile::setPermissions(bitmap, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    QVERIFY(desktop.set(bitmap, composition.fill));
    const QSize size = m_desktop->screenSize();
    const QImage expected = m_desktop->expectedScreen(composition.bitmap(), composition.fill, size);
    const QList<QPoint> points = samplePoints(expected, m_desktop->wallpaperArea(size));
    QVERIFY(points.size() > 20);
    // Some of the points lie in the strips the desktop paints beside the bitmap.
    const QSize shown = composition.canvas.scaled(size, Qt::KeepAspectRatio);
    const QRect bitmapOnScreen(QPoint((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
    QVERIFY(std::count_if(points.cbegin(), points.cend(), [&](const QPoint &p) { return !bitmapOnScreen.contains(p); })
            >= 4);
    const QImage screen = waitForScreen(
        [&](const QImage &shot) { return shot.size() == size && describe(shot, expected, points).isEmpty(); });
    QVERIFY2(screen.size() == size && describe(screen, expected, points).isEmpty(),
             qPrintable(QStringLiteral("the screen (%1 x %2) does not show the wallpaper whole on its fill colour: ")
                            .arg(screen.width())
                            .arg(screen.height())
                        + describe(screen, expected, points)));
}

void TestRealDesktop::checkRemove(DesktopWallpaper &desktop, const Composition &composition)
{
    // Removed: one plain colour, none of the picture's nor Pellavo's fill; the user's own where the
    // test gave the desktop one (sway may show its grey for a moment while it changes backgrounds).
    QVERIFY(desktop.set(QString(), composition.fill));
    const std::optional<QColor> known = m_desktop->removedColour();
    QImage blank(m_desktop->screenSize(), QImage::Format_RGB32);
    blank.fill(Qt::black);
    const QList<QPoint> points = samplePoints(blank, m_desktop->wallpaperArea(blank.size()));
    const auto plain = [&](const QImage &shot) {
        const QColor colour = shot.pixelColor(points.first());
        for (const QPoint &p : points)
            if (!near(shot.pixelColor(p), colour))
                return false;
        return !near(colour, composition.first) && !near(colour, composition.second) && !near(colour, composition.fill)
               && (!known || near(colour, *known));
    };
    const QImage screen = waitForScreen(plain);
    QVERIFY2(!screen.isNull() && plain(screen),
             qPrintable(QStringLiteral("after the removal the screen shows %1 at (%2,%3), not one plain colour of the "
                                       "desktop's own%4")
                            .arg(screen.isNull() ? QStringLiteral("nothing") : screen.pixelColor(points.first()).name())
                            .arg(points.first().x())
                            .arg(points.first().y())
                            .arg(known ? QStringLiteral(" (") + known->name() + u')' : QString())));
}

void TestRealDesktop::setRemoveAndSetAgain()
{
    // The first set meets the desktop as it started, with its own defaults.
    const std::unique_ptr<DesktopWallpaper> desktop = m_desktop->wallpaper();
    checkSet(*desktop, firstComposition);
    if (QTest::currentTestFailed())
        return;
    checkRemove(*desktop, firstComposition);
    if (QTest::currentTestFailed())
        return;
    checkSet(*desktop, secondComposition);
    if (QTest::currentTestFailed())
        return;
    checkRemove(*desktop, secondComposition);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const auto code = rerunInPrivateHome(true))
        return *code;
    TestRealDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_real_desktops.moc"
