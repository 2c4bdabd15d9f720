#include "picture/format_module.h"
#include "picture/picture_format.h"

// Defined where the module's code is linked into the program (see format_module.h).
extern "C" const PictureFormat *pellavo_jxl_decoding(const char *programVersion) __attribute__((weak));

namespace {

// A bare JPEG XL code stream, or one in its own container.
bool isJpegXl(const QByteArray &head)
{
    return head.startsWith("\xFF\x0A") || head.startsWith(QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12));
}

QImage readJxl(QIODevice &file, const std::optional<ColourDescription> &colour)
{
    return formatModule("pellavo-jxl.so", "pellavo_jxl_decoding", pellavo_jxl_decoding).decode(file, colour);
}

} // namespace

// Its decoder, libjxl in the module pellavo-jxl.so, reads the colour encoding itself.
extern const PictureFormat JpegXlFormat{"JPEG XL", isJpegXl, nullptr, readJxl};
