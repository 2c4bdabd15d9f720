#include "options/frm_options.h"

#include "base/conversions.h"
#include "platform/message_service.h"
#include "state/composition.h"
#include "state/edited_state.h"
#include "widgets/swatch.h"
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
    ProgramState &state = m_edited.state();
    const qint32 previousWidth = state.xx;
    const qint32 previousHeight = state.yy;
    // When the size stage fails, the size from before the click comes back: a turned-down custom
    // size may be one the main window cannot compose or store, and a preset that the message says
    // was wrong must not take over at the next composition or start either.
    const auto rejectSize = [&] {
        state.xx = previousWidth;
        state.yy = previousHeight;
        m_platform.messages->inform(this, SizeMessage);
        return false;
    };

    state.xx = m_size.setx;
    state.yy = m_size.sety;
    if (state.chk == CustomSizeOption) {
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
        state.xx = m_size.usrx;
        state.yy = m_size.usry;
    }

    // The custom boxes are remembered even for a preset; both or neither.
    const auto customWidth = lenientToInt32(Text1->text());
    const auto customHeight = lenientToInt32(Text2->text());
    if (!customWidth || !customHeight)
        return rejectSize();
    state.sx = *customWidth;
    state.sy = *customHeight;

    state.r = qint16(HScroll1->value());
    state.g = qint16(HScroll2->value());
    state.b = qint16(HScroll3->value());
    m_edited.setCanvasBackColor(Frame3->backColor());
    try {
        // Without a picture the composition would not try the new size, and the next picture
        // loaded would then fail to compose and leave the history.
        requireComposableSize(state.xx, state.yy);
        m_edited.SizeChange();
    } catch (const std::exception &) {
        // The canvas was cleared before the new size failed; going back to the size that composed
        // keeps the wallpaper, the thumbnail and later pictures usable.
        state.xx = previousWidth;
        state.yy = previousHeight;
        try {
            m_edited.SizeChange();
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
