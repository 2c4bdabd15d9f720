#pragma once

#include <QImage>
#include <QSize>

// The picture resampled to exactly `size` with a three-lobed Lanczos filter, the whole picture onto
// the whole result. Sharper and far less aliased than Qt's smooth scaling when a large photo shrinks
// a lot. The rows are shared out among the machine's cores. Pictures with transparency are filtered
// premultiplied, so transparent pixels do not bleed their colour; the result is then
// Format_ARGB32_Premultiplied, otherwise Format_RGB32. A null result means no memory.
QImage lanczosScaled(const QImage &picture, QSize size);

// The same, written straight into `area` of `target`, which must lie inside it and be of the format
// the result would have; no picture of the result's size is made. Raises std::bad_alloc when the
// memory for its working rows cannot be had.
void lanczosScaledInto(const QImage &picture, QImage &target, QRect area);
