#pragma once

#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <limits>

// jpeglib.h needs stdio's declarations first.
#include <jpeglib.h>

// How the decoders here meet libjpeg's errors: a fatal one jumps back to the setjmp of the function
// that called libjpeg, so everything that must survive the jump lives outside that function.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] inline void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager *>(info->err)->jump, 1);
}

// Warnings about damaged data are no failures: libjpeg fills what it cannot read, as Qt does.
inline void jpegQuietMessage(j_common_ptr) {}

inline void setUpJpegErrors(jpeg_decompress_struct *info, JpegErrorManager *error)
{
    info->err = jpeg_std_error(&error->pub);
    error->pub.error_exit = jpegErrorExit;
    error->pub.output_message = jpegQuietMessage;
}

// Holds libjpeg to the memory Qt's own reader may use, twice over for its working buffers.
inline void limitJpegMemory(jpeg_decompress_struct *info)
{
    if (const int limitMb = QImageReader::allocationLimit()) {
        const qint64 limit = 2 * qint64(limitMb) * 1024 * 1024;
        info->mem->max_memory_to_use = long(std::min<qint64>(limit, std::numeric_limits<long>::max()));
    }
}
