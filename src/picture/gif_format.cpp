#include "picture/colour_description.h"
#include "picture/gif_decoder.h"
#include "picture/picture_error.h"
#include "picture/picture_format.h"
#include "picture/qt_reader.h"

#include <QIODevice>
#include <QtEndian>

namespace {

bool isGif(const QByteArray &head) { return head.startsWith("GIF87a") || head.startsWith("GIF89a"); }

ColourDescription gifColour(QIODevice &device)
{
    // The header and the screen descriptor, its colour table, then blocks up to the first picture: an
    // application extension "ICCRGBG1" "012" holds a profile in its sub-blocks.
    const QByteArray screen = bytesAt(device, 0, 13);
    if (screen.size() < 13)
        return ColourDescription();
    qint64 at = 13;
    if (uchar(screen[10]) & 0x80)
        at += 3 << ((uchar(screen[10]) & 7) + 1);
    for (int count = 0; count < 10000; ++count) {
        const QByteArray head = bytesAt(device, at, 2);
        if (head.size() < 2 || uchar(head[0]) != 0x21)
            break; // the first picture, the end, or damage
        const bool profile = uchar(head[1]) == 0xFF && bytesAt(device, at + 2, 12) == QByteArray("\x0BICCRGBG1012", 12);
        at += 2;
        QByteArray icc;
        for (bool first = true;; first = false) {
            const QByteArray length = bytesAt(device, at, 1);
            if (length.isEmpty())
                return ColourDescription();
            const int size = uchar(length[0]);
            ++at;
            if (size == 0)
                break;
            if (profile && !first) {
                icc += bytesAt(device, at, size);
                if (icc.size() > MaxProfileBytes)
                    return ColourDescription();
            }
            at += size;
        }
        if (profile)
            return colourFromProfile(std::move(icc));
    }
    return ColourDescription();
}

// giflib refuses some GIFs that browsers and Qt's reader show: a frame cut short, a colour table
// missing, a code table kept full without being cleared. Those few go through Qt's reader, which is
// slower but shows them as before; it makes the GIF's whole screen, which its size does not tell.
QImage readGif(QIODevice &file, const std::optional<ColourDescription> &)
{
    const qint64 start = file.pos();
    try {
        return decodeGif(file);
    } catch (const PictureError &) {
        if (!file.seek(start))
            throw;
    }
    const QByteArray head = file.peek(10);
    QSize screen;
    if (head.size() == 10)
        screen =
            QSize(qFromLittleEndian<quint16>(head.constData() + 6), qFromLittleEndian<quint16>(head.constData() + 8));
    return readWithQt(file, "gif", false, screen);
}

} // namespace

extern const PictureFormat GifFormat{"GIF", isGif, gifColour, readGif};
