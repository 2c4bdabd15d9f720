#include "picture/bmp_check.h"
#include "picture/bmp_fields.h"
#include "picture/bmp_reader.h"
#include "picture/colour_description.h"
#include "picture/decoded_picture.h"
#include "picture/picture_error.h"
#include "picture/picture_format.h"
#include "picture/qt_reader.h"

#include <QIODevice>
#include <QtEndian>

namespace {

bool isBmp(const QByteArray &head) { return head.startsWith("BM"); }

ColourDescription bmpColour(QIODevice &device)
{
    const QByteArray header = bytesAt(device, 14, 124);
    // Only the version 5 header embeds a profile: its colour space type says PROFILE_EMBEDDED ("MBED"),
    // and the profile's place is counted from the header's start.
    if (header.size() < 124 || qFromLittleEndian<quint32>(header.constData()) < 124
        || qFromLittleEndian<quint32>(header.constData() + 56) != 0x4D424544)
        return ColourDescription();
    const qint64 offset = qFromLittleEndian<quint32>(header.constData() + 112);
    const qint64 length = qFromLittleEndian<quint32>(header.constData() + 116);
    if (length <= 0 || length > MaxProfileBytes)
        return ColourDescription();
    return colourFromProfile(bytesAt(device, 14 + offset, length));
}

// The plain bitmap Pellavo writes, read at the start of most runs, is read by a reader of our own,
// several times faster than Qt's, and without Qt's reader loading its plugins to probe the file; so
// are bitmaps of bit fields, which Qt widens wrongly. The rest go through Qt's reader.
QImage decodeBmp(QIODevice &file, const std::optional<ColourDescription> &)
{
    if (!bmpDataComplete(file))
        throw PictureError("the bitmap is cut short");
    if (QImage plain = readPlainBmp(file); !plain.isNull())
        return displayReady(std::move(plain));
    if (QImage fields = readBitfieldsBmp(file); !fields.isNull())
        return fields;
    return readWithQt(file, "bmp");
}

} // namespace

extern const PictureFormat BmpFormat{"BMP", isBmp, bmpColour, decodeBmp};
