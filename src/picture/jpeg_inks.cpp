/*
 * Decodes a CMYK JPEG to its raw inks at a reduced size and has the colour stage turn them into
 * sRGB. decodeJpegInks() owns the decompressor, the error state and the image, while inksInto()
 * makes the libjpeg calls that can jump and reports one of three outcomes. A failure becomes a
 * PictureError; a file in other colours, or a stage that returns a null image, is decoded afresh
 * by decodeJpeg().
 */
#include "picture/jpeg_inks.h"

#include "picture/colour_stage.h"
#include "picture/jpeg_decoder.h"
#include "picture/jpeg_errors.h"
#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include <cstdio>

namespace {

enum class Inks { Read, NotCmyk, Failed };

// Everything that must survive a jump out of libjpeg lives in the caller's frame.
Inks inksInto(jpeg_decompress_struct *info, JpegErrorManager *error, const QByteArray &bytes, int eighths, QImage *inks)
{
    if (setjmp(error->jump))
        return Inks::Failed;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    limitJpegWork(info);
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space != JCS_CMYK && info->jpeg_color_space != JCS_YCCK)
        return Inks::NotCmyk;
    // libjpeg converts YCCK to CMYK itself, so both kinds arrive as four inks.
    info->out_color_space = JCS_CMYK;
    info->scale_num = unsigned(eighths);
    info->scale_denom = 8;
    jpeg_calc_output_dimensions(info);
    const QSize size(int(info->output_width), int(info->output_height));
    // The inks and the picture made of them.
    if (!wholePictureCanBeHad(size, 8)) {
        error->refusal = "the picture is too large for the memory";
        return Inks::Failed;
    }
    *inks = QImage(size, QImage::Format_RGB32);
    if (inks->isNull())
        return Inks::Failed;
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        // Format_RGB32 takes four bytes a pixel, as CMYK does, so libjpeg writes straight into the
        // image; its bytes are inks, not colours, until inksToSrgb() has run.
        JSAMPROW row = inks->scanLine(int(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return Inks::Read;
}

} // namespace

QImage decodeJpegInks(const QByteArray &bytes, int eighths, const ColourStage &stage)
{
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    setUpJpegErrors(&info, &error);
    QImage inks;
    const Inks read = inksInto(&info, &error, bytes, std::clamp(eighths, 1, 8), &inks);
    // Reached on all three outcomes, also after a jump; jpegFailure() needs only `error`, which
    // outlives the decompressor.
    jpeg_destroy_decompress(&info);
    if (read == Inks::Failed)
        throw PictureError(jpegFailure(error));
    if (read == Inks::NotCmyk) {
        std::fprintf(stderr, "pellavo: the picture's colour profile is for CMYK, but the picture holds other "
                             "colours; its colours are shown as stored\n");
        return decodeJpeg(bytes, eighths);
    }
    QImage picture = stage.inksToSrgb(inks);
    if (picture.isNull())
        return decodeJpeg(bytes, eighths); // the profile could not be used, which the stage has said
    return picture;
}
