#include "picture/heif_planes.h"

#include "picture/decoded_picture.h"
#include "picture/picture_error.h"

#include <QIODevice>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// ---- The colour arithmetic

// What one pixel's stored values mean: value = (stored - offset) * scale, in [0, 1] for luma and
// [-0.5, 0.5] for chroma; then RGB from the matrix's weights of red and blue.
struct Conversion {
    float lumaOffset = 0, lumaScale = 1, chromaOffset = 0, chromaScale = 1;
    float crToR = 0, cbToG = 0, crToG = 0, cbToB = 0;
    bool identity = false; // the planes hold G, B and R themselves
};

// The luma weights of red and blue of the primaries a colour description names, for the matrix that
// derives them from the primaries.
bool weightsFromPrimaries(const heif_color_profile_nclx &nclx, float *kr, float *kb)
{
    // The luminance of each primary is the middle row of the matrix from RGB to XYZ.
    const double xr = nclx.color_primary_red_x, yr = nclx.color_primary_red_y;
    const double xg = nclx.color_primary_green_x, yg = nclx.color_primary_green_y;
    const double xb = nclx.color_primary_blue_x, yb = nclx.color_primary_blue_y;
    const double xw = nclx.color_primary_white_x, yw = nclx.color_primary_white_y;
    if (yr <= 0 || yg <= 0 || yb <= 0 || yw <= 0)
        return false;
    const double zr = 1 - xr - yr, zg = 1 - xg - yg, zb = 1 - xb - yb, zw = 1 - xw - yw;
    const double denominator = yw * (xr * (yg * zb - yb * zg) + xg * (yb * zr - yr * zb) + xb * (yr * zg - yg * zr));
    if (std::abs(denominator) < 1e-12)
        return false;
    *kr = float(yr * (xw * (yg * zb - yb * zg) + yw * (xb * zg - xg * zb) + zw * (xg * yb - xb * yg)) / denominator);
    *kb = float(yb * (xw * (yr * zg - yg * zr) + yw * (xg * zr - xr * zg) + zw * (xr * yg - xg * yr)) / denominator);
    return *kr > 0 && *kb > 0 && *kr + *kb < 1;
}

bool conversionFor(const heif_color_profile_nclx *nclx, int bits, Conversion *c)
{
    float kr = 0.299f, kb = 0.114f; // BT.601, libheif's choice for pictures that name no matrix
    bool fullRange = true;
    if (nclx) {
        fullRange = nclx->full_range_flag != 0;
        switch (nclx->matrix_coefficients) {
        case heif_matrix_coefficients_RGB_GBR:
            c->identity = true;
            break;
        case heif_matrix_coefficients_ITU_R_BT_709_5:
            kr = 0.2126f;
            kb = 0.0722f;
            break;
        case heif_matrix_coefficients_US_FCC_T47:
            kr = 0.30f;
            kb = 0.11f;
            break;
        case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
        case heif_matrix_coefficients_ITU_R_BT_601_6:
        case heif_matrix_coefficients_unspecified:
            break;
        case heif_matrix_coefficients_SMPTE_240M:
            kr = 0.212f;
            kb = 0.087f;
            break;
        case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
            kr = 0.2627f;
            kb = 0.0593f;
            break;
        case heif_matrix_coefficients_chromaticity_derived_non_constant_luminance:
            if (!weightsFromPrimaries(*nclx, &kr, &kb))
                return false;
            break;
        default:
            // YCgCo, constant luminance and the rest: libheif knows them, or says it does not.
            return false;
        }
    }
    const float top = float((1 << bits) - 1);
    const float step = float(1 << (bits - 8)); // limited range is defined on 8-bit values
    if (fullRange) {
        c->lumaScale = c->chromaScale = 1.0f / top;
        c->chromaOffset = float(1 << (bits - 1));
    } else {
        c->lumaOffset = 16 * step;
        c->lumaScale = 1.0f / (219 * step);
        c->chromaOffset = 128 * step;
        c->chromaScale = 1.0f / (224 * step);
    }
    if (c->identity) {
        // The planes are G, B and R: each is read like luma.
        c->chromaOffset = c->lumaOffset;
        c->chromaScale = c->lumaScale;
        return true;
    }
    const float kg = 1 - kr - kb;
    c->crToR = 2 * (1 - kr);
    c->cbToB = 2 * (1 - kb);
    c->cbToG = -2 * kb * (1 - kb) / kg;
    c->crToG = -2 * kr * (1 - kr) / kg;
    return true;
}

inline uchar byteOf(float value)
{
    // Clamped and rounded: a value within [0, 255] plus a half truncates to the nearest.
    return uchar(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
}

struct Plane {
    const uint8_t *data = nullptr;
    int stride = 0;
};

template <typename Sample> inline const Sample *rowOf(const Plane &plane, int y)
{
    return reinterpret_cast<const Sample *>(plane.data + qsizetype(y) * plane.stride);
}

// The layout being converted: which planes there are and how much smaller chroma is.
struct Layout {
    Plane luma, cb, cr, alpha;
    int shiftX = 0, shiftY = 0; // chroma at 1/2^shift of the size along each axis
    bool grey = false;
    float alphaScale = 1;
    int width = 0, height = 0;
};

template <typename Sample, typename AlphaSample>
void convertRows(const Layout &l, const Conversion &c, uchar *pixels, qsizetype bytesPerLine, int y0, int y1)
{
    const int channels = l.alpha.data ? 4 : 3;
    for (int y = y0; y < y1; ++y) {
        const Sample *luma = rowOf<Sample>(l.luma, y);
        uchar *out = pixels + y * bytesPerLine;
        if (l.grey) {
            for (int x = 0; x < l.width; ++x) {
                const uchar v = byteOf((float(luma[x]) - c.lumaOffset) * c.lumaScale);
                out[x * channels] = out[x * channels + 1] = out[x * channels + 2] = v;
            }
        } else {
            const Sample *cb = rowOf<Sample>(l.cb, y >> l.shiftY);
            const Sample *cr = rowOf<Sample>(l.cr, y >> l.shiftY);
            for (int x = 0; x < l.width; ++x) {
                const float first = (float(luma[x]) - c.lumaOffset) * c.lumaScale;
                const float blue = (float(cb[x >> l.shiftX]) - c.chromaOffset) * c.chromaScale;
                const float red = (float(cr[x >> l.shiftX]) - c.chromaOffset) * c.chromaScale;
                uchar *pixel = out + x * channels;
                if (c.identity) {
                    pixel[0] = byteOf(red);
                    pixel[1] = byteOf(first);
                    pixel[2] = byteOf(blue);
                } else {
                    pixel[0] = byteOf(first + c.crToR * red);
                    pixel[1] = byteOf(first + c.cbToG * blue + c.crToG * red);
                    pixel[2] = byteOf(first + c.cbToB * blue);
                }
            }
        }
        if (l.alpha.data) {
            const AlphaSample *alpha = rowOf<AlphaSample>(l.alpha, y);
            for (int x = 0; x < l.width; ++x)
                out[x * 4 + 3] = byteOf(float(alpha[x]) * l.alphaScale);
        }
    }
}

// Runs convert(y0, y1) over the picture's rows split among the cores.
template <typename Body> void shareRows(int rows, Body body)
{
    const int parts = std::clamp(rows / 64, 1, std::max(1, QThread::idealThreadCount()));
    const auto from = [&](int part) { return int(qint64(rows) * part / parts); };
    std::vector<std::thread> workers;
    int started = 1;
    try {
        for (; started < parts; ++started)
            workers.emplace_back(body, from(started), from(started + 1));
    } catch (const std::system_error &) {
        // No more threads to be had: this one makes the rows left over.
    }
    body(0, from(1));
    for (int part = started; part < parts; ++part)
        body(from(part), from(part + 1));
    for (std::thread &worker : workers)
        worker.join();
}

// ---- The file's codec configuration

// The boxes of an ISO media file, read from a buffer held whole.
struct Boxes {
    const uchar *at;
    const uchar *end;

    // The next box: its type and its contents; false at the end or at a box that overruns.
    bool next(quint32 *type, Boxes *contents)
    {
        if (end - at < 8)
            return false;
        quint64 size = qFromBigEndian<quint32>(at);
        *type = qFromBigEndian<quint32>(at + 4);
        qsizetype header = 8;
        if (size == 1) {
            if (end - at < 16)
                return false;
            size = qFromBigEndian<quint64>(at + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        if (size < quint64(header) || size > quint64(end - at))
            return false;
        *contents = {at + header, at + size};
        at += size;
        return true;
    }
};

constexpr quint32 fourcc(const char (&name)[5])
{
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 | quint32(uchar(name[2])) << 8
           | quint32(uchar(name[3]));
}

// The chroma a codec configuration box names; heif_chroma_undefined for another box.
heif_chroma chromaOf(quint32 type, const Boxes &box)
{
    const qsizetype size = box.end - box.at;
    if (type == fourcc("hvcC") && size > 16) {
        static constexpr heif_chroma formats[] = {heif_chroma_monochrome, heif_chroma_420, heif_chroma_422,
                                                  heif_chroma_444};
        return formats[box.at[16] & 3];
    }
    if (type == fourcc("av1C") && size > 2) {
        const uchar flags = box.at[2];
        if (flags & 0x10)
            return heif_chroma_monochrome;
        const bool halfAcross = flags & 0x08, halfDown = flags & 0x04;
        return halfAcross && halfDown ? heif_chroma_420 : halfAcross ? heif_chroma_422 : heif_chroma_444;
    }
    return heif_chroma_undefined;
}

// Reads the meta box: the primary item, and for each item the chroma of its codec configuration and
// whether it is an auxiliary picture (alpha, depth).
heif_chroma chromaInMeta(Boxes meta)
{
    if (meta.end - meta.at < 4)
        return heif_chroma_undefined;
    meta.at += 4; // version and flags
    quint32 primary = 0;
    std::vector<std::pair<quint32, heif_chroma>> properties; // type and chroma, in order from 1
    std::map<quint32, std::vector<quint32>> itemProperties;
    quint32 type = 0;
    Boxes box{};
    while (meta.next(&type, &box)) {
        if (type == fourcc("pitm") && box.end - box.at >= 6)
            primary = box.at[0] == 0          ? qFromBigEndian<quint16>(box.at + 4)
                      : box.end - box.at >= 8 ? qFromBigEndian<quint32>(box.at + 4)
                                              : 0;
        if (type != fourcc("iprp"))
            continue;
        Boxes iprp = box;
        while (iprp.next(&type, &box)) {
            if (type == fourcc("ipco")) {
                Boxes ipco = box;
                while (ipco.next(&type, &box))
                    properties.emplace_back(type, chromaOf(type, box));
            } else if (type == fourcc("ipma") && box.end - box.at >= 8) {
                const int version = box.at[0];
                const bool wide = box.at[3] & 1;
                const uchar *p = box.at + 4;
                const quint32 entries = qFromBigEndian<quint32>(p);
                p += 4;
                for (quint32 e = 0; e < entries; ++e) {
                    const int idBytes = version < 1 ? 2 : 4;
                    if (box.end - p < idBytes + 1)
                        return heif_chroma_undefined;
                    const quint32 item = idBytes == 2 ? qFromBigEndian<quint16>(p) : qFromBigEndian<quint32>(p);
                    p += idBytes;
                    const int count = *p++;
                    const int bytes = wide ? 2 : 1;
                    if (box.end - p < qsizetype(count) * bytes)
                        return heif_chroma_undefined;
                    for (int a = 0; a < count; ++a, p += bytes)
                        itemProperties[item].push_back(wide ? qFromBigEndian<quint16>(p) & 0x7fff : *p & 0x7f);
                }
            }
        }
    }
    // The primary picture's own configuration; a picture made of tiles has none, and its tiles'
    // configurations (every item's but the auxiliary pictures') must agree.
    heif_chroma found = heif_chroma_undefined;
    bool agree = true;
    for (const auto &[item, indices] : itemProperties) {
        heif_chroma chroma = heif_chroma_undefined;
        bool auxiliary = false;
        for (const quint32 index : indices) {
            if (index == 0 || index > properties.size())
                continue;
            const auto &[propertyType, propertyChroma] = properties[index - 1];
            auxiliary = auxiliary || propertyType == fourcc("auxC");
            if (propertyChroma != heif_chroma_undefined)
                chroma = propertyChroma;
        }
        if (item == primary && chroma != heif_chroma_undefined)
            return chroma;
        if (auxiliary || chroma == heif_chroma_undefined)
            continue;
        if (found != heif_chroma_undefined && found != chroma)
            agree = false;
        found = chroma;
    }
    return agree ? found : heif_chroma_undefined;
}

// The image property boxes of the meta box, in order from 1, and the indices each item has.
struct ItemProperties {
    std::vector<std::pair<quint32, Boxes>> properties;
    std::map<quint32, std::vector<quint32>> ofItem;
};

void readProperties(Boxes iprp, ItemProperties *out)
{
    quint32 type = 0;
    Boxes box{};
    while (iprp.next(&type, &box)) {
        if (type == fourcc("ipco")) {
            Boxes ipco = box;
            while (ipco.next(&type, &box))
                out->properties.emplace_back(type, box);
        } else if (type == fourcc("ipma") && box.end - box.at >= 8) {
            const int idBytes = box.at[0] < 1 ? 2 : 4;
            const int bytes = box.at[3] & 1 ? 2 : 1;
            const uchar *p = box.at + 8;
            const quint32 entries = qFromBigEndian<quint32>(box.at + 4);
            for (quint32 e = 0; e < entries && box.end - p >= idBytes + 1; ++e) {
                const quint32 item = idBytes == 2 ? qFromBigEndian<quint16>(p) : qFromBigEndian<quint32>(p);
                p += idBytes;
                const int count = *p++;
                if (box.end - p < qsizetype(count) * bytes)
                    return;
                for (int a = 0; a < count; ++a, p += bytes)
                    out->ofItem[item].push_back(bytes == 2 ? qFromBigEndian<quint16>(p) & 0x7fff : *p & 0x7f);
            }
        }
    }
}

// The size an item's ispe property gives; empty when it has none.
QSize itemSize(const ItemProperties &items, quint32 item)
{
    const auto found = items.ofItem.find(item);
    if (found == items.ofItem.end())
        return QSize();
    for (const quint32 index : found->second) {
        if (index == 0 || index > items.properties.size())
            continue;
        const auto &[type, box] = items.properties[index - 1];
        if (type == fourcc("ispe") && box.end - box.at >= 12)
            return QSize(int(std::min<quint32>(qFromBigEndian<quint32>(box.at + 4), 1u << 30)),
                         int(std::min<quint32>(qFromBigEndian<quint32>(box.at + 8), 1u << 30)));
    }
    return QSize();
}

// The items each derived item (a grid, an overlay) is made of, as its "dimg" references list them.
std::map<quint32, std::vector<quint32>> derivedItems(Boxes iref)
{
    std::map<quint32, std::vector<quint32>> items;
    if (iref.end - iref.at < 4)
        return items;
    const int idBytes = iref.at[0] == 0 ? 2 : 4;
    iref.at += 4;
    const auto id = [&](const uchar *p) {
        return idBytes == 2 ? qFromBigEndian<quint16>(p) : qFromBigEndian<quint32>(p);
    };
    quint32 type = 0;
    Boxes box{};
    while (iref.next(&type, &box)) {
        if (type != fourcc("dimg") || box.end - box.at < idBytes + 2)
            continue;
        std::vector<quint32> &parts = items[id(box.at)];
        const int count = qFromBigEndian<quint16>(box.at + idBytes);
        const uchar *p = box.at + idBytes + 2;
        for (int i = 0; i < count && box.end - p >= idBytes; ++i, p += idBytes)
            parts.push_back(id(p));
    }
    return items;
}

// The meta box of the file from the device's position on, wherever it stands among the top-level
// boxes; empty when there is none, or one too large to be a picture's.
QByteArray metaBox(QIODevice &device)
{
    constexpr qint64 MostRead = qint64(16) << 20;
    const qint64 start = device.pos();
    QByteArray meta;
    for (qint64 at = start; at + 8 <= device.size() && device.seek(at);) {
        const QByteArray header = device.peek(16);
        if (header.size() < 8)
            break;
        quint64 size = qFromBigEndian<quint32>(header.constData());
        if (size == 1 && header.size() == 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        else if (size == 0)
            size = quint64(device.size() - at);
        if (size < 8 || size > quint64(device.size() - at))
            break;
        if (header.mid(4, 4) == "meta") {
            if (size <= quint64(MostRead))
                meta = device.read(qint64(size));
            break;
        }
        at += qint64(size);
    }
    device.seek(start);
    return meta;
}

} // namespace

HeifLayout heifLayout(QIODevice &device)
{
    HeifLayout layout;
    const QByteArray file = metaBox(device);
    Boxes top{reinterpret_cast<const uchar *>(file.constData()),
              reinterpret_cast<const uchar *>(file.constData()) + file.size()};
    quint32 type = 0;
    Boxes meta{};
    if (!top.next(&type, &meta) || type != fourcc("meta") || meta.end - meta.at < 4)
        return layout;
    meta.at += 4; // version and flags
    quint32 primary = 0;
    Boxes iref{nullptr, nullptr}, box{};
    ItemProperties items;
    while (meta.next(&type, &box)) {
        if (type == fourcc("pitm") && box.end - box.at >= 6)
            primary = box.at[0] == 0          ? qFromBigEndian<quint16>(box.at + 4)
                      : box.end - box.at >= 8 ? qFromBigEndian<quint32>(box.at + 4)
                                              : 0;
        else if (type == fourcc("iref"))
            iref = box;
        else if (type == fourcc("iprp"))
            readProperties(box, &items);
    }
    layout.picture = itemSize(items, primary);
    const auto derived = iref.at ? derivedItems(iref) : std::map<quint32, std::vector<quint32>>();
    const auto count = [](size_t n) { return int(std::min<size_t>(n, size_t(std::numeric_limits<int>::max()))); };
    const auto primaryParts = derived.find(primary);
    layout.tiles = primaryParts == derived.end() ? 0 : count(primaryParts->second.size());
    layout.largestPart = layout.tiles == 0 ? layout.picture : QSize(0, 0);
    size_t all = 0;
    for (const auto &[item, parts] : derived) {
        all += parts.size();
        layout.mostTilesOfAny = std::max(layout.mostTilesOfAny, count(parts.size()));
        for (const quint32 part : parts)
            layout.largestPart = layout.largestPart.expandedTo(itemSize(items, part));
    }
    layout.allTiles = count(all);
    return layout;
}

heif_chroma storedChroma(QIODevice &device)
{
    // The meta box comes first in every HEIF a phone or an encoder writes, and is small.
    constexpr qint64 MostRead = qint64(1) << 20;
    const QByteArray head = device.peek(std::min(MostRead, device.size() - device.pos()));
    Boxes file{reinterpret_cast<const uchar *>(head.constData()),
               reinterpret_cast<const uchar *>(head.constData()) + head.size()};
    quint32 type = 0;
    Boxes box{};
    while (file.next(&type, &box)) {
        if (type == fourcc("meta"))
            return chromaInMeta(box);
    }
    return heif_chroma_undefined;
}

QImage pictureFromPlanes(const heif_image *planes, const heif_color_profile_nclx *nclx, QImage::Format withAlpha)
{
    Layout l;
    const heif_colorspace space = heif_image_get_colorspace(planes);
    const heif_chroma chroma = heif_image_get_chroma_format(planes);
    const heif_channel first = space == heif_colorspace_RGB ? heif_channel_G : heif_channel_Y;
    l.width = heif_image_get_width(planes, first);
    l.height = heif_image_get_height(planes, first);
    const int bits = heif_image_get_bits_per_pixel_range(planes, first);
    const int storage = heif_image_get_bits_per_pixel(planes, first);
    if (l.width <= 0 || l.height <= 0 || bits < 8 || bits > 16 || storage != (bits > 8 ? 16 : 8))
        return QImage();
    const auto plane = [&](heif_channel channel, int shiftX, int shiftY, Plane *out) {
        out->data = heif_image_get_plane_readonly(planes, channel, &out->stride);
        return out->data && heif_image_get_bits_per_pixel(planes, channel) == storage
               && heif_image_get_width(planes, channel) == (l.width + (1 << shiftX) - 1) >> shiftX
               && heif_image_get_height(planes, channel) >= (l.height + (1 << shiftY) - 1) >> shiftY;
    };

    Conversion c;
    if (!conversionFor(space == heif_colorspace_RGB ? nullptr : nclx, bits, &c))
        return QImage();
    if (space == heif_colorspace_monochrome && chroma == heif_chroma_monochrome) {
        l.grey = true;
        if (!plane(heif_channel_Y, 0, 0, &l.luma))
            return QImage();
    } else if (space == heif_colorspace_YCbCr
               && (chroma == heif_chroma_420 || chroma == heif_chroma_422 || chroma == heif_chroma_444)) {
        l.shiftX = chroma == heif_chroma_444 ? 0 : 1;
        l.shiftY = chroma == heif_chroma_420 ? 1 : 0;
        // Identity matrix planes hold colours themselves, which are not shared between pixels.
        if ((c.identity && chroma != heif_chroma_444) || !plane(heif_channel_Y, 0, 0, &l.luma)
            || !plane(heif_channel_Cb, l.shiftX, l.shiftY, &l.cb) || !plane(heif_channel_Cr, l.shiftX, l.shiftY, &l.cr))
            return QImage();
    } else if (space == heif_colorspace_RGB && chroma == heif_chroma_444) {
        // Planar RGB is read as the identity matrix reads its planes.
        c = Conversion();
        conversionFor(nullptr, bits, &c);
        c.identity = true;
        c.chromaOffset = c.lumaOffset;
        c.chromaScale = c.lumaScale;
        if (!plane(heif_channel_G, 0, 0, &l.luma) || !plane(heif_channel_B, 0, 0, &l.cb)
            || !plane(heif_channel_R, 0, 0, &l.cr))
            return QImage();
    } else {
        return QImage();
    }
    int alphaStorage = 8;
    const bool alpha = heif_image_has_channel(planes, heif_channel_Alpha);
    if (alpha) {
        const int alphaBits = heif_image_get_bits_per_pixel_range(planes, heif_channel_Alpha);
        alphaStorage = heif_image_get_bits_per_pixel(planes, heif_channel_Alpha);
        l.alpha.data = heif_image_get_plane_readonly(planes, heif_channel_Alpha, &l.alpha.stride);
        if (!l.alpha.data || alphaBits < 1 || alphaBits > 16 || alphaStorage != (alphaBits > 8 ? 16 : 8)
            || heif_image_get_width(planes, heif_channel_Alpha) != l.width
            || heif_image_get_height(planes, heif_channel_Alpha) < l.height)
            return QImage();
        l.alphaScale = 1.0f / float((1 << alphaBits) - 1);
    }

    QImage picture = decodedPicture(QSize(l.width, l.height), alpha ? withAlpha : QImage::Format_RGB888);
    // The rows are written through one pointer taken here: QImage's own accessors are not for threads.
    uchar *const pixels = picture.bits();
    const qsizetype bytesPerLine = picture.bytesPerLine();
    const auto convert = [&](int y0, int y1) {
        if (storage == 8)
            alphaStorage == 8 ? convertRows<uint8_t, uint8_t>(l, c, pixels, bytesPerLine, y0, y1)
                              : convertRows<uint8_t, uint16_t>(l, c, pixels, bytesPerLine, y0, y1);
        else
            alphaStorage == 8 ? convertRows<uint16_t, uint8_t>(l, c, pixels, bytesPerLine, y0, y1)
                              : convertRows<uint16_t, uint16_t>(l, c, pixels, bytesPerLine, y0, y1);
    };
    shareRows(l.height, convert);
    return picture;
}
