#include "picture/jpeg_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

// After jpeglib.h, which jpeg_blocks.h brings in. The entropy decoder and the inverse DCT are reached
// through libjpeg's module interface, which Debian's libjpeg-turbo installs with its other headers:
// that is how libjpeg's own coefficient stage drives them, the entropy decoder one MCU at a time into
// blocks it is given, the inverse DCT one block at a time. Neither writes anything the other threads
// read, and the inverse DCT reads only what the start of decompression set up.
#include <jerror.h>
#include <jpegint.h>

namespace {

// The frequencies along each axis that libjpeg's transform to `size` samples reads: the average alone
// for one sample; all but a few of the higher ones for two and four.
constexpr int AllFrequencies[DCTSIZE] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int ForOne[1] = {0};
constexpr int ForTwo[5] = {0, 1, 3, 5, 7};
constexpr int ForFour[7] = {0, 1, 2, 3, 5, 6, 7};

const int *frequenciesFor(int size, int *count)
{
    switch (size) {
    case 1:
        *count = 1;
        return ForOne;
    case 2:
        *count = 5;
        return ForTwo;
    case 4:
        *count = 7;
        return ForFour;
    default:
        *count = DCTSIZE;
        return AllFrequencies;
    }
}

} // namespace

JpegBlocks::JpegBlocks(jpeg_decompress_struct *info)
    : m_info(info)
{
    m_units = int(info->total_iMCU_rows);
    m_severalScans = jpeg_has_multiple_scans(info);
    m_components.resize(size_t(info->num_components));
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info &comp = info->comp_info[c];
        Component &k = m_components[size_t(c)];
        k.rowsPerUnit = comp.v_samp_factor;
        k.frequencies = frequenciesFor(comp.DCT_scaled_size, &k.kept);
        for (int v = 0; v < k.kept; ++v)
            for (int u = 0; u < k.kept; ++u)
                k.positions[v * k.kept + u] = k.frequencies[v] * DCTSIZE + k.frequencies[u];
        // Whole MCUs across, as libjpeg's own arrays of coefficients hold them.
        k.blocksAcross = int((comp.width_in_blocks + comp.h_samp_factor - 1) / comp.h_samp_factor) * comp.h_samp_factor;
    }
}

qint64 JpegBlocks::bytesPerUnit() const
{
    qint64 bytes = 0;
    for (const Component &k : m_components)
        bytes += qint64(k.rowsPerUnit) * k.blocksAcross * k.blockStride() * qint64(sizeof(JCOEF));
    return bytes;
}

void JpegBlocks::setCapacity(int capacity)
{
    m_capacity = std::clamp(capacity, 1, std::max(1, m_units));
    if (m_severalScans)
        return;
    for (Component &k : m_components) {
        const size_t bytes = size_t(m_capacity) * k.rowsPerUnit * k.blocksAcross * k.blockStride() * sizeof(JCOEF);
        k.ring.reset(static_cast<JCOEF *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
        if (!k.ring)
            throw std::bad_alloc();
    }
}

void JpegBlocks::readAll(Progress &progress, const QByteArray *file)
{
    jpeg_decompress_struct *info = m_info;
    // The entropy-coded data begins where the header ends.
    const qint64 scanStart =
        file ? qint64(info->src->next_input_byte - reinterpret_cast<const JOCTET *>(file->constData())) : 0;
    // For a file of several scans this reads them all, into libjpeg's arrays.
    jpeg_start_decompress(info);
    if (m_severalScans) {
        readScans(progress);
        return;
    }
    if (file && info->restart_interval > 0 && !info->arith_code && scanStart > 0 && scanStart < file->size()) {
        qint64 scanEnd = 0;
        const int result = readRestarts(progress, *file, scanStart, &scanEnd);
        if (result == 0) {
            // This decoder read none of the scan's data; it goes on from where the runs ended.
            m_skipToEnd = scanEnd - scanStart;
            return;
        }
        if (result > 0) {
            info->err->msg_code = result;
            info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
        }
    }
    readOneScan(progress);
}

void JpegBlocks::finish()
{
    jpeg_decompress_struct *info = m_info;
    if (m_severalScans)
        return;
    if (m_skipToEnd > 0)
        info->src->skip_input_data(info, long(m_skipToEnd));
    info->inputctl->finish_input_pass(info);
    info->output_scanline = info->output_height;
    jpeg_finish_decompress(info);
}

// 0 when the runs between restarts are read, -1 when the file does not restart cleanly, else the
// failure's libjpeg message code.
int JpegBlocks::readRestarts(Progress &progress, const QByteArray &file, qint64 scanStart, qint64 *scanEnd)
{
    const int threads = std::max(1, int(std::thread::hardware_concurrency()));
    if (threads < 2)
        return -1;
    const std::vector<Strip> found = strips(file, scanStart, threads, scanEnd);
    if (found.size() < 2)
        return -1;
    return readStrips(progress, file, scanStart, found, threads);
}

// The MCU rows of a scan of one component are its block rows; a scan of several has one per unit.
int JpegBlocks::mcuRows() const
{
    return m_info->comps_in_scan > 1 ? m_units : int(m_info->cur_comp_info[0]->height_in_blocks);
}

int JpegBlocks::unitOf(int mcuRow) const
{
    return m_info->comps_in_scan > 1 ? mcuRow : mcuRow / m_info->cur_comp_info[0]->v_samp_factor;
}

// MCUs [first, end) of one MCU row, as libjpeg's own single-pass stage decodes them without its
// inverse DCT: their blocks zeroed, then filled in by the entropy decoder with the coefficients it
// codes. Blocks kept whole are decoded in place, zeroed a row at a time; the others beside, and the
// frequencies kept of them copied in. Plain values only: `decoder` may jump out of here.
void JpegBlocks::decodeMcus(jpeg_decompress_struct *decoder, int mcuRow, int first, int end) const
{
    // Where each of the MCU's rows of blocks starts in the ring, and how far apart its MCUs are.
    JCOEF *rows[D_MAX_BLOCKS_IN_MCU];
    int step[D_MAX_BLOCKS_IN_MCU];
    const Component *of[D_MAX_BLOCKS_IN_MCU];
    int count = 0;
    bool whole = true;
    const bool interleaved = decoder->comps_in_scan > 1;
    for (int s = 0; s < decoder->comps_in_scan; ++s) {
        const jpeg_component_info *comp = decoder->cur_comp_info[s];
        const Component &k = m_components[size_t(comp->component_index)];
        whole = whole && k.kept == DCTSIZE;
        for (int r = 0; r < comp->MCU_height; ++r) {
            rows[count] = ringRow(comp->component_index, interleaved ? mcuRow * comp->v_samp_factor + r : mcuRow);
            step[count] = comp->MCU_width;
            of[count] = &k;
            ++count;
        }
    }
    // Once a scan without restarts has run out of data, the decoder fills nothing in any more: the
    // blocks stay zero, as a cut file's do, and are zeroed here without asking it.
    const bool emptied = !decoder->arith_code && decoder->restart_interval == 0 && decoder->entropy->insufficient_data;
    if (whole || emptied) {
        for (int i = 0; i < count; ++i) {
            const int stride = of[i]->blockStride();
            std::fill_n(rows[i] + size_t(first) * step[i] * stride, size_t(end - first) * step[i] * stride, JCOEF(0));
        }
        if (emptied)
            return;
    }
    JBLOCK beside[D_MAX_BLOCKS_IN_MCU];
    JBLOCKROW mcu[D_MAX_BLOCKS_IN_MCU];
    for (int column = first; column < end; ++column) {
        int blocks = 0;
        for (int i = 0; i < count; ++i) {
            const int stride = of[i]->blockStride();
            JCOEF *at = rows[i] + size_t(column) * step[i] * stride;
            for (int x = 0; x < step[i]; ++x, ++blocks)
                mcu[blocks] = whole ? reinterpret_cast<JBLOCKROW>(at + x * stride) : beside + blocks;
        }
        if (!whole)
            std::memset(beside, 0, size_t(blocks) * sizeof(JBLOCK));
        if (!decoder->entropy->decode_mcu(decoder, mcu))
            ERREXIT(decoder, JERR_CANT_SUSPEND);
        if (whole)
            continue;
        int b = 0;
        for (int i = 0; i < count; ++i) {
            const Component &k = *of[i];
            const int stride = k.blockStride();
            JCOEF *at = rows[i] + size_t(column) * step[i] * stride;
            for (int x = 0; x < step[i]; ++x, ++b) {
                JCOEF *into = at + x * stride;
                for (int j = 0; j < stride; ++j)
                    into[j] = beside[b][k.positions[j]];
            }
        }
    }
}

void JpegBlocks::readOneScan(Progress &progress)
{
    jpeg_decompress_struct *info = m_info;
    const int rows = mcuRows();
    for (int mcuRow = 0; mcuRow < rows; ++mcuRow) {
        const int unit = unitOf(mcuRow);
        if (unit >= m_capacity && (mcuRow == 0 || unitOf(mcuRow - 1) != unit))
            progress.needRoom(unit);
        decodeMcus(info, mcuRow, 0, int(info->MCUs_per_row));
        if (mcuRow + 1 == rows)
            progress.read(m_units);
        else if (unitOf(mcuRow + 1) != unit)
            progress.read(unit + 1);
    }
}

// Every scan adds to every block, so libjpeg has read them all into arrays of its own first.
void JpegBlocks::readScans(Progress &progress)
{
    jpeg_decompress_struct *info = m_info;
    jvirt_barray_ptr *arrays = info->coef->coef_arrays;
    if (!arrays)
        ERREXIT(info, JERR_BAD_BUFFER_MODE);
    for (int c = 0; c < info->num_components; ++c) {
        Component &k = m_components[size_t(c)];
        k.rows.resize(size_t(m_units) * k.rowsPerUnit);
        // libjpeg hands out a unit's rows at a time; with no backing store, they all stay in memory.
        for (int unit = 0; unit < m_units; ++unit) {
            JBLOCKARRAY rows =
                info->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(info), arrays[c],
                                              JDIMENSION(unit * k.rowsPerUnit), JDIMENSION(k.rowsPerUnit), FALSE);
            for (int r = 0; r < k.rowsPerUnit; ++r)
                k.rows[size_t(unit) * k.rowsPerUnit + r] = rows[r];
        }
    }
    progress.read(m_units);
}

void JpegBlocks::transform(int c, int row, JSAMPLE *out, int stride, int width, Spare &spare) const
{
    jpeg_decompress_struct *info = m_info;
    jpeg_component_info *comp = &info->comp_info[c];
    const inverse_DCT_method_ptr inverse = info->idct->inverse_DCT[c];
    const int size = comp->DCT_scaled_size;
    JSAMPROW rows[DCTSIZE];
    for (int r = 0; r < size; ++r)
        rows[r] = out + size_t(r) * stride;
    const JCOEF *blocks = this->row(c, row);
    const int length = rowLength(c), step = blockStride(c);
    const int *positions = m_components[c].positions;
    // Blocks cut down go back into a whole one: libjpeg's transforms read the frequencies they use
    // from there, and the others stay zero.
    const bool whole = length == DCTSIZE;
    if (!whole)
        std::memset(spare.block, 0, sizeof spare.block);
    for (int b = 0; b * size < width; ++b) {
        const JCOEF *block = blocks + size_t(b) * step;
        if (!whole) {
            // A block with nothing in it is a flat mid-grey, whichever transform makes it.
            bool nothing = true;
            for (int j = 0; j < step; ++j) {
                spare.block[positions[j]] = block[j];
                nothing = nothing && block[j] == 0;
            }
            if (nothing) {
                for (int r = 0; r < size; ++r)
                    std::fill_n(rows[r] + b * size, size, JSAMPLE(CENTERJSAMPLE));
                continue;
            }
            block = spare.block;
        }
        inverse(info, comp, const_cast<JCOEFPTR>(block), rows, JDIMENSION(b * size));
    }
}

// Where each restart interval's data begins, when the markers between them are all there and in
// their order (RST0 to RST7 and round again) and no other marker stands among them; then runs of
// whole groups of eight intervals, so that each run's first marker is RST0 as a decoder starting
// there expects. Nothing when the file does not restart so cleanly: its one decoder then meets the
// markers as they are.
std::vector<JpegBlocks::Strip> JpegBlocks::strips(const QByteArray &file, qint64 scanStart, int threads,
                                                  qint64 *scanEnd) const
{
    const jpeg_decompress_struct *info = m_info;
    const qint64 mcus = qint64(info->MCUs_per_row) * mcuRows();
    const qint64 interval = info->restart_interval;
    const qint64 intervals = (mcus + interval - 1) / interval;
    if (intervals < 16 || intervals > (qint64(1) << 30))
        return {};
    std::vector<qint64> starts;
    starts.reserve(size_t(intervals));
    starts.push_back(scanStart);
    const auto *data = reinterpret_cast<const unsigned char *>(file.constData());
    const qint64 size = file.size();
    qint64 at = scanStart;
    *scanEnd = size;
    while (at < size) {
        const void *found = std::memchr(data + at, 0xFF, size_t(size - at));
        if (!found)
            break;
        at = static_cast<const unsigned char *>(found) - data + 1;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const unsigned char code = data[at++];
        if (code == 0)
            continue;
        if (code < JPEG_RST0 || code > JPEG_RST0 + 7) {
            *scanEnd = at - 2;
            break;
        }
        if (code != JPEG_RST0 + (starts.size() - 1) % 8 || qint64(starts.size()) == intervals)
            return {};
        starts.push_back(at);
    }
    if (qint64(starts.size()) != intervals)
        return {};

    // A few runs per thread, so that the threads finish close together and the rows come in order.
    const qint64 wanted = std::max<qint64>(1, intervals / (4 * qint64(threads)));
    const qint64 run = (wanted + 7) / 8 * 8;
    std::vector<Strip> runs;
    for (qint64 first = 0; first < intervals; first += run) {
        Strip strip;
        strip.offset = starts[size_t(first)];
        strip.first = int(first * interval);
        strip.end = int(std::min(mcus, (first + run) * interval));
        runs.push_back(strip);
    }
    return runs;
}

namespace {

// The bytes a decoder of one run reads: the file's header up to its entropy-coded data, then the data
// from the run's restart on, then an end marker, as libjpeg's own source gives past a file's end.
struct StripSource {
    jpeg_source_mgr pub;
    const JOCTET *rest;
    size_t restSize;
    bool restGiven;
};

void initStrip(j_decompress_ptr) {}
void termStrip(j_decompress_ptr) {}

boolean fillStrip(j_decompress_ptr info)
{
    auto *source = reinterpret_cast<StripSource *>(info->src);
    static const JOCTET end[2] = {0xFF, JPEG_EOI};
    if (!source->restGiven && source->restSize > 0) {
        source->restGiven = true;
        source->pub.next_input_byte = source->rest;
        source->pub.bytes_in_buffer = source->restSize;
    } else {
        WARNMS(info, JWRN_JPEG_EOF);
        source->pub.next_input_byte = end;
        source->pub.bytes_in_buffer = sizeof end;
    }
    return TRUE;
}

void skipStrip(j_decompress_ptr info, long count)
{
    jpeg_source_mgr *source = info->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        fillStrip(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }
}

struct StripDecoder {
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    StripSource source{};
    StripDecoder() { setUpJpegErrors(&info, &error); }
    ~StripDecoder() { jpeg_destroy_decompress(&info); }
    StripDecoder(const StripDecoder &) = delete;
    StripDecoder &operator=(const StripDecoder &) = delete;
};

} // namespace

// One run with a decoder of its own; false with libjpeg's reason when it fails. Only plain values
// live in the frame that calls libjpeg.
bool JpegBlocks::decodeStrip(const QByteArray &file, qint64 scanStart, const Strip &strip, int *failure) const
{
    StripDecoder decoder;
    const auto *data = reinterpret_cast<const JOCTET *>(file.constData());
    decoder.source.pub.init_source = initStrip;
    decoder.source.pub.fill_input_buffer = fillStrip;
    decoder.source.pub.skip_input_data = skipStrip;
    decoder.source.pub.resync_to_restart = jpeg_resync_to_restart;
    decoder.source.pub.term_source = termStrip;
    decoder.source.pub.next_input_byte = data;
    decoder.source.pub.bytes_in_buffer = size_t(scanStart);
    decoder.source.rest = data + strip.offset;
    decoder.source.restSize = size_t(file.size() - strip.offset);
    jpeg_decompress_struct *d = &decoder.info;
    const int perRow = int(m_info->MCUs_per_row);
    if (setjmp(decoder.error.jump)) {
        *failure = d->err->msg_code;
        return false;
    }
    jpeg_create_decompress(d);
    d->src = &decoder.source.pub;
    limitJpegWork(d);
    jpeg_read_header(d, TRUE);
    d->raw_data_out = TRUE;
    d->out_color_space = d->jpeg_color_space;
    d->scale_num = m_info->scale_num;
    d->scale_denom = m_info->scale_denom;
    jpeg_start_decompress(d);
    for (int mcu = strip.first; mcu < strip.end;) {
        const int row = mcu / perRow, column = mcu % perRow;
        const int end = std::min(perRow, column + (strip.end - mcu));
        decodeMcus(d, row, column, end);
        mcu += end - column;
    }
    return true;
}

// The runs are taken in order by the threads, this one among them; the units are told as read once
// every run before them is done too.
int JpegBlocks::readStrips(Progress &progress, const QByteArray &file, qint64 scanStart,
                           const std::vector<Strip> &strips, int threads)
{
    const int perRow = int(m_info->MCUs_per_row);
    const int unitsPerStrip = unitOf((strips.front().end - 1) / perRow) + 1;
    // Each thread's run in flight needs room in the ring besides the rows the bands hold; the
    // threads are as many as that room allows.
    const qint64 room = qint64(32) << 20;
    const int running = int(std::clamp<qint64>(room / std::max<qint64>(1, unitsPerStrip * bytesPerUnit()), 1,
                                               std::min<qint64>(threads, qint64(strips.size()))));
    setCapacity(m_capacity + running * unitsPerStrip);

    std::mutex mutex;
    size_t next = 0, prefix = 0;
    std::vector<char> done(strips.size(), 0);
    int failure = 0;
    // What ended a thread (no memory for the rows it was to make room with), raised once every
    // thread has stopped.
    std::exception_ptr thrown;
    const int rows = mcuRows();
    const auto run = [&] {
        for (;;) {
            size_t i = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (failure || thrown || next >= strips.size())
                    return;
                i = next++;
            }
            const int last = unitOf((strips[i].end - 1) / perRow);
            if (last >= m_capacity)
                progress.needRoom(last);
            int why = 0;
            const bool ok = decodeStrip(file, scanStart, strips[i], &why);
            int units = -1;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!ok && !failure)
                    failure = why ? why : JERR_CANT_SUSPEND;
                done[i] = 1;
                size_t p = prefix;
                while (p < strips.size() && done[p])
                    ++p;
                if (ok && p != prefix) {
                    prefix = p;
                    const int complete = p == strips.size() ? rows : strips[p].first / perRow;
                    units = complete == rows ? m_units : unitOf(complete);
                }
            }
            if (!ok) {
                progress.failed();
                return;
            }
            if (units >= 0)
                progress.read(units);
        }
    };
    const auto work = [&] {
        try {
            run();
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!thrown)
                    thrown = std::current_exception();
            }
            progress.failed();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < running; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // with fewer threads it only takes longer
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    if (thrown)
        std::rethrow_exception(thrown);
    return failure;
}
