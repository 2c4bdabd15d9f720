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

#include <memory>

// One real desktop, started headless from its own packages (PELLAVO_REAL_DESKTOP names it), given
// a wallpaper, another one, and none, as Pellavo gives them; each time the screen is read back.
class TestRealDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void setSecondSetAndRemove();

private:
    // Waits until every sample point of the screen shows what is wanted; the last screenshot taken.
    QImage waitForScreen(const std::function<bool(const QImage &)> &wanted, int timeoutMs = WaitLimitMs);

    std::unique_ptr<RealDesktop> m_desktop;
    std::unique_ptr<QTemporaryDir> m_pictures;
};

namespace {

constexpr int bitmapWidth = 320;
constexpr int bitmapHeight = 240;

// A composition as Pellavo writes it: a picture of other proportions than the target, in the middle,
// two blocks of colour, with strips of the fill colour on two sides.
struct Composition {
    QColor fill;
    QColor first;
    QColor second;
    bool wide; // strips above and below, else left and right
    QImage bitmap() const
    {
        QImage image(bitmapWidth, bitmapHeight, QImage::Format_RGB32);
        image.fill(fill);
        const QRect picture =
            wide ? QRect(0, 40, bitmapWidth, bitmapHeight - 80) : QRect(60, 0, bitmapWidth - 120, bitmapHeight);
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x <= picture.right(); ++x) {
                const bool firstBlock = wide ? x < bitmapWidth / 2 : y < bitmapHeight / 2;
                image.setPixelColor(x, y, firstBlock ? first : second);
            }
        return image;
    }
};

const Composition firstComposition{QColor(200, 40, 40), QColor(20, 120, 220), QColor(240, 200, 30), true};
const Composition secondComposition{QColor(30, 160, 90), QColor(250, 250, 250), QColor(90, 30, 150), false};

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

void TestRealDesktop::setSecondSetAndRemove()
{
    const std::unique_ptr<DesktopWallpaper> desktop = m_desktop->wallpaper();
    const QString bitmap = QDir(m_pictures->path()).filePath(QStringLiteral("PV_saved.bmp"));
    for (const Composition &composition : {firstComposition, secondComposition}) {
        // The program writes the same file each time, replacing it.
        const QString written = bitmap + QStringLiteral(".new");
        QVERIFY(composition.bitmap().save(written, "BMP"));
        QFile::remove(bitmap);
        QVERIFY(QFile::rename(written, bitmap));
        QFile::setPermissions(bitmap, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

        QVERIFY(desktop->set(bitmap, composition.fill));
        const QSize size = m_desktop->screenSize();
        const QImage expected = m_desktop->expectedScreen(composition.bitmap(), composition.fill, size);
        const QList<QPoint> points = samplePoints(expected, m_desktop->wallpaperArea(size));
        QVERIFY(points.size() > 20);
        const QImage screen = waitForScreen(
            [&](const QImage &shot) { return shot.size() == size && describe(shot, expected, points).isEmpty(); });
        QVERIFY2(screen.size() == size && describe(screen, expected, points).isEmpty(),
                 qPrintable(QStringLiteral("the screen (%1 x %2) does not show the wallpaper: ")
                                .arg(screen.width())
                                .arg(screen.height())
                            + describe(screen, expected, points)));
    }

    // Removed: one plain colour, none of the picture's; the desktop's own where it is known (sway may
    // show its grey for a moment while it changes backgrounds).
    QVERIFY(desktop->set(QString(), secondComposition.fill));
    const std::optional<QColor> known = m_desktop->removedColour(secondComposition.fill);
    QImage blank(m_desktop->screenSize(), QImage::Format_RGB32);
    blank.fill(Qt::black);
    const QList<QPoint> points = samplePoints(blank, m_desktop->wallpaperArea(blank.size()));
    const auto plain = [&](const QImage &shot) {
        const QColor colour = shot.pixelColor(points.first());
        for (const QPoint &p : points)
            if (!near(shot.pixelColor(p), colour))
                return false;
        return !near(colour, secondComposition.first) && !near(colour, secondComposition.second)
               && (!known || near(colour, *known));
    };
    const QImage screen = waitForScreen(plain);
    QVERIFY2(!screen.isNull() && plain(screen),
             qPrintable(QStringLiteral("after the removal the screen shows %1 at (%2,%3), not one plain colour%4")
                            .arg(screen.isNull() ? QStringLiteral("nothing") : screen.pixelColor(points.first()).name())
                            .arg(points.first().x())
                            .arg(points.first().y())
                            .arg(known ? QStringLiteral(" (") + known->name() + u')' : QString())));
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
