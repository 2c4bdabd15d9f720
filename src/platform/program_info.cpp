/*
 * Picks the program's folders by whether the executable's own folder can be written.
 * programFolder() and readOnlyProgramFolder() make the same test, so while permissions stay as
 * they are the second is empty just when the first gives the executable's folder.
 */
#include "platform/program_info.h"

#include "pellavo_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace ProgramInfo {

QString title() { return QStringLiteral("Pellavo"); }
int versionMajor() { return PELLAVO_VERSION_MAJOR; }
int versionMinor() { return PELLAVO_VERSION_MINOR; }
int versionRevision() { return PELLAVO_VERSION_REVISION; }

namespace {

QString executableFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    // Stopping at one character keeps the root folder "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

bool writable(const QString &folder)
{
    return !folder.isEmpty() && access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

} // namespace

QString programFolder()
{
    QString folder = executableFolder();
    if (writable(folder))
        return folder;
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

QString readOnlyProgramFolder()
{
    const QString folder = executableFolder();
    return writable(folder) ? QString() : folder;
}

QString installedDataFolder()
{
    // cleanPath() works on the text alone, so the folder need not exist.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" PELLAVO_HELP_FROM_BINDIR));
}

} // namespace ProgramInfo
