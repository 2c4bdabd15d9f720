#pragma once

#include <QByteArray>
#include <QSize>

// Pictures of the newer kinds made to hurt a loader, and legitimate ones a loader used to refuse,
// made in the test where the file would be large.

// HEIF grid pictures put together around the one coded picture of a small HEIC or AVIF file, every
// tile pointing at the same coded bytes: a grid of thousands of tiles then takes a few bytes a tile.
struct HeifGrid {
    int columns = 1;
    int rows = 1;
    // The picture's size; empty for the tiles' size times their number.
    QSize picture;
    // The size the boxes give each tile; empty for the coded picture's own.
    QSize tile;
    // A second grid item beside the primary one, hidden, made of this many of the same tiles.
    int otherGridTiles = 0;
};

// The file; empty when `single` is not a HEIF file of one picture with one extent of data.
QByteArray heifGridFile(const QByteArray &single, const HeifGrid &grid);

// An RGB PNG of side × side pixels at `bitDepth` (8 or 16) bits a channel, with a chunk that
// describes its colours when `colourChunk` names one (gAMA, cICP), whose one data stream goes on
// after the rows with `zeroMiB` MiB of zeros, a thousand times smaller packed; the checksums are
// right.
QByteArray pngWithDataAfterRows(int side, int zeroMiB, int bitDepth = 8, const char *colourChunk = nullptr,
                                const QByteArray &colour = {});

// An animated WebP on a canvas of `canvas`, with two small lossless frames.
QByteArray animatedWebp(QSize canvas);
