#include "picture/heif_decoder.h"
#include "picture_fuzzing.h"

// Any bytes as a HEIF (HEIC or AVIF) file, through its decoder alone.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initialisePictureFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return fuzzDecoder(data, size, decodeHeif); }
