#include "widgets/layout_scale.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFocusFrame>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {

// The design font: 9 points at 96 dots per inch.
constexpr double DesignFontPixels = 12.0;

QString shownText(QString text) { return text.remove(QLatin1Char('&')); }

bool isContainer(const QWidget *widget)
{
    return qobject_cast<const QGroupBox *>(widget) || widget->metaObject() == &QWidget::staticMetaObject;
}

int scaled(int value, double scale) { return int(std::lround(value * scale)); }

} // namespace

TextRoom buttonRoom(const QAbstractButton *button)
{
    const QStyle *style = button->style();
    const double text = QFontMetricsF(button->font()).horizontalAdvance(shownText(button->text()));
    if (qobject_cast<const QRadioButton *>(button))
        return {style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
                    + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button) + text,
                double(button->width())};
    // The caption is drawn inside the button's frame, centred.
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button)
                      + style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button);
    return {text + 2 * frame + 2, double(button->width())};
}

TextRoom labelRoom(const QLabel *label, int width)
{
    return {QFontMetricsF(label->font()).horizontalAdvance(label->text()), double(width)};
}

TextRoom numberBoxRoom(const QLineEdit *box, const QString &widest, int width)
{
    // What the box keeps besides its text does not grow with the scale, which makes this a little
    // generous.
    return narrowedRoom(box, widest, width, box->width() - textWidthOf(box));
}

TextRoom groupTitleRoom(const QGroupBox *group, const QWidget *firstRow)
{
    // The title stands at the top; the first row's text is centred in its row.
    const double title = QFontMetricsF(group->font()).height();
    return {1.5 * title, firstRow->y() + firstRow->height() / 2.0};
}

TextRoom textHeightRoom(const QWidget *control, int frame)
{
    // Digits and kana need the ascent; the descent below the line may fall on the frame.
    return {QFontMetricsF(control->font()).ascent() + 2.0 * frame, double(control->height())};
}

double layoutScale(const QFont &font, const QList<TextRoom> &rooms)
{
    double scale = std::max(1.0, QFontInfo(font).pixelSize() / DesignFontPixels);
    for (const TextRoom &room : rooms)
        scale = std::max(scale, room.needed / std::max(1.0, room.room));
    return scale;
}

void scaleLayout(QWidget *container, double scale)
{
    if (scale == 1.0)
        return;
    for (QObject *object : container->children()) {
        auto *control = qobject_cast<QWidget *>(object);
        if (!control || control->isWindow() || qobject_cast<const QFocusFrame *>(control))
            continue;
        const QRect designed = control->geometry();
        const int left = scaled(designed.left(), scale);
        const int top = scaled(designed.top(), scale);
        const QRect placed(left, top, scaled(designed.left() + designed.width(), scale) - left,
                           scaled(designed.top() + designed.height(), scale) - top);
        if (control->minimumSize() == control->maximumSize()) {
            control->setFixedSize(placed.size());
            control->move(placed.topLeft());
        } else {
            control->setGeometry(placed);
        }
        if (isContainer(control))
            scaleLayout(control, scale);
    }
}

void condenseNumberBox(QLineEdit *box, const QString &widest, int width)
{
    condenseText(box, widest, width - (box->width() - textWidthOf(box)));
}

namespace {

// The font narrowed just enough for the text to fit the width, or as far as allowed.
QFont condensedFont(QFont font, const QString &text, int width)
{
    // Whole pixels, as the control lays its text out.
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed <= width)
        return font;
    int stretch = std::max(int(NarrowestLabel * 100), int(std::floor(100.0 * width / needed)));
    for (;;) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(text) <= width || stretch <= NarrowestLabel * 100)
            break;
        --stretch;
    }
    return font;
}

} // namespace

TextRoom narrowedRoom(const QWidget *control, const QString &text, int width, int overhead)
{
    const QFont font = condensedFont(control->font(), text, width - overhead);
    return {double(QFontMetrics(font).horizontalAdvance(text) + overhead), double(width)};
}

void condenseText(QWidget *control, const QString &text, int width)
{
    control->setFont(condensedFont(control->font(), text, width));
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
