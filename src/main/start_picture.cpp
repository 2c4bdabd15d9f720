/*
 * Settles a path and a target in steps: the saved bitmap at the display's size is the default, the
 * settings file may replace both, and the command line may then replace the path alone. Later
 * steps overwrite earlier ones, so their order decides the result. The target then goes to
 * drawSizeFor, whose function maps a picture's own size to its drawn size.
 */
#include "main/start_picture.h"

#include "base/blanks.h"
#include "main/command_line.h"
#include "picture/canvas.h"
#include "platform/file_system.h"
#include "platform/module1.h"
#include "platform/platform.h"
#include "state/composition.h"
#include "state/long_path.h"
#include "state/settings_file.h"

#include <QFile>

#include <exception>

namespace {

// Reading further down a history than this would take longer than the guess could save.
constexpr qint32 MaxPositionRead = 10000;

} // namespace

std::optional<StartPicture> likelyStartPicture(const Platform &platform)
{
    const FileSystem &fileSystem = *platform.fileSystem;
    const QSize display = platform.module1->displaySize();
    const QString wallfile = trimBlanks(platform.programFolder + QStringLiteral("/PV_saved.bmp"));
    const QString inifile = trimBlanks(platform.programFolder + QStringLiteral("/Pellavo.ini"));
    QString stored = inifile;
    // The read-only folder counts only while the program folder has no settings file; with
    // neither, the defaults stand.
    if (!platform.readOnlyProgramFolder.isEmpty() && !fileSystem.fileExists(inifile)) {
        const QString beside = trimBlanks(platform.readOnlyProgramFolder + QStringLiteral("/Pellavo.ini"));
        if (fileSystem.fileExists(beside))
            stored = beside;
    }

    QString current = wallfile;
    QSize target = display;
    if (fileSystem.fileExists(stored)) {
        QFile file(stored);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        SettingsReader reader(file);
        const SettingsValues &values = reader.values();
        // A position equal to the count selects no entry, so the saved bitmap stays. With count 3
        // and position 2, two paths are skipped and the third is taken.
        if (values.position < values.count) {
            if (values.position < 0 || values.position > MaxPositionRead)
                return std::nullopt;
            for (qint32 i = 0; i < values.position; ++i)
                if (!reader.nextPath())
                    return std::nullopt;
            const std::optional<QString> entry = reader.nextPath();
            if (!entry)
                return std::nullopt;
            current = *entry;
            ChangeLongfile(current, fileSystem);
        }
        target = QSize(values.state.xx, values.state.yy);
        // A target of 0 × 0 is kept; drawSizeFor answers it with an empty size.
        if (!target.isNull() && !composableSize(target.width(), target.height()))
            target = display;
        // A missing picture discards the stored target too, even one that passed the check above.
        if (!fileSystem.fileExists(current)) {
            current = wallfile;
            target = display;
        }
    }
    if (const std::optional<CommandLineWords> line = commandLineWords(platform.arguments))
        current = line->current;
    if (current.isEmpty() || !fileSystem.fileExists(current))
        return std::nullopt;
    ChangeLongfile(current, fileSystem);
    return StartPicture{current, target};
}

PictureHolder::DrawSize drawSizeFor(int xx, int yy)
{
    // Captured by value, so the function can outlive this call.
    return [xx, yy](QSize picture) {
        if (xx <= 0 || yy <= 0)
            return QSize();
        try {
            return Canvas::snappedRect(destinationPixels(picture, xx, yy)).size();
        } catch (const std::exception &) {
            // SizeChange meets the same fault and reports it where it always has.
            return QSize();
        }
    };
}
