#include "child_process.h"
#include "picture_support.h"
#include "test_platform.h"

#include "main/form1.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "picture/picture_holder.h"
#include "picture/picture_memory.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPushButton>
#include <QTest>

#include <cstdio>

// Pictures made by other projects' test suites, good and deliberately broken, each loaded through
// GetFile in a child process of its own, so that a crash, a hang or a runaway allocation is caught
// and blamed on one picture.
namespace {

// A picture decoded whole may take 1 GiB (2^28 pixels) and a progressive JPEG's coefficients about
// as much; the children run under an address-space limit, so anything larger fails cleanly, and
// their peak is held far below what a runaway takes.
constexpr qint64 MemoryLimitBytes = qint64(768) << 20;
constexpr int CpuLimitSeconds = 60;
constexpr int WallLimitSeconds = 120;

// What is expected of a file does not come from what one version of a decoder did with it. A file
// the suites call good composes at the size its header gives, with these exceptions, each for a
// reason of the file's own; they may compose or fail, but cleanly.
const QHash<QString, const char *> GoodButBeyondUs = {
    {QStringLiteral("libjpeg-turbo/monkey12.jpg"), "12-bit samples, beyond an 8-bit libjpeg"},
    {QStringLiteral("gdk-pixbuf/test-images/reftests/mandatory-bitmasks.bmp"),
     "bit-field masks that a 40-byte header leaves out"},
    {QStringLiteral("gdk-pixbuf/test-images/gif-test-suite/image-zero-height.gif"), "a frame of no pixels"},
    {QStringLiteral("gdk-pixbuf/test-images/gif-test-suite/image-zero-width.gif"), "a frame of no pixels"},
    {QStringLiteral("gdk-pixbuf/test-images/gif-test-suite/image-zero-size.gif"), "a frame of no pixels"},
    {QStringLiteral("gdk-pixbuf/test-images/gif-test-suite/no-data.gif"), "a frame without data"},
};

// Every other file must either compose or fail cleanly, except bitmaps whose pixel data ends before
// the picture does: decoders show the missing part as black and report success; the loader refuses
// them.
const QStringList CutShortBitmaps = {
    QStringLiteral("bmpsuite-pillow/b/shortfile.bmp"),
};

// Pictures the suites ship a rendering of, and how close a decode must come to it: a palette within
// a level here and there, 16-bit colour within the widening of five bits to eight (Qt's reader
// shifts, which makes full brightness 248), the photo within a JPEG decoder's rounding. A shifted,
// mirrored or miscoloured picture falls far below each.
struct Reference {
    QString file;
    double decibels;
};
const QHash<QString, Reference> References = {
    {QStringLiteral("bmpsuite-pillow/g/pal1.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal1.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal1bg.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal1bg.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal4.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal4.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal4rle.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal4.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal8.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal8.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal8rle.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal8.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal8os2.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal8.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal8topdown.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal8.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal8w124.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal8w124.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal8w125.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal8w125.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/pal8w126.bmp"), {QStringLiteral("bmpsuite-pillow/html/pal8w126.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/rgb16.bmp"), {QStringLiteral("bmpsuite-pillow/html/rgb16.png"), 35}},
    {QStringLiteral("bmpsuite-pillow/g/rgb16-565.bmp"), {QStringLiteral("bmpsuite-pillow/html/rgb16-565.png"), 35}},
    {QStringLiteral("bmpsuite-pillow/g/rgb24.bmp"), {QStringLiteral("bmpsuite-pillow/html/rgb24.png"), 60}},
    {QStringLiteral("bmpsuite-pillow/g/rgb32.bmp"), {QStringLiteral("bmpsuite-pillow/html/rgb24.png"), 60}},
    {QStringLiteral("gdk-pixbuf/test-images/reftests/cat.jpg"),
     {QStringLiteral("gdk-pixbuf/test-images/reftests/cat.jpg.ref.png"), 40}},
};

struct ManifestRow {
    QString file;
    QString suite;
    QString label;
    QString format;
    QString result;
    QSize size;
};

QList<ManifestRow> manifest(const QString &list)
{
    QFile file(testData(list));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the picture manifest");
    QList<ManifestRow> rows;
    bool header = true;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char('\t'));
        if (header) {
            header = false;
            continue;
        }
        if (fields.size() < 6)
            continue;
        ManifestRow row;
        row.file = fields.at(0);
        row.suite = fields.at(1);
        row.label = fields.at(2);
        row.format = fields.at(3);
        row.result = fields.at(4);
        const QStringList size = fields.at(5).split(QLatin1Char('x'));
        if (size.size() == 2)
            row.size = QSize(size.at(0).toInt(), size.at(1).toInt());
        rows << row;
    }
    return rows;
}

// The child's side: loads one picture into a fresh main window and prints what became of it, after
// checking that the window's state agrees with the outcome.
int probe(const QString &path, const QString &reference)
{
    // The parent limits the child's address space, except under AddressSanitizer, which reserves
    // far more; the loader's own ceiling keeps a huge picture from taking the machine there too.
    setPictureMemoryCeiling(MemoryLimitBytes);
    TestPlatform test;
    Form1 form(test.platform());
    form.Form_Load();
    form.history().append(path);
    form.GetFile(path);

    const bool inHistory = form.history().count() == 1 && form.history().entry(0) == path;
    if (form.Image1->isHidden()) {
        if (inHistory || form.SetBtn->isEnabled() || form.IDM_SAVE->isEnabled() || form.IDM_DELETE->isEnabled()) {
            std::printf("inconsistent: failed but the path or the picture commands stayed\n");
            return 3;
        }
        if (form.editText() != path) {
            std::printf("inconsistent: the edit text lost the path\n");
            return 3;
        }
        std::printf("failed\n");
        return 0;
    }
    const QImage canvas = form.Picture2->snapshot();
    if (!inHistory || form.currentFile() != path || !form.SetBtn->isEnabled() || !form.Picture1->hasPicture()
        || canvas.size() != QSize(form.state().xx, form.state().yy) || form.Image1->picture().isNull()) {
        std::printf("inconsistent: loaded but the window does not show it\n");
        return 3;
    }
    std::printf("loaded %dx%d", form.Picture1->size().width(), form.Picture1->size().height());
    if (!reference.isEmpty()) {
        const QImage expected(reference);
        const QImage &picture = form.Picture1->picture();
        std::printf(" match %.1f", picture.size() == expected.size() ? psnr(picture, expected) : 0.0);
    }
    std::printf("\n");
    return 0;
}

// The hungriest picture so far, reported at the end so that the limit above can be judged.
std::pair<qint64, QString> &largestPeak()
{
    static std::pair<qint64, QString> peak{0, QString()};
    return peak;
}

} // namespace

enum class Expected { Composes, Fails, ComposesOrFails };
Q_DECLARE_METATYPE(Expected)

class TestPictureCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bmp_data() { addRows(QStringLiteral("bmp")); }
    void bmp() { loadOne(); }
    void gif_data() { addRows(QStringLiteral("gif")); }
    void gif() { loadOne(); }
    void jpeg_data() { addRows(QStringLiteral("jpg")); }
    void jpeg() { loadOne(); }
    // Pellavo's own pictures of the newer kinds (and GIFs), each with what must become of it.
    void formats_data() { addRows(QString()); }
    void formats() { loadOne(); }

    void cleanupTestCase();

private:
    static void addRows(const QString &format);
    static void loadOne();
};

void TestPictureCorpus::addRows(const QString &format)
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Expected>("expected");
    QTest::addColumn<QSize>("size");
    if (format.isEmpty()) {
        for (const ManifestRow &row : manifest(QStringLiteral("images/pellavo-formats/MANIFEST.tsv")))
            QTest::newRow(qPrintable(row.file))
                << row.file << (row.result == QLatin1String("OK") ? Expected::Composes : Expected::Fails) << row.size;
        return;
    }
    for (const ManifestRow &row : manifest(QStringLiteral("images/MANIFEST.tsv"))) {
        if (row.format != format)
            continue;
        Expected expected = Expected::ComposesOrFails;
        if (CutShortBitmaps.contains(row.file))
            expected = Expected::Fails;
        else if (row.label.startsWith(QLatin1String("good")) && !GoodButBeyondUs.contains(row.file))
            expected = Expected::Composes;
        QTest::newRow(qPrintable(row.file)) << row.file << expected << row.size;
    }
}

void TestPictureCorpus::loadOne()
{
    QFETCH(QString, file);
    QFETCH(Expected, expected);
    QFETCH(QSize, size);

    ChildLimits limits;
    limits.cpuSeconds = CpuLimitSeconds;
    limits.wallSeconds = WallLimitSeconds;
    if (!builtWithAddressSanitizer())
        limits.addressSpaceBytes = 4 * MemoryLimitBytes;
    const QString path = testData(QStringLiteral("images/") + file);
    // A picture missing from tests/data would merely fail to load.
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QStringList arguments{QStringLiteral("--probe"), path};
    const auto reference = References.constFind(file);
    if (reference != References.cend())
        arguments << testData(QStringLiteral("images/") + reference->file);
    const ChildResult result = runSelf(arguments, limits);

    QVERIFY2(result.succeeded(), result.describe().constData());
    if (result.maxResidentBytes > largestPeak().first)
        largestPeak() = {result.maxResidentBytes, file};
    // Sanitizers keep freed memory aside for a while, so their peak is judged more loosely.
    const qint64 limit = builtWithAddressSanitizer() ? 2 * MemoryLimitBytes : MemoryLimitBytes;
    QVERIFY2(result.maxResidentBytes < limit,
             qPrintable(QStringLiteral("peak memory %1 MiB").arg(result.maxResidentBytes >> 20)));

    const QByteArray outcome = result.output.trimmed().split('\n').constLast();
    if (outcome == "failed") {
        QVERIFY2(expected != Expected::Composes, "a good picture did not compose");
        return;
    }
    QVERIFY2(outcome.startsWith("loaded "), result.output.constData());
    QVERIFY2(expected != Expected::Fails, "a picture that must be refused was taken");
    const QList<QByteArray> words = outcome.split(' ');
    const QList<QByteArray> loaded = words.at(1).split('x');
    QCOMPARE(loaded.size(), 2);
    const QSize got(loaded.at(0).toInt(), loaded.at(1).toInt());
    // A JPEG with an EXIF orientation is turned upright, which swaps its sides.
    if (expected == Expected::Composes)
        QVERIFY2(got == size || got == size.transposed(), outcome.constData());
    if (reference != References.cend()) {
        QCOMPARE(words.size(), 4);
        QVERIFY2(words.at(3).toDouble() >= reference->decibels, outcome.constData());
    }
}

void TestPictureCorpus::cleanupTestCase()
{
    if (!largestPeak().second.isEmpty())
        qInfo("largest peak memory: %lld MiB, for %s", largestPeak().first >> 20, qPrintable(largestPeak().second));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--probe") == 0)
        return probe(QFile::decodeName(argv[2]), argc == 4 ? QFile::decodeName(argv[3]) : QString());
    TestPictureCorpus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picture_corpus.moc"
