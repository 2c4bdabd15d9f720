/*
 * Composes the About box's caption and version line purely from the arguments given.
 */
#include "about/about_text.h"

QString aboutCaption(const QString &title) { return title + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"); }

QString versionLine(int major, int minor, int revision)
{
    return QStringLiteral("ﾊﾞｰｼﾞｮﾝ %1.%2.%3").arg(major).arg(minor).arg(revision);
}
