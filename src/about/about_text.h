#pragma once

#include <QString>

// The About box's caption for a program title: the title directly followed by "のﾊﾞｰｼﾞｮﾝ情報".
QString aboutCaption(const QString &title);

// "ﾊﾞｰｼﾞｮﾝ " and the three numbers in plain digits, so revision 0041 reads 41.
QString versionLine(int major, int minor, int revision);
