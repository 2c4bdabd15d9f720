/*
 * Matches width and height as a pair, so 800 × 480 fits no preset and gives 5.
 */
#include "main/size_option.h"

qint16 sizeOptionFor(qint32 width, qint32 height)
{
    if (width == 640 && height == 480)
        return 1;
    if (width == 800 && height == 600)
        return 2;
    if (width == 1024 && height == 768)
        return 3;
    if (width == 1280 && height == 960)
        return 4;
    return 5;
}
