/*
 * Puts the composed canvas to use: as the desktop's wallpaper, as a BMP file the user names, or in
 * a preview window. connectWallpaperHandlers ties the controls to the handlers. Setting, saving
 * and previewing each take a snapshot of Picture2 when the command runs, so they use whatever the
 * canvas holds at that moment. For the wallpaper, the bitmap has to be on disk before the desktop
 * is pointed at it.
 */
#include "main/form1.h"

#include "picture/bmp_file.h"
#include "picture/canvas.h"
#include "platform/common_dialog.h"
#include "platform/desktop/desktop_log.h"
#include "platform/desktop/desktop_wallpaper.h"
#include "platform/file_system.h"
#include "widgets/image_control.h"
#include "platform/message_service.h"
#include "wallpaper/form2.h"

#include <QAction>
#include <QPushButton>

#include <exception>

namespace {

const QString SetFailedText = QStringLiteral("壁紙の設定に失敗しました。");

} // namespace

void Form1::connectWallpaperHandlers()
{
    // Call this once, after the controls exist: a second call would connect each signal again, and
    // one click would run its handler twice.
    connect(SetBtn, &QPushButton::clicked, this, &Form1::SetBtn_Click);
    connect(DelBtn, &QPushButton::clicked, this, &Form1::DelBtn_Click);
    connect(IDM_SAVE, &QAction::triggered, this, &Form1::IDM_SAVE_Click);
    connect(Image1, &ImageControl::clicked, this, &Form1::Image1_Click);
}

void Form1::SetBtn_Click()
{
    try {
        saveBmp(Picture2->snapshot(), wallfile);
    } catch (const std::exception &error) {
        // Without a complete bitmap the desktop keeps the wallpaper it has.
        desktopFailure(QStringLiteral("Pellavo"), QStringLiteral("writing the wallpaper bitmap ") + wallfile,
                       QString::fromLocal8Bit(error.what()));
        m_platform.messages->inform(this, SetFailedText);
        return;
    }
    // This stands outside the try: a refused setting is known by the false result, and the bitmap
    // already written stays in wallfile.
    if (!m_platform.desktop->set(wallfile, QColor(r, g, b)))
        m_platform.messages->inform(this, SetFailedText);
}

void Form1::DelBtn_Click()
{
    if (!m_platform.desktop->set(QString(), QColor(r, g, b)))
        m_platform.messages->inform(this, SetFailedText);
}

void Form1::IDM_SAVE_Click()
{
    // Every failure ends the command without a word; what was done before it stays done.
    try {
        CommonDialog2->ShowSave();
        curfile = CommonDialog2->FileName;
        if (curfile.isEmpty())
            return;
        // The question comes before any writing, so that answering no leaves the existing file as
        // it was.
        if (m_platform.fileSystem->fileExists(curfile)) {
            const QString question = curfile + QLatin1Char('\n') + QStringLiteral("このファイルはすでに存在しています")
                                     + QLatin1Char('\n') + QStringLiteral("上書きしますか？");
            if (!m_platform.messages->askYesNo(this, question))
                return;
        }
        saveBmp(Picture2->snapshot(), curfile);
    } catch (const std::exception &) {
    }
}

void Form1::Image1_Click()
{
    auto *preview = new Form2(Picture2->snapshot(), this, *m_platform.module1);
    Form2Window = preview;
    preview->showPreview();
}
