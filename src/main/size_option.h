#pragma once

#include <QtGlobal>

// The size option for a target size: 1 = 640 × 480, 2 = 800 × 600, 3 = 1024 × 768, 4 = 1280 × 960,
// 5 for any other pair.
qint16 sizeOptionFor(qint32 width, qint32 height);
