#include "platform/desktop/lxqt_wallpaper.h"

#include "platform/desktop/fresh_name.h"
#include "platform/desktop/run_program.h"

#include <utility>

LxqtWallpaper::LxqtWallpaper(QString program)
    : m_program(std::move(program))
{
}

bool LxqtWallpaper::set(const QString &path)
{
    if (path.isEmpty())
        return runProgram(m_program, {QStringLiteral("--wallpaper-mode=color")});
    // pcmanfm-qt keeps a picture it has loaded under its file name, so each set names a new file.
    FreshName shown(path);
    if (!runProgram(m_program,
                    {QStringLiteral("--set-wallpaper=") + shown.path(), QStringLiteral("--wallpaper-mode=fit")}))
        return false;
    shown.keep();
    return true;
}
