#include "picture/picture_kind.h"

#include <QtEndian>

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

} // namespace

PictureKind pictureKindOf(const QByteArray &head)
{
    if (head.startsWith("BM"))
        return PictureKind::Bmp;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return PictureKind::Gif;
    if (head.startsWith("\xFF\xD8\xFF"))
        return PictureKind::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return PictureKind::Png;
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return PictureKind::WebP;
    // Classic TIFF and BigTIFF, in either byte order.
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return PictureKind::Tiff;
    // A bare JPEG XL code stream, or one in its own container.
    if (head.startsWith("\xFF\x0A") || head.startsWith(QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12)))
        return PictureKind::JpegXl;
    if (isHeif(head))
        return PictureKind::Heif;
    return PictureKind::Other;
}
