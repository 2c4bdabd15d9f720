#include "widgets/fit_text.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {

constexpr int NarrowestStretch = 75;
constexpr qreal SmallestPointSize = 6.0;

// How much wider than its room the widest text is in the font: at most 1 when all fit.
qreal worstRatio(const QFont &font, const QList<TextRoom> &rooms)
{
    const QFontMetricsF metrics(font);
    qreal worst = 0;
    for (const TextRoom &room : rooms)
        worst = std::max(worst, metrics.horizontalAdvance(room.text) / std::max(1, room.width));
    return worst;
}

} // namespace

void fitTexts(const QList<TextRoom> &rooms)
{
    if (rooms.isEmpty())
        return;
    QFont font = rooms.constFirst().widget->font();
    qreal ratio = worstRatio(font, rooms);
    if (ratio <= 1)
        return;
    // The width follows the stretch closely; the loop takes up what rounding leaves.
    int stretch = std::max(NarrowestStretch, int(std::floor(100 / ratio)));
    for (;;) {
        font.setStretch(stretch);
        ratio = worstRatio(font, rooms);
        if (ratio <= 1 || stretch == NarrowestStretch)
            break;
        --stretch;
    }
    while (ratio > 1 && font.pointSizeF() > SmallestPointSize) {
        font.setPointSizeF(std::max(SmallestPointSize, font.pointSizeF() - 0.5));
        ratio = worstRatio(font, rooms);
    }
    for (const TextRoom &room : rooms)
        room.widget->setFont(font);
}

int textWidthOf(const QLineEdit *box)
{
    // Qt keeps two pixels between a text box's contents and its text on either side.
    constexpr int LineEditMargin = 2;
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect contents =
        box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).marginsRemoved(box->textMargins());
    // The box scrolls its text once the caret after the last letter would leave the text's line.
    const int caret = box->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, box);
    return contents.width() - 2 * LineEditMargin - caret;
}
