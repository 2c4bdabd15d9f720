#pragma once

#include <QByteArray>
#include <QString>

// Whether the engine's own reading of a JPEG's blocks (JpegBlocks, with a ring of `ringUnits` units
// of MCUs, from several restarts at once where the file restarts cleanly) gives exactly what libjpeg
// gives: every coefficient the scale eighths/8 uses as
// jpeg_read_coefficients reads it, and every sample as jpeg_read_raw_data makes it at that scale.
// Returns an empty text when they agree or both refuse the file, or when libjpeg has not the memory
// to read it whole (see setPictureMemoryCeiling); else where they part first.
QString jpegBlocksDiffer(const QByteArray &jpeg, int eighths, int ringUnits = 2);
