#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdio>

// jpeglib.h needs stdio's declarations first.
#include <jpeglib.h>

// How a test JPEG is stored: its colour space, the brightness samples per colour sample across and
// down, whether it is progressive, and how often it restarts its entropy coding.
struct JpegLayout {
    J_COLOR_SPACE space = JCS_YCbCr;
    int across = 2;
    int down = 2;
    bool progressive = false;
    // Rows of MCUs between restart markers, or else MCUs; none when both are 0.
    int restartRows = 0;
    int restartMcus = 0;
};

// Encodes with libjpeg itself, so that every layout a decoder may meet can be made.
QByteArray encodeJpeg(const QImage &picture, const JpegLayout &layout, int quality = 95);

// A picture with detail everywhere and colour that changes across and down, so that a row or a
// colour sample taken from the wrong place shows.
QImage busyPicture(int width, int height);

// The JPEG with its frame header claiming another size; the data then ends long before the picture
// does, which libjpeg fills in.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height);

// A progressive JPEG with its last scan repeated until the file holds `scans` scans in all.
QByteArray withScans(const QByteArray &progressive, int scans);

// The number of scans a JPEG holds (start-of-scan markers outside the entropy-coded data).
int scanCount(const QByteArray &jpeg);
