/*
 * Reads a PNG through Qt's reader, turning a refused size or failed read into a null picture.
 */
#include "picture/png_deep.h"

#include "picture/decoded_picture.h"
#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include <QImageReader>
#include <QIODevice>

QImage readDeepPng(QIODevice &device)
{
    const qint64 start = device.pos();
    QImageReader reader(&device, "png");
    const QSize size = reader.size();
    QImage picture;
    try {
        checkDecodedSize(size.width(), size.height(), 8);
        // Four channels of 16 bits take eight bytes: 4000 by 3000 pixels ask for 96,000,000 bytes.
        const QtReaderAllowance allowance(qint64(size.width()) * size.height() * 8);
        if (!reader.read(&picture))
            picture = QImage();
    } catch (const PictureError &) {
        picture = QImage();
    }
    if (picture.isNull())
        device.seek(start);
    return picture;
}
