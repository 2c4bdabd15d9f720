#pragma once

#include <QSize>
#include <QtGlobal>

// What decoding a picture may cost. Every decoder asks here before it makes a large buffer, so that
// a file whose header claims a huge size fails cleanly (PictureError) instead of exhausting the
// memory, and a picture the machine can hold is never refused for a fixed limit.

// The most pixels a picture decoded whole may have: 16384 × 16384, which Qt's own BMP and GIF
// readers also hold to. A JPEG is decoded at the scale the composition needs, so only that scale
// counts against this.
constexpr qint64 MaxWholePixels = qint64(1) << 28;

// Bytes this process can still be given now: the memory the kernel reports available, and no more
// than the room left under the process's address-space limit.
qint64 availableMemoryBytes();

// The same, held to the ceiling below.
qint64 pictureMemoryRoom();

// Whether `bytes` more can be had now, within the ceiling below.
bool memoryCanBeHad(qint64 bytes);

// Whether a picture of `size`, decoded whole at `bytesPerPixel`, may be made: at most MaxWholePixels
// and within the memory that can be had.
bool wholePictureCanBeHad(QSize size, int bytesPerPixel = 4);

// Holds every decode to at most `bytes`, however much the machine has; 0 lifts the ceiling. The
// fuzz targets use it so that each input stays quick.
void setPictureMemoryCeiling(qint64 bytes);

// Gives back to the system what the process has freed but its allocator still holds. glibc keeps
// the large buffers a decoder frees on its threads for later use by those threads, so that a
// picture made after them would come on top; called between the two, this returns them at once.
void returnFreedMemory();

// Qt's readers refuse every picture beyond their own allocation limit (128 MiB by default, too
// little for today's photos). While one of these lives, the limit is what one picture of `bytes`
// needs (the largest of those alive, when pictures decode side by side); the old limit comes back
// after the last.
class QtReaderAllowance {
public:
    explicit QtReaderAllowance(qint64 bytes);
    ~QtReaderAllowance();
    QtReaderAllowance(const QtReaderAllowance &) = delete;
    QtReaderAllowance &operator=(const QtReaderAllowance &) = delete;

private:
    int m_megabytes;
};
