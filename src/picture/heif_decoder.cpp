#include "picture/heif_decoder.h"

#include "base/step_times.h"
#include "picture/av1_decoder.h"
#include "picture/decoded_picture.h"
#include "picture/heif_colour.h"
#include "picture/heif_planes.h"
#include "picture/heif_plugin_parts.h"
#include "picture/hevc_decoder.h"
#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include <QColorSpace>
#include <QIODevice>
#include <QPointF>
#include <QThread>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

[[noreturn]] void fail(const char *what) { throw PictureError(what); }

void check(const heif_error &error, const char *what)
{
    if (error.code != heif_error_Ok)
        fail(what);
}

// libheif reads the file through the device, only the boxes and the data it needs.
int64_t devicePosition(void *device) { return static_cast<QIODevice *>(device)->pos(); }

int readDevice(void *data, size_t size, void *device)
{
    return static_cast<QIODevice *>(device)->read(static_cast<char *>(data), qint64(size)) == qint64(size) ? 0 : 1;
}

int seekDevice(int64_t position, void *device) { return static_cast<QIODevice *>(device)->seek(position) ? 0 : 1; }

heif_reader_grow_status deviceHolds(int64_t size, void *device)
{
    return size <= static_cast<QIODevice *>(device)->size() ? heif_reader_grow_status_size_reached
                                                            : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader DeviceReader = {1, devicePosition, readDevice, seekDevice, deviceHolds};

struct ContextFree {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct OptionsFree {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

struct ImageRelease {
    void operator()(heif_image *image) const { heif_image_release(image); }
};

void releaseImage(void *image) { heif_image_release(static_cast<heif_image *>(image)); }

enum class Layout { Required, MayFail };

// The primary picture decoded into `space` and `chroma`; raises PictureError when it cannot be, or
// with Layout::MayFail gives null where libheif cannot hand it over in that layout.
std::unique_ptr<heif_image, ImageRelease> decoded(const heif_image_handle *primary, heif_colorspace space,
                                                  heif_chroma chroma, const heif_decoding_options *options,
                                                  Layout layout = Layout::Required)
{
    const StepTimes::Scope timing("decode the HEIF picture");
    heif_image *image = nullptr;
    const HevcOnAllCores cores;
    const heif_error error = heif_decode_image(primary, &image, space, chroma, options);
    std::unique_ptr<heif_image, ImageRelease> held(image);
    if (layout == Layout::MayFail && error.code == heif_error_Unsupported_feature
        && error.subcode == heif_suberror_Unsupported_color_conversion)
        return nullptr;
    if (error.code == heif_error_Unsupported_feature && error.subcode == heif_suberror_Unsupported_codec)
        fail("libheif has no decoder for this HEIF picture's codec");
    check(error, "the HEIF picture is damaged");
    if (!held)
        fail("the HEIF picture decodes to nothing");
    return held;
}

// The picture as the codec's own planes, turned into RGB here (see heif_planes.h); null when libheif
// is better left to do it.
//
// libheif 1.15 makes the colour planes it hands over from RGB itself, with its own coefficients
// (BT.601 at full range) whatever the file names, so they are read with those. That saves memory only
// where chroma is smaller than luma, and it would round the colours of a picture stored as RGB itself
// (identity matrix, as lossless AVIFs are), or in other primaries than sRGB's: those are left to libheif.
QImage fromCodecPlanes(const heif_image_handle *primary, heif_chroma chroma, const heif_decoding_options *options,
                       QImage::Format withAlpha)
{
    if (chroma != heif_chroma_420 && chroma != heif_chroma_422 && chroma != heif_chroma_monochrome)
        return QImage();
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(primary, &nclx).code == heif_error_Ok && nclx) {
        const bool plain = (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5
                            || nclx->color_primaries == heif_color_primaries_unspecified)
                           && nclx->matrix_coefficients != heif_matrix_coefficients_RGB_GBR;
        heif_nclx_color_profile_free(nclx);
        if (!plain)
            return QImage();
    }
    // libheif 1.15 cannot hand over a grey picture of odd sides as its one plane; it makes RGB of it.
    auto planes =
        decoded(primary, chroma == heif_chroma_monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma,
                options, Layout::MayFail);
    if (!planes)
        return QImage();
    // The codec has gone by now; what it freed is given back before the picture is made beside the planes.
    {
        const StepTimes::Scope timing("give back the codec's memory");
        returnFreedMemory();
    }
    if (heif_image_handle_has_alpha_channel(primary) && !heif_image_has_channel(planes.get(), heif_channel_Alpha))
        return QImage();
    QImage picture;
    {
        const StepTimes::Scope timing("turn the HEIF planes into RGB");
        picture = pictureFromPlanes(planes.get(), nullptr, withAlpha);
    }
    // The planes are given back too, before the composition makes its canvas.
    planes.reset();
    returnFreedMemory();
    return picture;
}

// The picture as libheif turns it into RGB, kept without a copy.
QImage fromLibheifRgb(const heif_image_handle *primary, const heif_decoding_options *options, QImage::Format withAlpha)
{
    const bool alpha = heif_image_handle_has_alpha_channel(primary);
    auto image = decoded(primary, heif_colorspace_RGB,
                         alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    int stride = 0;
    uint8_t *pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        fail("the HEIF picture decodes to nothing");
    // The picture keeps libheif's pixels rather than a copy of them; they go with the last copy of it.
    QImage picture(pixels, width, height, stride, alpha ? withAlpha : QImage::Format_RGB888, releaseImage, image.get());
    if (picture.isNull())
        fail("no memory for the picture");
    static_cast<void>(image.release()); // the picture releases it now
    return picture;
}

// The colour space a colour description in code points names; invalid for sRGB itself, for what
// says nothing, and for the transfer curves of HDR video (PQ, HLG), which have no profile here.
QColorSpace nclxColourSpace(const heif_color_profile_nclx &nclx)
{
    const bool srgbPrimaries = nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5
                               || nclx.color_primaries == heif_color_primaries_unspecified;
    QColorSpace::TransferFunction curve = QColorSpace::TransferFunction::SRgb;
    float gamma = 0;
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_linear:
        curve = QColorSpace::TransferFunction::Linear;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        curve = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2f;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        curve = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8f;
        break;
    default:
        // sRGB and the video curves close to it (BT.709, BT.601, BT.2020) are shown as sRGB.
        break;
    }
    if (srgbPrimaries && curve == QColorSpace::TransferFunction::SRgb)
        return QColorSpace();
    if (srgbPrimaries)
        return QColorSpace(QColorSpace::Primaries::SRgb, curve, gamma);
    return QColorSpace(QPointF(nclx.color_primary_white_x, nclx.color_primary_white_y),
                       QPointF(nclx.color_primary_red_x, nclx.color_primary_red_y),
                       QPointF(nclx.color_primary_green_x, nclx.color_primary_green_y),
                       QPointF(nclx.color_primary_blue_x, nclx.color_primary_blue_y), curve, gamma);
}

// The colour space the picture is stored in, from its ICC profile or its colour description.
QColorSpace storedColourSpace(const heif_image_handle *handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return QColorSpace();
        return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx *nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
            return QColorSpace();
        QColorSpace space = nclxColourSpace(*nclx);
        heif_nclx_color_profile_free(nclx);
        return space;
    }
    default:
        return QColorSpace();
    }
}

// Codecs decode whole blocks, up to 128 pixels a side, before libheif cuts a picture to its size.
constexpr qint64 CodecBlock = 128;

qint64 inBlocks(qint64 side) { return (side + CodecBlock - 1) / CodecBlock * CodecBlock; }

// The longest side libheif may make a picture of, for a picture that claims `width` × `height`:
// libheif's own limit, lowered to the picture's longer side (in whole blocks) and to a square of
// four bytes a pixel that the memory can hold. libheif refuses a side equal to its limit, so the
// limit stands one above the longest side allowed.
int longestSide(int width, int height)
{
    constexpr qint64 LibheifLimit = 32768;
    const qint64 blocks = inBlocks(std::max(width, height));
    const auto square = qint64(std::sqrt(double(std::max<qint64>(0, pictureMemoryRoom())) / 4.0));
    return int(std::max<qint64>(CodecBlock, std::min({LibheifLimit, blocks, square})) + 1);
}

// The most pixels a codec may make of one part of the picture (a tile, or the picture itself): the
// size the file gives the largest part, held to the picture's longer side, in whole blocks. A
// picture of one part cut down by its clap property is decoded whole first; a grid is cut to the
// size libheif holds it to, and its tiles are no larger than that.
qint64 partPixels(const HeifLayout &layout, int width, int height)
{
    const QSize whole = layout.tiles > 0 ? QSize(width, height) : QSize(width, height).expandedTo(layout.picture);
    const qint64 side = inBlocks(std::max(whole.width(), whole.height()));
    const QSize part = layout.largestPart.isEmpty() ? QSize(width, height) : layout.largestPart;
    return std::min(side, inBlocks(part.width())) * std::min(side, inBlocks(part.height()));
}

} // namespace

QImage decodeHeif(QIODevice &device)
{
    useStillPictureAv1Decoder();
    useAllCoresHevcDecoder();
    // libheif is asked for the codec's own layout, which it cannot tell before decoding.
    const heif_chroma chroma = storedChroma(device);
    const HeifLayout layout = heifLayout(device);
    if (hasTooManyTiles(layout))
        fail("the HEIF picture is made of too many tiles");
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        fail("no memory to decode the HEIF picture");
    heif_context_set_max_decoding_threads(context.get(), std::max(1, QThread::idealThreadCount()));
    check(heif_context_read_from_reader(context.get(), &DeviceReader, &device, nullptr),
          "not a HEIF picture, or its boxes are damaged");

    heif_image_handle *primary = nullptr;
    check(heif_context_get_primary_image_handle(context.get(), &primary), "the HEIF file holds no picture");
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    // The size after the file's own turns and cuts, which is the size decoded.
    const bool alpha = heif_image_handle_has_alpha_channel(primary);
    const int width = heif_image_handle_get_width(primary), height = heif_image_handle_get_height(primary);
    checkDecodedSize(width, height, alpha ? 4 : 3);
    // A grid picture is put together at the size its grid names, which libheif holds to nothing but
    // its limit on a side: a file of a few kilobytes could have it allocate gigabytes. No side may
    // be longer than the picture's own longer side, nor than a square the memory can hold.
    heif_context_set_maximum_image_size_limit(context.get(), longestSide(width, height));
    // Nor may a tile's stream make the codec decode more than the file gives the tile.
    const CodecPictureLimit codecLimit(partPixels(layout, width, height));

    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        fail("no memory to decode the HEIF picture");
    options->convert_hdr_to_8bit = 1;
    // HDR pictures are tone-mapped from all their bits instead.
    if (QImage hdr = toneMappedHeif(primary, options.get()); !hdr.isNull())
        return hdr;
    const QImage::Format withAlpha = heif_image_handle_is_premultiplied_alpha(primary)
                                         ? QImage::Format_RGBA8888_Premultiplied
                                         : QImage::Format_RGBA8888;
    QImage picture;
    if (chroma != heif_chroma_undefined)
        picture = fromCodecPlanes(primary, chroma, options.get(), withAlpha);
    if (picture.isNull())
        picture = fromLibheifRgb(primary, options.get(), withAlpha);
    const QColorSpace space = storedColourSpace(primary);
    if (space.isValid())
        picture.setColorSpace(space);
    return displayReady(std::move(picture));
}
