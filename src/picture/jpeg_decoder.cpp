#include "picture/jpeg_decoder.h"

#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include "picture/jpeg_errors.h"

#include <vector>

namespace {

// Ink to light: Adobe's programs, which write nearly every CMYK JPEG, store the inks inverted (255
// is no ink), so each channel is its own light times the light the black lets through.
void cmykToRgb(const JSAMPLE *in, int width, QRgb *out)
{
    for (int x = 0; x < width; ++x, in += 4) {
        const int k = in[3];
        out[x] = qRgb(in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
    }
}

// Everything that must survive a jump out of libjpeg lives in the caller's frame, so nothing here
// has a destructor that the jump could skip.
bool decodeInto(jpeg_decompress_struct *info, JpegErrorManager *error, const QByteArray &bytes, int eighths,
                QImage *picture, std::vector<JSAMPLE> *inks)
{
    if (setjmp(error->jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    limitJpegWork(info);
    jpeg_read_header(info, TRUE);
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    info->scale_num = unsigned(eighths);
    info->scale_denom = 8;
    jpeg_calc_output_dimensions(info);
    const QSize size(int(info->output_width), int(info->output_height));
    if (!wholePictureCanBeHad(size)) {
        error->refusal = "the picture is too large for the memory";
        return false;
    }
    *picture = QImage(size, QImage::Format_RGB32);
    if (picture->isNull())
        return false;
    if (cmyk)
        inks->resize(size_t(size.width()) * 4);
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        auto *line = reinterpret_cast<QRgb *>(picture->scanLine(int(info->output_scanline)));
        JSAMPROW row = cmyk ? inks->data() : reinterpret_cast<JSAMPLE *>(line);
        jpeg_read_scanlines(info, &row, 1);
        if (cmyk)
            cmykToRgb(inks->data(), size.width(), line);
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

QSize jpegScaledSize(QSize stored, int eighths)
{
    return QSize(int((qint64(stored.width()) * eighths + 7) / 8), int((qint64(stored.height()) * eighths + 7) / 8));
}

QImage decodeJpeg(const QByteArray &bytes, int eighths)
{
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    setUpJpegErrors(&info, &error);
    QImage picture;
    std::vector<JSAMPLE> inks;
    const bool ok = decodeInto(&info, &error, bytes, std::clamp(eighths, 1, 8), &picture, &inks);
    jpeg_destroy_decompress(&info);
    if (!ok)
        throw PictureError(jpegFailure(error));
    return picture;
}
