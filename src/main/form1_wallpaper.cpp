#include "main/form1.h"

#include "picture/bmp_file.h"
#include "picture/canvas.h"
#include "platform/common_dialog.h"
#include "platform/desktop/desktop_log.h"
#include "platform/desktop/desktop_wallpaper.h"
#include "platform/desktop/fresh_name.h"
#include "platform/file_system.h"
#include "widgets/busy_cursor.h"
#include "widgets/image_control.h"
#include "platform/message_service.h"
#include "picture/picture_error.h"
#include "preview/form2.h"
#include "state/wallpaper_bitmaps.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>

#include <cerrno>
#include <exception>

namespace {

const QString SetFailedText = QStringLiteral("壁紙の設定に失敗しました。");

// Why a copy could not be saved, in the user's words; the system's own text where no plainer one fits.
QString saveFailureCause(const QString &path, int systemError)
{
    switch (systemError) {
    case EACCES:
    case EPERM:
        return QStringLiteral("この場所に書き込む権限がありません");
    case EROFS:
        return QStringLiteral("この場所は読み取り専用です");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクの空き容量が足りません");
    case ENOENT:
    case ENOTDIR:
        // A folder of the system's own (/proc) says the same of a file it cannot hold.
        if (QFileInfo(QFileInfo(path).absolutePath()).isDir())
            return QStringLiteral("この場所にはファイルを作成できません");
        return QStringLiteral("保存先のフォルダが見つかりません");
    case EISDIR:
        return QStringLiteral("同じ名前のフォルダがあります");
    case ENAMETOOLONG:
        return QStringLiteral("ファイル名が長すぎます");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます");
    case EIO:
        return QStringLiteral("ディスクへの書き込み中にエラーが発生しました");
    case 0:
        return QStringLiteral("書き込みに失敗しました");
    default:
        return qt_error_string(systemError);
    }
}

} // namespace

void Form1::connectWallpaperHandlers()
{
    // The commands on the composed picture act on the one being decoded, once it is there.
    connect(SetBtn, &QPushButton::clicked, this, [this] { whenLoaded([this] { SetBtn_Click(); }, true); });
    connect(DelBtn, &QPushButton::clicked, this, &Form1::DelBtn_Click);
    connect(IDM_SAVE, &QAction::triggered, this, [this] { whenLoaded([this] { IDM_SAVE_Click(); }, true); });
    connect(Image1, &ImageControl::clicked, this, [this] { whenLoaded([this] { Image1_Click(); }, true); });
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
        if (done) {
            removeMonitorBitmaps(wallfile);
            // Nor does the desktop show the names it was handed for the primary's bitmap any more.
            removeFreshNames(wallfile);
        }
    }
    if (!done)
        m_platform.messages->inform(this, SetFailedText);
}

void Form1::IDM_SAVE_Click()
{
    // A failure of the dialog ends the command without a message, only a line on standard error;
    // a copy that could not be written is reported, and the current picture stays what it was.
    const QString before = m_state.curfile;
    QString failure;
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
    } catch (const BitmapSaveError &error) {
        qWarning("cannot save a copy as %s: %s", qUtf8Printable(m_state.curfile), error.what());
        failure = m_state.curfile + QLatin1Char('\n') + QStringLiteral("このファイルに保存できませんでした")
                  + QLatin1Char('\n') + saveFailureCause(m_state.curfile, error.systemError());
        m_state.curfile = before;
    } catch (const std::exception &error) {
        qWarning("cannot save a copy as %s: %s", qUtf8Printable(m_state.curfile), error.what());
    }
    if (!failure.isEmpty())
        m_platform.messages->inform(this, failure);
}

void Form1::Image1_Click()
{
    auto *preview = new Form2(Picture2->snapshot(), this, *m_platform.module1);
    Form2Window = preview;
    preview->showPreview();
}
