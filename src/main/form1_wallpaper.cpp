#include "main/form1.h"

#include "picture/bmp_file.h"
#include "picture/canvas.h"
#include "platform/common_dialog.h"
#include "platform/desktop/desktop_log.h"
#include "platform/desktop/desktop_wallpaper.h"
#include "platform/file_system.h"
#include "widgets/busy_cursor.h"
#include "widgets/image_control.h"
#include "platform/message_service.h"
#include "platform/replacing_file.h"
#include "picture/picture_error.h"
#include "preview/form2.h"
#include "state/wallpaper_bitmaps.h"

#include <QAction>
#include <QPushButton>

#include <exception>

namespace {

const QString SetFailedText = QStringLiteral("壁紙の設定に失敗しました。");

} // namespace

void Form1::connectWallpaperHandlers()
{
    connect(SetBtn, &QPushButton::clicked, this, &Form1::SetBtn_Click);
    connect(DelBtn, &QPushButton::clicked, this, &Form1::DelBtn_Click);
    connect(IDM_SAVE, &QAction::triggered, this, &Form1::IDM_SAVE_Click);
    connect(Image1, &ImageControl::clicked, this, &Form1::Image1_Click);
}

void Form1::SetBtn_Click()
{
    bool done = false;
    QList<MonitorBitmap> monitors;
    {
        const BusyCursor busy;
        try {
            writeWallpaperBitmap(Picture2->snapshot(), wallfile);
            monitors = writeMonitorBitmaps(*Picture1, Picture2->backColor(), Picture2->drawableSize(), wallfile,
                                           m_platform.module1->monitors());
            done = true;
        } catch (const std::exception &error) {
            // Without a complete bitmap the desktop keeps the wallpaper it has.
            desktopFailure(QStringLiteral("Pellavo"), QStringLiteral("writing the wallpaper bitmap ") + wallfile,
                           QString::fromLocal8Bit(error.what()));
        }
        done = done && m_platform.desktop->setPerMonitor(wallfile, toQColor(m_state.fillColor()), monitors);
    }
    if (!done)
        m_platform.messages->inform(this, SetFailedText);
}

void Form1::DelBtn_Click()
{
    bool done = false;
    {
        const BusyCursor busy;
        done = m_platform.desktop->set(QString(), toQColor(m_state.fillColor()));
        if (done)
            removeMonitorBitmaps(wallfile);
    }
    if (!done)
        m_platform.messages->inform(this, SetFailedText);
}

void Form1::IDM_SAVE_Click()
{
    // Every failure ends the command without a message, only a line on standard error; what was done
    // before it stays done.
    try {
        CommonDialog2->ShowSave();
        m_state.curfile = CommonDialog2->FileName;
        if (m_state.curfile.isEmpty())
            return;
        if (m_platform.fileSystem->fileExists(m_state.curfile)) {
            const QString question = m_state.curfile + QLatin1Char('\n')
                                     + QStringLiteral("このファイルはすでに存在しています") + QLatin1Char('\n')
                                     + QStringLiteral("上書きしますか？");
            if (!m_platform.messages->askYesNo(this, question))
                return;
        }
        const BusyCursor busy;
        saveBmp(Picture2->snapshot(), m_state.curfile);
    } catch (const std::exception &error) {
        qWarning("cannot save a copy as %s: %s", qUtf8Printable(m_state.curfile), error.what());
    }
}

void Form1::Image1_Click()
{
    auto *preview = new Form2(Picture2->snapshot(), this, *m_platform.module1);
    Form2Window = preview;
    preview->showPreview();
}
