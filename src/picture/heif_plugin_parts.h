#pragma once

#include <QtGlobal>

#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// What Pellavo's own libheif decoders (AV1 and HEVC) have in common: libheif's error values, the
// coded bytes libheif pushes before it asks for the picture, and the copy of the codec's planes
// into the picture libheif takes over.
namespace heifplugin {

heif_error ok();
heif_error failed(const char *why);
heif_error noMemory();

// A decoder's state between libheif's calls: the bytes pushed so far. newDecoder, freeDecoder and
// pushData are the plugin's entries of those names; pushedBytes gives a decoder's bytes to decode.
heif_error newDecoder(void **decoder);
void freeDecoder(void *decoder);
heif_error pushData(void *decoder, const void *data, size_t size);
std::vector<uint8_t> &pushedBytes(void *decoder);
// Strict decoding changes nothing: a damaged picture fails either way.
void setStrict(void *decoder, int strict);

// Adds a plane of w × h samples of `bits` each to the picture and copies the codec's rows into it.
heif_error copyPlane(heif_image *image, heif_channel channel, int w, int h, int bits, const uint8_t *from,
                     ptrdiff_t fromStride);

// The stream's own colour description, as code points; libheif puts the file's in its place where
// the file has one, and a value libheif does not know leaves its field unspecified.
void describeColours(heif_image *image, int primaries, int transfer, int matrix, bool fullRange);

// The most pixels a codec may make of one picture now: the least that the files being decoded at
// the moment need (see CodecPictureLimit), MaxWholePixels while none is. libheif decodes the tiles of
// a grid on threads of its own, which is why this is one value for the whole process.
qint64 codecPictureLimit();

} // namespace heifplugin

// While one lives, no codec makes a picture of more than `pixels` (a tile stream may claim a far larger
// size than the file's boxes give it). Limits that stand at once hold together, the widest of them
// deciding, so that one file never has another refused.
class CodecPictureLimit {
public:
    explicit CodecPictureLimit(qint64 pixels);
    ~CodecPictureLimit();
    CodecPictureLimit(const CodecPictureLimit &) = delete;
    CodecPictureLimit &operator=(const CodecPictureLimit &) = delete;

private:
    qint64 m_pixels;
};
