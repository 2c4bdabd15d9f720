/*
 * Checks the state Form1 is in right after Form_Load, and the number sizeOptionFor gives for a
 * width and height. The window tests prepare a TestPlatform first (display size, leftover
 * PV_saved.bmp), then build Form1 on it and call Form_Load, because the start-up result depends on
 * what is already there. They then compare paths, state, canvas and enabled commands. The size
 * rule is also tested alone, without a window.
 */
#include "main/form1.h"
#include "state/size_option.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "test_platform.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the slots by name: the _data slot fills the table, then the test runs once for
    // each row.
    void firstRun_data();
    void firstRun();
    void leftoverBitmapIsLoadedAtDisplaySize();
    void leftoverBitmapThatIsNoPicture();
    void sizeOption_data();
    void sizeOption();
};

void TestStartup::firstRun_data()
{
    QTest::addColumn<QSize>("display");
    QTest::addColumn<int>("chk");
    // Here 5 means that no preset matched, so a larger display such as 1920x1080 gets it too.
    QTest::newRow("1280x1024 is no preset") << QSize(1280, 1024) << 5;
    QTest::newRow("1024x768") << QSize(1024, 768) << 3;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 5;
}

void TestStartup::firstRun()
{
    QFETCH(QSize, display);
    QFETCH(int, chk);
    TestPlatform test;
    test.module1.display = display;
    Form1 form(test.platform());
    form.Form_Load();
    QCOMPARE(form.wallpaperFile(), test.path(QStringLiteral("PV_saved.bmp")));
    QCOMPARE(form.settingsFile(), test.path(QStringLiteral("Pellavo.ini")));
    QCOMPARE(form.history().count(), 0);
    QCOMPARE(form.Combo1->currentText(), QString());
    QCOMPARE(QList<int>({form.state().r, form.state().g, form.state().b}), QList<int>({0, 0, 0}));
    QCOMPARE(QSize(form.state().xx, form.state().yy), display);
    QCOMPARE(QSize(form.state().sx, form.state().sy), display);
    QCOMPARE(int(form.state().chk), chk);
    // isHidden() reads the control's own flag; isVisible() would be false here whatever the flag,
    // as the form is never shown.
    QVERIFY(!form.Image1->isHidden());
    QVERIFY(!form.SetBtn->isEnabled());
    QVERIFY(!form.IDM_SAVE->isEnabled());
    QVERIFY(!form.IDM_DELETE->isEnabled());
    QVERIFY(!form.IDM_CLEAR->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("Pellavo"));
}

void TestStartup::leftoverBitmapIsLoadedAtDisplaySize()
{
    TestPlatform test;
    test.module1.display = QSize(1024, 768);
    const QString bitmap = writePicture(test.path(QStringLiteral("PV_saved.bmp")), solidPicture(100, 50, Qt::white));
    Form1 form(test.platform());
    form.Form_Load();
    QCOMPARE(form.currentFile(), bitmap);
    QCOMPARE(form.Combo1->currentText(), bitmap);
    // The size in the title is the canvas's, not the picture's own 100x50.
    QCOMPARE(form.windowTitle(), bitmap + QStringLiteral("(1024x768)"));
    const QImage canvas = form.Picture2->snapshot();
    QCOMPARE(canvas.size(), QSize(1024, 768));
    // A 2:1 picture on a 4:3 target: black strips above and below.
    QCOMPARE(canvas.pixelColor(512, 0), QColor(Qt::black));
    QCOMPARE(canvas.pixelColor(512, 767), QColor(Qt::black));
    // Fitted to the width, 100x50 grows to 1024x512, leaving (768 - 512) / 2 = 128 black rows at
    // each end; row 384 is the middle of the picture.
    QCOMPARE(canvas.pixelColor(512, 384), QColor(Qt::white));
    QVERIFY(form.SetBtn->isEnabled());
    QVERIFY(form.IDM_SAVE->isEnabled());
    QCOMPARE(int(form.state().chk), 3);
    // The bitmap is not in the (empty) history, so delete and clear follow the empty list.
    QVERIFY(!form.IDM_DELETE->isEnabled());
    QVERIFY(!form.IDM_CLEAR->isEnabled());
}

void TestStartup::leftoverBitmapThatIsNoPicture()
{
    TestPlatform test;
    QFile bitmap(test.path(QStringLiteral("PV_saved.bmp")));
    QVERIFY(bitmap.open(QIODevice::WriteOnly));
    // The text starts with the BMP signature "BM", so a check of those two bytes alone would
    // accept it; only decoding fails.
    bitmap.write("BM this is not a bitmap");
    // Closing flushes the bytes to disk before Form_Load looks for the file.
    bitmap.close();
    Form1 form(test.platform());
    form.Form_Load();
    QVERIFY(form.Image1->isHidden());
    QVERIFY(!form.SetBtn->isEnabled());
    QVERIFY(!form.IDM_SAVE->isEnabled());
    QVERIFY(!form.IDM_DELETE->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("Pellavo"));
    // No display is set in this test, so the expected size is the one TestPlatform starts with.
    QCOMPARE(QSize(form.state().xx, form.state().yy), QSize(1280, 1024));
}

void TestStartup::sizeOption_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("chk");
    QTest::newRow("640x480") << 640 << 480 << 1;
    QTest::newRow("800x600") << 800 << 600 << 2;
    QTest::newRow("1024x768") << 1024 << 768 << 3;
    QTest::newRow("1280x960") << 1280 << 960 << 4;
    // Shares its width with the 1280x960 preset, so the height must be compared as well.
    QTest::newRow("1280x1024") << 1280 << 1024 << 5;
    QTest::newRow("480x640 swapped") << 480 << 640 << 5;
    QTest::newRow("0x0") << 0 << 0 << 5;
}

void TestStartup::sizeOption()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, chk);
    QCOMPARE(int(sizeOptionFor(width, height)), chk);
}

// The window tests need the application object that this macro creates before running the slots.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
