#include "jpeg_blocks_check.h"
#include "picture_fuzzing.h"

#include <cstdint>
#include <cstdio>

// Any bytes as a JPEG: the engine's reading of its blocks and their samples (the entropy decoder
// driven by the engine's own loop into its ring, libjpeg's inverse DCT on other threads) must give
// exactly what libjpeg's own decoder gives, at the whole scale and at the smallest, or both refuse.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initialisePictureFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray jpeg = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const int eighths : {8, 1}) {
        const QString difference = jpegBlocksDiffer(jpeg, eighths);
        if (!difference.isEmpty()) {
            std::fprintf(stderr, "at %d eighths: %s\n", eighths, qPrintable(difference));
            __builtin_trap();
        }
    }
    return 0;
}
