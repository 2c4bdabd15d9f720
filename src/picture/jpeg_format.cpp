#include "picture/colour_description.h"
#include "picture/picture_format.h"

#include <QIODevice>

#include <map>

namespace {

bool isJpeg(const QByteArray &head) { return head.startsWith("\xFF\xD8\xFF"); }

ColourDescription jpegColourOf(QIODevice &device)
{
    // The segments up to the first scan, read one by one: APP2 "ICC_PROFILE\0" segments, each with
    // its sequence number and the count of segments, and Adobe's APP14, which says the inks are inverted.
    std::map<int, QByteArray> parts;
    int partCount = 0;
    bool broken = false;
    bool adobe = false;
    qint64 at = 2;
    for (int count = 0; count < 10000; ++count) {
        const QByteArray head = bytesAt(device, at, 4);
        if (head.size() < 4 || uchar(head[0]) != 0xFF) {
            broken = !parts.empty();
            break;
        }
        const uchar marker = uchar(head[1]);
        if (marker == 0xFF) {
            ++at; // a fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const int length = uchar(head[2]) << 8 | uchar(head[3]);
        if (length < 2) {
            broken = !parts.empty();
            break;
        }
        if (marker == 0xE2 || marker == 0xEE) {
            const QByteArray segment = bytesAt(device, at + 4, length - 2);
            if (segment.size() != length - 2) {
                broken = true;
                break;
            }
            if (marker == 0xE2 && segment.size() >= 14 && segment.startsWith(QByteArray("ICC_PROFILE\0", 12))) {
                const int sequence = uchar(segment[12]), total = uchar(segment[13]);
                if (sequence < 1 || sequence > total || (partCount && total != partCount) || parts.count(sequence))
                    broken = true;
                partCount = total;
                parts.emplace(sequence, segment.mid(14));
            } else if (marker == 0xEE && segment.startsWith("Adobe")) {
                adobe = true;
            }
        }
        at += 2 + length;
    }
    ColourDescription description;
    description.invertedInks = adobe;
    if (parts.empty())
        return description;
    if (broken || int(parts.size()) != partCount) {
        description.damage = "its ICC_PROFILE segments are missing or out of order";
        return description;
    }
    for (const auto &[sequence, part] : parts)
        description.icc += part;
    return description;
}

} // namespace

// Held encoded by the picture holder and decoded at the size each composition needs (see
// jpeg_scaler.h), so it has no whole decode here.
extern const PictureFormat JpegFormat{"JPEG", isJpeg, jpegColourOf, nullptr};
