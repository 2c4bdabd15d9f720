/*
 * Reads the colour description of a HEIF file through libheif, and decodes HDR pictures at full
 * depth into tone-mapped 32-bit pixels. heifColour() opens the device with its own libheif context
 * and answers from the primary picture's ICC or nclx profile. toneMappedHeif() works on a handle
 * its caller already holds: it decodes, settles the peak light, then maps the rows in parallel.
 * Both judge an nclx profile through described(), so they agree on which code points count as HDR.
 */
#include "picture/heif_colour.h"

#include "picture/decoded_picture.h"
#include "picture/hdr_tone_map.h"
#include "picture/heif_planes.h"
#include "picture/picture_error.h"
#include "picture/row_threads.h"

#include <QIODevice>

#include <libheif/heif.h>

#include <memory>

namespace {

int64_t position(void *device) { return static_cast<QIODevice *>(device)->pos(); }

// libheif expects 0 for success; a short read counts as a failure, since it would leave part of
// the buffer unfilled.
int readFrom(void *data, size_t size, void *device)
{
    return static_cast<QIODevice *>(device)->read(static_cast<char *>(data), qint64(size)) == qint64(size) ? 0 : 1;
}

int seekTo(int64_t at, void *device) { return static_cast<QIODevice *>(device)->seek(at) ? 0 : 1; }

// The file cannot grow while it is read, so a size is either there already or beyond the end;
// libheif is never told to wait.
heif_reader_grow_status holds(int64_t size, void *device)
{
    return size <= static_cast<QIODevice *>(device)->size() ? heif_reader_grow_status_size_reached
                                                            : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader Reader = {1, position, readFrom, seekTo, holds};

// Releases the handle before the context it was taken from. The handle stays null when opening
// stops early.
struct Context {
    heif_context *context = heif_context_alloc();
    heif_image_handle *primary = nullptr;
    ~Context()
    {
        heif_image_handle_release(primary);
        heif_context_free(context);
    }
};

// Owns the profile libheif allocates, so it must not be copied. The pointer is null when the
// handle has no nclx profile, and users test it before reading.
struct Nclx {
    heif_color_profile_nclx *nclx = nullptr;
    explicit Nclx(const heif_image_handle *handle)
    {
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok)
            nclx = nullptr;
    }
    ~Nclx() { heif_nclx_color_profile_free(nclx); }
};

ColourDescription described(const heif_color_profile_nclx &nclx)
{
    ColourDescription description = colourFromCodePoints(nclx.color_primaries, nclx.transfer_characteristics);
    // Primaries this does not know by number are taken from the points libheif gives.
    if (!description.isSrgb() || nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5
        || nclx.color_primaries == heif_color_primaries_unspecified)
        return description;
    // Code point 1 stands for BT.709 primaries, so this call serves to get the transfer curve; the
    // file's own points then replace the primaries, as x and y of white, red, green and blue in
    // that order.
    ColourDescription points = colourFromCodePoints(1, nclx.transfer_characteristics);
    points.parametric = true;
    points.primaries = {nclx.color_primary_white_x, nclx.color_primary_white_y, nclx.color_primary_red_x,
                        nclx.color_primary_red_y,   nclx.color_primary_green_x, nclx.color_primary_green_y,
                        nclx.color_primary_blue_x,  nclx.color_primary_blue_y};
    return points.isSrgb() ? ColourDescription() : points;
}

struct ImageRelease {
    void operator()(heif_image *image) const { heif_image_release(image); }
};

} // namespace

ColourDescription heifColour(QIODevice &device)
{
    if (!device.seek(0))
        return ColourDescription();
    // Such a file is refused by the decoder; reading it with libheif here would take as long.
    if (hasTooManyTiles(heifLayout(device)))
        return ColourDescription();
    Context file;
    if (!file.context || heif_context_read_from_reader(file.context, &Reader, &device, nullptr).code != heif_error_Ok
        || heif_context_get_primary_image_handle(file.context, &file.primary).code != heif_error_Ok)
        return ColourDescription(); // the decoder says what is wrong
    switch (heif_image_handle_get_color_profile_type(file.primary)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        ColourDescription description;
        // The size is asked first because libheif fills a buffer it is given. The bytes start
        // uninitialised, so a failed fetch must drop the whole description.
        description.icc =
            QByteArray(qsizetype(heif_image_handle_get_raw_color_profile_size(file.primary)), Qt::Uninitialized);
        if (description.icc.isEmpty()
            || heif_image_handle_get_raw_color_profile(file.primary, description.icc.data()).code != heif_error_Ok)
            return ColourDescription();
        return description;
    }
    case heif_color_profile_type_nclx: {
        const Nclx nclx(file.primary);
        if (!nclx.nclx)
            return ColourDescription();
        const ColourDescription description = described(*nclx.nclx);
        return description.isHdr() ? ColourDescription() : description;
    }
    default:
        return ColourDescription();
    }
}

QImage toneMappedHeif(const heif_image_handle *primary, const heif_decoding_options *options)
{
    const Nclx nclx(primary);
    if (!nclx.nclx)
        return QImage();
    const ColourDescription description = described(*nclx.nclx);
    if (!description.isHdr())
        return QImage();
    const bool alpha = heif_image_handle_has_alpha_channel(primary);
    const int width = heif_image_handle_get_width(primary), height = heif_image_handle_get_height(primary);
    // Bytes a pixel: three 16-bit channels and a 32-bit result make 6 + 4 = 10, and alpha makes it
    // 8 + 4 = 12. The check comes before decoding, which allocates the first of the two.
    checkDecodedSize(width, height, alpha ? 12 : 10); // libheif's 16-bit picture and ours
    // A copy, as the caller's options ask for 8 bits, which would throw away the depth the tone
    // mapping needs.
    heif_decoding_options deep = *options;
    deep.convert_hdr_to_8bit = 0;
    const bool wide = heif_image_handle_get_luma_bits_per_pixel(primary) > 8;
    heif_image *decoded = nullptr;
    const heif_error error =
        heif_decode_image(primary, &decoded, heif_colorspace_RGB,
                          wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                               : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB),
                          &deep);
    // Takes ownership before the error is looked at, so the image is released on the throwing
    // paths too.
    const std::unique_ptr<heif_image, ImageRelease> image(decoded);
    if (error.code != heif_error_Ok || !image)
        throw PictureError("the HEIF picture cannot be decoded");
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The bits in use, not the 16 that each wide sample occupies: a 10-bit picture has its full
    // signal at 1023.
    const int bits = wide ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
    // The loops below trust width and height from the handle, so a plane of another size would be
    // read out of bounds.
    if (!pixels || bits < 8 || bits > 16 || heif_image_get_width(image.get(), heif_channel_interleaved) != width
        || heif_image_get_height(image.get(), heif_channel_interleaved) != height)
        throw PictureError("the HEIF picture decodes to nothing");
    double peak = 0;
    if (heif_image_has_content_light_level(image.get())) {
        heif_content_light_level level{};
        heif_image_get_content_light_level(image.get(), &level);
        peak = level.max_content_light_level;
    }
    // A light level of 0 also ends up here, as if the file gave none.
    if (peak <= 0) {
        // No light level in the file: the brightest pixel's, so that nothing clips.
        const int channels = alpha ? 4 : 3;
        // Alpha is stepped over but not compared: an opaque pixel would otherwise pass for the
        // brightest signal.
        quint16 largest = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t *row = pixels + qsizetype(y) * stride;
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    largest = std::max<quint16>(largest, wide ? reinterpret_cast<const quint16 *>(row)[x * channels + c]
                                                              : row[x * channels + c]);
        }
        peak = HdrToneMap::lightOf(description.curve, largest, bits);
    }
    const HdrToneMap map(description, peak);
    QImage picture = decodedPicture(QSize(width, height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int channels = alpha ? 4 : 3;
    onCores(height, qint64(width) * height * 8, [&](int y0, int y1) {
        // Each range of rows has its own buffer, so threads share nothing they write. It stays
        // empty for wide samples, which are already 16-bit and are read in place.
        std::vector<quint16> widened(wide ? 0 : size_t(width) * channels);
        for (int y = y0; y < y1; ++y) {
            const uint8_t *row = pixels + qsizetype(y) * stride;
            const quint16 *values = reinterpret_cast<const quint16 *>(row);
            if (!wide) {
                for (size_t i = 0; i < widened.size(); ++i)
                    widened[i] = row[i];
                values = widened.data();
            }
            map.mapRow(values, channels, bits, width, reinterpret_cast<QRgb *>(picture.scanLine(y)));
        }
    });
    return picture;
}
