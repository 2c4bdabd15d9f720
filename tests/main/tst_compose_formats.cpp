#include "format_pictures.h"
#include "main/form1.h"
#include "picture/canvas.h"
#include "test_platform.h"
#include "widgets/image_control.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A 12-megapixel photo and a picture with transparency in each newer kind, composed as the window
// composes them, against ImageMagick's Lanczos of the same picture into the same pixels.
class TestComposeFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void composesLikeImageMagick_data();
    void composesLikeImageMagick();

private:
    QTemporaryDir m_folder;
    QList<FormatPicture> m_pictures;
};

void TestComposeFormats::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_pictures = formatPictures(formatPicturesFolder());
    // The make_format_pictures fixture makes them before this test runs.
    for (const FormatPicture &picture : std::as_const(m_pictures))
        QVERIFY2(QFile::exists(picture.file), qPrintable(picture.file));
}

void TestComposeFormats::composesLikeImageMagick_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QRect>("covered");
    for (const FormatPicture &picture : std::as_const(m_pictures)) {
        // 4032 × 3024 fills the height of 1920 × 1080 at 1440 wide; 600 × 400 at 1620 wide.
        const QRect covered = picture.photo ? QRect(240, 0, 1440, 1080) : QRect(150, 0, 1620, 1080);
        QTest::newRow(qPrintable(picture.name)) << picture.file << picture.referenceSource << covered;
    }
}

void TestComposeFormats::composesLikeImageMagick()
{
    QFETCH(QString, file);
    QFETCH(QString, reference);
    QFETCH(QRect, covered);
    const QSize target(1920, 1080);
    const QColor navy(0, 0, 128);
    TestPlatform test;
    Form1 form(test.platform());
    form.Picture2->setBackColor(colorValue(0, 0, 128));
    form.state().xx = target.width();
    form.state().yy = target.height();
    form.GetFile(file);
    QVERIFY(!form.Image1->isHidden());

    const QImage canvas = form.Picture2->snapshot().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(canvas.size(), target);
    // The strips keep the fill colour exactly; transparent parts show it too.
    QCOMPARE(canvas.pixelColor(covered.left() - 1, 540), navy);
    QCOMPARE(canvas.pixelColor(covered.right() + 1, 540), navy);
    const QImage expected = imageMagickComposition(reference, target, covered, navy, m_folder.path());
    const double db = psnr(canvas, expected);
    QVERIFY2(db >= 45, qPrintable(QStringLiteral("%1 dB").arg(db, 0, 'f', 1)));
}

QTEST_MAIN(TestComposeFormats)
#include "tst_compose_formats.moc"
