/*
 * Loads pictures from the test data into a PictureHolder and checks that real BMP, GIF and JPEG
 * files give the right size, that bad ones raise PictureError, and that a failed load leaves the
 * holder as it was. The two _data methods supply rows of file names, and Qt Test runs the method
 * of the same name once for each row. Each test makes a holder of its own, so no state passes
 * between them.
 */
#include "picture/picture_error.h"
#include "picture/picture_holder.h"
#include "picture_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestPictureHolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loads_data();
    void loads();
    void refuses_data();
    void refuses();
    void keepsPreviousPictureAfterFailure();
    void recognisesContentWhateverTheName();
};

void TestPictureHolder::loads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // The width of 127 forces row padding: 127 × 3 = 381 bytes at 24 bits, padded to 384.
    QTest::newRow("bmp 24 bit") << "images/bmpsuite-pillow/g/rgb24.bmp" << QSize(127, 64);
    QTest::newRow("bmp 8 bit rle") << "images/bmpsuite-pillow/g/pal8rle.bmp" << QSize(127, 64);
    QTest::newRow("bmp os/2") << "images/bmpsuite-pillow/g/pal8os2.bmp" << QSize(127, 64);
    QTest::newRow("bmp top-down") << "images/bmpsuite-pillow/g/pal8topdown.bmp" << QSize(127, 64);
    QTest::newRow("gif animated: first frame")
        << "images/peterdn-gif-test-suite/gifs/animated_noloop.gif" << QSize(100, 100);
    QTest::newRow("jpeg") << "images/gdk-pixbuf/bug143608-comment.jpg" << QSize(640, 428);
}

void TestPictureHolder::loads()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    PictureHolder holder;
    holder.load(testData(file));
    QVERIFY(holder.hasPicture());
    QCOMPARE(holder.size(), size);
}

void TestPictureHolder::refuses_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << "images/no-such-picture.jpg" << false;
    QTest::newRow("a folder") << "images" << true;
    QTest::newRow("not a picture") << "README.md" << true;
    QTest::newRow("bmp cut short") << "images/bmpsuite-pillow/b/shortfile.bmp" << true;
    QTest::newRow("bmp claiming a huge size") << "images/bmpsuite-pillow/b/reallybig.bmp" << true;
    QTest::newRow("jpeg of 22500 x 33300, decoded whole") << "images/gdk-pixbuf/large.jpg" << true;
    QTest::newRow("gif decompression bomb") << "images/pillow-misc/decompression_bomb.gif" << true;
}

void TestPictureHolder::refuses()
{
    QFETCH(QString, file);
    QFETCH(bool, exists);
    // A picture missing from tests/data would be refused too, and prove nothing.
    QCOMPARE(QFileInfo::exists(testData(file)), exists);
    PictureHolder holder;
    QVERIFY_THROWS_EXCEPTION(PictureError, holder.load(testData(file)));
    // A new holder has no picture, and a failed first load must not leave a half-made one.
    QVERIFY(!holder.hasPicture());
}

void TestPictureHolder::keepsPreviousPictureAfterFailure()
{
    PictureHolder holder;
    holder.load(testData(QStringLiteral("images/bmpsuite-pillow/g/rgb24.bmp")));
    // This QImage keeps the pixels alive on its own, so if the failed load replaced the holder's
    // picture, the comparison below would show it.
    const QImage before = holder.picture();
    QVERIFY_THROWS_EXCEPTION(PictureError,
                             holder.load(testData(QStringLiteral("images/bmpsuite-pillow/b/shortfile.bmp"))));
    QCOMPARE(holder.picture(), before);
}

void TestPictureHolder::recognisesContentWhateverTheName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.BMP"));
    // The content is JPEG under a bitmap name, so a loader that chose its decoder by the suffix
    // would fail here.
    QVERIFY(QFile::copy(testData(QStringLiteral("images/gdk-pixbuf/bug143608-comment.jpg")), path));
    PictureHolder holder;
    holder.load(path);
    QCOMPARE(holder.size(), QSize(640, 428));
}

QTEST_GUILESS_MAIN(TestPictureHolder)
#include "tst_picture_holder.moc"
