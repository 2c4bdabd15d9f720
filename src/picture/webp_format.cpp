#include "picture/colour_description.h"
#include "picture/exif_orientation.h"
#include "picture/picture_error.h"
#include "picture/picture_format.h"
#include "picture/picture_memory.h"
#include "picture/qt_reader.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

namespace {

bool isWebp(const QByteArray &head) { return head.startsWith("RIFF") && head.mid(8, 4) == "WEBP"; }

ColourDescription webpColour(QIODevice &device)
{
    // RIFF, its length, WEBP, then chunks; a profile stands right after the VP8X chunk.
    qint64 at = 12;
    for (int count = 0; count < 4; ++count) {
        const QByteArray head = bytesAt(device, at, 8);
        if (head.size() < 8)
            break;
        const qint64 length = qFromLittleEndian<quint32>(head.constData() + 4);
        if (head.startsWith("ICCP")) {
            if (length > MaxProfileBytes)
                break;
            return colourFromProfile(bytesAt(device, at + 8, length));
        }
        if (!head.startsWith("VP8X"))
            break;
        at += 8 + length + (length & 1);
    }
    return ColourDescription();
}

// A WebP file says how long it is, and Qt's reader takes in all the bytes it is given: it gets the
// picture's own, so that whatever a damaged or crafted file has after them is never read.
QByteArray webpBytes(QIODevice &file)
{
    const QByteArray head = file.peek(8);
    if (head.size() < 8)
        throw PictureError("the WebP picture is cut short");
    const qint64 length = qint64(qFromLittleEndian<quint32>(head.constData() + 4)) + 8;
    // Asked for before it is known to be there, a length claimed in the header would be allocated.
    if (length > file.size() - file.pos())
        throw PictureError("the WebP picture is cut short");
    if (!memoryCanBeHad(length))
        throw PictureError("the file is too large for the memory");
    QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        throw PictureError("the WebP picture is cut short");
    return bytes;
}

// The canvas an extended WebP file (an animation among them) names in its VP8X chunk; empty for a
// plain one, whose size Qt's reader learns without making anything.
QSize webpCanvasSize(const QByteArray &webp)
{
    if (webp.size() < 30 || webp.mid(12, 4) != "VP8X")
        return QSize();
    const auto side = [&](int at) {
        const auto *p = reinterpret_cast<const uchar *>(webp.constData()) + at;
        return int(p[0] | p[1] << 8 | p[2] << 16) + 1;
    };
    return QSize(side(24), side(27));
}

QImage readWebp(QIODevice &file, const std::optional<ColourDescription> &)
{
    QByteArray webp = webpBytes(file);
    QBuffer bytes(&webp);
    bytes.open(QIODevice::ReadOnly);
    // Qt's WebP reader makes the canvas of an animation while it is only asked for the size, under
    // Qt's own allocation limit: the canvas is weighed here first, and what it needs is allowed.
    const QSize canvas = webpCanvasSize(webp);
    if (!wholePictureCanBeHad(canvas))
        throw PictureError("the picture is too large for the memory");
    const QtReaderAllowance canvasAllowance(qint64(canvas.width()) * canvas.height() * 4);
    // Qt's WebP reader leaves the EXIF orientation alone, which phones and browsers honour.
    return upright(readWithQt(bytes, "webp"), exifOrientation(webpExif(webp)));
}

} // namespace

extern const PictureFormat WebpFormat{"WebP", isWebp, webpColour, readWebp};
