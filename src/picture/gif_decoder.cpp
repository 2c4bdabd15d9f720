#include "picture/gif_decoder.h"

#include "picture/decoded_picture.h"
#include "picture/gif_lzw.h"
#include "picture/picture_error.h"

#include <QIODevice>
#include <QList>
#include <QRect>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

int readFromDevice(GifFileType *gif, GifByteType *buffer, int count)
{
    const qint64 got = static_cast<QIODevice *>(gif->UserData)->read(reinterpret_cast<char *>(buffer), count);
    return got < 0 ? 0 : int(got);
}

struct GifCloser {
    void operator()(GifFileType *gif) const { DGifCloseFile(gif, nullptr); }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void fail(const char *what) { throw PictureError(what); }

// Reads the records up to the first frame's descriptor; returns the transparent index of the
// frame's graphic control block, or -1.
int skipToFirstFrame(GifFileType *gif)
{
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK)
            fail("the GIF is damaged or cut short");
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK)
                fail("the GIF's frame is damaged");
            return transparent;
        }
        if (type == TERMINATE_RECORD_TYPE)
            fail("the GIF holds no frame");
        if (type != EXTENSION_RECORD_TYPE)
            fail("the GIF is damaged");
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK)
            fail("the GIF is damaged or cut short");
        // Only the control block right before the frame counts; a later one belongs to a later frame.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 0x01) ? block[4] : -1;
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK)
                fail("the GIF is damaged or cut short");
        }
    }
}

QList<QRgb> colourTable(const ColorMapObject *map)
{
    QList<QRgb> table;
    if (!map)
        return table;
    const int count = std::clamp(map->ColorCount, 0, 256);
    table.reserve(count);
    for (int i = 0; i < count; ++i)
        table << qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    return table;
}

} // namespace

QImage decodeGif(QIODevice &device)
{
    int error = 0;
    GifFile gif(DGifOpen(&device, readFromDevice, &error));
    if (!gif)
        fail("not a GIF, or its header is damaged");

    const int transparent = skipToFirstFrame(gif.get());
    const GifImageDesc &frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0)
        fail("the GIF's frame has no size");
    // The screen is the picture and the frame is cut to it; a screen of no size (some writers put
    // 0 × 0) is taken to be the frame's.
    const bool noScreen = gif->SWidth <= 0 || gif->SHeight <= 0;
    const int width = noScreen ? frame.Left + frame.Width : gif->SWidth;
    const int height = noScreen ? frame.Top + frame.Height : gif->SHeight;
    checkDecodedSize(width, height, 1);
    // The frame's own size bounds the work of decoding it, even where the screen cuts it off.
    checkDecodedSize(frame.Width, frame.Height, 1);
    const QRect inside = QRect(frame.Left, frame.Top, frame.Width, frame.Height) & QRect(0, 0, width, height);

    QList<QRgb> table = colourTable(frame.ColorMap ? frame.ColorMap : gif->SColorMap);
    if (table.isEmpty())
        fail("the GIF has no colour table");
    // Indices beyond a short table show black, as other readers show them.
    const int used = int(table.size());
    table.resize(256, qRgb(0, 0, 0));
    if (transparent >= 0)
        table[transparent] = qRgba(0, 0, 0, 0);

    const bool covers = inside == QRect(0, 0, width, height);
    // What the frame leaves uncovered shows the screen's background colour, as Qt's reader has always
    // shown it: transparent (the fill colour shows) when that is the frame's transparent colour, or
    // when the file gives no background colour.
    int outside = -1;
    if (!covers && gif->SColorMap && gif->SBackGroundColor < std::min(256, gif->SColorMap->ColorCount))
        outside = gif->SBackGroundColor;
    if (!covers && outside < 0 && transparent >= 0)
        outside = transparent;
    if (!covers && outside < 0 && used < 256) {
        outside = used;
        table[outside] = qRgba(0, 0, 0, 0);
    }

    QImage picture = decodedPicture(QSize(width, height), QImage::Format_Indexed8);
    picture.setColorTable(table);
    if (!covers)
        picture.fill(uint(std::max(outside, 0)));

    // The frame's indices, in the order they are stored, decoded in one go from its data.
    QByteArray data;
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(gif.get(), &codeSize, &block) != GIF_OK)
        fail("the GIF's frame is damaged or cut short");
    while (block) {
        data.append(reinterpret_cast<const char *>(block + 1), block[0]);
        if (DGifGetCodeNext(gif.get(), &block) != GIF_OK)
            fail("the GIF's frame is damaged or cut short");
    }
    GifLzwDecoder decoder(data, codeSize);

    // Interlaced frames store their rows in four passes: every eighth from 0, every eighth from 4,
    // every fourth from 2, every second from 1. Parts outside the screen are decoded and let go.
    struct Pass {
        int first, step;
    };
    const Pass plain[] = {{0, 1}};
    const Pass interlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    const Pass *passes = frame.Interlace ? interlaced : plain;
    const int passCount = frame.Interlace ? 4 : 1;
    // A plain frame's rows below the screen are never decoded at all.
    const int rows = frame.Interlace ? frame.Height : std::min(frame.Height, height - frame.Top);
    QByteArray line(frame.Width, Qt::Uninitialized);
    uchar *indices = reinterpret_cast<uchar *>(line.data());
    for (int p = 0; p < passCount; ++p) {
        for (int row = passes[p].first; row < rows; row += passes[p].step) {
            if (!decoder.read(indices, frame.Width))
                fail("the GIF's frame is damaged or cut short");
            const int y = frame.Top + row;
            if (y < height && !inside.isEmpty())
                std::memcpy(picture.scanLine(y) + inside.left(), indices + (inside.left() - frame.Left),
                            size_t(inside.width()));
        }
    }

    if (!covers && outside < 0) {
        // A full colour table leaves no spare entry: the picture keeps its colours in full instead.
        checkDecodedSize(width, height, 4);
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        if (picture.isNull())
            fail("no memory for the picture");
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            if (y < inside.top() || y > inside.bottom() || inside.isEmpty()) {
                std::fill(line, line + width, qRgba(0, 0, 0, 0));
                continue;
            }
            std::fill(line, line + inside.left(), qRgba(0, 0, 0, 0));
            std::fill(line + inside.right() + 1, line + width, qRgba(0, 0, 0, 0));
        }
    }
    return picture;
}
