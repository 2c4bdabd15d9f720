/*
 * Builds the set of services that main hands to runProgram. The services are function-local
 * statics and the returned struct holds plain pointers to them, so the pointers stay valid after
 * the return and copies of the struct share the same objects.
 */
#include "main/real_platform.h"

#include "platform/desktop/desktop_chooser.h"
#include "platform/desktop/desktop_wallpaper.h"
#include "platform/dialog_service.h"
#include "platform/file_system.h"
#include "platform/message_service.h"
#include "platform/module1.h"
#include "platform/program_info.h"
#include "about/qt_help_viewer.h"

Platform realPlatform(const QStringList &arguments)
{
    static PosixFileSystem fileSystem;
    static QtDialogService dialogs;
    static QtMessageService messages;
    static QtModule1 module1;
    static const DesktopEnvironment environment = currentDesktopEnvironment();
    // Built from environment, so it is declared after it; statics go in reverse order, so
    // environment also outlasts it.
    static const std::unique_ptr<DesktopWallpaper> desktop =
        makeDesktopWallpaper(chooseDesktop(environment), environment);
    Platform platform;
    platform.fileSystem = &fileSystem;
    platform.dialogs = &dialogs;
    platform.messages = &messages;
    platform.module1 = &module1;
    platform.desktop = desktop.get();
    platform.programFolder = ProgramInfo::programFolder();
    platform.readOnlyProgramFolder = ProgramInfo::readOnlyProgramFolder();
    platform.arguments = arguments;
    static QtHelpViewer help;
    platform.help = &help;
    platform.installedDataFolder = ProgramInfo::installedDataFolder();
    return platform;
}
