#include "picture/heif_decoder.h"
#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstdint>

// Any bytes as a HEIF (HEIC or AVIF) file: the decoder either gives a picture of a size it accepts, or raises
// PictureError. Nothing else may happen.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Large claimed sizes are the decoder's own business; decoding them in full only slows the search.
    setPictureMemoryCeiling(qint64(32) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    try {
        const QImage picture = decodeHeif(buffer);
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
            __builtin_trap();
    } catch (const PictureError &) {
    }
    return 0;
}
