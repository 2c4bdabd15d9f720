#include "options/frm_options.h"

#include "main/form1.h"
#include "widgets/swatch.h"
#include "picture/canvas.h"
#include "base/conversions.h"
#include "platform/message_service.h"
#include "picture/picture_error.h"
#include "widgets/up_down.h"

#include <QLineEdit>
#include <QScrollBar>

#include <exception>

namespace {
const QString SizeMessage = QStringLiteral("ディスプレイサイズの設定が間違っています");
const QString ColorMessage = QStringLiteral("背景カラーの設定が間違っています");
} // namespace

bool frmOptions::cmdApply_Click()
{
    Form1 &form = m_form1;
    const qint32 previousWidth = form.xx;
    const qint32 previousHeight = form.yy;
    // When the size stage fails, the size from before the click comes back: a turned-down custom
    // size may be one the main window cannot compose or store, and a preset that the message says
    // was wrong must not take over at the next composition or start either.
    const auto rejectSize = [&] {
        form.xx = previousWidth;
        form.yy = previousHeight;
        m_platform.messages->inform(this, SizeMessage);
        return false;
    };

    form.xx = m_size.setx;
    form.yy = m_size.sety;
    if (form.chk == CustomSizeOption) {
        const auto width = lenientToInt32(Text1->text());
        if (!width)
            return rejectSize();
        m_size.usrx = *width;
        const auto height = lenientToInt32(Text2->text());
        if (!height)
            return rejectSize();
        m_size.usry = *height;
        const bool outside = m_size.usry > UpDown2->maximum() || m_size.usry < UpDown2->minimum()
                             || m_size.usrx > UpDown1->maximum() || m_size.usrx < UpDown1->minimum();
        if (outside)
            return rejectSize();
        form.xx = m_size.usrx;
        form.yy = m_size.usry;
    }

    // The custom boxes are remembered even for a preset; both or neither.
    const auto customWidth = lenientToInt32(Text1->text());
    const auto customHeight = lenientToInt32(Text2->text());
    if (!customWidth || !customHeight)
        return rejectSize();
    form.sx = *customWidth;
    form.sy = *customHeight;

    form.r = qint16(HScroll1->value());
    form.g = qint16(HScroll2->value());
    form.b = qint16(HScroll3->value());
    form.Picture2->setBackColor(Frame3->backColor());
    try {
        // Without a picture the composition would not try the new size, and the next picture
        // loaded would then fail to compose and leave the history.
        if (!Canvas::canHold(QSize(form.xx, form.yy)))
            throw PictureError("the canvas cannot have this size");
        form.SizeChange();
    } catch (const std::exception &) {
        // The canvas was cleared before the new size failed; going back to the size that composed
        // keeps the wallpaper, the thumbnail and later pictures usable.
        form.xx = previousWidth;
        form.yy = previousHeight;
        try {
            form.SizeChange();
        } catch (const std::exception &) {
        }
        m_platform.messages->inform(this, ColorMessage);
        return false;
    }
    return true;
}

void frmOptions::cmdOK_Click()
{
    if (cmdApply_Click())
        close();
}

void frmOptions::cmdCancel_Click() { close(); }
