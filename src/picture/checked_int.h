#pragma once

#include "picture/picture_error.h"

#include <QtNumeric>

// 32-bit signed arithmetic that raises PictureError on overflow instead of wrapping.
inline qint32 checkedMul(qint32 a, qint32 b)
{
    qint32 result = 0;
    if (qMulOverflow(a, b, &result))
        throw PictureError("overflow");
    return result;
}

inline qint32 checkedAdd(qint32 a, qint32 b)
{
    qint32 result = 0;
    if (qAddOverflow(a, b, &result))
        throw PictureError("overflow");
    return result;
}
