#include "picture/heif_colour.h"
#include "picture/heif_decoder.h"
#include "picture/picture_format.h"

#include <cstring>

namespace {

QImage readHeif(QIODevice &file, const std::optional<ColourDescription> &) { return decodeHeif(file); }

} // namespace

// The decoding half of HEIC and AVIF, the entry of the module pellavo-heif.so; heif_format.cpp keeps
// the recogniser, which needs no library.
extern "C" __attribute__((visibility("default"))) const PictureFormat *pellavo_heif_decoding(const char *programVersion)
{
    if (std::strcmp(programVersion, PELLAVO_MODULE_VERSION) != 0)
        return nullptr;
    static const PictureFormat decoding{"HEIF", nullptr, heifColour, readHeif};
    return &decoding;
}
