#include "platform/monitors.h"

#include <QTest>

Q_DECLARE_METATYPE(Monitor)
Q_DECLARE_METATYPE(QtScreenFacts)

namespace {

Monitor monitor(const char *name, QRect pixels, bool primary = false)
{
    return Monitor{QString::fromLatin1(name), pixels, primary};
}

QStringList namesOf(const QList<Monitor> &monitors)
{
    QStringList names;
    for (const Monitor &m : monitors)
        names << m.name + (m.primary ? QStringLiteral("*") : QString());
    return names;
}

} // namespace

// The parts of the monitor answer that need no display server: which monitor is the primary, how an
// output's transform turns its mode, and Qt's answer when the server says nothing.
class TestMonitors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void primary_data();
    void primary();
    void transforms_data();
    void transforms();
    void qtAnswer_data();
    void qtAnswer();
    void pixelRatio_data();
    void pixelRatio();
};

void TestMonitors::primary_data()
{
    QTest::addColumn<QList<Monitor>>("monitors");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QStringList>("order"); // the primary first, marked with *
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 2560, 1440);
    QTest::newRow("flagged on the right") << QList<Monitor>{monitor("HDMI-1", left), monitor("DP-1", right, true)}
                                          << QString() << QStringList{"DP-1*", "HDMI-1"};
    QTest::newRow("the flag wins over Qt's choice")
        << QList<Monitor>{monitor("HDMI-1", left), monitor("DP-1", right, true)} << QStringLiteral("HDMI-1")
        << QStringList{"DP-1*", "HDMI-1"};
    QTest::newRow("no flag: Qt's primary by name")
        << QList<Monitor>{monitor("HEADLESS-1", left), monitor("HEADLESS-2", right)} << QStringLiteral("HEADLESS-2")
        << QStringList{"HEADLESS-2*", "HEADLESS-1"};
    QTest::newRow("no flag, no such name: the first")
        << QList<Monitor>{monitor("HEADLESS-1", left), monitor("HEADLESS-2", right)} << QStringLiteral("eDP-1")
        << QStringList{"HEADLESS-1*", "HEADLESS-2"};
    QTest::newRow("two flags: the first of them")
        << QList<Monitor>{monitor("A", left), monitor("B", right, true), monitor("C", left, true)} << QString()
        << QStringList{"B*", "A", "C"};
    QTest::newRow("order of the others kept")
        << QList<Monitor>{monitor("A", left), monitor("B", right), monitor("C", left, true), monitor("D", right)}
        << QString() << QStringList{"C*", "A", "B", "D"};
    // An output without a current mode (switched off, or not yet told) is no monitor to fit.
    QTest::newRow("no size: dropped, even when flagged")
        << QList<Monitor>{monitor("OFF", QRect(0, 0, 0, 0), true), monitor("ON", right)} << QString()
        << QStringList{"ON*"};
    QTest::newRow("nothing left") << QList<Monitor>{monitor("OFF", QRect())} << QString() << QStringList{};
}

void TestMonitors::primary()
{
    QFETCH(QList<Monitor>, monitors);
    QFETCH(QString, preferred);
    QFETCH(QStringList, order);
    QCOMPARE(namesOf(withPrimary(monitors, preferred)), order);
}

void TestMonitors::transforms_data()
{
    QTest::addColumn<int>("transform");
    QTest::addColumn<QSize>("pixels");
    const QSize landscape(2560, 1600);
    const QSize portrait(1600, 2560);
    QTest::newRow("normal") << 0 << landscape;
    QTest::newRow("90") << 1 << portrait;
    QTest::newRow("180") << 2 << landscape;
    QTest::newRow("270") << 3 << portrait;
    QTest::newRow("flipped") << 4 << landscape;
    QTest::newRow("flipped 90") << 5 << portrait;
    QTest::newRow("flipped 180") << 6 << landscape;
    QTest::newRow("flipped 270") << 7 << portrait;
}

void TestMonitors::transforms()
{
    QFETCH(int, transform);
    QFETCH(QSize, pixels);
    QCOMPARE(outputPixels(QSize(2560, 1600), transform), pixels);
}

void TestMonitors::qtAnswer_data()
{
    QTest::addColumn<QList<QtScreenFacts>>("screens");
    QTest::addColumn<QList<Monitor>>("monitors");
    QTest::newRow("no screen at all: a small one, never 0 x 0")
        << QList<QtScreenFacts>{} << QList<Monitor>{monitor("", QRect(0, 0, 640, 480), true)};
    QTest::newRow("one screen at scale 1")
        << QList<QtScreenFacts>{{QStringLiteral("screen"), QRect(0, 0, 1280, 1024), 1.0, true}}
        << QList<Monitor>{monitor("screen", QRect(0, 0, 1280, 1024), true)};
    // Qt's logical size is rounded, so its answer can be a pixel off: why it is only the fallback.
    QTest::newRow("scale 1.5, rounded as Qt rounds")
        << QList<QtScreenFacts>{{QStringLiteral("screen"), QRect(0, 0, 1707, 960), 1.5, true}}
        << QList<Monitor>{monitor("screen", QRect(0, 0, 2561, 1440), true)};
    QTest::newRow("the primary second, placed at its device pixels")
        << QList<QtScreenFacts>{{QStringLiteral("A"), QRect(0, 0, 1920, 1080), 1.0, false},
                                {QStringLiteral("B"), QRect(1920, 0, 1280, 720), 2.0, true}}
        << QList<Monitor>{monitor("B", QRect(3840, 0, 2560, 1440), true), monitor("A", QRect(0, 0, 1920, 1080))};
    QTest::newRow("a screen without a size is passed over")
        << QList<QtScreenFacts>{{QStringLiteral("gone"), QRect(), 1.0, true},
                                {QStringLiteral("B"), QRect(0, 0, 800, 600), 1.0, false}}
        << QList<Monitor>{monitor("B", QRect(0, 0, 800, 600), true)};
    QTest::newRow("a ratio of 0 counts as 1")
        << QList<QtScreenFacts>{{QStringLiteral("screen"), QRect(0, 0, 800, 600), 0.0, true}}
        << QList<Monitor>{monitor("screen", QRect(0, 0, 800, 600), true)};
}

void TestMonitors::qtAnswer()
{
    QFETCH(QList<QtScreenFacts>, screens);
    QFETCH(QList<Monitor>, monitors);
    QCOMPARE(monitorsFromScreens(screens), monitors);
}

void TestMonitors::pixelRatio_data()
{
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<qreal>("qtRatio");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("scale 1") << QSize(1920, 1080) << QSize(1920, 1080) << 1.0 << 1.0;
    QTest::newRow("scale 2") << QSize(1280, 800) << QSize(2560, 1600) << 2.0 << 2.0;
    // X11 at 1.5: Qt rounds 1706.67 up to 1707, its ratio is still the exact one.
    QTest::newRow("X11 at 1.5") << QSize(1707, 960) << QSize(2560, 1440) << 1.5 << 1.5;
    QTest::newRow("X11 at 1.25") << QSize(2048, 1280) << QSize(2560, 1600) << 1.25 << 1.25;
    // Qt 6.4 on Wayland rounds an output scale of 1.5 up to 2.
    QTest::newRow("Wayland at 1.5, Qt says 2") << QSize(1707, 1067) << QSize(2560, 1600) << 2.0 << 2560.0 / 1707;
    // XWayland on sway at scale 2: a logical screen at ratio 1, stretched by the compositor.
    QTest::newRow("XWayland at 2") << QSize(1280, 800) << QSize(2560, 1600) << 1.0 << 2.0;
    // Mutter's default layout at scale 2: the logical size is the monitor's pixels, and a window
    // drawn at Qt's ratio of 2 lands on them one to one.
    QTest::newRow("mutter at 2") << QSize(2560, 1600) << QSize(2560, 1600) << 2.0 << 2.0;
    QTest::newRow("no logical size") << QSize() << QSize(2560, 1600) << 1.5 << 1.5;
    QTest::newRow("no monitor size") << QSize(1707, 960) << QSize() << 1.5 << 1.5;
    QTest::newRow("no Qt ratio") << QSize(1920, 1080) << QSize(1920, 1080) << 0.0 << 1.0;
}

void TestMonitors::pixelRatio()
{
    QFETCH(QSize, logical);
    QFETCH(QSize, pixels);
    QFETCH(qreal, qtRatio);
    QFETCH(qreal, ratio);
    QCOMPARE(monitorPixelRatio(logical, pixels, qtRatio), ratio);
}

QTEST_GUILESS_MAIN(TestMonitors)
#include "tst_monitors.moc"
