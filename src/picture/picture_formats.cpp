/*
 * Matches a file's first bytes against a table of formats, and reads a file's colour description
 * through the format chosen. The holder peeks the head, picks the format, then reads the colour
 * before decoding from the same device.
 */
#include "picture/picture_formats.h"

#include <QIODevice>

// Each defined in its kind's own file.
extern const PictureFormat BmpFormat;
extern const PictureFormat GifFormat;
extern const PictureFormat JpegFormat;
extern const PictureFormat PngFormat;
extern const PictureFormat WebpFormat;
extern const PictureFormat TiffFormat;
extern const PictureFormat JpegXlFormat;
extern const PictureFormat HeifFormat;
extern const PictureFormat QtFormat;

namespace {

// Tried in this order; the first that recognises the head reads the file.
const PictureFormat *const Formats[] = {
    &BmpFormat, &GifFormat, &JpegFormat, &PngFormat, &WebpFormat, &TiffFormat, &JpegXlFormat, &HeifFormat,
};

} // namespace

const PictureFormat &pictureFormatOf(const QByteArray &head)
{
    for (const PictureFormat *format : Formats)
        if (format->recognises(head))
            return *format;
    // Reached also for an empty or very short head that no entry recognises, so callers always get
    // a format.
    return QtFormat;
}

const PictureFormat &jpegFormat() { return JpegFormat; }

std::optional<ColourDescription> colourOfFile(const PictureFormat &format, QIODevice &device)
{
    if (!format.colour)
        return std::nullopt;
    const qint64 start = device.pos();
    std::optional<ColourDescription> description;
    // A failed seek leaves the description empty, and the holder then goes by the decoded
    // picture's colour space.
    if (device.seek(0))
        description = format.colour(device);
    device.seek(start);
    return description;
}
