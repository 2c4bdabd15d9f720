#include "picture/av1_decoder.h"

#include "picture/heif_plugin_parts.h"
#include "picture/hevc_decoder.h"
#include "picture/picture_memory.h"

#include <QThread>

#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <dav1d/dav1d.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

using namespace heifplugin;

// Above libheif's own dav1d decoder (150) and libaom's.
constexpr int Priority = 300;

const char *name() { return "dav1d, one frame at a time"; }

int supports(heif_compression_format format) { return format == heif_compression_AV1 ? Priority : 0; }

// The decoder's bytes are handed to dav1d without a copy; they stay ours.
void keepBytes(const uint8_t *, void *) {}

struct ContextClose {
    void operator()(Dav1dContext *context) const { dav1d_close(&context); }
};

// The picture's planes copied into an image libheif owns, with the colour description the stream carries.
heif_error toHeifImage(const Dav1dPicture &picture, heif_image **out)
{
    heif_colorspace space = heif_colorspace_YCbCr;
    heif_chroma chroma = heif_chroma_420;
    switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400:
        space = heif_colorspace_monochrome;
        chroma = heif_chroma_monochrome;
        break;
    case DAV1D_PIXEL_LAYOUT_I420:
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        chroma = heif_chroma_422;
        break;
    case DAV1D_PIXEL_LAYOUT_I444:
        chroma = heif_chroma_444;
        break;
    default:
        return failed("unknown AV1 pixel layout");
    }
    heif_image *image = nullptr;
    if (heif_error e = heif_image_create(picture.p.w, picture.p.h, space, chroma, &image); e.code != heif_error_Ok)
        return e;
    const int planes = space == heif_colorspace_monochrome ? 1 : 3;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int i = 0; i < planes; ++i) {
        const bool sub = i > 0;
        const int halfAcross = sub && chroma != heif_chroma_444, halfDown = sub && chroma == heif_chroma_420;
        const int w = (picture.p.w + halfAcross) >> halfAcross, h = (picture.p.h + halfDown) >> halfDown;
        if (heif_error e = copyPlane(image, channels[i], w, h, picture.p.bpc,
                                     static_cast<const uint8_t *>(picture.data[i]), picture.stride[sub ? 1 : 0]);
            e.code != heif_error_Ok) {
            heif_image_release(image);
            return e;
        }
    }
    describeColours(image, picture.seq_hdr->pri, picture.seq_hdr->trc, picture.seq_hdr->mtrx,
                    picture.seq_hdr->color_range != 0);
    *out = image;
    return ok();
}

heif_error decode(void *decoder, heif_image **out)
{
    auto &bytes = pushedBytes(decoder);
    // dav1d takes no data as a mistake of the caller's, not as a damaged picture.
    if (bytes.empty())
        return failed("the AV1 data holds no picture");
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // The tiles of a grid are decoded several at once on libheif's threads, which share the cores
    // already; a thread pool for each tile would only get in their way.
    settings.n_threads = pictureOnAllCoresHere() ? std::clamp(QThread::idealThreadCount(), 1, 256) : 1;
    // One frame in flight: a picture has one, and each frame in flight has buffers of the picture's size.
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    settings.frame_size_limit = unsigned(codecPictureLimit());
    // The reason a picture fails reaches the user through libheif's error, in one line.
    settings.logger.callback = nullptr;
    Dav1dContext *opened = nullptr;
    if (dav1d_open(&opened, &settings) != 0)
        return failed("dav1d cannot start");
    std::unique_ptr<Dav1dContext, ContextClose> context(opened);

    Dav1dData data{};
    if (dav1d_data_wrap(&data, bytes.data(), bytes.size(), keepBytes, nullptr) != 0)
        return noMemory();
    Dav1dPicture picture{};
    // Each round either hands dav1d more of the data or takes the picture; a round that does
    // neither twice in a row means the data holds no picture.
    for (int idle = 0;;) {
        const size_t before = data.sz;
        if (data.sz > 0) {
            const int sent = dav1d_send_data(context.get(), &data);
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) {
                dav1d_data_unref(&data);
                return failed("the AV1 data is damaged");
            }
        }
        const int got = dav1d_get_picture(context.get(), &picture);
        if (got == 0)
            break;
        if (got != DAV1D_ERR(EAGAIN) || (data.sz == before && ++idle >= 2)) {
            dav1d_data_unref(&data);
            return failed(got == DAV1D_ERR(ENOMEM) ? "no memory" : "the AV1 data holds no picture");
        }
        if (data.sz != before)
            idle = 0;
    }
    dav1d_data_unref(&data);
    // dav1d's working buffers go before the copy is made (the picture outlives them), and back to
    // the system, or libheif's conversions after this would come on top of them.
    context.reset();
    returnFreedMemory();
    const heif_error made = toHeifImage(picture, out);
    dav1d_picture_unref(&picture);
    return made;
}

const heif_decoder_plugin Plugin = {
    3, name, nullptr, nullptr, supports, newDecoder, freeDecoder, pushData, decode, setStrict, "pellavo-dav1d",
};

} // namespace

void useStillPictureAv1Decoder()
{
    static std::once_flag registered;
    std::call_once(registered, [] { heif_register_decoder_plugin(&Plugin); });
}
