/*
 * Checks JpegBlocks against libjpeg on the same bytes. libjpeg first reads the coefficients and,
 * memory permitting, the scaled samples into plain vectors; then the engine reads the file and a
 * Comparison, called back as units arrive, checks them while they are still in the ring. The
 * callbacks share a counter of checked units under a mutex, and needRoom waits on it so that no
 * unit is replaced before its turn. Errors in libjpeg come back through setjmp, which is why the
 * calls that can fail sit in small functions returning bool.
 */
#include "jpeg_blocks_check.h"

#include "picture/jpeg_blocks.h"
#include "picture/picture_memory.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <jerror.h>

namespace {

// A decompressor set up as the engine sets it up for a scale, raw output, no block smoothing.
struct Decoder {
    // Zeroed, so that the destructor finds nothing to release if jpeg_create_decompress was never
    // reached.
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    Decoder() { setUpJpegErrors(&info, &error); }
    ~Decoder() { jpeg_destroy_decompress(&info); }
    // info refers to error by address, so a copy would go on using the original's.
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
};

// Whether libjpeg stopped for want of memory: none left, or more than the limit it was given, which
// it has no backing store to spill over.
bool outOfMemory(const Decoder &d)
{
    return d.error.pub.msg_code == JERR_OUT_OF_MEMORY || d.error.pub.msg_code == JERR_NO_BACKING_STORE;
}

// Only plain values in the frames that call libjpeg: a failure jumps out of them.
bool readHeader(Decoder &d, const QByteArray &jpeg, int eighths)
{
    // An error in the calls below lands here with a nonzero value. What has been allocated belongs
    // to d, outside this frame, and its destructor releases it.
    if (setjmp(d.error.jump))
        return false;
    jpeg_create_decompress(&d.info);
    // The bytes are not copied, so jpeg has to outlive the decoder's reading.
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    limitJpegWork(&d.info);
    jpeg_read_header(&d.info, TRUE);
    // These come after jpeg_read_header, which fills the same fields with defaults. Keeping the
    // file's own colour space avoids a conversion, and smoothing would alter the coefficients of
    // an unfinished progressive file.
    d.info.raw_data_out = TRUE;
    d.info.out_color_space = d.info.jpeg_color_space;
    d.info.do_block_smoothing = FALSE;
    d.info.scale_num = unsigned(eighths);
    d.info.scale_denom = 8;
    // Works out block and plane sizes for the scale without starting to decode; the code below
    // relies on them. An eighths of 4 makes 8 × 8 blocks come out as 4 × 4 where a component is
    // not subsampled.
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

// libjpeg's coefficients, component by component, the blocks of the picture row by row.
bool referenceBlocks(Decoder &d, std::vector<std::vector<JCOEF>> *blocks)
{
    if (setjmp(d.error.jump))
        return false;
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(&d.info);
    for (int c = 0; c < d.info.num_components; ++c) {
        const jpeg_component_info &comp = d.info.comp_info[c];
        std::vector<JCOEF> &out = (*blocks)[size_t(c)];
        for (JDIMENSION r = 0; r < comp.height_in_blocks; ++r) {
            // Rows are fetched in groups that start at a multiple of v_samp_factor: with a factor
            // of 2, row 3 is at index 1 of the group starting at 2.
            JBLOCKARRAY row =
                d.info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&d.info), arrays[c],
                                               r / comp.v_samp_factor * comp.v_samp_factor, comp.v_samp_factor, FALSE);
            const JCOEF *first = row[r % comp.v_samp_factor][0];
            // Padding blocks past width_in_blocks are left out, so block b of row r starts at (r ×
            // width_in_blocks + b) × 64, where check() looks for it.
            out.insert(out.end(), first, first + size_t(comp.width_in_blocks) * DCTSIZE2);
        }
    }
    return true;
}

// libjpeg's samples at the scale, component by component, each plane whole blocks wide.
bool referenceSamples(Decoder &d, std::vector<std::vector<JSAMPLE>> *planes)
{
    if (setjmp(d.error.jump))
        return false;
    jpeg_start_decompress(&d.info);
    // The picture rows one call delivers. With 2 × 2 subsampling at full scale that is 2 × 8 = 16,
    // for which the brightness plane gets 16 rows and a colour plane 8.
    const int unitRows = d.info.max_v_samp_factor * d.info.min_DCT_scaled_size;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW rows[MAX_COMPONENTS][4 * DCTSIZE];
        JSAMPARRAY components[MAX_COMPONENTS];
        for (int c = 0; c < d.info.num_components; ++c) {
            const jpeg_component_info &comp = d.info.comp_info[c];
            const int count = comp.v_samp_factor * comp.DCT_scaled_size;
            const size_t stride = size_t(comp.width_in_blocks) * comp.DCT_scaled_size;
            std::vector<JSAMPLE> &plane = (*planes)[size_t(c)];
            const size_t top = plane.size() / stride;
            // Growing the plane may move it, so the row pointers are taken afterwards and anew on
            // each pass.
            plane.resize(plane.size() + stride * count);
            for (int i = 0; i < count; ++i)
                rows[c][i] = plane.data() + (top + i) * stride;
            components[c] = rows[c];
        }
        jpeg_read_raw_data(&d.info, components, JDIMENSION(unitRows));
    }
    return true;
}

// Compares each unit as the engine reads it, against libjpeg's, while the ring still holds it.
class Comparison : public JpegBlocks::Progress {
public:
    // Keeps references, so the blocks and both sets of reference data have to outlive it.
    Comparison(jpeg_decompress_struct *info, const JpegBlocks &blocks,
               const std::vector<std::vector<JCOEF>> &coefficients, const std::vector<std::vector<JSAMPLE>> &samples)
        : m_info(info)
        , m_blocks(blocks)
        , m_coefficients(coefficients)
        , m_samples(samples)
    {
    }

    // Several decoders may read at once: a unit is written over only once it has been compared.
    void needRoom(int unit) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With a capacity of 2, unit 5 needs the place of unit 3, so the wait lasts until
        // m_checked reaches 4. A failure has to end it too, or a decoder could wait for a unit
        // that is not coming.
        m_compared.wait(lock, [&] { return m_failed || m_checked > unit - m_blocks.capacity(); });
    }
    void read(int done) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Where libjpeg refused the file there is nothing to compare with; the outcome itself differs.
        if (m_coefficients.empty()) {
            m_checked = std::max(m_checked, done);
            m_compared.notify_all();
            return;
        }
        // m_checked moves on after check() returns and the lock is held meanwhile, so needRoom
        // cannot release a unit that is still being compared.
        for (; m_checked < done && m_difference.isEmpty(); ++m_checked)
            check(m_checked);
        // One difference is enough. Counting the remaining units as checked keeps the waiting
        // decoders from blocking.
        if (!m_difference.isEmpty())
            m_checked = m_blocks.units();
        m_compared.notify_all();
    }
    void failed() override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
        m_compared.notify_all();
    }
    // Takes no lock, so it is meant for when reading has ended.
    QString difference() const { return m_difference; }

private:
    // Takes a block row's coefficients before the samples made from them, so a wrong coefficient
    // is reported rather than the samples it spoils. The caller holds m_mutex, which also covers
    // m_spare.
    void check(int unit)
    {
        for (int c = 0; c < m_info->num_components && m_difference.isEmpty(); ++c) {
            const jpeg_component_info &comp = m_info->comp_info[c];
            const int size = comp.DCT_scaled_size;
            const int stride = int(comp.width_in_blocks) * size;
            std::vector<JSAMPLE> samples(size_t(stride) * size);
            for (int r = unit * comp.v_samp_factor; r < (unit + 1) * comp.v_samp_factor; ++r) {
                // The last unit may have fewer block rows than v_samp_factor.
                if (r >= int(comp.height_in_blocks))
                    break;
                const JCOEF *row = m_blocks.row(c, r);
                for (JDIMENSION b = 0; b < comp.width_in_blocks; ++b) {
                    const JCOEF *ours = row + size_t(b) * m_blocks.blockStride(c);
                    const JCOEF *theirs = &m_coefficients[size_t(c)][(size_t(r) * comp.width_in_blocks + b) * DCTSIZE2];
                    // Only the frequencies the transform to the block's size reads are kept.
                    const int kept = m_blocks.rowLength(c);
                    // Our blocks are packed to kept × kept values while libjpeg's stay 8 × 8. With
                    // kept at 4, v = 1 and u = 2 set ours[6] against theirs[f[1] × 8 + f[2]].
                    const int *f = m_blocks.keptFrequencies(c);
                    for (int v = 0; v < kept; ++v)
                        for (int u = 0; u < kept; ++u)
                            if (ours[v * kept + u] != theirs[f[v] * DCTSIZE + f[u]]) {
                                m_difference = QStringLiteral("component %1, block row %2, block %3: coefficient "
                                                              "(%4, %5) is %6, libjpeg's %7")
                                                   .arg(c)
                                                   .arg(r)
                                                   .arg(b)
                                                   .arg(f[v])
                                                   .arg(f[u])
                                                   .arg(ours[v * kept + u])
                                                   .arg(theirs[f[v] * DCTSIZE + f[u]]);
                                return;
                            }
                }
                if (m_samples.empty())
                    continue;
                m_blocks.transform(c, r, samples.data(), stride, int(comp.downsampled_width), m_spare);
                for (int y = 0; y < size; ++y) {
                    const size_t line = size_t(r) * size + y;
                    // Blocks at the bottom and right edges reach past the plane; what lies beyond
                    // its downsampled size is padding and is not compared.
                    if (line >= comp.downsampled_height)
                        break;
                    const JSAMPLE *theirs = &m_samples[size_t(c)][line * stride];
                    for (JDIMENSION x = 0; x < comp.downsampled_width; ++x)
                        if (samples[size_t(y) * stride + x] != theirs[x]) {
                            m_difference = QStringLiteral("component %1, sample row %2, column %3: %4, libjpeg's %5")
                                               .arg(c)
                                               .arg(line)
                                               .arg(x)
                                               .arg(samples[size_t(y) * stride + x])
                                               .arg(theirs[x]);
                            return;
                        }
                }
            }
        }
    }

    jpeg_decompress_struct *m_info;
    const JpegBlocks &m_blocks;
    const std::vector<std::vector<JCOEF>> &m_coefficients;
    const std::vector<std::vector<JSAMPLE>> &m_samples;
    JpegBlocks::Spare m_spare;
    std::mutex m_mutex;
    std::condition_variable m_compared;
    bool m_failed = false;
    // Units compared so far, counted from the first, and so also the number of the next one to
    // check.
    int m_checked = 0;
    QString m_difference;
};

// A jump skips destructors, so this frame holds no object that has one; blocks and comparison
// belong to the caller.
bool readOurs(Decoder &d, const QByteArray &jpeg, JpegBlocks &blocks, Comparison &comparison)
{
    if (setjmp(d.error.jump))
        return false;
    blocks.readAll(comparison, &jpeg);
    blocks.finish();
    return true;
}

} // namespace

QString jpegBlocksDiffer(const QByteArray &jpeg, int eighths, int ringUnits)
{
    Decoder reference;
    // The engine's decoder gets its header through the same function, so a header refused here
    // counts as agreement.
    if (!readHeader(reference, jpeg, eighths))
        return QString();
    std::vector<std::vector<JCOEF>> coefficients(size_t(reference.info.num_components));
    const bool referenceRead = referenceBlocks(reference, &coefficients);
    // libjpeg holds every coefficient here; where it cannot, there is nothing to compare with.
    if (!referenceRead && outOfMemory(reference))
        return QString();

    // The samples are compared where the memory for them can be had.
    qint64 sampleBytes = 0;
    for (int c = 0; referenceRead && c < reference.info.num_components; ++c) {
        const jpeg_component_info &comp = reference.info.comp_info[c];
        sampleBytes +=
            qint64(comp.width_in_blocks) * comp.height_in_blocks * comp.DCT_scaled_size * comp.DCT_scaled_size;
    }
    std::vector<std::vector<JSAMPLE>> samples;
    if (referenceRead && memoryCanBeHad(sampleBytes)) {
        // A decoder set to read coefficients cannot also deliver samples, hence a second one. It
        // ends with this block, which returns its memory before the engine starts.
        Decoder raw;
        samples.resize(size_t(reference.info.num_components));
        if (!readHeader(raw, jpeg, eighths) || !referenceSamples(raw, &samples))
            return outOfMemory(raw)
                       ? QString()
                       : QStringLiteral("libjpeg reads the coefficients but not the samples");
    }

    Decoder ours;
    if (!readHeader(ours, jpeg, eighths))
        return QStringLiteral("the header is read once but not twice");
    JpegBlocks blocks(&ours.info);
    // needRoom measures by the capacity, so it is set before reading starts.
    blocks.setCapacity(ringUnits);
    // Empties the outer list, which read() takes as the sign that libjpeg refused, and drops what
    // was gathered before the failure.
    if (!referenceRead)
        coefficients.clear();
    Comparison comparison(&ours.info, blocks, coefficients, samples);
    const bool oursRead = readOurs(ours, jpeg, blocks, comparison);
    // When both refuse, nothing has been compared and difference() is empty, which counts as
    // agreement.
    if (oursRead != referenceRead)
        return oursRead ? QStringLiteral("libjpeg refuses the file, the engine reads it")
                        : QStringLiteral("the engine refuses the file, libjpeg reads it");
    return comparison.difference();
}
