#include "picture/format_module.h"
#include "picture/picture_format.h"

#include <QtEndian>

// Defined where the module's code is linked into the program (see format_module.h).
extern "C" const PictureFormat *pellavo_heif_decoding(const char *programVersion) __attribute__((weak));

namespace {

// An ISO base media file is a HEIF or AVIF picture when its file type box names one of their brands,
// as its main brand or as one it is compatible with (many phones write "mif1" first).
bool isHeif(const QByteArray &head)
{
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return false;
    const qint64 boxSize = qFromBigEndian<quint32>(head.constData());
    const qint64 end = std::min<qint64>(boxSize, head.size());
    static const char *const brands[] = {"heic", "heix", "heim", "heis", "hevc",
                                         "hevx", "mif1", "msf1", "avif", "avis"};
    // The main brand at 8, the minor version at 12, then compatible brands of four bytes each.
    for (qint64 at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        const QByteArray brand = head.mid(at, 4);
        for (const char *known : brands)
            if (brand == known)
                return true;
    }
    return false;
}

const PictureFormat &decoding()
{
    return formatModule("pellavo-heif.so", "pellavo_heif_decoding", pellavo_heif_decoding);
}

ColourDescription readHeifColour(QIODevice &file) { return decoding().colour(file); }

QImage readHeif(QIODevice &file, const std::optional<ColourDescription> &colour)
{
    return decoding().decode(file, colour);
}

} // namespace

// HEIC and AVIF: one container, two codecs, both through libheif, in the module pellavo-heif.so.
extern const PictureFormat HeifFormat{"HEIF", isHeif, readHeifColour, readHeif};
