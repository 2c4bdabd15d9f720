#include "picture/lanczos.h"
#include "picture/picture_error.h"
#include "picture/picture_holder.h"
#include "picture_support.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <thread>

namespace {

// A JPEG whose pixels are stored lying on their side, with the EXIF tag that turns it upright
// (orientation 6: turn a quarter clockwise). Stored, its left half is red and its right half blue.
// The JPEG with an EXIF block in front whose orientation tag is `orientation`.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const char ifd[] = {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation), 0, 0, 0, 0, 0, 0, 0};
    tiff.append(ifd, sizeof ifd);
    QByteArray app1("\xFF\xE1\0\0Exif\0\0", 10);
    app1.append(tiff);
    qToBigEndian<quint16>(quint16(app1.size() - 2), app1.data() + 2);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QByteArray sidewaysJpeg(int storedWidth, int storedHeight)
{
    QImage stored(storedWidth, storedHeight, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < storedHeight; ++y)
        for (int x = 0; x < storedWidth / 2; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!stored.save(&buffer, "JPEG", 95))
        qFatal("cannot encode the test picture");
    return withOrientation(jpeg, 6);
}

// The picture as the canvas draws it at a size: the holder's source, scaled there when it is not.
QImage drawnAt(const PictureHolder &holder, QSize size)
{
    const QImage source = holder.sourceFor(size);
    return source.size() == size ? source : lanczosScaled(source, size);
}

// A file that comes in small pieces, slowly, and may fail part way, as a network share can.
class TrickleDevice : public QBuffer {
public:
    TrickleDevice(const QByteArray &bytes, qint64 failAt)
        : m_bytes(bytes)
        , m_failAt(failAt)
    {
        setBuffer(&m_bytes);
    }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        if (pos() >= m_failAt)
            return -1;
        QThread::usleep(200);
        return QBuffer::readData(data, std::min<qint64>({max, 4096, m_failAt - pos()}));
    }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
};

} // namespace

class TestPictureSizes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawnPictureMatchesScaledWhole_data();
    void drawnPictureMatchesScaledWhole();
    void sidewaysPhotoIsDrawnUpright();
    void everyOrientationShrinksLikeTheUprightPicture_data();
    void everyOrientationShrinksLikeTheUprightPicture();
    void recomposesAfterTheFileIsGone();
    void failedLoadKeepsWhatWasDrawn();
    void decodesWhileTheFileArrives();
    void loadedOnAWorkerThreadThenTaken();
};

void TestPictureSizes::drawnPictureMatchesScaledWhole_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("later");
    // The photo sizes are picked so the decoder's own scaling has work to do.
    QTest::newRow("jpeg reduced, then another size")
        << "images/gdk-pixbuf/issue70.jpg" << QSize(780, 1052) << QSize(401, 541);
    QTest::newRow("jpeg reduced, then whole")
        << "images/pillow-misc/xmp_test.jpg" << QSize(640, 343) << QSize(2000, 1072);
    QTest::newRow("jpeg enlarged") << "images/gdk-pixbuf/test-images/reftests/cat.jpg" << QSize(1024, 1024)
                                   << QSize(700, 300);
    QTest::newRow("jpeg to one line") << "images/pillow-misc/xmp_test.jpg" << QSize(2000, 1) << QSize(1, 1072);
    QTest::newRow("bmp") << "images/bmpsuite-pillow/g/rgb24.bmp" << QSize(40, 20) << QSize(254, 127);
    QTest::newRow("gif") << "images/pillow-misc/test.colors.gif" << QSize(403, 303) << QSize(1000, 200);
}

void TestPictureSizes::drawnPictureMatchesScaledWhole()
{
    QFETCH(QString, file);
    QFETCH(QSize, first);
    QFETCH(QSize, later);

    PictureHolder holder;
    QSize asked;
    holder.load(testData(file), [&](QSize whole) {
        asked = whole;
        return first;
    });
    // Only a JPEG can be decoded at another size, so only a JPEG asks.
    if (file.endsWith(QLatin1String(".jpg")))
        QCOMPARE(asked, holder.size());
    const QImage whole = holder.picture();
    QCOMPARE(whole.size(), holder.size());

    for (const QSize size : {first, later}) {
        const QImage drawn = drawnAt(holder, size);
        QCOMPARE(drawn.size(), size);
        // Scaling partly in the decoder filters a little differently from scaling the whole picture;
        // a shifted, mirrored or miscoloured picture falls far below this.
        const QImage expected = lanczosScaled(whole, size);
        QVERIFY2(psnr(drawn, expected) > 30, qPrintable(QString::number(psnr(drawn, expected))));
    }
}

void TestPictureSizes::sidewaysPhotoIsDrawnUpright()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("sideways.jpg")), sidewaysJpeg(160, 96));
    PictureHolder holder;
    QSize asked;
    holder.load(path, [&](QSize whole) {
        asked = whole;
        return QSize(whole.width() / 2, whole.height() / 2);
    });
    // Upright, the picture is 96 wide and 160 high, red on top and blue below.
    QCOMPARE(asked, QSize(96, 160));
    QCOMPARE(holder.size(), QSize(96, 160));
    for (const QSize size : {QSize(48, 80), QSize(30, 100), QSize(96, 160)}) {
        const QImage drawn = drawnAt(holder, size);
        QCOMPARE(drawn.size(), size);
        const QColor top = drawn.pixelColor(size.width() / 2, size.height() / 8);
        const QColor bottom = drawn.pixelColor(size.width() / 2, size.height() * 7 / 8);
        QVERIFY2(top.red() > 200 && top.blue() < 60, qPrintable(top.name()));
        QVERIFY2(bottom.blue() > 200 && bottom.red() < 60, qPrintable(bottom.name()));
    }
}

void TestPictureSizes::everyOrientationShrinksLikeTheUprightPicture_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

// The photo is scaled as it is stored and turned upright afterwards; that must give the picture that
// turning it first and scaling then gives, for each of the turns and mirrorings a tag can ask for.
void TestPictureSizes::everyOrientationShrinksLikeTheUprightPicture()
{
    QFETCH(int, orientation);
    QImage stored(QImage(testData(QStringLiteral("images/pillow-misc/xmp_test.jpg"))));
    QVERIFY(!stored.isNull());
    stored = stored.copy(0, 0, 640, 400);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(stored.save(&buffer, "JPEG", 95));
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("turned.jpg")), withOrientation(jpeg, orientation));

    PictureHolder holder;
    const bool sideways = orientation >= 5;
    const QSize size = sideways ? QSize(150, 240) : QSize(240, 150);
    holder.load(path, [&](QSize) { return size; });
    QCOMPARE(holder.size(), sideways ? QSize(400, 640) : QSize(640, 400));
    const QImage drawn = holder.sourceFor(size);
    QCOMPARE(drawn.size(), size);
    const QImage expected = lanczosScaled(holder.picture(), size);
    QVERIFY2(psnr(drawn, expected) > 45, qPrintable(QString::number(psnr(drawn, expected))));
}

void TestPictureSizes::recomposesAfterTheFileIsGone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(QFile::copy(testData(QStringLiteral("images/gdk-pixbuf/issue70.jpg")), path));
    PictureHolder holder;
    holder.load(path, [](QSize) { return QSize(390, 526); });
    const QImage before = drawnAt(holder, QSize(390, 526));
    QVERIFY(QFile::remove(path));

    const QImage later = drawnAt(holder, QSize(1040, 1403));
    QCOMPARE(later.size(), QSize(1040, 1403));
    QVERIFY(psnr(lanczosScaled(later, QSize(390, 526)), before) > 30);
    QCOMPARE(holder.picture().size(), QSize(3120, 4208));
}

void TestPictureSizes::failedLoadKeepsWhatWasDrawn()
{
    PictureHolder holder;
    holder.load(testData(QStringLiteral("images/pillow-misc/xmp_test.jpg")), [](QSize) { return QSize(500, 268); });
    const QImage before = drawnAt(holder, QSize(500, 268));

    for (const char *broken :
         {"images/gdk-pixbuf/bug775218.jpg", "images/gdk-pixbuf/test-images/fail/CVE-2017-2862.jpg",
          "images/gdk-pixbuf/issue205.jpg"}) {
        QVERIFY2(QFileInfo::exists(testData(QLatin1String(broken))), broken);
        QVERIFY_THROWS_EXCEPTION(PictureError,
                                 holder.load(testData(QLatin1String(broken)), [](QSize) { return QSize(10, 10); }));
    }
    QCOMPARE(holder.size(), QSize(2000, 1072));
    QCOMPARE(drawnAt(holder, QSize(500, 268)), before);
    QCOMPARE(drawnAt(holder, QSize(2000, 1072)).size(), QSize(2000, 1072));
}

void TestPictureSizes::decodesWhileTheFileArrives()
{
    QFile file(testData(QStringLiteral("images/pillow-misc/xmp_test.jpg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    PictureHolder whole;
    whole.load(file.fileName(), [](QSize) { return QSize(500, 268); });
    const QImage expected = drawnAt(whole, QSize(500, 268));

    PictureHolder holder;
    TrickleDevice slow(bytes, bytes.size());
    QVERIFY(slow.open(QIODevice::ReadOnly));
    holder.load(slow, [](QSize) { return QSize(500, 268); });
    QCOMPARE(drawnAt(holder, QSize(500, 268)), expected);

    // A read that fails part way is no picture, even though libjpeg could fill in the rest.
    TrickleDevice failing(bytes, bytes.size() * 2 / 3);
    QVERIFY(failing.open(QIODevice::ReadOnly));
    QVERIFY_THROWS_EXCEPTION(PictureError, holder.load(failing, [](QSize) { return QSize(10, 10); }));
    QCOMPARE(drawnAt(holder, QSize(500, 268)), expected);
}

void TestPictureSizes::loadedOnAWorkerThreadThenTaken()
{
    const QString path = testData(QStringLiteral("images/pillow-misc/xmp_test.jpg"));
    PictureHolder direct;
    direct.load(path, [](QSize) { return QSize(500, 268); });
    const QImage expected = drawnAt(direct, QSize(500, 268));

    PictureHolder loaded;
    std::thread worker([&] { loaded.load(path, [](QSize) { return QSize(500, 268); }); });
    worker.join();
    PictureHolder holder;
    holder.take(loaded);
    QVERIFY(!loaded.hasPicture());
    QCOMPARE(holder.size(), QSize(2000, 1072));
    QCOMPARE(drawnAt(holder, QSize(500, 268)), expected);
    QCOMPARE(holder.picture().size(), QSize(2000, 1072));
}

QTEST_GUILESS_MAIN(TestPictureSizes)
#include "tst_picture_sizes.moc"
