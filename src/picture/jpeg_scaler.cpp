#include "picture/jpeg_scaler.h"

#include "base/step_times.h"
#include "picture/jpeg_blocks.h"
#include "picture/jpeg_errors.h"
#include "picture/lanczos_passes.h"
#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include <QThread>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// After jpeglib.h, which jpeg_errors.h brings in.
#include <jerror.h>

namespace {

using lanczos::Channels;

// The memory the decoding may use beside the result: the ring of coefficients in flight between the
// entropy decoder and the threads that make the rest, and each thread's own rows. It bounds the
// memory however large the photo, and leaves enough rows in flight for all the cores to work at once.
// A file of several scans has every coefficient held by libjpeg anyway and needs no ring.
constexpr qint64 RingBytes = 8 << 20;
constexpr qint64 ThreadBytes = 16 << 20;

// Result rows per band. Each band also reads the rows the filter reaches beyond it, and turns the
// blocks of those rows into samples again, so smaller bands repeat more work; larger ones need more
// memory per thread and leave fewer bands to share out.
constexpr int RowsPerBand = 24;

// Where a component's samples lie once its blocks are transformed: colour at a lower resolution than
// brightness where the file subsamples it.
struct Plane {
    int width = 0;           // samples per row that belong to the picture
    int height = 0;          // rows that belong to the picture
    int stride = 0;          // bytes per row, whole blocks
    int factor = 1;          // brightness rows per row of this plane
    int blockSize = DCTSIZE; // samples a side each block becomes
};

// Decodes, scales and hands the work out. This thread runs libjpeg's entropy decoder, which reads the
// blocks of coefficients in file order into a ring; each band of result rows becomes ready once the
// blocks it reads are in, and is made by whichever thread is free: its blocks turned into samples, its
// source rows into colour and filtered across, then down into the result.
class Streamer : public JpegBlocks::Progress {
public:
    Streamer(jpeg_decompress_struct *info, JpegErrorManager *error, QImage &result, QSize size,
             QImageIOHandler::Transformations turn, const QByteArray &bytes, const ArrivingBytes *arriving)
        : m_info(info)
        , m_error(error)
        , m_result(result)
        , m_size(size)
        , m_turn(turn)
        , m_bytes(bytes)
        , m_arriving(arriving)
    {
    }

    // False when the file's layout is one this does not handle; raises nothing.
    bool prepare(int eighths);
    // Decodes all rows with the workers running; false when libjpeg failed.
    bool run();

private:
    // A component's samples for the block rows a thread is working on: the last three it turned, by
    // block row, which covers a colour row and its neighbour on either side.
    struct Samples {
        std::vector<JSAMPLE> slot[3];
        int blockRow[3] = {-1, -1, -1};
    };
    // Each thread's own rows to work in, kept from one band to the next.
    struct Scratch {
        Samples samples[3];
        JpegBlocks::Spare spare;
        std::vector<Channels> row;
        std::vector<quint32> filtered;
        std::vector<float> cb, cr;
        // A band's rows as stored, and where each is, when the result is turned.
        std::vector<quint32> stored;
        std::vector<quint32 *> storedRows;
    };

    void needRoom(int unit) override;
    void read(int done) override;
    void failed() override;
    bool decodeAll();
    bool finish();
    bool takeBand(std::unique_lock<std::mutex> &lock, Scratch &scratch);
    void work();
    void help();
    void makeBand(int band, Scratch &scratch);
    const JSAMPLE *sampleRow(Scratch &scratch, int c, int r) const;
    void colourRow(int y, Scratch &scratch, Channels *out) const;

    jpeg_decompress_struct *m_info;
    JpegErrorManager *m_error;
    QImage &m_result;
    // The result as stored, before it is turned upright into m_result.
    const QSize m_size;
    const QImageIOHandler::Transformations m_turn;
    const QByteArray &m_bytes;
    const ArrivingBytes *m_arriving;

    // What the file holds and what becomes of it.
    std::unique_ptr<JpegBlocks> m_blocks;
    int m_components = 0;
    bool m_ycc = false;
    int m_across = 1; // brightness samples per colour sample across
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    Plane m_planes[3];
    lanczos::Taps m_acrossTaps;
    lanczos::Taps m_downTaps;
    std::vector<quint32 *> m_resultRows;
    Scratch m_decoderScratch;
    bool m_decoderScratchInUse = false; // under m_mutex

    // The bands of result rows: the units of blocks that must be read before each can start, and
    // from which unit on it reads the ring.
    int m_bands = 0;
    int m_helpers = 0;
    std::vector<int> m_readyAt;
    std::vector<int> m_keepFrom;

    // Shared between the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_roomFreed;
    std::condition_variable m_allDone;
    int m_decodersWaiting = 0;
    int m_ready = 0;  // bands [0, m_ready) may be made
    int m_taken = 0;  // bands [0, m_taken) are being made or done
    int m_lowest = 0; // the lowest band not done yet
    std::vector<char> m_done;
    bool m_stop = false;
    // What ended a helper (no memory for its rows), raised once every thread has stopped.
    std::exception_ptr m_failure;
};

// Thrown on the decoding thread when a helper has failed, to stop decoding for a result that is lost.
struct HelperFailed {};

bool Streamer::prepare(int eighths)
{
    jpeg_decompress_struct *info = m_info;
    m_components = info->num_components;
    if (m_components == 1 && info->jpeg_color_space == JCS_GRAYSCALE) {
        m_ycc = false;
    } else if (m_components == 3 && (info->jpeg_color_space == JCS_YCbCr || info->jpeg_color_space == JCS_RGB)) {
        m_ycc = info->jpeg_color_space == JCS_YCbCr;
        const jpeg_component_info *c = info->comp_info;
        const bool colourWhole =
            c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
        const bool brightness = c[0].h_samp_factor <= 2 && c[0].v_samp_factor <= 2;
        if (!colourWhole || !brightness || (!m_ycc && (c[0].h_samp_factor != 1 || c[0].v_samp_factor != 1)))
            return false;
    } else {
        return false;
    }

    // libjpeg's decompressor reads the blocks and transforms them; the rest of its output side is
    // not used. Smoothing the blocks of a progressive file helps only one cut short, and would need
    // their neighbours, which the threads do not share.
    info->raw_data_out = TRUE;
    info->out_color_space = info->jpeg_color_space;
    info->do_block_smoothing = FALSE;
    info->scale_num = unsigned(eighths);
    info->scale_denom = 8;
    jpeg_calc_output_dimensions(info);
    m_sourceWidth = int(info->output_width);
    m_sourceHeight = int(info->output_height);
    // libjpeg may make subsampled colour at twice the brightness's reduced scale instead of
    // upsampling it, so the planes' proportions follow from the scales it chose for each.
    const int rowsPerUnit = info->max_v_samp_factor * info->min_DCT_scaled_size;
    const int columnsPerUnit = info->max_h_samp_factor * info->min_DCT_scaled_size;
    for (int c = 0; c < m_components; ++c) {
        const jpeg_component_info &comp = info->comp_info[c];
        const int rows = comp.v_samp_factor * comp.DCT_scaled_size;
        const int columns = comp.h_samp_factor * comp.DCT_scaled_size;
        if (rows > rowsPerUnit || rowsPerUnit % rows || columns > columnsPerUnit || columnsPerUnit % columns
            || rowsPerUnit / rows > 2 || columnsPerUnit / columns > 2)
            return false;
        Plane &plane = m_planes[c];
        plane.blockSize = comp.DCT_scaled_size;
        plane.factor = rowsPerUnit / rows;
        plane.stride = int(comp.width_in_blocks) * comp.DCT_scaled_size;
        plane.width = int(comp.downsampled_width);
        plane.height = int(comp.downsampled_height);
        if (c == 1)
            m_across = columnsPerUnit / columns;
    }
    if (m_components == 3 && (m_planes[1].factor != m_planes[2].factor || m_planes[2].stride != m_planes[1].stride))
        return false;
    m_blocks = std::make_unique<JpegBlocks>(info);

    const QSize size = m_size;
    m_acrossTaps = lanczos::taps(m_sourceWidth, size.width());
    m_downTaps = lanczos::taps(m_sourceHeight, size.height());
    uchar *bits = m_result.bits();
    m_resultRows.resize(size_t(size.height()));
    for (int y = 0; y < size.height() && m_turn == QImageIOHandler::TransformationNone; ++y)
        m_resultRows[y] = reinterpret_cast<quint32 *>(bits + qsizetype(y) * m_result.bytesPerLine());

    // A band reads the brightness rows its filter reaches, and the colour rows on either side of the
    // ones those fall in, for the smooth upsampling of subsampled colour; each in whole blocks.
    m_bands = (size.height() + RowsPerBand - 1) / RowsPerBand;
    m_readyAt.resize(m_bands);
    m_keepFrom.resize(m_bands);
    int span = 0;
    int filteredRows = 0;
    for (int b = 0; b < m_bands; ++b) {
        int first = 0, end = 0;
        lanczos::sourceRows(m_downTaps, b * RowsPerBand, std::min(size.height(), (b + 1) * RowsPerBand), &first, &end);
        int from = m_blocks->units(), to = 0;
        for (int c = 0; c < m_components; ++c) {
            const Plane &plane = m_planes[c];
            const int margin = c == 0 ? 0 : 1;
            const int top = std::max(0, first / plane.factor - margin);
            const int bottom = std::min(plane.height - 1, (end - 1) / plane.factor + margin);
            from = std::min(from, top / plane.blockSize / m_blocks->rowsPerUnit(c));
            to = std::max(to, bottom / plane.blockSize / m_blocks->rowsPerUnit(c) + 1);
        }
        m_keepFrom[b] = from;
        m_readyAt[b] = to;
        span = std::max(span, to - from);
        filteredRows = std::max(filteredRows, end - first);
    }
    m_done.assign(size_t(m_bands), 0);

    qint64 scratch = qint64(m_sourceWidth) * qint64(sizeof(Channels)) * lanczos::RowsAtOnce
                     + qint64(filteredRows) * size.width() * 4;
    for (int c = 0; c < m_components; ++c)
        scratch += 3 * qint64(m_planes[c].stride) * m_planes[c].blockSize + (c > 0 ? qint64(m_planes[c].width) * 4 : 0);
    const int cores = std::max(1, QThread::idealThreadCount());
    m_helpers = int(std::clamp<qint64>(ThreadBytes / std::max<qint64>(1, scratch), 1, std::max(1, cores - 1)));
    // The ring must hold the blocks of the widest band, and one unit more for the decoder to go on with.
    const qint64 units = RingBytes / std::max<qint64>(1, m_blocks->bytesPerUnit());
    m_blocks->setCapacity(int(std::max<qint64>(units, span + 1)));
    return true;
}

bool Streamer::run()
{
    const int cores = std::max(1, QThread::idealThreadCount());
    // The filter's work, and the inverse DCT's (about 16 multiply-adds a sample).
    const qint64 multiplyAdds =
        qint64(m_resultRows.size()) * m_acrossTaps.first.size()
            * (m_acrossTaps.stride * qint64(m_sourceHeight) / std::max<qint64>(1, m_resultRows.size())
               + m_downTaps.stride)
        + 16 * qint64(m_sourceWidth) * m_sourceHeight;
    // The decoding thread is busy until the end, so every thread worth using is a helper.
    const int worth = lanczos::threadsFor(multiplyAdds, m_bands);
    const int helpers = worth > 1 ? std::min({m_helpers, worth, cores - 1}) : 0;
    std::vector<std::thread> workers;
    workers.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i) {
        try {
            workers.emplace_back(&Streamer::help, this);
        } catch (const std::system_error &) {
            break; // with fewer threads it only takes longer
        }
    }

    bool decoded = false;
    // A failure here (no memory for a band's rows or the ring) must not end the program while the
    // helpers run: they are stopped and joined first, then it is raised.
    std::exception_ptr failure;
    try {
        {
            const StepTimes::Scope timing("decode (on the decoding thread)");
            decoded = decodeAll();
        }
        if (decoded) {
            // Everything is decoded; this thread makes bands too until none is left.
            const StepTimes::Scope timing("scale the bands left after decoding");
            work();
        } else {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
    } catch (...) {
        failure = std::current_exception();
        failed();
    }
    m_workReady.notify_all();
    m_allDone.notify_all();
    for (std::thread &worker : workers)
        worker.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (failure)
        std::rethrow_exception(failure);
    return decoded && finish();
}

// Only plain values live in this frame too.
bool Streamer::finish()
{
    if (setjmp(m_error->jump))
        return false;
    m_blocks->finish();
    return true;
}

// Only plain values live in this frame: a jump from libjpeg leaves it without running destructors.
bool Streamer::decodeAll()
{
    if (setjmp(m_error->jump))
        return false;
    // A file that restarts its entropy coding is read from several restarts at once, which needs all
    // of it; one cut short is read as it comes.
    const bool restarts = m_info->restart_interval > 0;
    const bool whole = restarts && (!m_arriving || m_arriving->waitFor(m_bytes.size()) == m_bytes.size());
    m_blocks->readAll(*this, whole ? &m_bytes : nullptr);
    return true;
}

// Called by the decoder before it writes a unit over the ring's oldest; with nothing else to wait
// for, this thread makes a band itself.
void Streamer::needRoom(int unit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Unit `unit` takes the slot of unit - capacity, which the bands from the lowest not done on may
    // still read.
    const int replaced = unit - m_blocks->capacity();
    // Several decoders may wait at once; each makes bands with its own rows.
    Scratch *scratch = &m_decoderScratch;
    std::unique_ptr<Scratch> own;
    if (m_decoderScratchInUse) {
        own = std::make_unique<Scratch>();
        scratch = own.get();
    }
    m_decoderScratchInUse = true;
    while (!m_stop && m_lowest < m_bands && m_keepFrom[m_lowest] <= replaced) {
        if (!takeBand(lock, *scratch)) {
            ++m_decodersWaiting;
            m_roomFreed.wait(lock);
            --m_decodersWaiting;
        }
    }
    if (!own)
        m_decoderScratchInUse = false;
    if (m_failure)
        throw HelperFailed();
}

void Streamer::failed()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_roomFreed.notify_all();
    m_workReady.notify_all();
    m_allDone.notify_all();
}

void Streamer::read(int done)
{
    int added = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        while (m_ready < m_bands && m_readyAt[m_ready] <= done) {
            ++m_ready;
            ++added;
        }
    }
    // Waking threads costs the decoding thread time, so only as many as there are new bands.
    for (int i = 0; i < added; ++i)
        m_workReady.notify_one();
}

// Makes the next ready band, if there is one; called and returns with the lock held.
bool Streamer::takeBand(std::unique_lock<std::mutex> &lock, Scratch &scratch)
{
    if (m_taken >= m_ready)
        return false;
    const int band = m_taken++;
    // Threads waiting for work must hear that there is none left.
    if (m_taken == m_bands)
        m_workReady.notify_all();
    lock.unlock();
    makeBand(band, scratch);
    lock.lock();
    m_done[band] = 1;
    while (m_lowest < m_bands && m_done[m_lowest])
        ++m_lowest;
    if (m_decodersWaiting)
        m_roomFreed.notify_all();
    if (m_lowest >= m_bands)
        m_allDone.notify_all();
    return true;
}

void Streamer::work()
{
    Scratch scratch;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop && m_taken < m_bands) {
        if (!takeBand(lock, scratch))
            m_workReady.wait(lock);
    }
    // The last bands may still be in other hands; the result is whole only once they are done.
    m_allDone.wait(lock, [this] { return m_stop || m_lowest >= m_bands; });
}

// A helper thread's work; what ends it is kept for the decoding thread to raise.
void Streamer::help()
{
    try {
        work();
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
        }
        failed();
    }
}

void Streamer::makeBand(int band, Scratch &scratch)
{
    std::vector<Channels> &row = scratch.row;
    std::vector<quint32> &filtered = scratch.filtered;
    const int y0 = band * RowsPerBand;
    const int y1 = std::min(int(m_resultRows.size()), y0 + RowsPerBand);
    int first = 0, end = 0;
    lanczos::sourceRows(m_downTaps, y0, y1, &first, &end);
    const int width = int(m_acrossTaps.first.size());
    row.resize(size_t(m_sourceWidth) * lanczos::RowsAtOnce);
    filtered.resize(size_t(end - first) * width);
    // The ring's slots may have been refilled since this thread last turned a block row.
    for (Samples &samples : scratch.samples)
        std::fill(std::begin(samples.blockRow), std::end(samples.blockRow), -1);
    for (int y = first; y < end; y += lanczos::RowsAtOnce) {
        const int count = std::min(lanczos::RowsAtOnce, end - y);
        const Channels *in[lanczos::RowsAtOnce];
        quint32 *out[lanczos::RowsAtOnce];
        for (int i = 0; i < count; ++i) {
            Channels *colour = row.data() + size_t(i) * m_sourceWidth;
            colourRow(y + i, scratch, colour);
            in[i] = colour;
            out[i] = filtered.data() + size_t(y + i - first) * width;
        }
        lanczos::filterAcross(m_acrossTaps, in, out, count, false);
    }
    if (m_turn == QImageIOHandler::TransformationNone) {
        lanczos::filterDown(m_downTaps, filtered.data(), first, width, y0, y1, m_resultRows.data(), false);
        return;
    }
    // Turned: the band's rows are made as stored, then each pixel put where the turn takes it.
    scratch.stored.resize(size_t(y1 - y0) * width);
    scratch.storedRows.resize(m_resultRows.size());
    for (int y = y0; y < y1; ++y)
        scratch.storedRows[y] = scratch.stored.data() + size_t(y - y0) * width;
    lanczos::filterDown(m_downTaps, filtered.data(), first, width, y0, y1, scratch.storedRows.data(), false);
    const bool across = m_turn.testFlag(QImageIOHandler::TransformationMirror);
    const bool down = m_turn.testFlag(QImageIOHandler::TransformationFlip);
    const bool sideways = m_turn.testFlag(QImageIOHandler::TransformationRotate90);
    const int height = m_size.height();
    uchar *bits = m_result.bits();
    const qsizetype line = m_result.bytesPerLine();
    for (int y = y0; y < y1; ++y) {
        const quint32 *in = scratch.storedRows[y];
        const int row = down ? height - 1 - y : y;
        if (!sideways) {
            auto *out = reinterpret_cast<quint32 *>(bits + row * line);
            for (int x = 0; x < width; ++x)
                out[across ? width - 1 - x : x] = in[x];
            continue;
        }
        // A quarter turn clockwise: stored row `row` becomes column height - 1 - row.
        const int column = height - 1 - row;
        for (int x = 0; x < width; ++x)
            reinterpret_cast<quint32 *>(bits + (across ? width - 1 - x : x) * line)[column] = in[x];
    }
}

// Row r of component c's samples: its block row turned by the inverse DCT when this thread has not
// turned it yet.
const JSAMPLE *Streamer::sampleRow(Scratch &scratch, int c, int r) const
{
    const Plane &plane = m_planes[c];
    const int size = plane.blockSize;
    const int blockRow = r / size;
    Samples &samples = scratch.samples[c];
    const int slot = blockRow % 3;
    std::vector<JSAMPLE> &rows = samples.slot[slot];
    if (samples.blockRow[slot] != blockRow) {
        rows.resize(size_t(plane.stride) * size);
        m_blocks->transform(c, blockRow, rows.data(), plane.stride, plane.width, scratch.spare);
        samples.blockRow[slot] = blockRow;
    }
    return rows.data() + size_t(r % size) * plane.stride;
}

// JFIF's full-range YCbCr, with the 128 already taken off both colour differences, as channels in
// memory order (blue, green, red, alpha), all in one register.
inline Channels fromYcc(float luma, float cb, float cr)
{
    const Channels fromCb{1.772f, -0.344136f, 0, 0};
    const Channels fromCr{0, -0.714136f, 1.402f, 0};
    const Channels opaque{0, 0, 0, 255};
    const Channels bright{1, 1, 1, 0};
    const Channels zero{0, 0, 0, 0}, top{255, 255, 255, 255};
    Channels v = bright * luma + fromCb * cb + fromCr * cr + opaque;
    v = v < zero ? zero : v;
    return v > top ? top : v;
}

// Source row y in colour. Subsampled colour is brought up to full resolution the way libjpeg's own
// smooth upsampling does it: each new sample three quarters of the nearest and one quarter of the next.
void Streamer::colourRow(int y, Scratch &scratch, Channels *out) const
{
    const JSAMPLE *luma = sampleRow(scratch, 0, y);
    if (m_components == 1) {
        for (int x = 0; x < m_sourceWidth; ++x) {
            const float v = luma[x];
            out[x] = Channels{v, v, v, 255};
        }
        return;
    }

    const Plane &blue = m_planes[1];
    if (!m_ycc) {
        const JSAMPLE *g = sampleRow(scratch, 1, y), *b = sampleRow(scratch, 2, y);
        for (int x = 0; x < m_sourceWidth; ++x)
            out[x] = Channels{float(b[x]), float(g[x]), float(luma[x]), 255};
        return;
    }

    // Down: the colour row this brightness row falls in, and its neighbour on the side it lies nearer to.
    const int factor = blue.factor;
    const int near = std::min(y / factor, blue.height - 1);
    const int far = factor == 1 ? near : std::clamp(y % 2 ? near + 1 : near - 1, 0, blue.height - 1);
    const float nearWeight = factor == 1 ? 1.0f : 0.75f;
    const int width = blue.width;
    scratch.cb.resize(size_t(width));
    scratch.cr.resize(size_t(width));
    float *cb = scratch.cb.data(), *cr = scratch.cr.data();
    {
        const JSAMPLE *cbNear = sampleRow(scratch, 1, near), *cbFar = sampleRow(scratch, 1, far);
        const JSAMPLE *crNear = sampleRow(scratch, 2, near), *crFar = sampleRow(scratch, 2, far);
        for (int i = 0; i < width; ++i) {
            cb[i] = nearWeight * cbNear[i] + (1.0f - nearWeight) * cbFar[i] - 128.0f;
            cr[i] = nearWeight * crNear[i] + (1.0f - nearWeight) * crFar[i] - 128.0f;
        }
    }
    if (m_across == 1) {
        for (int x = 0; x < m_sourceWidth; ++x)
            out[x] = fromYcc(luma[x], cb[x], cr[x]);
        return;
    }
    // Across: brightness pixels 2i and 2i + 1 share colour sample i, each leaning towards its own side.
    for (int i = 0; i < width; ++i) {
        const int left = std::max(i - 1, 0), right = std::min(i + 1, width - 1);
        const int x = 2 * i;
        out[x] = fromYcc(luma[x], 0.75f * cb[i] + 0.25f * cb[left], 0.75f * cr[i] + 0.25f * cr[left]);
        if (x + 1 < m_sourceWidth)
            out[x + 1] = fromYcc(luma[x + 1], 0.75f * cb[i] + 0.25f * cb[right], 0.75f * cr[i] + 0.25f * cr[right]);
    }
}

// libjpeg's source for bytes that are still arriving: it hands over what is in and waits for more.
struct ArrivingSource {
    jpeg_source_mgr pub;
    const JOCTET *data;
    qint64 size;
    qint64 handedOver;
    const ArrivingBytes *arriving;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    auto *source = reinterpret_cast<ArrivingSource *>(info->src);
    // A quarter of a megabyte at a time keeps the waits few and the decoder close behind the reader.
    const qint64 in = source->arriving->waitFor(std::min(source->size, source->handedOver + (256 << 10)));
    if (in <= source->handedOver) {
        // The file ended early: an end marker lets libjpeg fill the rest, as it does for a cut file.
        static const JOCTET end[2] = {0xFF, JPEG_EOI};
        source->pub.next_input_byte = end;
        source->pub.bytes_in_buffer = sizeof end;
        WARNMS(info, JWRN_JPEG_EOF);
        return TRUE;
    }
    source->pub.next_input_byte = source->data + source->handedOver;
    source->pub.bytes_in_buffer = size_t(in - source->handedOver);
    source->handedOver = in;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr *source = info->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        source->bytes_in_buffer = 0;
        fillInput(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }
}

void setUpSource(jpeg_decompress_struct *info, ArrivingSource *source, const QByteArray &bytes,
                 const ArrivingBytes *arriving)
{
    if (!arriving) {
        jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
        return;
    }
    source->pub.init_source = initSource;
    source->pub.fill_input_buffer = fillInput;
    source->pub.skip_input_data = skipInput;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = termSource;
    source->pub.next_input_byte = nullptr;
    source->pub.bytes_in_buffer = 0;
    source->data = reinterpret_cast<const JOCTET *>(bytes.constData());
    source->size = bytes.size();
    source->handedOver = 0;
    source->arriving = arriving;
    info->src = &source->pub;
}

// Reads the header and says whether the streaming path takes the file; only plain values in this frame.
bool readHeader(jpeg_decompress_struct *info, JpegErrorManager *error, const QByteArray &bytes,
                const ArrivingBytes *arriving, ArrivingSource *source, Streamer *streamer, int eighths, bool *taken)
{
    if (setjmp(error->jump))
        return false;
    jpeg_create_decompress(info);
    setUpSource(info, source, bytes, arriving);
    limitJpegWork(info);
    jpeg_read_header(info, TRUE);
    *taken = streamer->prepare(eighths);
    return true;
}

} // namespace

QImage decodeJpegScaled(const QByteArray &bytes, int eighths, QSize size, const ArrivingBytes *arriving,
                        QImageIOHandler::Transformations turn)
{
    if (size.isEmpty() || !(eighths == 1 || eighths == 2 || eighths == 4 || eighths == 8))
        return QImage();
    if (!wholePictureCanBeHad(size))
        throw PictureError("the picture is too large for the memory");
    QImage result(turn.testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size,
                  QImage::Format_RGB32);
    if (result.isNull())
        throw PictureError("no memory to scale the picture");

    jpeg_decompress_struct info{};
    // Also when memory runs out on the way; destroying a decompressor never created does nothing.
    const struct Destroy {
        jpeg_decompress_struct *info;
        ~Destroy() { jpeg_destroy_decompress(info); }
    } destroy{&info};
    JpegErrorManager error{};
    setUpJpegErrors(&info, &error);
    bool taken = false;
    ArrivingSource source{};
    Streamer streamer(&info, &error, result, size, turn, bytes, arriving);
    const bool ok =
        readHeader(&info, &error, bytes, arriving, &source, &streamer, eighths, &taken) && (!taken || streamer.run());
    if (!ok)
        throw PictureError(jpegFailure(error));
    return taken ? result : QImage();
}
