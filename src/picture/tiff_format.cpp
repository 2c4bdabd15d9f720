/*
 * Recognises TIFF data, looks in the first image directory of a classic file for an embedded ICC
 * profile, and leaves the pixels to Qt's reader. Without a usable profile entry the description is
 * the default one.
 */
#include "picture/colour_description.h"
#include "picture/picture_format.h"
#include "picture/qt_reader.h"

#include <QIODevice>
#include <QtEndian>

namespace {

// Classic TIFF and BigTIFF, in either byte order.
bool isTiff(const QByteArray &head)
{
    // The length is given because the signature holds a zero byte, at which a plain literal would
    // end.
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
           || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}

ColourDescription tiffColour(QIODevice &device)
{
    const QByteArray header = bytesAt(device, 0, 8);
    if (header.size() < 8)
        return ColourDescription();
    const bool little = header.startsWith("II");
    const auto u16 = [little](const char *p) {
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    const auto u32 = [little](const char *p) {
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    if (u16(header.constData() + 2) != 42)
        return ColourDescription(); // BigTIFF is left to its reader's own colour space
    const qint64 directory = u32(header.constData() + 4);
    const QByteArray countBytes = bytesAt(device, directory, 2);
    if (countBytes.size() < 2)
        return ColourDescription();
    const int entries = u16(countBytes.constData());
    const QByteArray table = bytesAt(device, directory + 2, qint64(entries) * 12);
    // Entries are 12 bytes each; if the table comes back short, only whole ones are looked at: 30
    // bytes allow two.
    for (int i = 0; i + 1 <= entries && (i + 1) * 12 <= table.size(); ++i) {
        const char *entry = table.constData() + i * 12;
        // The ICC profile's tag, of type UNDEFINED or BYTE.
        if (u16(entry) != 34675 || (u16(entry + 2) != 7 && u16(entry + 2) != 1))
            continue;
        const qint64 length = u32(entry + 4);
        // A value of four bytes or fewer sits in the entry itself, so the field at 8 would be no
        // offset.
        if (length <= 4 || length > MaxProfileBytes)
            return ColourDescription();
        return colourFromProfile(bytesAt(device, u32(entry + 8), length));
    }
    return ColourDescription();
}

QImage readTiff(QIODevice &file, const std::optional<ColourDescription> &) { return readWithQt(file, "tiff", true); }

} // namespace

extern const PictureFormat TiffFormat{"TIFF", isTiff, tiffColour, readTiff};
