#pragma once

#include <QByteArray>
#include <QtGlobal>

// Decodes a GIF frame's LZW data (its sub-blocks joined, without their length bytes) into `count`
// colour indices at `out`. Several times quicker than giflib's own decoder, which finds each
// string's bytes one at a time on a stack: here each string is written once, straight to its place.
// Codes after the frame's last pixel are ignored, as every reader ignores them. Returns false for
// data that ends too soon or holds a code that cannot occur.
bool decodeGifLzw(const QByteArray &data, int minimumCodeSize, uchar *out, qint64 count);
