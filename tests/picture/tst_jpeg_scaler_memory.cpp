#include "picture/picture_error.h"
#include "picture/picture_holder.h"
#include "jpeg_support.h"

#include <QBuffer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// Memory that runs out on the threads that decode and scale a JPEG together. The allocator of this
// program can be told to refuse large blocks to the threads it names, which no address-space limit
// makes happen in one place every time.
namespace {

enum class Refuse { Nothing, OtherThreads, ThisThread };

std::atomic<Refuse> refusing{Refuse::Nothing};
std::atomic<std::size_t> refusedFrom{0};
thread_local bool isTestThread = false;

bool refused(std::size_t size)
{
    const Refuse which = refusing.load(std::memory_order_relaxed);
    if (which == Refuse::Nothing || size < refusedFrom.load(std::memory_order_relaxed))
        return false;
    return which == Refuse::ThisThread ? isTestThread : !isTestThread;
}

void *allocated(std::size_t size)
{
    if (refused(size))
        throw std::bad_alloc();
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

} // namespace

// The ring of blocks is aligned for the filter.
extern "C" void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    void *block = nullptr;
    if (refused(size) || posix_memalign(&block, std::max(alignment, sizeof(void *)), size) != 0)
        return nullptr;
    return block;
}

void *operator new(std::size_t size) { return allocated(size); }
void *operator new[](std::size_t size) { return allocated(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }

class TestJpegScalerMemory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void failsCleanly_data();
    void failsCleanly();
};

void TestJpegScalerMemory::initTestCase()
{
    isTestThread = true;
    if (QThread::idealThreadCount() < 2)
        QSKIP("one core: the JPEG is decoded and scaled on this thread alone");
}

void TestJpegScalerMemory::failsCleanly_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("refuse");
    QTest::addColumn<QSize>("drawn");
    // The smallest block refused.
    QTest::addColumn<int>("from");
    // The helpers scale bands while this thread decodes.
    QTest::newRow("a helper scaling") << encodeJpeg(busyPicture(2400, 1600), {JCS_YCbCr, 2, 2, false})
                                      << int(Refuse::OtherThreads) << QSize(1800, 1200) << 64 * 1024;
    const QByteArray restarting = encodeJpeg(busyPicture(4800, 3200), {JCS_YCbCr, 2, 2, false, 1});
    // Runs between restarts are decoded on several threads at once, and more of them than the ring
    // holds: the threads decoding them make room by scaling bands too.
    QTest::newRow("a helper decoding runs between restarts")
        << restarting << int(Refuse::OtherThreads) << QSize(3600, 2400) << 64 * 1024;
    // Those runs need a larger ring than the helpers started with, which this thread makes while they
    // wait for bands: 24 MiB for the brightness of this picture, where the first ring is 6 MiB.
    QTest::newRow("this thread decoding, making the ring larger")
        << restarting << int(Refuse::ThisThread) << QSize(3600, 2400) << 16 * 1024 * 1024;
}

void TestJpegScalerMemory::failsCleanly()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, refuse);
    QFETCH(QSize, drawn);
    QFETCH(int, from);
    // Shrunk, so that it is decoded and scaled in one go rather than held whole.
    const auto drawSize = [drawn](QSize) { return drawn; };
    PictureHolder holder;
    QBuffer file(&jpeg);
    file.open(QIODevice::ReadOnly);
    refusedFrom = std::size_t(from);
    refusing = Refuse(refuse);
    bool failed = false;
    try {
        holder.load(file, drawSize);
    } catch (const PictureError &error) {
        failed = true;
        refusing = Refuse::Nothing;
        QVERIFY2(QByteArray(error.what()).contains("no memory"), error.what());
    }
    refusing = Refuse::Nothing;
    QVERIFY(failed);
    QVERIFY(!holder.hasPicture());
    // With the memory back, the same file loads.
    file.seek(0);
    holder.load(file, drawSize);
    QCOMPARE(holder.sourceFor(drawn).size(), drawn);
}

QTEST_GUILESS_MAIN(TestJpegScalerMemory)
#include "tst_jpeg_scaler_memory.moc"
