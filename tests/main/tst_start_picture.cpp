/*
 * Compares likelyStartPicture, which works out a picture and a size from the platform alone, with
 * what Form1 then loads from the same settings file and arguments. The first test checks that both
 * agree row by row. The other two hand a PictureLoader a picture in advance and count the decodes,
 * to see whether Form_Load takes it over or loads its own. The loader has to be given to the form
 * before Form_Load for that.
 */
#include "main/form1.h"
#include "main/start_picture.h"
#include "picture/canvas.h"
#include "picture/picture_loader.h"
#include "test_platform.h"
#include "picture/picture_holder.h"

#include <QTest>

#include <atomic>

Q_DECLARE_METATYPE(std::optional<StartPicture>)

namespace {

// "red", "blue" and "wall" (the wallpaper bitmap) name pictures in the program folder, "gone" one
// that is not there.
QString pathOf(const TestPlatform &test, const QString &name)
{
    if (name == QLatin1String("wall"))
        return test.path(QStringLiteral("PV_saved.bmp"));
    return test.path(name + QStringLiteral(".bmp"));
}

// A decoder that counts what it decodes, on the loader's thread.
struct CountingDecode {
    // Shared between this object and the functions it hands out, and atomic because the loader's
    // thread raises it while the test reads it.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    PictureLoader::Decode decode() const
    {
        // Copies the pointer rather than capturing this, so the function stays usable even after
        // this object is gone.
        return [count = count](PictureHolder &holder, const QString &path, const PictureHolder::DrawSize &drawSize) {
            // Counted before loading, so a decode that fails counts as well.
            ++*count;
            holder.load(path, drawSize);
        };
    }
};

} // namespace

// The guess at start-up's picture, made before the window exists, against what start-up then loads.
class TestStartPicture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guessesWhatStartUpLoads_data();
    void guessesWhatStartUpLoads();
    void startUpTakesTheGuessOver();
    void aWrongGuessIsDropped();
};

// The column target is the size expected with the guess. It is 0 x 0 when the picture's own size
// is wanted and unset when there is no guess.
void TestStartPicture::guessesWhatStartUpLoads_data()
{
    QTest::addColumn<QByteArray>("firstLine"); // empty for no settings file; the entries follow
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<QString>("picture"); // empty when none is loaded
    QTest::addColumn<QSize>("target");
    const QSize display(1280, 1024);
    QTest::newRow("first run") << QByteArray() << QStringList() << QStringList() << false << "" << QSize();
    QTest::newRow("first run, a bitmap left")
        << QByteArray() << QStringList() << QStringList() << true << "wall" << display;
    QTest::newRow("stored picture") << QByteArray(" 2  1  0  0  0  800  600 ") << QStringList{"blue", "red"}
                                    << QStringList() << false << "red" << QSize(800, 600);
    // One entry and position 1: the position points past the list, so the bitmap is taken at the
    // stored size. In the next row a missing picture leads to the same bitmap, but at the
    // display's size.
    QTest::newRow("position past the entries, a bitmap left")
        << QByteArray(" 1  1  0  0  0  800  600 ") << QStringList{"red"} << QStringList() << true << "wall"
        << QSize(800, 600);
    QTest::newRow("stored picture gone, a bitmap left")
        << QByteArray(" 1  0  0  0  0  800  600 ") << QStringList{"gone"} << QStringList() << true << "wall" << display;
    QTest::newRow("stored picture gone, nothing left")
        << QByteArray(" 1  0  0  0  0  800  600 ") << QStringList{"gone"} << QStringList() << false << "" << QSize();
    QTest::newRow("a command-line word") << QByteArray(" 1  0  0  0  0  800  600 ") << QStringList{"red"}
                                         << QStringList{"blue"} << false << "blue" << QSize(800, 600);
    // The missing stored picture costs the stored size even though it is not the one loaded, so
    // blue.bmp gets 1280 x 1024 here and 800 x 600 in the row above.
    QTest::newRow("a command-line word, stored picture gone")
        << QByteArray(" 1  0  0  0  0  800  600 ") << QStringList{"gone"} << QStringList{"blue"} << false << "blue"
        << display;
    // The guess passes 0 x 0 on as it is, because the picture's own size is not known before it is
    // decoded.
    QTest::newRow("stored size 0 x 0") << QByteArray(" 1  0  0  0  0  0  0 ") << QStringList{"red"} << QStringList()
                                       << false << "red" << QSize(0, 0);
    QTest::newRow("stored size the canvas cannot take")
        << QByteArray(" 1  0  0  0  0  40000  40000 ") << QStringList{"red"} << QStringList() << false << "red"
        << display;
}

void TestStartPicture::guessesWhatStartUpLoads()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, arguments);
    QFETCH(bool, bitmap);
    QFETCH(QString, picture);
    QFETCH(QSize, target);
    TestPlatform test;
    writePicture(pathOf(test, QStringLiteral("red")), solidPicture(64, 48, Qt::red));
    writePicture(pathOf(test, QStringLiteral("blue")), solidPicture(64, 48, Qt::blue));
    if (bitmap)
        writePicture(pathOf(test, QStringLiteral("wall")), solidPicture(64, 48, Qt::white));
    if (!firstLine.isEmpty()) {
        QByteArray content = firstLine + "\r\n";
        for (const QString &entry : std::as_const(entries))
            content += pathOf(test, entry).toUtf8() + "\r\n";
        writeFile(test.path(QStringLiteral("Pellavo.ini")), content);
    }
    QStringList words;
    for (const QString &word : std::as_const(arguments))
        words << pathOf(test, word);
    const Platform platform = test.platform(words);

    // Made before the form exists, from the same platform object that the form gets below, so both
    // work from the same files and arguments.
    const std::optional<StartPicture> guess = likelyStartPicture(platform);
    QCOMPARE(guess.has_value(), !picture.isEmpty());
    if (guess) {
        QCOMPARE(guess->path, pathOf(test, picture));
        QCOMPARE(guess->target, target);
    }

    // Start-up itself loads that very picture at that size.
    Form1 form(platform);
    form.Form_Load();
    QCOMPARE(form.Picture1->hasPicture(), !picture.isEmpty());
    if (!picture.isEmpty()) {
        QCOMPARE(form.currentFile(), pathOf(test, picture));
        // A target of 0 x 0 names no size to compare with, as the form ends up with the picture's
        // own.
        if (!target.isNull())
            QCOMPARE(QSize(form.state().xx, form.state().yy), target);
    }
}

void TestStartPicture::startUpTakesTheGuessOver()
{
    TestPlatform test;
    const QString red = writePicture(pathOf(test, QStringLiteral("red")), solidPicture(64, 48, Qt::red));
    writeFile(test.path(QStringLiteral("Pellavo.ini")), " 1  0  0  0  0  800  600 \r\n" + red.toUtf8() + "\r\n");
    const Platform platform = test.platform();
    const CountingDecode counting;
    PictureLoader loader(counting.decode());
    const std::optional<StartPicture> guess = likelyStartPicture(platform);
    QVERIFY(guess);
    // Path and size must both match what Form_Load will ask for; the next test shows that either
    // one being different is enough to make the work useless.
    loader.prefetch(guess->path, guess->target, drawSizeFor(guess->target.width(), guess->target.height()));

    Form1 form(platform);
    // The loader is declared before the form and so outlives it, as the form only gets a pointer.
    form.setPictureLoader(&loader);
    form.Form_Load();
    // Checked without waiting, so Form_Load must not return before the prefetched picture is in
    // place.
    QCOMPARE(form.currentFile(), red);
    QCOMPARE(form.windowTitle(), red + QStringLiteral("(800x600)"));
    // Decoded once, ahead of the window.
    QCOMPARE(counting.count->load(), 1);
}

void TestStartPicture::aWrongGuessIsDropped()
{
    TestPlatform test;
    const QString red = writePicture(pathOf(test, QStringLiteral("red")), solidPicture(64, 48, Qt::red));
    const QString blue = writePicture(pathOf(test, QStringLiteral("blue")), solidPicture(64, 48, Qt::blue));
    writeFile(test.path(QStringLiteral("Pellavo.ini")), " 1  0  0  0  0  800  600 \r\n" + red.toUtf8() + "\r\n");
    const CountingDecode counting;
    PictureLoader loader(counting.decode());
    // The right picture for another size, then another picture: neither is what start-up asks for.
    loader.prefetch(red, QSize(640, 480), drawSizeFor(640, 480));
    loader.prefetch(blue, QSize(800, 600), drawSizeFor(800, 600));

    Form1 form(test.platform());
    form.setPictureLoader(&loader);
    form.Form_Load();
    QCOMPARE(form.currentFile(), red);
    QCOMPARE(form.Picture2->drawableSize(), QSize(800, 600));
    // The centre pixel shows that the canvas did not receive blue.bmp, which had been prepared at
    // this very size.
    QCOMPARE(form.Picture2->snapshot().pixelColor(400, 300), QColor(Qt::red));
    // A dropped decode may still be running when Form_Load returns, so the count is final only
    // once the threads are idle.
    QTRY_VERIFY(!loader.anyThreadBusy());
    // Both prefetches are decoded in spite of being dropped, and start-up adds one of its own: 2 +
    // 1 = 3.
    QCOMPARE(counting.count->load(), 3);
}

QTEST_MAIN(TestStartPicture)
#include "tst_start_picture.moc"
