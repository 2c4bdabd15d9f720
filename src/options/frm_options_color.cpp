#include "options/frm_options.h"

#include "options/color_texts.h"
#include "widgets/swatch.h"
#include "platform/common_dialog.h"
#include "base/conversions.h"

#include <QLineEdit>
#include <QScrollBar>

void frmOptions::HScroll_Change(QScrollBar *bar, QLineEdit *box)
{
    // The box's handler then sets the bar to its present value, which signals nothing, so the
    // exchange ends.
    box->setText(QString::number(bar->value()));
    Frame3->setBackColor(colorValue(HScroll1->value(), HScroll2->value(), HScroll3->value()));
}

void frmOptions::ColorText_Change(QLineEdit *box, QScrollBar *bar)
{
    // A text that is no component leaves the bar alone; the box keeps what was typed.
    const auto value = strictToInt16(box->text());
    if (value && *value >= bar->minimum() && *value <= bar->maximum())
        bar->setValue(*value);
}

void frmOptions::Frame3_click()
{
    // The dialog shows the colour under edit, which the scroll bars hold; cancelling it must not
    // take the user's colour away.
    CommonDialog1->Color = colorValue(HScroll1->value(), HScroll2->value(), HScroll3->value());
    if (!CommonDialog1->ShowColor())
        return;
    const qint32 c = qint32(CommonDialog1->Color);
    Frame3->setBackColor(ColorValue(c));
    const auto texts = colorComponentTexts(c);
    Text3->setText(texts[0]);
    Text4->setText(texts[1]);
    Text5->setText(texts[2]);
}
