#pragma once

#include "picture/picture_memory.h"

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
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    // Why the decode was refused, when it was for a reason of ours rather than libjpeg's.
    const char *refusal = nullptr;
};

// A progressive JPEG is decoded scan by scan, each scan over the whole picture, and a file of a few
// hundred kilobytes can repeat one scan tens of thousands of times. Real files have about a dozen;
// past this many the file is refused, as libjpeg-turbo's own tools do, which holds the decode's work
// to a bounded number of passes over the picture.
constexpr int MaxJpegScans = 500;

[[noreturn]] inline void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager *>(info->err)->jump, 1);
}

// Warnings about damaged data are no failures: libjpeg fills what it cannot read, as Qt does.
inline void jpegQuietMessage(j_common_ptr) {}

// libjpeg calls this as it reads each scan, and as it hands out rows.
inline void jpegCountScans(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxJpegScans) {
        reinterpret_cast<JpegErrorManager *>(info->err)->refusal = "the picture has too many scans";
        jpegErrorExit(info);
    }
}

inline void setUpJpegErrors(jpeg_decompress_struct *info, JpegErrorManager *error)
{
    info->err = jpeg_std_error(&error->pub);
    error->pub.error_exit = jpegErrorExit;
    error->pub.output_message = jpegQuietMessage;
}

// The reason to give when a decode failed.
inline const char *jpegFailure(const JpegErrorManager &error)
{
    return error.refusal ? error.refusal : "the picture cannot be decoded";
}

// Bounds a decompressor's work, once it is created (creating it clears both settings): the scans it
// reads, and its memory, held to what can be had. A progressive JPEG keeps every coefficient of the
// picture, two bytes each, whatever the scale it is decoded at; past the memory it fails cleanly.
inline void limitJpegWork(jpeg_decompress_struct *info)
{
    auto *error = reinterpret_cast<JpegErrorManager *>(info->err);
    error->progress = jpeg_progress_mgr{};
    error->progress.progress_monitor = jpegCountScans;
    info->progress = &error->progress;
    const qint64 room = std::max<qint64>(1, pictureMemoryRoom());
    info->mem->max_memory_to_use = long(std::min<qint64>(room, std::numeric_limits<long>::max()));
}
