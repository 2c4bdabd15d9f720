/*
 * Makes JPEGs for tests and alters them without decoding. encodeJpeg stores a picture, such as the
 * one busyPicture draws, in a chosen layout. The other functions rest on walkMarkers, which hands
 * a visitor the type and position of the markers it meets, so that they can patch the frame
 * header, repeat a scan or count scans.
 */
#include "jpeg_support.h"

#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <vector>

QByteArray encodeJpeg(const QImage &picture, const JpegLayout &layout, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The standard handler ends the process on an error, so a failed encoding does not return.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    const bool grey = layout.space == JCS_GRAYSCALE;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The order matters: the defaults depend on in_color_space, and jpeg_set_colorspace resets the
    // sampling factors, so those come after both.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, layout.space);
    jpeg_set_quality(&info, quality, TRUE);
    info.comp_info[0].h_samp_factor = layout.across;
    info.comp_info[0].v_samp_factor = layout.down;
    if (layout.progressive)
        jpeg_simple_progression(&info);
    // A nonzero number of rows wins, as libjpeg then works out the interval from it.
    info.restart_in_rows = layout.restartRows;
    info.restart_interval = JDIMENSION(layout.restartMcus);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(picture.width()) * 3);
    while (info.next_scanline < info.image_height) {
        // Reads pixels as QRgb, so the picture needs a 32-bit format.
        const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < picture.width(); ++x) {
            if (grey) {
                row[x] = JSAMPLE(qGray(in[x]));
            } else {
                row[3 * x] = JSAMPLE(qRed(in[x]));
                row[3 * x + 1] = JSAMPLE(qGreen(in[x]));
                row[3 * x + 2] = JSAMPLE(qBlue(in[x]));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and size are final once compression has finished. libjpeg allocated the buffer with
    // malloc, hence the free.
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

QImage busyPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int ripple = int(40 * std::sin(x * 0.05) * std::cos(y * 0.07));
            // The ripple of up to 40 either way would leave 0 to 255 near the edges without
            // clamping. Blue alternates in squares of 16 pixels: 60 at (0, 0), 200 at (16, 0).
            row[x] = qRgb(std::clamp(x * 255 / width + ripple, 0, 255), std::clamp(y * 255 / height - ripple, 0, 255),
                          (x / 16 + y / 16) % 2 ? 200 : 60);
        }
    }
    return picture;
}

namespace {

// The markers of a JPEG in order, each with its position; entropy-coded data is stepped over.
template <typename Visit> void walkMarkers(const QByteArray &jpeg, Visit visit)
{
    // Starts after the two bytes of the start-of-image marker.
    qsizetype at = 2;
    const auto byte = [&](qsizetype i) { return uchar(jpeg.at(i)); };
    while (at + 2 <= jpeg.size()) {
        if (byte(at) != 0xFF) {
            ++at;
            continue;
        }
        const uchar marker = byte(at + 1);
        // Fill bytes, stuffed zeros and restart markers have no length to skip by.
        if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            ++at;
            continue;
        }
        visit(marker, at);
        if (marker == 0xD9 || at + 4 > jpeg.size())
            return;
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // leads to 20.
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is neither stuffing nor a restart.
            while (at + 1 < jpeg.size()
                   && !(byte(at) == 0xFF && byte(at + 1) != 0x00 && !(byte(at + 1) >= 0xD0 && byte(at + 1) <= 0xD7)))
                ++at;
        }
    }
}

} // namespace

QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    walkMarkers(jpeg, [&](uchar marker, qsizetype at) {
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // Marker, length and precision take 5 bytes, so the height is at 5 and the width at 7.
            // Overwriting them in place leaves the walk's positions valid.
            qToBigEndian<quint16>(quint16(height), jpeg.data() + at + 5);
            qToBigEndian<quint16>(quint16(width), jpeg.data() + at + 7);
        }
    });
    return jpeg;
}

QByteArray withScans(const QByteArray &progressive, int scans)
{
    qsizetype lastScan = -1, end = -1;
    int count = 0;
    walkMarkers(progressive, [&](uchar marker, qsizetype at) {
        if (marker == 0xDA) {
            lastScan = at;
            ++count;
        } else if (marker == 0xD9) {
            end = at;
        }
    });
    if (lastScan < 0 || end < 0)
        qFatal("not a JPEG with scans");
    // Tables defined before the last scan are not copied; they stay in force for the repeats. With
    // 10 scans and 12 wanted it is appended twice, and with 10 or fewer wanted not at all.
    const QByteArray scan = progressive.mid(lastScan, end - lastScan);
    QByteArray out = progressive.left(end);
    out.reserve(out.size() + scan.size() * std::max(0, scans - count) + 2);
    for (int i = count; i < scans; ++i)
        out += scan;
    return out + QByteArray("\xFF\xD9", 2);
}

int scanCount(const QByteArray &jpeg)
{
    int count = 0;
    walkMarkers(jpeg, [&](uchar marker, qsizetype) { count += marker == 0xDA; });
    return count;
}
