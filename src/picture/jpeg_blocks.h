#pragma once

#include "picture/jpeg_errors.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>
#include <vector>

// A JPEG's DCT coefficients as libjpeg's entropy decoder reads them, and libjpeg's own inverse DCT to
// turn them into samples on any thread, so that everything after the entropy decoding can run on
// other threads while it goes on: entropy decoding is the one part of decoding a JPEG that has to go
// from the first byte to the last in order. The samples are exactly those libjpeg itself makes.
//
// The blocks are kept by rows of MCUs, the unit the decoder finishes them in: `rowsPerUnit(c)` block
// rows of component c each. A file of one scan is read unit by unit into a ring of `capacity` units,
// each block cut down to the frequencies that the transform to its reduced size reads; a file of several
// scans (progressive ones) adds to every block in every scan, so libjpeg keeps all of them whole and
// they are all there at once, when the last scan is read.
class JpegBlocks {
public:
    // For the decompressor whose header has just been read and whose output scale is set and
    // calculated (jpeg_calc_output_dimensions), with raw output.
    explicit JpegBlocks(jpeg_decompress_struct *info);

    int units() const { return m_units; }
    int capacity() const { return m_capacity; }
    int rowsPerUnit(int c) const { return m_components[c].rowsPerUnit; }

    // Told as units of blocks are read, on the reading threads.
    class Progress {
    public:
        virtual ~Progress() = default;
        // Called before unit `unit` is written over the ring's slot of unit - capacity; returns once
        // nothing reads that unit any more.
        virtual void needRoom(int unit) = 0;
        // Units [0, `done`) are read. With several readers at once, a smaller `done` may come later.
        virtual void read(int done) = 0;
        // Reading has failed: whoever waits in needRoom() must return.
        virtual void failed() = 0;
    };

    // Holds `capacity` units for a file of one scan (the whole file when capacity is larger).
    void setCapacity(int capacity);
    qint64 bytesPerUnit() const;

    // Starts the decompression and reads every unit. Calls libjpeg, so a failure jumps to the
    // decompressor's error handler: call it from a frame that holds only plain values.
    //
    // With `file`, the whole file whose header the decompressor read: a file of one scan that
    // restarts its entropy coding (with markers in their order, and nothing else among them) is read
    // by several decoders at once, each from a restart on. Each starts as libjpeg's own decoder does
    // after a restart, so the blocks are the same; progress may then be told from several threads.
    void readAll(Progress &progress, const QByteArray *file = nullptr);

    // As libjpeg's own decoder does once a picture's data is read: the markers after the scan are read
    // to the file's end, and a file with something there that does not belong (a second frame, a scan
    // too many) is refused as libjpeg refuses it. Ends what transform() needs, so only once every
    // thread is done with it; jumps to the error handler as readAll() does.
    void finish();

    // Turns block row `row` of component c into its samples: the first `width` of each of its
    // DCT_scaled_size rows, `stride` bytes apart from `out` on. Safe on any thread once the row's unit
    // is read, until its slot is written again; `spare` is the calling thread's own.
    struct alignas(32) Spare {
        JBLOCK block;
    };
    void transform(int c, int row, JSAMPLE *out, int stride, int width, Spare &spare) const;

    // Block row `row` of component c: in block b, the coefficient of the v-th frequency down and the
    // u-th across of keptFrequencies(c) is at [b * blockStride(c) + v * rowLength(c) + u].
    const JCOEF *row(int c, int row) const
    {
        const Component &k = m_components[c];
        return k.rows.empty() ? ringRow(c, row) : k.rows[size_t(row)][0];
    }
    int blockStride(int c) const { return m_components[c].rows.empty() ? m_components[c].blockStride() : DCTSIZE2; }
    int rowLength(int c) const { return m_components[c].rows.empty() ? m_components[c].kept : DCTSIZE; }
    // The frequencies along each axis that row(c, ...) keeps, rowLength(c) of them, in order.
    const int *keptFrequencies(int c) const
    {
        static constexpr int All[DCTSIZE] = {0, 1, 2, 3, 4, 5, 6, 7};
        return m_components[c].rows.empty() ? m_components[c].frequencies : All;
    }

private:
    // libjpeg's SIMD transforms read blocks with aligned loads, as its own arrays are aligned.
    struct Free {
        void operator()(JCOEF *p) const { std::free(p); }
    };
    struct Component {
        int rowsPerUnit = 1;
        int blocksAcross = 0;
        // The frequencies kept along each axis, as many as libjpeg's transform to the block's reduced
        // size reads.
        int kept = DCTSIZE;
        const int *frequencies = nullptr;
        // Where in a whole block each kept coefficient goes, kept * kept of them.
        int positions[DCTSIZE2] = {};
        int blockStride() const { return kept * kept; }
        // A file of one scan: the ring. Several scans: the rows of libjpeg's arrays.
        std::unique_ptr<JCOEF[], Free> ring;
        std::vector<JBLOCKROW> rows;
    };

    JCOEF *ringRow(int c, int row) const
    {
        const Component &k = m_components[c];
        const int unit = row / k.rowsPerUnit;
        return k.ring.get()
               + (size_t(unit % m_capacity) * k.rowsPerUnit + row % k.rowsPerUnit) * k.blocksAcross * k.blockStride();
    }
    int mcuRows() const;
    int unitOf(int mcuRow) const;
    void decodeMcus(jpeg_decompress_struct *decoder, int mcuRow, int first, int end) const;
    void readOneScan(Progress &progress);
    // A run of MCUs that one decoder reads, from the restart at `offset` in the file.
    struct Strip {
        qint64 offset = 0;
        int first = 0;
        int end = 0;
    };
    std::vector<Strip> strips(const QByteArray &file, qint64 scanStart, int threads, qint64 *scanEnd) const;
    int readRestarts(Progress &progress, const QByteArray &file, qint64 scanStart, qint64 *scanEnd);

    int readStrips(Progress &progress, const QByteArray &file, qint64 scanStart, const std::vector<Strip> &strips,
                   int threads);
    bool decodeStrip(const QByteArray &file, qint64 scanStart, const Strip &strip, int *failure) const;
    void readScans(Progress &progress);

    jpeg_decompress_struct *m_info;
    std::vector<Component> m_components;
    int m_units = 0;
    int m_capacity = 1;
    bool m_severalScans = false;
    qint64 m_skipToEnd = 0;
};
