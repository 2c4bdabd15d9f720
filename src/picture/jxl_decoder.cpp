#include "picture/jxl_decoder.h"

#include "picture/colour_description.h"
#include "picture/colour_stage.h"
#include "picture/decoded_picture.h"
#include "picture/hdr_tone_map.h"
#include "picture/jxl_colour.h"
#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include <QColorSpace>
#include <QIODevice>

#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner_cxx.h>

namespace {

// Bytes are handed to the decoder in pieces of this size, so a file is never read further than the
// first frame needs.
constexpr qint64 InputPiece = qint64(1) << 20;

[[noreturn]] void fail(const char *what) { throw PictureError(what); }

// sRGB (or grey on its curve), which libjxl can produce itself for pictures stored in its own colour
// space, as most lossy ones are.
JxlColorEncoding srgb(bool grey)
{
    JxlColorEncoding encoding{};
    encoding.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    encoding.white_point = JXL_WHITE_POINT_D65;
    encoding.primaries = JXL_PRIMARIES_SRGB;
    encoding.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    encoding.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
    return encoding;
}

// The colour space the decoded pixels are in, when libjxl can describe it as a profile; the profile
// itself in `icc`.
QColorSpace decodedColourSpace(JxlDecoder *decoder, QByteArray *icc)
{
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS
        || size == 0)
        return QColorSpace();
    *icc = QByteArray(qsizetype(size), Qt::Uninitialized);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t *>(icc->data()), size)
        != JXL_DEC_SUCCESS) {
        icc->clear();
        return QColorSpace();
    }
    return QColorSpace::fromIccProfile(*icc);
}

// Whether the picture is stored in a gamma of 1/2.2 with sRGB's primaries and white, which counts as
// sRGB as it does in PNG: such a picture is shown with its own values, not as a pure power curve.
bool storedInSrgbGamma(JxlDecoder *decoder, JxlColorEncoding *stored)
{
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, stored)
        != JXL_DEC_SUCCESS)
        return false;
    return stored->transfer_function == JXL_TRANSFER_FUNCTION_GAMMA && isSrgbGamma(stored->gamma)
           && stored->white_point == JXL_WHITE_POINT_D65
           && (stored->color_space == JXL_COLOR_SPACE_GRAY || stored->primaries == JXL_PRIMARIES_SRGB);
}

} // namespace

namespace {

QImage decodeWithLibjxl(QIODevice &device)
{
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    const JxlThreadParallelRunnerPtr runner =
        JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    if (!decoder || !runner)
        fail("no memory to decode the JPEG XL picture");
    JxlDecoder *dec = decoder.get();
    if (JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS
        || JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE)
               != JXL_DEC_SUCCESS)
        fail("cannot set up the JPEG XL decoder");

    QByteArray input;
    bool closed = false;
    JxlBasicInfo info{};
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QColorSpace space;
    QByteArray profile;
    std::optional<ColourDescription> hdr;
    QImage picture;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        switch (status) {
        case JXL_DEC_ERROR:
            fail("the JPEG XL picture is damaged");
        case JXL_DEC_NEED_MORE_INPUT: {
            if (closed)
                fail("the JPEG XL picture is cut short");
            // What the decoder has not used yet stays in front of the next piece.
            const size_t unused = JxlDecoderReleaseInput(dec);
            input = input.right(qsizetype(unused)) + device.read(InputPiece);
            if (device.atEnd()) {
                closed = true;
            }
            if (JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()))
                != JXL_DEC_SUCCESS)
                fail("cannot feed the JPEG XL decoder");
            if (closed)
                JxlDecoderCloseInput(dec);
            break;
        }
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
                fail("the JPEG XL header is damaged");
            checkDecodedSize(info.xsize, info.ysize);
            break;
        case JXL_DEC_COLOR_ENCODING: {
            JxlColorEncoding wanted = srgb(info.num_color_channels == 1);
            JxlColorEncoding stored{};
            // HDR pictures come as their stored signal at 16 bits, and are tone-mapped from it.
            const bool ownSrgb = storedInSrgbGamma(dec, &stored);
            hdr = ownSrgb ? std::nullopt : hdrColourOf(stored);
            const bool ownValues = ownSrgb || hdr;
            JxlDecoderSetPreferredColorProfile(dec, ownValues ? &stored : &wanted);
            space = ownValues ? QColorSpace() : decodedColourSpace(dec, &profile);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // libjxl turns the picture upright itself, which swaps the sides for a quarter turn.
            const bool sideways = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const QSize size =
                sideways ? QSize(int(info.ysize), int(info.xsize)) : QSize(int(info.xsize), int(info.ysize));
            // Grey pictures come as RGB too, so that one pixel format serves every picture. Opaque ones
            // are held at three bytes a pixel: libjxl's own buffers are as large as the picture again.
            const bool alpha = info.alpha_bits > 0;
            format.num_channels = alpha ? 4 : 3;
            if (hdr) {
                format = {4, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
                picture = decodedPicture(size, !alpha                     ? QImage::Format_RGBX64
                                               : info.alpha_premultiplied ? QImage::Format_RGBA64_Premultiplied
                                                                          : QImage::Format_RGBA64);
            } else {
                picture = decodedPicture(size, alpha ? (info.alpha_premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                                                 : QImage::Format_RGBA8888)
                                                     : QImage::Format_RGB888);
            }
            format.align = size_t(picture.bytesPerLine());
            size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS
                || needed > size_t(picture.sizeInBytes()))
                fail("the JPEG XL picture's size does not add up");
            if (JxlDecoderSetImageOutBuffer(dec, &format, picture.bits(), size_t(picture.sizeInBytes()))
                != JXL_DEC_SUCCESS)
                fail("cannot set up the JPEG XL decoder");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; the frames of an animation after it are never decoded.
            // An HDR picture's peak is taken unless it is one of libjxl's defaults (255 cd/m² for SDR,
            // 10000 for PQ), which say nothing of the picture.
            if (hdr)
                return HdrToneMap(*hdr, info.intensity_target > 255 && info.intensity_target < 10000
                                            ? info.intensity_target
                                            : 0)
                    .mapped(picture);
            if (space.isValid())
                picture.setColorSpace(space);
            // A profile Qt cannot describe (table-based, grey) is turned into sRGB here, at the
            // picture's size, since the picture cannot carry it to the colour stage.
            else if (!profile.isEmpty())
                picture = ColourStage(colourFromProfile(profile)).toSrgb(picture);
            return displayReady(std::move(picture));
        case JXL_DEC_SUCCESS:
            fail("the JPEG XL file holds no picture");
        default:
            break;
        }
    }
}

} // namespace

QImage decodeJxl(QIODevice &device)
{
    QImage picture = decodeWithLibjxl(device);
    // libjxl's buffers, freed on its threads, go back to the system before the composition's come.
    returnFreedMemory();
    return picture;
}
