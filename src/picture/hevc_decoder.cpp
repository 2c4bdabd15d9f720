#include "picture/hevc_decoder.h"

#include "picture/heif_plugin_parts.h"
#include "picture/picture_memory.h"

#include <QThread>

#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <libde265/de265.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace heifplugin;

// Above libheif's own libde265 decoder (100) and its FFmpeg one.
constexpr int Priority = 300;

const char *name() { return "libde265 on all cores"; }

void initialise() { de265_init(); }
void deinitialise() { de265_free(); }

int supports(heif_compression_format format) { return format == heif_compression_HEVC ? Priority : 0; }

struct DecoderFree {
    void operator()(de265_decoder_context *context) const { de265_free_decoder(context); }
};

thread_local bool wholePictureHere = false;

// Pictures decoded on all cores now in the whole process, which share the cores between them.
std::atomic<int> wholePicturesAtWork{0};

struct AtWork {
    AtWork()
        : count(++wholePicturesAtWork)
    {
    }
    ~AtWork() { --wholePicturesAtWork; }
    AtWork(const AtWork &) = delete;
    AtWork &operator=(const AtWork &) = delete;
    const int count;
};

// libde265's worker threads for one picture; none decodes on the calling thread, which is quicker
// than handing the work to a single worker.
int workerThreads(int picturesAtWork)
{
    const int threads = QThread::idealThreadCount() / std::max(1, picturesAtWork);
    return threads > 1 ? std::min(threads, 32) : 0;
}

// Pictures are made only within the size a picture may have and the memory there is: the stream's
// own size is what libde265 allocates, whatever the file's boxes claim.
int makePicture(de265_decoder_context *context, de265_image_spec *spec, de265_image *picture, void *)
{
    const qint64 pixels = qint64(spec->width) * spec->height;
    const int chromaQuarters = spec->format == de265_image_format_mono8      ? 0
                               : spec->format == de265_image_format_YUV420P8 ? 2
                               : spec->format == de265_image_format_YUV422P8 ? 4
                                                                             : 8;
    if (spec->width <= 0 || spec->height <= 0 || pixels > codecPictureLimit()
        || !memoryCanBeHad(pixels + pixels * chromaQuarters / 4))
        return 0;
    return de265_get_default_image_allocation_functions()->get_buffer(context, spec, picture, nullptr);
}

void releasePicture(de265_decoder_context *context, de265_image *picture, void *)
{
    de265_get_default_image_allocation_functions()->release_buffer(context, picture, nullptr);
}

// Reads bits most significant first; past the end it reads zeros and is no longer ok().
class BitReader {
public:
    explicit BitReader(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    bool ok() const { return m_ok; }
    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_at >= m_bytes.size() * 8) {
                m_ok = false;
                return 0;
            }
            value = value << 1 | ((m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1);
            ++m_at;
        }
        return value;
    }
    // An unsigned Exp-Golomb number of at most 32 bits.
    uint64_t number()
    {
        int zeros = 0;
        while (m_ok && bits(1) == 0)
            if (++zeros > 32)
                m_ok = false;
        return m_ok ? (uint64_t(1) << zeros) - 1 + bits(zeros) : 0;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

// A unit's payload after its two header bytes, without the emulation prevention bytes (a 3 after
// two zeros); the first `most` bytes of it.
std::vector<uint8_t> payload(const uint8_t *unit, size_t size, size_t most)
{
    std::vector<uint8_t> out;
    int zeros = 0;
    for (size_t i = 2; i < size && out.size() < most; ++i) {
        if (zeros >= 2 && unit[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        out.push_back(unit[i]);
    }
    return out;
}

// The picture size a sequence parameter set names; 0 when it cannot be read.
uint64_t sequencePixels(const uint8_t *unit, size_t size)
{
    // The size comes within the first 120 bytes even after the profiles of seven sub-layers.
    BitReader b(payload(unit, size, 160));
    b.bits(4); // the video parameter set it belongs to
    const int subLayers = int(b.bits(3));
    b.bits(1);
    b.bits(96); // the general profile, tier and level
    bool profile[8] = {}, level[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profile[i] = b.bits(1);
        level[i] = b.bits(1);
    }
    if (subLayers > 0)
        b.bits(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i) {
        if (profile[i])
            b.bits(88);
        if (level[i])
            b.bits(8);
    }
    b.number(); // its own number
    if (b.number() == 3)
        b.bits(1); // colour planes apart
    const uint64_t width = b.number();
    const uint64_t height = b.number();
    return b.ok() ? width * height : 0;
}

// Hands libde265 the NAL units libheif has put together: the codec configuration's and then the
// picture's, each after its length in four bytes, most significant first.
heif_error pushUnits(de265_decoder_context *context, const std::vector<uint8_t> &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4)
            return failed("the HEVC data ends inside a unit's length");
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
                                | uint32_t(bytes[at + 3]);
        at += 4;
        if (length > bytes.size() - at || length > uint32_t(std::numeric_limits<int>::max()))
            return failed("an HEVC unit runs past the end of the data");
        // libde265 decodes at the size the stream names, which a tile's stream may make far larger
        // than the file gives the tile; it does not always ask makePicture() for the memory.
        constexpr int SequenceParameterSet = 33;
        if (length > 0 && (bytes[at] >> 1 & 0x3f) == SequenceParameterSet) {
            const uint64_t pixels = sequencePixels(bytes.data() + at, length);
            if (pixels == 0 || pixels > uint64_t(codecPictureLimit()))
                return failed("the HEVC stream's pictures are larger than the file says");
        }
        if (const de265_error e = de265_push_NAL(context, bytes.data() + at, int(length), 0, nullptr); e != DE265_OK)
            return e == DE265_ERROR_OUT_OF_MEMORY ? noMemory() : failed(de265_get_error_text(e));
        at += length;
    }
    if (de265_flush_data(context) != DE265_OK)
        return noMemory();
    return ok();
}

// The picture's planes copied into an image libheif owns, with the colour description the stream carries.
heif_error toHeifImage(const de265_image *picture, heif_image **out)
{
    heif_colorspace space = heif_colorspace_YCbCr;
    heif_chroma chroma = heif_chroma_420;
    switch (de265_get_chroma_format(picture)) {
    case de265_chroma_mono:
        space = heif_colorspace_monochrome;
        chroma = heif_chroma_monochrome;
        break;
    case de265_chroma_420:
        break;
    case de265_chroma_422:
        chroma = heif_chroma_422;
        break;
    case de265_chroma_444:
        chroma = heif_chroma_444;
        break;
    default:
        return failed("unknown HEVC chroma format");
    }
    const int planes = space == heif_colorspace_monochrome ? 1 : 3;
    const int bits = de265_get_bits_per_pixel(picture, 0);
    for (int i = 1; i < planes; ++i)
        if (de265_get_bits_per_pixel(picture, i) != bits)
            return failed("HEVC luma and chroma of different depths");
    if (bits < 1 || bits > 16)
        return failed("unknown HEVC sample depth");
    heif_image *image = nullptr;
    if (heif_error e = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0), space,
                                         chroma, &image);
        e.code != heif_error_Ok)
        return e;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int i = 0; i < planes; ++i) {
        const int w = de265_get_image_width(picture, i), h = de265_get_image_height(picture, i);
        int fromStride = 0;
        const uint8_t *from = de265_get_image_plane(picture, i, &fromStride);
        if (w <= 0 || h <= 0 || !from) {
            heif_image_release(image);
            return failed("the HEVC picture has an empty plane");
        }
        if (heif_error e = copyPlane(image, channels[i], w, h, bits, from, fromStride); e.code != heif_error_Ok) {
            heif_image_release(image);
            return e;
        }
    }
    describeColours(image, de265_get_image_colour_primaries(picture), de265_get_image_transfer_characteristics(picture),
                    de265_get_image_matrix_coefficients(picture), de265_get_image_full_range_flag(picture) != 0);
    *out = image;
    return ok();
}

heif_error decode(void *decoder, heif_image **out)
{
    *out = nullptr;
    auto &bytes = pushedBytes(decoder);
    std::optional<AtWork> atWork;
    if (wholePictureHere)
        atWork.emplace();
    std::unique_ptr<de265_decoder_context, DecoderFree> context(de265_new_decoder());
    if (!context)
        return noMemory();
    // The reason a picture fails reaches the user through libheif's error, in one line.
    de265_set_verbosity(0);
    de265_image_allocation allocation{makePicture, releasePicture};
    de265_set_image_allocation_functions(context.get(), &allocation, nullptr);
    if (const int threads = atWork ? workerThreads(atWork->count) : 0; threads > 0)
        if (de265_start_worker_threads(context.get(), threads) != DE265_OK)
            return failed("libde265 cannot start its threads");
    if (heif_error e = pushUnits(context.get(), bytes); e.code != heif_error_Ok)
        return e;
    // libde265 holds its own copy of the units now.
    std::vector<uint8_t>().swap(bytes);

    // Each round decodes one unit; the first picture out is the one.
    const de265_image *picture = nullptr;
    for (;;) {
        int more = 0;
        const de265_error error = de265_decode(context.get(), &more);
        picture = de265_peek_next_picture(context.get());
        if (picture)
            break;
        if (error == DE265_ERROR_OUT_OF_MEMORY)
            return noMemory();
        if (!more)
            return failed("the HEVC data holds no picture");
        if (error != DE265_OK && error != DE265_ERROR_IMAGE_BUFFER_FULL)
            return failed(de265_get_error_text(error));
    }
    // The picture lives in libde265's own buffers, so the copy comes first; then the decoder goes,
    // and what it freed goes back to the system before libheif's conversions come on top.
    const heif_error made = toHeifImage(picture, out);
    context.reset();
    returnFreedMemory();
    return made;
}

const heif_decoder_plugin Plugin = {
    3,           name,     initialise, deinitialise, supports,           newDecoder,
    freeDecoder, pushData, decode,     setStrict,    "pellavo-libde265",
};

} // namespace

void useAllCoresHevcDecoder()
{
    static std::once_flag registered;
    std::call_once(registered, [] { heif_register_decoder_plugin(&Plugin); });
}

bool pictureOnAllCoresHere() { return wholePictureHere; }

HevcOnAllCores::HevcOnAllCores()
    : m_before(wholePictureHere)
{
    wholePictureHere = true;
}

HevcOnAllCores::~HevcOnAllCores() { wholePictureHere = m_before; }
