#include "picture/jxl_decoder.h"
#include "picture/picture_format.h"

#include <cstring>

namespace {

QImage readJxl(QIODevice &file, const std::optional<ColourDescription> &) { return decodeJxl(file); }

} // namespace

// The decoding half of JPEG XL, the entry of the module pellavo-jxl.so; jxl_format.cpp keeps the
// recogniser, which needs no library.
extern "C" __attribute__((visibility("default"))) const PictureFormat *pellavo_jxl_decoding(const char *programVersion)
{
    if (std::strcmp(programVersion, PELLAVO_MODULE_VERSION) != 0)
        return nullptr;
    static const PictureFormat decoding{"JPEG XL", nullptr, nullptr, readJxl};
    return &decoding;
}
