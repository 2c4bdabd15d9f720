#include "main/command_line.h"
#include "main/real_platform.h"
#include "main/start_up.h"
#include "platform/desktop/restore_mode.h"
#include "platform/program_info.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

bool namesFile(const QString &word) { return QFileInfo::exists(word); }

void print(std::FILE *stream, const QString &text) { std::fputs(text.toUtf8().constData(), stream); }

} // namespace

int main(int argc, char *argv[])
{
    // Started by the X11 login entry: show the wallpaper again and end, with no window.
    if (const auto restored = RestoreMode::runIfRequested(argc, argv))
        return *restored;
    // Options are answered before anything else: no window, no settings file, no other instance.
    const CommandLineRequest request = readCommandLine(programWords(argc, argv), namesFile);
    switch (request.kind) {
    case CommandLineRequest::Help:
        print(stdout, usageText());
        return 0;
    case CommandLineRequest::Version:
        print(stdout,
              versionText(ProgramInfo::versionMajor(), ProgramInfo::versionMinor(), ProgramInfo::versionRevision()));
        return 0;
    case CommandLineRequest::UnknownOption:
        print(stderr, unknownOptionText(request.option));
        return 2;
    case CommandLineRequest::Run:
        break;
    }
    // Every other word is a picture path. Qt would take a file called "-reverse" or "-style" for one
    // of its own options and swallow it, so it sees the program's name alone.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    prepareApplication();
    return runProgram(realPlatform(request.words), request.words);
}
