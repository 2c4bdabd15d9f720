/*
 * A size matches a preset only when both sides agree: 800 x 600 gives 2, 600 x 800 gives 5.
 */
#include "state/size_option.h"

qint16 sizeOptionFor(qint32 width, qint32 height)
{
    for (const SizePreset &preset : SizePresets)
        if (preset.width == width && preset.height == height)
            return preset.option;
    return CustomSizeOption;
}

QString presetCaption(const SizePreset &preset)
{
    return QStringLiteral("  %1  x  %2").arg(preset.width).arg(preset.height);
}
