#include "preview/preview_layout.h"

#include <QTest>

class TestPreviewLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void box_data();
    void box();
};

void TestPreviewLayout::box_data()
{
    QTest::addColumn<QSize>("screen");  // logical pixels
    QTest::addColumn<QSize>("picture"); // device pixels
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRect>("box");
    // The border lies just outside the screen when the picture fills it.
    QTest::newRow("equal") << QSize(1280, 1024) << QSize(1280, 1024) << 1.0 << QRect(-1, -1, 1282, 1026);
    QTest::newRow("smaller") << QSize(1280, 1024) << QSize(1024, 768) << 1.0 << QRect(127, 127, 1026, 770);
    QTest::newRow("larger: middle part shows")
        << QSize(1280, 1024) << QSize(1600, 1200) << 1.0 << QRect(-161, -89, 1602, 1202);
    QTest::newRow("odd leftover goes right and down")
        << QSize(1280, 1024) << QSize(1023, 767) << 1.0 << QRect(127, 127, 1025, 769);
    QTest::newRow("odd overhang") << QSize(1280, 1024) << QSize(1281, 1025) << 1.0 << QRect(-2, -2, 1283, 1027);
    QTest::newRow("designed canvas") << QSize(800, 600) << QSize(31, 31) << 1.0 << QRect(383, 283, 33, 33);
    // On a scaled screen the picture keeps its device pixels: half as many logical ones at 2.
    QTest::newRow("scale 2, equal") << QSize(1280, 800) << QSize(2560, 1600) << 2.0 << QRect(-1, -1, 1282, 802);
    QTest::newRow("scale 2, smaller") << QSize(1280, 800) << QSize(1920, 1080) << 2.0 << QRect(159, 129, 962, 542);
    QTest::newRow("scale 2, half pixel rounds up")
        << QSize(1280, 800) << QSize(31, 31) << 2.0 << QRect(631, 391, 18, 18);
    QTest::newRow("scale 1.5, equal") << QSize(1280, 720) << QSize(1920, 1080) << 1.5 << QRect(-1, -1, 1282, 722);
    // Qt's logical screen of 853 x 683 for 1280 x 1024 pixels at 1.5: the picture starts on a whole
    // device pixel, here the screen's first, so none of its pixels is resampled.
    QTest::newRow("scale 1.5, rounded screen")
        << QSize(853, 683) << QSize(1280, 1024) << 1.5 << QRect(-1, -1, 856, 685);
    QTest::newRow("scale 1.5, moved onto a whole device pixel")
        << QSize(1280, 720) << QSize(998, 600) << 1.5 << QRect(307, 159, 668, 402);
    QTest::newRow("scale 1.25, larger") << QSize(1536, 864) << QSize(2560, 1440) << 1.25
                                        << QRect(-257, -145, 2050, 1154);
}

void TestPreviewLayout::box()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, picture);
    QFETCH(qreal, ratio);
    QFETCH(QRect, box);
    QCOMPARE(previewBox(screen, picture, ratio), box);
}

QTEST_GUILESS_MAIN(TestPreviewLayout)
#include "tst_preview_layout.moc"
