/*
 * Recognises PNG data, works out its colour description and has its pixels decoded, offering the
 * three steps through one PictureFormat entry. The colour step walks the chunk headers up to the
 * image data, gathers the colour chunks, and then takes the strongest one: cICP, then iCCP, then
 * sRGB, then gAMA with cHRM. The reading step looks at the description it is handed to choose
 * between full depth and 8 bits.
 */
#include "picture/colour_description.h"
#include "picture/decoded_picture.h"
#include "picture/picture_format.h"
#include "picture/png_decoder.h"

#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

#include <map>

namespace {

bool isPng(const QByteArray &head) { return head.startsWith("\x89PNG\r\n\x1A\n"); }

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
    // A stream that stops before its own end gives an empty array, which pngColour reports as a
    // damaged profile.
    return status == Z_STREAM_END ? out : QByteArray();
}

ColourDescription pngColour(QIODevice &device)
{
    std::map<QByteArray, QByteArray> chunks;
    qint64 at = 8;
    for (int count = 0; count < 10000; ++count) {
        const QByteArray head = bytesAt(device, at, 8);
        if (head.size() < 8)
            break;
        // Widened to 64 bits, so that a length near 4 GiB neither turns negative nor wraps the
        // position.
        const qint64 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || length > MaxProfileBytes)
            break;
        // Of a repeated chunk the first is kept, as emplace leaves an existing entry alone.
        if (type == "cICP" || type == "iCCP" || type == "sRGB" || type == "gAMA" || type == "cHRM")
            chunks.emplace(type, bytesAt(device, at + 8, length));
        // Length, type and checksum take 12 bytes: an IHDR at 8 with 13 bytes of data puts the
        // next chunk at 33.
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
                return colourFromProfile(std::move(icc));
        }
        // A broken profile ends the search here: sRGB or gAMA does not stand in for it.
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
    // Zero has no reciprocal for the curve below.
    if (encoded == 0)
        return ColourDescription();
    Chromaticities primaries = SrgbChromaticities;
    if (const auto chrm = chunks.find("cHRM"); chrm != chunks.end() && chrm->second.size() == 32) {
        double v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = qFromBigEndian<quint32>(chrm->second.constData() + 4 * i) / 100000.0;
        primaries = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    }
    // A stored 45455 gives 0.45455, and its reciprocal makes a decoding exponent of about 2.2.
    const double gamma = encoded / 100000.0;
    if (isSrgbGamma(gamma) && sameChromaticities(primaries, SrgbChromaticities, 0.001))
        return ColourDescription();
    return parametricColour(primaries, TransferCurve::Gamma, 1 / gamma);
}

// PNGs are decoded by libpng straight into the picture, which stops once the rows are in. An HDR
// one is read at all its bits, for the colour stage to tone-map.
QImage readPng(QIODevice &file, const std::optional<ColourDescription> &colour)
{
    if (colour && colour->isHdr())
        return decodePng(file, PngDepth::Kept);
    return displayReady(decodePng(file));
}

} // namespace

extern const PictureFormat PngFormat{"PNG", isPng, pngColour, readPng};
