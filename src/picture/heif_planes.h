#pragma once

#include <QImage>
#include <QSize>

#include <libheif/heif.h>

class QIODevice;

// Turning the planes a HEIF codec decodes (luma and chroma, often with chroma at half the size) into
// the RGB picture the composition scales. libheif would do this itself, but it first makes chroma
// planes of the full size and holds them with its RGB result: half as much memory again as the
// picture. Here each pixel is computed once, straight into the picture, on all the machine's cores.

// The picture of `planes`: Format_RGB888, or with an alpha plane `withAlpha` (Format_RGBA8888 or its
// premultiplied form, as stored). The colours follow the colour description's matrix and range
// (`nclx`; null for none: BT.601 at full range, as libheif assumes); chroma stored at half the size
// is shared by the pixels it covers, as libheif does. Deeper planes are reduced to 8 bits. A null
// picture when the layout is one this does not know (libheif then converts it itself); raises
// PictureError when the memory for the picture cannot be had.
QImage pictureFromPlanes(const heif_image *planes, const heif_color_profile_nclx *nclx, QImage::Format withAlpha);

// The layout libheif is asked to decode into, so that it hands over the codec's own planes: the
// chroma the file's codec configuration names for its primary picture. heif_chroma_undefined when the
// file does not say, or says it in a way this does not read; the device is left where it was.
heif_chroma storedChroma(QIODevice &device);

// What the file's boxes say of its primary picture: its size (ispe) and how many pictures it is made
// of (the tiles of a grid); of every picture made of others (the primary one, its alpha picture, an
// overlay's grids), the most parts one has and the parts of all together, and the size of the largest
// part, or of the primary picture when it is made of none. Empty sizes and no tiles where the file
// does not say; the device is left where it was.
struct HeifLayout {
    QSize picture;
    int tiles = 0;
    int mostTilesOfAny = 0;
    int allTiles = 0;
    QSize largestPart;
};
HeifLayout heifLayout(QIODevice &device);

// Phones write their photos as grids of 512-pixel tiles; the largest picture decoded whole
// (MaxWholePixels) takes 1024 of them. Each tile costs a codec of its own, and libheif's reading of
// the file alone grows with their number, whatever their size: a file of a megabyte can name tens of
// thousands of tiny ones, which would take minutes. An alpha picture may be a grid of its own, as many
// tiles again. A file beyond that is refused before libheif reads it.
constexpr int MostHeifTiles = 1024;
inline bool hasTooManyTiles(const HeifLayout &layout)
{
    return layout.mostTilesOfAny > MostHeifTiles || layout.allTiles > 2 * MostHeifTiles;
}
