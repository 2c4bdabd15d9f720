#pragma once

// libheif's own AV1 decoder runs dav1d as for video, several frames at once, which for the one frame
// of a picture only multiplies dav1d's buffers (about 140 MiB instead of 80 for an 18-megapixel
// photo, and no quicker). This puts in its place one that decodes a single frame, on all the
// machine's cores. Registered with libheif once for the whole program; later calls do nothing.
void useStillPictureAv1Decoder();
