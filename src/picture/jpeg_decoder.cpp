#include "picture/jpeg_decoder.h"

#include "picture/picture_error.h"

#include "picture/jpeg_errors.h"

namespace {

// Everything that must survive a jump out of libjpeg lives in the caller's frame, so nothing here
// has a destructor that the jump could skip.
bool decodeInto(jpeg_decompress_struct *info, JpegErrorManager *error, const QByteArray &bytes, int eighths,
                QImage *picture, bool *leftToQt)
{
    if (setjmp(error->jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    limitJpegMemory(info);
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        *leftToQt = true;
        return true;
    }
    info->out_color_space = JCS_EXT_BGRX;
    info->scale_num = unsigned(eighths);
    info->scale_denom = 8;
    jpeg_calc_output_dimensions(info);
    *picture = QImage(int(info->output_width), int(info->output_height), QImage::Format_RGB32);
    if (picture->isNull())
        return false;
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = picture->scanLine(int(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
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
    bool leftToQt = false;
    const bool ok = decodeInto(&info, &error, bytes, std::clamp(eighths, 1, 8), &picture, &leftToQt);
    jpeg_destroy_decompress(&info);
    if (!ok)
        throw PictureError("the picture cannot be decoded");
    return leftToQt ? QImage() : picture;
}
