#include "picture/picture_memory.h"

#include <QFile>
#include <QImageReader>

#include <atomic>
#include <limits>
#include <mutex>
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define PELLAVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLAVO_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Zero means no ceiling. Relaxed order is enough because no other data is published through this
// value.
std::atomic<qint64> ceilingBytes{0};

// The "MemAvailable" line of /proc/meminfo, in bytes; -1 when there is none.
qint64 kernelAvailable()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // The file is small and generated on read; its lines are "Name:   value kB".
    const QByteArray all = meminfo.read(16384);
    const qsizetype at = all.indexOf("MemAvailable:");
    if (at < 0)
        return -1;
    const qsizetype end = all.indexOf('\n', at);
    bool ok = false;
    // The 13 is the length of "MemAvailable:", so "MemAvailable:   2048 kB" leaves "2048" and
    // gives 2097152 bytes.
    const qint64 kib = all.mid(at + 13, end < 0 ? -1 : end - at - 13).replace("kB", "").trimmed().toLongLong(&ok);
    return ok ? kib * 1024 : -1;
}

// Room left under RLIMIT_AS; -1 when there is no such limit.
qint64 addressSpaceRoom()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // The first field is the total size of the address space in pages, the same quantity RLIMIT_AS
    // limits.
    const qint64 pages = statm.read(64).split(' ').value(0).toLongLong(&ok);
    if (!ok)
        return -1;
    const qint64 used = pages * sysconf(_SC_PAGESIZE);
    // rlim_t is unsigned, so a huge limit is cut to the qint64 range before it is converted;
    // otherwise it could turn negative.
    const qint64 cap = qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max())));
    return std::max<qint64>(0, cap - used);
}

} // namespace

qint64 availableMemoryBytes()
{
    // When neither source gives a figure, the room stays at the maximum and nothing is refused for
    // want of information.
    qint64 room = std::numeric_limits<qint64>::max();
    if (const qint64 kernel = kernelAvailable(); kernel >= 0)
        room = kernel;
    if (const qint64 address = addressSpaceRoom(); address >= 0)
        room = std::min(room, address);
    return room;
}

qint64 pictureMemoryRoom()
{
    const qint64 ceiling = ceilingBytes.load(std::memory_order_relaxed);
    const qint64 room = availableMemoryBytes();
    return ceiling > 0 ? std::min(ceiling, room) : room;
}

bool memoryCanBeHad(qint64 bytes) { return bytes >= 0 && bytes <= pictureMemoryRoom(); }

bool wholePictureCanBeHad(QSize size, int bytesPerPixel)
{
    const qint64 pixels = qint64(qAbs(size.width())) * qAbs(size.height());
    // The pixel cap is tested first, which also keeps the product with the bytes per pixel small.
    return pixels <= MaxWholePixels && memoryCanBeHad(pixels * bytesPerPixel);
}

void setPictureMemoryCeiling(qint64 bytes)
{
    ceilingBytes.store(std::max<qint64>(0, bytes), std::memory_order_relaxed);
}

void returnFreedMemory()
{
    // Under AddressSanitizer glibc's allocator holds nothing, its own taking the place, and trimming
    // it from the threads libheif decodes tiles on at once reads arenas that were never set up.
#if defined(__GLIBC__) && !defined(PELLAVO_ADDRESS_SANITIZER)
    malloc_trim(0);
#endif
}

namespace {

// Pictures decode on threads of their own, and an older decode may still run beside a newer one,
// while Qt keeps one limit for all its readers: it is the largest of the allowances alive, and the
// limit from before the first comes back when the last goes.
std::mutex allowanceMutex;
std::multiset<int> liveAllowances;
int limitBeforeAllowances = 0;

} // namespace

QtReaderAllowance::QtReaderAllowance(qint64 bytes)
{
    // In whole megabytes, one more for the rows' padding; a picture never needs more than 4 GiB here.
    m_megabytes = int(std::clamp<qint64>(bytes / (1 << 20) + 2, 1, std::numeric_limits<int>::max()));
    const std::lock_guard<std::mutex> lock(allowanceMutex);
    if (liveAllowances.empty())
        limitBeforeAllowances = QImageReader::allocationLimit();
    liveAllowances.insert(m_megabytes);
    QImageReader::setAllocationLimit(*liveAllowances.rbegin());
}

QtReaderAllowance::~QtReaderAllowance()
{
    const std::lock_guard<std::mutex> lock(allowanceMutex);
    liveAllowances.erase(liveAllowances.find(m_megabytes));
    QImageReader::setAllocationLimit(liveAllowances.empty() ? limitBeforeAllowances : *liveAllowances.rbegin());
}
