#pragma once

#include "picture/picture_error.h"
#include "picture/picture_memory.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>

// The set-up every picture fuzz target shares: an application for Qt's readers, with its warnings
// silenced (Qt warns about every oddity of a broken picture; at thousands of inputs a second that
// drowns the fuzzer's own report), and a small memory ceiling, since large claimed sizes are the
// decoders' own business and decoding them in full only slows the search.
inline void initialisePictureFuzzing(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    setPictureMemoryCeiling(qint64(32) << 20);
}

// Any bytes through one decoder: it either gives a picture of a size it accepts, or raises
// PictureError. Nothing else may happen.
inline int fuzzDecoder(const uint8_t *data, size_t size, QImage (*decode)(QIODevice &))
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    try {
        const QImage picture = decode(buffer);
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
            __builtin_trap();
    } catch (const PictureError &) {
    }
    return 0;
}
