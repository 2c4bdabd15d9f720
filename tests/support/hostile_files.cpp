/*
 * Builds HEIF, PNG and WebP files in memory from small helpers that wrap a payload in one box or
 * chunk. heifGridFile takes a one-picture file apart for its codec configuration, size and coded
 * bytes, then writes a new container whose tile items share those bytes. pngWithDataAfterRows
 * repeats one packed mebibyte of zeros and finds the checksum by arithmetic, so the zeros are
 * compressed once however many follow. animatedWebp moves the bitstreams of still frames, encoded
 * by Qt, into animation chunks.
 */
#include "hostile_files.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

#include <QtEndian>

#include <optional>
#include <vector>

namespace {

struct Box {
    QByteArray type;
    QByteArray payload;
};

// Splits a run of boxes without going into nested ones. A size counts the box's own 8-byte header,
// so one below 8, or one past the end, stops the walk, and the boxes found until then are
// returned.
std::vector<Box> boxes(const QByteArray &data)
{
    std::vector<Box> found;
    qsizetype at = 0;
    while (data.size() - at >= 8) {
        const quint32 size = qFromBigEndian<quint32>(data.constData() + at);
        if (size < 8 || size > data.size() - at)
            break;
        found.push_back({data.mid(at + 4, 4), data.mid(at + 8, size - 8)});
        at += size;
    }
    return found;
}

std::optional<QByteArray> child(const QByteArray &data, const char *type)
{
    for (const Box &box : boxes(data))
        if (box.type == type)
            return box.payload;
    return std::nullopt;
}

// The width is a parameter because iloc states the widths of its own fields. A width of 0 gives 0
// without touching the data.
quint64 number(const QByteArray &data, qsizetype at, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | quint8(data.at(at + i));
    return value;
}

QByteArray be16(quint32 v)
{
    QByteArray out(2, '\0');
    qToBigEndian(quint16(v), out.data());
    return out;
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// The size field counts its own 4 bytes and the type's: a 12-byte payload is written with size 20.
QByteArray box(const char *type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + type + payload;
}

// Version and flags share one word, the version in the top byte: version 2 with flag 1 becomes 02
// 00 00 01.
QByteArray fullBox(const char *type, int version, quint32 flags, const QByteArray &payload)
{
    return box(type, be32(quint32(version) << 24 | flags) + payload);
}

struct Single {
    QByteArray configType;
    QByteArray config;
    QSize size;
    QByteArray coded;
};

// Follows meta to ipco for the properties and to iloc for the place of the data. A missing box, or
// a count other than one, gives nullopt, which heifGridFile turns into an empty file.
std::optional<Single> single(const QByteArray &file)
{
    const auto meta = child(file, "meta");
    if (!meta)
        return std::nullopt;
    // The 4 bytes of version and flags come before meta's children and would otherwise be read as
    // a box size.
    const QByteArray inMeta = meta->mid(4);
    const auto iprp = child(inMeta, "iprp");
    const auto iloc = child(inMeta, "iloc");
    if (!iprp || !iloc || iloc->size() < 8)
        return std::nullopt;
    const auto ipco = child(*iprp, "ipco");
    if (!ipco)
        return std::nullopt;
    Single s;
    for (const Box &property : boxes(*ipco)) {
        if (property.type == "hvcC" || property.type == "av1C") {
            s.configType = property.type;
            s.config = property.payload;
        } else if (property.type == "ispe" && property.payload.size() >= 12) {
            s.size = QSize(int(number(property.payload, 4, 4)), int(number(property.payload, 8, 4)));
        }
    }
    // One item of one extent, as heif-enc and avifenc write a picture without alpha.
    const int version = quint8(iloc->at(0));
    // Widths are packed two to a byte: 0x44 means offsets and lengths of 4 bytes.
    const int offsetSize = quint8(iloc->at(4)) >> 4, lengthSize = quint8(iloc->at(4)) & 15;
    const int baseSize = quint8(iloc->at(5)) >> 4;
    const int indexSize = version == 1 || version == 2 ? quint8(iloc->at(5)) & 15 : 0;
    // With version 0 and the width bytes 44 00, the item count is at 6, the ID at 8, the data
    // reference at 10, the extent count at 12, the offset at 14 and the length at 18.
    qsizetype at = 6;
    const int countBytes = version < 2 ? 2 : 4;
    if (number(*iloc, at, countBytes) != 1)
        return std::nullopt;
    at += countBytes + countBytes; // the count and the item's ID
    if (version == 1 || version == 2)
        at += 2; // the construction method
    at += 2;     // the data reference index
    const quint64 base = number(*iloc, at, baseSize);
    at += baseSize;
    if (number(*iloc, at, 2) != 1)
        return std::nullopt;
    at += 2 + indexSize;
    const quint64 offset = base + number(*iloc, at, offsetSize);
    const quint64 length = number(*iloc, at + offsetSize, lengthSize);
    if (s.config.isEmpty() || s.size.isEmpty() || offset + length > quint64(file.size()))
        return std::nullopt;
    s.coded = file.mid(qsizetype(offset), qsizetype(length));
    return s;
}

} // namespace

// Item 1 is the grid and its tiles follow from 2: 3 columns by 2 rows give tiles 2 to 7, and the
// other grid gets 8. With 16-bit IDs a tile costs 44 bytes: 21 in infe, 2 in dimg, 5 in ipma and
// 16 in iloc.
QByteArray heifGridFile(const QByteArray &singleFile, const HeifGrid &grid)
{
    const std::optional<Single> s = single(singleFile);
    if (!s)
        return QByteArray();
    const QSize tile = grid.tile.isEmpty() ? s->size : grid.tile;
    const QSize picture =
        grid.picture.isEmpty() ? QSize(tile.width() * grid.columns, tile.height() * grid.rows) : grid.picture;
    const quint32 tiles = quint32(grid.columns * grid.rows);
    const quint32 other = tiles + 2; // the other grid's ID, when there is one
    const quint32 items = tiles + 1 + (grid.otherGridTiles > 0 ? 1 : 0);
    // The ID width has to change in step with the versions of infe, iinf, iref, ipma, pitm and
    // iloc below, which tell a reader the width to expect.
    const bool wide = items > 0xffff || grid.otherGridTiles > 0xffff; // item IDs of 32 bits
    const auto id = [wide](quint32 v) { return wide ? be32(v) : be16(v); };
    const bool hevc = s->configType == "hvcC";
    const char *codec = hevc ? "hvc1" : "av01";

    QByteArray entries = fullBox("infe", wide ? 3 : 2, 0, id(1) + be16(0) + "grid" + QByteArray(1, '\0'));
    QByteArray references = id(1) + be16(tiles);
    QByteArray associations = id(1) + QByteArray("\x01\x01", 2);
    for (quint32 i = 2; i < tiles + 2; ++i) {
        // Flag 1 marks the item as hidden, so that a reader does not offer a tile as a picture of
        // its own.
        entries += fullBox("infe", wide ? 3 : 2, 1, id(i) + be16(0) + codec + QByteArray(1, '\0'));
        references += id(i);
        // Two associations: property 2, and property 3 with the top bit that marks it as
        // essential.
        associations += id(i) + QByteArray("\x02\x02\x83", 3);
    }
    QByteArray otherReferences;
    if (grid.otherGridTiles > 0) {
        entries += fullBox("infe", wide ? 3 : 2, 1, id(other) + be16(0) + "grid" + QByteArray(1, '\0'));
        associations += id(other) + QByteArray("\x01\x01", 2);
        otherReferences = id(other) + be16(quint32(grid.otherGridTiles));
        for (int i = 0; i < grid.otherGridTiles; ++i)
            otherReferences += id(2);
    }
    const QByteArray iinf = fullBox("iinf", wide ? 1 : 0, 0, (wide ? be32(items) : be16(items)) + entries);
    const QByteArray iref =
        fullBox("iref", wide ? 1 : 0, 0,
                box("dimg", references) + (otherReferences.isEmpty() ? QByteArray() : box("dimg", otherReferences)));
    // The association bytes above count on this order, numbered from 1: the picture's size, the
    // tile's size, the codec configuration.
    const QByteArray ipco =
        box("ipco", fullBox("ispe", 0, 0, be32(quint32(picture.width())) + be32(quint32(picture.height())))
                        + fullBox("ispe", 0, 0, be32(quint32(tile.width())) + be32(quint32(tile.height())))
                        + box(s->configType.constData(), s->config));
    const QByteArray ipma = fullBox("ipma", wide ? 1 : 0, 0, be32(items) + associations);
    const bool large = picture.width() > 0xffff || picture.height() > 0xffff;
    QByteArray gridData;
    gridData += char(0);
    gridData += char(large ? 1 : 0);
    // Stored less one in a single byte, so rows and columns range from 1 to 256.
    gridData += char(grid.rows - 1);
    gridData += char(grid.columns - 1);
    gridData += large ? be32(quint32(picture.width())) + be32(quint32(picture.height()))
                      : be16(quint32(picture.width())) + be16(quint32(picture.height()));
    const QByteArray hdlr = fullBox("hdlr", 0, 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0'));
    const QByteArray pitm = fullBox("pitm", wide ? 1 : 0, 0, id(1));
    const char *brand = hevc ? "heic" : "avif";
    const QByteArray ftyp = box("ftyp", QByteArray(brand) + QByteArray(4, '\0') + "mif1" + brand);
    // iloc lies inside the box whose length decides where the data starts. The position takes four
    // bytes whatever its value, so a first call with 0 already gives the final length.
    const auto meta = [&](quint32 dataAt) {
        // Offsets and lengths of four bytes, no base offset; the grid's own data lies in the idat box.
        QByteArray locations = id(1) + be16(1) + be16(0) + be16(1) + be32(0) + be32(quint32(gridData.size()));
        for (quint32 i = 2; i < tiles + 2; ++i)
            locations += id(i) + be16(0) + be16(0) + be16(1) + be32(dataAt) + be32(quint32(s->coded.size()));
        if (grid.otherGridTiles > 0)
            locations += id(other) + be16(1) + be16(0) + be16(1) + be32(0) + be32(quint32(gridData.size()));
        const QByteArray iloc = fullBox("iloc", wide ? 2 : 1, 0,
                                        QByteArray("\x44\x00", 2) + (wide ? be32(items) : be16(items)) + locations);
        return fullBox("meta", 0, 0,
                       hdlr + pitm + iloc + iinf + iref + box("iprp", ipco + ipma) + box("idat", gridData));
    };
    // The 8 is mdat's header: with 24 bytes of ftyp and a meta of 500, the coded bytes start at
    // 532.
    const quint32 dataAt = quint32(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(dataAt) + box("mdat", s->coded);
}

namespace {

// The length covers the payload alone, the CRC the type as well.
QByteArray pngChunk(const char *type, const QByteArray &payload)
{
    const QByteArray typed = QByteArray(type) + payload;
    return be32(quint32(payload.size())) + typed
           + be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

// Raw deflate data of `in`, ended by a full flush so that more can follow on a byte boundary.
QByteArray deflated(const QByteArray &in)
{
    z_stream z{};
    // Negative window bits leave out the zlib header and checksum, which pngWithDataAfterRows
    // writes itself around the joined pieces.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // A full flush also drops the history, so the piece decodes the same wherever it is inserted.
    // No block is marked as the last.
    deflate(&z, Z_FULL_FLUSH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray le24(quint32 v)
{
    const char out[3] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff)};
    return QByteArray(out, 3);
}

QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

// An odd payload gets a padding byte that the size leaves out: 5 bytes give size 5 and 14 bytes in
// total.
QByteArray riffChunk(const char *type, const QByteArray &payload)
{
    QByteArray chunk = QByteArray(type) + le32(quint32(payload.size())) + payload;
    if (payload.size() % 2)
        chunk += '\0';
    return chunk;
}

} // namespace

QByteArray pngWithDataAfterRows(int side, int zeroMiB, int bitDepth, const char *colourChunk, const QByteArray &colour)
{
    const int sampleBytes = bitDepth / 8;
    QByteArray rows;
    for (int y = 0; y < side; ++y) {
        rows += '\0';
        // A 16-bit sample has the 8-bit value in both bytes, 0x40 becoming 0x4040.
        for (int x = 0; x < side; ++x)
            for (const int sample : {x * 4, y * 4, 128})
                rows += QByteArray(sampleBytes, char(sample));
    }
    const QByteArray mebibyte(1 << 20, '\0');
    const QByteArray zeros = deflated(mebibyte);
    QByteArray stream = QByteArray("\x78\xda", 2) + deflated(rows);
    stream.reserve(stream.size() + qsizetype(zeros.size()) * zeroMiB + 8);
    for (int i = 0; i < zeroMiB; ++i)
        stream += zeros;
    stream += QByteArray("\x03\x00", 2); // a last block, empty
    // Zeros leave the checksum's first sum as it is and add it to the second once each.
    const uLong sum = adler32(1, reinterpret_cast<const Bytef *>(rows.constData()), uInt(rows.size()));
    const quint64 low = sum & 0xffff;
    // One MiB is 240 modulo 65521, so with one MiB, a first sum of 3 and a second of 10, the new
    // second sum is 10 + 3 × 240 = 730.
    const quint64 high = ((sum >> 16) + low * ((quint64(zeroMiB) << 20) % 65521)) % 65521;
    stream += be32(quint32(high << 16 | low));
    QByteArray header = be32(quint32(side)) + be32(quint32(side));
    header += char(bitDepth);
    // Colour type 2 is RGB; the zeros stand for the standard compression and filtering and no
    // interlacing. The length is given because a plain literal would end at its first zero.
    header += QByteArray("\x02\x00\x00\x00", 4);
    const QByteArray described = colourChunk ? pngChunk(colourChunk, colour) : QByteArray();
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + described + pngChunk("IDAT", stream)
           + pngChunk("IEND", QByteArray());
}

// The canvas sides are stored less one, so they start at 1. The result is empty when Qt cannot
// write WebP.
QByteArray animatedWebp(QSize canvas)
{
    QByteArray frames;
    for (const QColor colour : {QColor(200, 60, 30), QColor(30, 60, 200)}) {
        QImage frame(16, 16, QImage::Format_RGB32);
        frame.fill(colour);
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(100); // lossless
        if (!writer.write(frame) || encoded.size() < 20)
            return QByteArray();
        // The frame's own bitstream chunk, after RIFF, its length and WEBP.
        const QByteArray bitstream = encoded.mid(12);
        // Position 0, 0, then width and height less one, 100 ms of display and a zero byte of
        // flags.
        frames +=
            riffChunk("ANMF", le24(0) + le24(0) + le24(15) + le24(15) + le24(100) + QByteArray(1, '\0') + bitstream);
    }
    const QByteArray vp8x =
        riffChunk("VP8X", QByteArray(1, '\x02') + QByteArray(3, '\0') + le24(quint32(canvas.width() - 1))
                              + le24(quint32(canvas.height() - 1)));
    // A loop count of 0 repeats the animation without end.
    const QByteArray anim = riffChunk("ANIM", le32(0xffffffff) + QByteArray(2, '\0'));
    const QByteArray body = QByteArray("WEBP") + vp8x + anim + frames;
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}
