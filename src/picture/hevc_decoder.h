#pragma once

// libheif's own HEVC decoder starts libde265 with a single worker thread, so a HEIC photo decodes on
// one core however many the machine has. This puts in its place one that gives libde265 the
// machine's cores, where the stream lets it use them (x265 codes rows that can be decoded in
// parallel). Registered with libheif once for the whole program; later calls do nothing.
void useAllCoresHevcDecoder();

// While one lives, the HEVC pictures libheif decodes on this thread get the cores. libheif decodes a
// single picture on the thread that asks for it, and the tiles of a grid picture several at once on
// threads of its own (heif_context_set_max_decoding_threads): those share the cores already, and
// libde265's threads would only get in their way.
// Whether a picture decoded on this thread now may have the cores (one of these lives here); the
// AV1 decoder asks too.
bool pictureOnAllCoresHere();

class HevcOnAllCores {
public:
    HevcOnAllCores();
    ~HevcOnAllCores();
    HevcOnAllCores(const HevcOnAllCores &) = delete;
    HevcOnAllCores &operator=(const HevcOnAllCores &) = delete;

private:
    bool m_before;
};
