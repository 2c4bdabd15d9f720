#include "picture/png_decoder.h"

#include "picture/decoded_picture.h"
#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include <QColorSpace>
#include <QIODevice>
#include <QSysInfo>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>

// libpng reports errors by a longjmp out of its own frames. The functions that call into it below
// hold nothing that has a destructor, keep what they learn in plain structs, and report failure by
// their result; PictureError is raised only once they have returned.

namespace {

// The file is read in pieces of this size rather than in the small ones libpng asks for.
constexpr qint64 InputPiece = qint64(256) << 10;

// Ancillary chunks (text, profiles) larger than this are skipped, as libpng's default has it.
constexpr png_alloc_size_t MaxChunkBytes = 8000000;

// What a good file still holds once the rows are complete: the end of the data stream, its checksum
// and the chunk's. Beyond this much, whatever the stream inflates to is never looked at.
constexpr size_t MostAfterRows = size_t(4) << 10;

struct Reading {
    QIODevice *device = nullptr;
    char *buffer = nullptr;
    qint64 held = 0;
    qint64 used = 0;
    char message[160] = {};
    png_uint_32 rows = 0; // the picture's height, once its rows are being read
    size_t afterRows = 0;
    bool rowsComplete = false;
};

// Copies `length` bytes to `out`, refilling the buffer from the device as needed.
bool take(Reading &reading, png_bytep out, size_t length) noexcept
{
    try {
        while (length > 0) {
            if (reading.used == reading.held) {
                reading.used = 0;
                reading.held = reading.device->read(reading.buffer, InputPiece);
                if (reading.held <= 0) {
                    reading.held = 0;
                    return false;
                }
            }
            const size_t part = std::min(length, size_t(reading.held - reading.used));
            std::memcpy(out, reading.buffer + reading.used, part);
            reading.used += qint64(part);
            out += part;
            length -= part;
        }
        return true;
    } catch (...) {
        return false;
    }
}

constexpr char CutShort[] = "the PNG picture is cut short";

// Once the last row of the last pass has been read, libpng inflates the rest of the data only to
// check it; a stream that goes on for gigabytes after the rows would take seconds.
bool rowsRead(png_structp png, const Reading &reading)
{
    return reading.rows > 0
           && (png_get_current_pass_number(png) > 6 || png_get_current_row_number(png) >= reading.rows);
}

void readData(png_structp png, png_bytep out, size_t length)
{
    auto &reading = *static_cast<Reading *>(png_get_io_ptr(png));
    if (rowsRead(png, reading)) {
        reading.afterRows += length;
        if (reading.afterRows > MostAfterRows) {
            reading.rowsComplete = true;
            png_error(png, "the data goes on after the picture's rows");
        }
    }
    if (!take(reading, out, length))
        png_error(png, CutShort);
}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto *reading = static_cast<Reading *>(png_get_error_ptr(png));
    std::strncpy(reading->message, message ? message : "", sizeof reading->message - 1);
    png_longjmp(png, 1);
}

// Warnings are about chunks libpng skips or repairs; the picture is still shown, as Qt's reader shows it.
void onWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool transparentColour = false; // a tRNS chunk
    bool srgb = false;
};

bool readHeader(png_structp png, png_infop info, Header *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colourType, &interlace,
                 nullptr, nullptr);
    header->transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header->srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    return true;
}

// Sets libpng's transformations for `format` and reads every row (every pass, when interlaced)
// into the picture's own rows.
bool readRows(png_structp png, png_infop info, const Header *header, QImage::Format format, uchar *bits,
              qsizetype stride, size_t rowBytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (header->colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    const bool deep = format == QImage::Format_RGBA64 || format == QImage::Format_RGBX64
                      || format == QImage::Format_Grayscale16;
    if (header->bitDepth == 16 && deep) {
        // The picture's 16-bit samples as the machine holds them; RGB takes a fourth, opaque one.
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            png_set_swap(png);
        if (format == QImage::Format_RGBX64)
            png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
    } else if (header->bitDepth == 16) {
        // Rounded, not cut, as Qt rounds a 16-bit picture to 8 bits.
        png_set_scale_16(png);
    }
    if (header->transparentColour)
        png_set_tRNS_to_alpha(png);
    if (header->colourType == PNG_COLOR_TYPE_GRAY && header->bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if ((format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA64)
        && (header->colourType == PNG_COLOR_TYPE_GRAY || header->colourType == PNG_COLOR_TYPE_GRAY_ALPHA))
        png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != rowBytes)
        png_error(png, "the PNG picture's rows do not add up");
    const png_uint_32 height = header->height;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, bits + qsizetype(y) * stride, nullptr);
    return true;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng's own words say which chunk is damaged and how.
[[noreturn]] void fail(const Reading &reading)
{
    if (std::strcmp(reading.message, CutShort) == 0)
        throw PictureError(CutShort);
    throw PictureError(std::string("the PNG picture is damaged: ") + reading.message);
}

} // namespace

QImage decodePng(QIODevice &device, PngDepth depth)
{
    const std::unique_ptr<char[]> buffer(new char[InputPiece]);
    Reading reading;
    reading.device = &device;
    reading.buffer = buffer.get();

    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning);
    if (reader.png)
        reader.info = png_create_info_struct(reader.png);
    if (!reader.png || !reader.info)
        throw PictureError("no memory to decode the PNG picture");
    png_set_read_fn(reader.png, &reading, readData);
    const png_uint_32 sideLimit = png_uint_32(std::min<qint64>(MaxWholePixels, PNG_UINT_31_MAX));
    png_set_user_limits(reader.png, sideLimit, sideLimit);
    png_set_chunk_malloc_max(reader.png, MaxChunkBytes);
    // A wrong checksum on a critical chunk (the picture's data among them) fails the load.
    png_set_crc_action(reader.png, PNG_CRC_ERROR_QUIT, PNG_CRC_WARN_DISCARD);

    Header header;
    if (!readHeader(reader.png, reader.info, &header))
        fail(reading);
    const bool alpha = header.transparentColour || (header.colourType & PNG_COLOR_MASK_ALPHA) != 0;
    const bool grey = (header.colourType & PNG_COLOR_MASK_COLOR) == 0;
    const bool deep = depth == PngDepth::Kept && header.bitDepth == 16;
    const QImage::Format format = deep ? (alpha  ? QImage::Format_RGBA64
                                          : grey ? QImage::Format_Grayscale16
                                                 : QImage::Format_RGBX64)
                                  : alpha ? QImage::Format_RGBA8888
                                  : grey  ? QImage::Format_Grayscale8
                                          : QImage::Format_RGB888;
    QImage picture = decodedPicture(QSize(int(header.width), int(header.height)), format);
    const size_t rowBytes = size_t(header.width) * size_t(QImage::toPixelFormat(format).bitsPerPixel() / 8);
    reading.rows = header.height;
    if (!readRows(reader.png, reader.info, &header, format, picture.bits(), picture.bytesPerLine(), rowBytes)
        && !reading.rowsComplete)
        fail(reading);
    if (header.srgb)
        picture.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return picture;
}
