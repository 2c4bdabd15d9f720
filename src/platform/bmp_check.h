#pragma once

#include <QByteArray>
#include <QtGlobal>

// Whether a BMP file of the given size holds all the pixel data its header announces. Qt decodes a
// cut-short BMP as black without complaint, so the loader asks this first. Headers it cannot judge
// (compressed data without a stated size) pass.
bool bmpDataComplete(const QByteArray &header, qint64 fileSize);
