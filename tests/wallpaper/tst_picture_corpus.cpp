#include "child_process.h"
#include "test_platform.h"

#include "main/form1.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "picture/picture_holder.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <cstdio>

// Pictures made by other projects' test suites, good and deliberately broken, each loaded through
// GetFile in a child process of its own, so that a crash, a hang or a runaway allocation is caught
// and blamed on one picture.
namespace {

// Qt may decode a picture up to its allocation limit (256 MiB), turn it upright (a second copy) and
// scale it onto the canvas; anything far beyond that is a runaway.
constexpr qint64 MemoryLimitBytes = qint64(768) << 20;
constexpr int CpuLimitSeconds = 60;
constexpr int WallLimitSeconds = 120;

// Bitmaps whose pixel data ends before the picture does. Qt shows the missing part as black and
// reports success; the loader must refuse them.
const QStringList CutShortBitmaps = {
    QStringLiteral("bmpsuite-pillow/b/shortfile.bmp"),
};

struct ManifestRow {
    QString file;
    QString suite;
    QString label;
    QString format;
    bool qtLoads = false;
    QSize size;
};

QList<ManifestRow> manifest(const QString &path)
{
    QFile file(path);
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
        row.qtLoads = fields.at(4) == QLatin1String("OK");
        const QStringList size = fields.at(5).split(QLatin1Char('x'));
        if (size.size() == 2)
            row.size = QSize(size.at(0).toInt(), size.at(1).toInt());
        rows << row;
    }
    return rows;
}

// The child's side: loads one picture into a fresh main window and prints what became of it, after
// checking that the window's state agrees with the outcome.
int probe(const QString &path)
{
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
        if (form.history().editText() != path) {
            std::printf("inconsistent: the edit text lost the path\n");
            return 3;
        }
        std::printf("failed\n");
        return 0;
    }
    const QImage canvas = form.Picture2->snapshot();
    if (!inHistory || form.currentFile() != path || !form.SetBtn->isEnabled() || !form.Picture1->hasPicture()
        || canvas.size() != QSize(form.xx, form.yy) || form.Image1->picture().isNull()) {
        std::printf("inconsistent: loaded but the window does not show it\n");
        return 3;
    }
    std::printf("loaded %dx%d\n", form.Picture1->size().width(), form.Picture1->size().height());
    return 0;
}

// The hungriest picture so far, reported at the end so that the limit above can be judged.
std::pair<qint64, QString> &largestPeak()
{
    static std::pair<qint64, QString> peak{0, QString()};
    return peak;
}

} // namespace

class TestPictureCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bmp_data() { addRows(QStringLiteral("bmp")); }
    void bmp() { loadOne(); }
    void gif_data() { addRows(QStringLiteral("gif")); }
    void gif() { loadOne(); }
    void jpeg_data() { addRows(QStringLiteral("jpg")); }
    void jpeg() { loadOne(); }
    // The project's own pictures of the newer formats, with what Pellavo must make of each.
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
    QTest::addColumn<bool>("shouldLoad");
    QTest::addColumn<QSize>("size");
    const QString images = testData(QStringLiteral("images/"));
    const QString list = format.isEmpty() ? images + QStringLiteral("pellavo-formats/MANIFEST.tsv")
                                          : images + QStringLiteral("MANIFEST.tsv");
    for (const ManifestRow &row : manifest(list)) {
        if (!format.isEmpty() && row.format != format)
            continue;
        const bool shouldLoad = row.qtLoads && !CutShortBitmaps.contains(row.file);
        QTest::newRow(qPrintable(row.file)) << images + row.file << shouldLoad << row.size;
    }
}

void TestPictureCorpus::loadOne()
{
    QFETCH(QString, file);
    QFETCH(bool, shouldLoad);
    QFETCH(QSize, size);

    ChildLimits limits;
    limits.cpuSeconds = CpuLimitSeconds;
    limits.wallSeconds = WallLimitSeconds;
    if (!builtWithAddressSanitizer())
        limits.addressSpaceBytes = 4 * MemoryLimitBytes;
    // A picture missing from tests/data would merely fail to load.
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    const ChildResult result = runSelf({QStringLiteral("--probe"), file}, limits);

    QVERIFY2(result.succeeded(), result.describe().constData());
    if (result.maxResidentBytes > largestPeak().first)
        largestPeak() = {result.maxResidentBytes, file};
    // Sanitizers keep freed memory aside for a while, so their peak is judged more loosely.
    const qint64 limit = builtWithAddressSanitizer() ? 2 * MemoryLimitBytes : MemoryLimitBytes;
    QVERIFY2(result.maxResidentBytes < limit,
             qPrintable(QStringLiteral("peak memory %1 MiB").arg(result.maxResidentBytes >> 20)));

    const QByteArray outcome = result.output.trimmed().split('\n').constLast();
    if (!shouldLoad) {
        QCOMPARE(outcome, QByteArray("failed"));
        return;
    }
    QVERIFY2(outcome.startsWith("loaded "), result.output.constData());
    const QList<QByteArray> loaded = outcome.mid(7).split('x');
    QCOMPARE(loaded.size(), 2);
    const QSize got(loaded.at(0).toInt(), loaded.at(1).toInt());
    // A JPEG with an EXIF orientation is turned upright, which swaps its sides.
    QVERIFY2(got == size || got == size.transposed(), outcome.constData());
}

void TestPictureCorpus::cleanupTestCase()
{
    if (!largestPeak().second.isEmpty())
        qInfo("largest peak memory: %lld MiB, for %s", largestPeak().first >> 20, qPrintable(largestPeak().second));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--probe") == 0)
        return probe(QFile::decodeName(argv[2]));
    TestPictureCorpus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picture_corpus.moc"
