/*
 * Settles the help file's path by asking the given FileSystem, without opening anything.
 */
#include "about/help_file.h"

#include "platform/file_system.h"

namespace {

const QString HelpName = QStringLiteral("Pellavo.qch");

} // namespace

QString helpFilePath(const QString &programFolder, const QString &installedDataFolder, const FileSystem &fileSystem)
{
    QString beside = programFolder + QLatin1Char('/') + HelpName;
    // An empty data folder must stop here, or the second path would become "/Pellavo.qch".
    if (fileSystem.fileExists(beside) || installedDataFolder.isEmpty())
        return beside;
    const QString installed = installedDataFolder + QLatin1Char('/') + HelpName;
    return fileSystem.fileExists(installed) ? installed : beside;
}
