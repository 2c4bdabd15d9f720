/*
 * Gives a libheif decoder plugin its common parts: a byte buffer behind an opaque pointer, and
 * helpers that fill a heif_image with planes and a colour description. newDecoder makes the
 * buffer, pushData appends to it, pushedBytes exposes it and freeDecoder ends it, so the pointer
 * must come from newDecoder. Separately, CodecPictureLimit objects register pixel limits in a set
 * shared under one mutex, which codecPictureLimit reads.
 */
#include "picture/heif_plugin_parts.h"

#include "picture/picture_memory.h"

#include <cstring>
#include <mutex>
#include <new>
#include <set>

namespace heifplugin {

namespace {

std::mutex limitsMutex;
// A multiset, since two standing objects may hold the same limit. Callers must hold limitsMutex
// for as long as they use the reference.
std::multiset<qint64> &standingLimits()
{
    static std::multiset<qint64> limits;
    return limits;
}

struct Decoder {
    std::vector<uint8_t> bytes;
};

} // namespace

heif_error ok() { return {heif_error_Ok, heif_suberror_Unspecified, "Success"}; }
heif_error failed(const char *why) { return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, why}; }
heif_error noMemory() { return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no memory"}; }

heif_error newDecoder(void **decoder)
{
    *decoder = new (std::nothrow) Decoder;
    return *decoder ? ok() : noMemory();
}

void freeDecoder(void *decoder) { delete static_cast<Decoder *>(decoder); }

heif_error pushData(void *decoder, const void *data, size_t size)
{
    try {
        auto &bytes = pushedBytes(decoder);
        const auto *from = static_cast<const uint8_t *>(data);
        bytes.insert(bytes.end(), from, from + size);
    } catch (const std::bad_alloc &) {
        return noMemory();
    }
    return ok();
}

std::vector<uint8_t> &pushedBytes(void *decoder) { return static_cast<Decoder *>(decoder)->bytes; }

void setStrict(void *, int) {}

heif_error copyPlane(heif_image *image, heif_channel channel, int w, int h, int bits, const uint8_t *from,
                     ptrdiff_t fromStride)
{
    if (heif_error e = heif_image_add_plane(image, channel, w, h, bits); e.code != heif_error_Ok)
        return e;
    int stride = 0;
    uint8_t *to = heif_image_get_plane(image, channel, &stride);
    const size_t rowBytes = size_t(w) * (bits > 8 ? 2 : 1);
    // Row by row, as the two strides may differ and either may exceed rowBytes: 100 samples of 10
    // bits copy 200 bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(to + ptrdiff_t(y) * stride, from + ptrdiff_t(y) * fromStride, rowBytes);
    return ok();
}

void describeColours(heif_image *image, int primaries, int transfer, int matrix, bool fullRange)
{
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    // Without memory the image just goes without this description; the caller is not told.
    if (!nclx)
        return;
    heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(primaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(transfer));
    heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(matrix));
    nclx->full_range_flag = fullRange;
    heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
}

qint64 codecPictureLimit()
{
    const std::lock_guard<std::mutex> lock(limitsMutex);
    const auto &limits = standingLimits();
    // The largest standing limit counts, capped at MaxWholePixels: of 100 and 400, 400 holds until
    // its object goes.
    return limits.empty() ? MaxWholePixels : std::min(MaxWholePixels, *limits.rbegin());
}

} // namespace heifplugin

CodecPictureLimit::CodecPictureLimit(qint64 pixels)
    : m_pixels(pixels)
{
    const std::lock_guard<std::mutex> lock(heifplugin::limitsMutex);
    heifplugin::standingLimits().insert(m_pixels);
}

CodecPictureLimit::~CodecPictureLimit()
{
    const std::lock_guard<std::mutex> lock(heifplugin::limitsMutex);
    auto &limits = heifplugin::standingLimits();
    // Erasing by iterator removes one entry; erasing by value would also end equal limits of other
    // objects.
    limits.erase(limits.find(m_pixels));
}
