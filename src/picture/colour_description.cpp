#include "picture/colour_description.h"

#include "picture/heif_colour.h"
#include "picture/picture_kind.h"

#include <QBuffer>
#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// No profile is larger than this; a file that claims more is damaged or hostile.
constexpr qint64 MaxProfileBytes = qint64(8) << 20;

bool near(double a, double b, double within) { return std::abs(a - b) <= within; }

bool sameChromaticities(const Chromaticities &a, const Chromaticities &b, double within)
{
    return near(a.whiteX, b.whiteX, within) && near(a.whiteY, b.whiteY, within) && near(a.redX, b.redX, within)
           && near(a.redY, b.redY, within) && near(a.greenX, b.greenX, within) && near(a.greenY, b.greenY, within)
           && near(a.blueX, b.blueX, within) && near(a.blueY, b.blueY, within);
}

ColourDescription parametric(const Chromaticities &primaries, TransferCurve curve, double gamma = 1)
{
    ColourDescription description;
    description.parametric = true;
    description.primaries = primaries;
    description.curve = curve;
    description.gamma = gamma;
    return description;
}

ColourDescription withProfile(QByteArray icc)
{
    ColourDescription description;
    description.icc = std::move(icc);
    return description;
}

// Reads `length` bytes at `at` from the device, or fewer at its end.
QByteArray readAt(QIODevice &device, qint64 at, qint64 length)
{
    if (at < 0 || length < 0 || !device.seek(at))
        return QByteArray();
    return device.read(length);
}

// ---- PNG

// zlib's data inflated, when it inflates to at most MaxProfileBytes.
QByteArray inflated(const QByteArray &data)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return QByteArray();
    QByteArray out;
    char piece[16384];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(piece);
        stream.avail_out = sizeof piece;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(piece, qsizetype(sizeof piece - stream.avail_out));
        if (out.size() > MaxProfileBytes || (status == Z_BUF_ERROR && stream.avail_in == 0))
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

ColourDescription pngColour(QIODevice &device)
{
    std::map<QByteArray, QByteArray> chunks;
    qint64 at = 8;
    for (int count = 0; count < 10000; ++count) {
        const QByteArray head = readAt(device, at, 8);
        if (head.size() < 8)
            break;
        const qint64 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || length > MaxProfileBytes)
            break;
        if (type == "cICP" || type == "iCCP" || type == "sRGB" || type == "gAMA" || type == "cHRM")
            chunks.emplace(type, readAt(device, at + 8, length));
        at += 12 + length;
    }
    if (const auto cicp = chunks.find("cICP"); cicp != chunks.end() && cicp->second.size() == 4)
        return colourFromCodePoints(quint8(cicp->second[0]), quint8(cicp->second[1]));
    if (const auto iccp = chunks.find("iCCP"); iccp != chunks.end()) {
        // The profile's name, its compression method (0, zlib), then the profile.
        const qsizetype name = iccp->second.indexOf('\0');
        if (name > 0 && name + 2 <= iccp->second.size() && iccp->second[name + 1] == 0) {
            QByteArray icc = inflated(iccp->second.mid(name + 2));
            if (!icc.isEmpty())
                return withProfile(std::move(icc));
        }
        ColourDescription damaged;
        damaged.damage = "its iCCP chunk cannot be unpacked";
        return damaged;
    }
    if (chunks.count("sRGB"))
        return ColourDescription();
    const auto gama = chunks.find("gAMA");
    if (gama == chunks.end() || gama->second.size() != 4)
        return ColourDescription();
    const quint32 encoded = qFromBigEndian<quint32>(gama->second.constData());
    if (encoded == 0)
        return ColourDescription();
    Chromaticities primaries = SrgbChromaticities;
    if (const auto chrm = chunks.find("cHRM"); chrm != chunks.end() && chrm->second.size() == 32) {
        double v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = qFromBigEndian<quint32>(chrm->second.constData() + 4 * i) / 100000.0;
        primaries = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    }
    const double gamma = encoded / 100000.0;
    if (isSrgbGamma(gamma) && sameChromaticities(primaries, SrgbChromaticities, 0.001))
        return ColourDescription();
    return parametric(primaries, TransferCurve::Gamma, 1 / gamma);
}

// ---- WebP

ColourDescription webpColour(QIODevice &device)
{
    // RIFF, its length, WEBP, then chunks; a profile stands right after the VP8X chunk.
    qint64 at = 12;
    for (int count = 0; count < 4; ++count) {
        const QByteArray head = readAt(device, at, 8);
        if (head.size() < 8)
            break;
        const qint64 length = qFromLittleEndian<quint32>(head.constData() + 4);
        if (head.startsWith("ICCP")) {
            if (length > MaxProfileBytes)
                break;
            return withProfile(readAt(device, at + 8, length));
        }
        if (!head.startsWith("VP8X"))
            break;
        at += 8 + length + (length & 1);
    }
    return ColourDescription();
}

// ---- TIFF

ColourDescription tiffColour(QIODevice &device)
{
    const QByteArray header = readAt(device, 0, 8);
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
    const QByteArray countBytes = readAt(device, directory, 2);
    if (countBytes.size() < 2)
        return ColourDescription();
    const int entries = u16(countBytes.constData());
    const QByteArray table = readAt(device, directory + 2, qint64(entries) * 12);
    for (int i = 0; i + 1 <= entries && (i + 1) * 12 <= table.size(); ++i) {
        const char *entry = table.constData() + i * 12;
        // The ICC profile's tag, of type UNDEFINED or BYTE.
        if (u16(entry) != 34675 || (u16(entry + 2) != 7 && u16(entry + 2) != 1))
            continue;
        const qint64 length = u32(entry + 4);
        if (length <= 4 || length > MaxProfileBytes)
            return ColourDescription();
        return withProfile(readAt(device, u32(entry + 8), length));
    }
    return ColourDescription();
}

// ---- BMP

ColourDescription bmpColour(QIODevice &device)
{
    const QByteArray header = readAt(device, 14, 124);
    // Only the version 5 header embeds a profile: its colour space type says PROFILE_EMBEDDED ("MBED"),
    // and the profile's place is counted from the header's start.
    if (header.size() < 124 || qFromLittleEndian<quint32>(header.constData()) < 124
        || qFromLittleEndian<quint32>(header.constData() + 56) != 0x4D424544)
        return ColourDescription();
    const qint64 offset = qFromLittleEndian<quint32>(header.constData() + 112);
    const qint64 length = qFromLittleEndian<quint32>(header.constData() + 116);
    if (length <= 0 || length > MaxProfileBytes)
        return ColourDescription();
    return withProfile(readAt(device, 14 + offset, length));
}

// ---- JPEG

ColourDescription jpegColourOf(QIODevice &device)
{
    // The segments up to the first scan, read one by one: APP2 "ICC_PROFILE\0" segments, each with
    // its sequence number and the count of segments, and Adobe's APP14, which says the inks are inverted.
    std::map<int, QByteArray> parts;
    int partCount = 0;
    bool broken = false;
    bool adobe = false;
    qint64 at = 2;
    for (int count = 0; count < 10000; ++count) {
        const QByteArray head = readAt(device, at, 4);
        if (head.size() < 4 || uchar(head[0]) != 0xFF) {
            broken = !parts.empty();
            break;
        }
        const uchar marker = uchar(head[1]);
        if (marker == 0xFF) {
            ++at; // a fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const int length = uchar(head[2]) << 8 | uchar(head[3]);
        if (length < 2) {
            broken = !parts.empty();
            break;
        }
        if (marker == 0xE2 || marker == 0xEE) {
            const QByteArray segment = readAt(device, at + 4, length - 2);
            if (segment.size() != length - 2) {
                broken = true;
                break;
            }
            if (marker == 0xE2 && segment.size() >= 14 && segment.startsWith(QByteArray("ICC_PROFILE\0", 12))) {
                const int sequence = uchar(segment[12]), total = uchar(segment[13]);
                if (sequence < 1 || sequence > total || (partCount && total != partCount) || parts.count(sequence))
                    broken = true;
                partCount = total;
                parts.emplace(sequence, segment.mid(14));
            } else if (marker == 0xEE && segment.startsWith("Adobe")) {
                adobe = true;
            }
        }
        at += 2 + length;
    }
    ColourDescription description;
    description.invertedInks = adobe;
    if (parts.empty())
        return description;
    if (broken || int(parts.size()) != partCount) {
        description.damage = "its ICC_PROFILE segments are missing or out of order";
        return description;
    }
    for (const auto &[sequence, part] : parts)
        description.icc += part;
    return description;
}

// ---- GIF

ColourDescription gifColour(QIODevice &device)
{
    // The header and the screen descriptor, its colour table, then blocks up to the first picture: an
    // application extension "ICCRGBG1" "012" holds a profile in its sub-blocks.
    const QByteArray screen = readAt(device, 0, 13);
    if (screen.size() < 13)
        return ColourDescription();
    qint64 at = 13;
    if (uchar(screen[10]) & 0x80)
        at += 3 << ((uchar(screen[10]) & 7) + 1);
    for (int count = 0; count < 10000; ++count) {
        const QByteArray head = readAt(device, at, 2);
        if (head.size() < 2 || uchar(head[0]) != 0x21)
            break; // the first picture, the end, or damage
        const bool profile = uchar(head[1]) == 0xFF && readAt(device, at + 2, 12) == QByteArray("\x0BICCRGBG1012", 12);
        at += 2;
        QByteArray icc;
        for (bool first = true;; first = false) {
            const QByteArray length = readAt(device, at, 1);
            if (length.isEmpty())
                return ColourDescription();
            const int size = uchar(length[0]);
            ++at;
            if (size == 0)
                break;
            if (profile && !first) {
                icc += readAt(device, at, size);
                if (icc.size() > MaxProfileBytes)
                    return ColourDescription();
            }
            at += size;
        }
        if (profile)
            return withProfile(std::move(icc));
    }
    return ColourDescription();
}

} // namespace

bool isSrgbGamma(double encodingGamma) { return near(encodingGamma * 2.2, 1.0, 0.05); }

bool ColourDescription::isSrgb() const
{
    if (!icc.isEmpty() || damage)
        return false;
    return !parametric || (curve == TransferCurve::Srgb && sameChromaticities(primaries, SrgbChromaticities, 0.0005));
}

ColourDescription colourFromCodePoints(int primaries, int transfer)
{
    Chromaticities points = SrgbChromaticities;
    switch (primaries) {
    case 1: // BT.709
    case 2: // unspecified
        break;
    case 5: // BT.470 B/G, BT.601 625 lines
        points = {0.3127, 0.3290, 0.64, 0.33, 0.29, 0.60, 0.15, 0.06};
        break;
    case 6: // BT.601 525 lines
    case 7: // SMPTE 240M
        points = {0.3127, 0.3290, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070};
        break;
    case 9: // BT.2020, BT.2100
        points = Bt2020Chromaticities;
        break;
    case 11: // SMPTE RP 431-2 (DCI-P3)
        points = {0.314, 0.351, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
        break;
    case 12: // SMPTE EG 432-1 (Display P3)
        points = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
        break;
    default:
        return ColourDescription();
    }
    TransferCurve curve = TransferCurve::Srgb;
    double gamma = 1;
    switch (transfer) {
    case 4:
        curve = TransferCurve::Gamma;
        gamma = 2.2;
        break;
    case 5:
        curve = TransferCurve::Gamma;
        gamma = 2.8;
        break;
    case 8:
        curve = TransferCurve::Linear;
        break;
    case 16:
        curve = TransferCurve::Pq;
        break;
    case 18:
        curve = TransferCurve::Hlg;
        break;
    default:
        break; // sRGB and the video curves near it
    }
    const ColourDescription description = parametric(points, curve, gamma);
    return description.isSrgb() ? ColourDescription() : description;
}

ColourDescription colourFromProfile(const QByteArray &icc) { return withProfile(icc); }

ColourDescription colourFromColourSpace(const QColorSpace &space)
{
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return ColourDescription();
    // Qt writes a profile for the colour spaces it did not read from one.
    return withProfile(space.iccProfile());
}

std::optional<ColourDescription> colourOfFile(PictureKind kind, QIODevice &device)
{
    const qint64 start = device.pos();
    std::optional<ColourDescription> description;
    switch (kind) {
    case PictureKind::Jpeg:
        description = jpegColourOf(device);
        break;
    case PictureKind::Png:
        description = pngColour(device);
        break;
    case PictureKind::WebP:
        description = webpColour(device);
        break;
    case PictureKind::Tiff:
        description = tiffColour(device);
        break;
    case PictureKind::Bmp:
        description = bmpColour(device);
        break;
    case PictureKind::Heif:
        description = heifColour(device);
        break;
    case PictureKind::Gif:
        description = gifColour(device);
        break;
    default:
        break;
    }
    device.seek(start);
    return description;
}

ColourDescription jpegColour(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return jpegColourOf(buffer);
}
