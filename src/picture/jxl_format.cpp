#include "picture/jxl_decoder.h"
#include "picture/picture_format.h"

namespace {

// A bare JPEG XL code stream, or one in its own container.
bool isJpegXl(const QByteArray &head)
{
    return head.startsWith("\xFF\x0A") || head.startsWith(QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12));
}

QImage readJxl(QIODevice &file, const std::optional<ColourDescription> &) { return decodeJxl(file); }

} // namespace

// Its decoder reads the colour encoding itself.
extern const PictureFormat JpegXlFormat{"JPEG XL", isJpegXl, nullptr, readJxl};
