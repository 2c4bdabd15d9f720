#include "picture/format_module.h"

#include "picture/picture_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>

namespace {

// Modules, once loaded, stay: the pictures they decode may keep pixels that only they can release.
std::mutex modulesLock;
std::map<std::string, const PictureFormat *> loadedModules;

[[noreturn]] void notInstalled(const QString &why)
{
    throw PictureError("no decoder for this kind of picture is installed: " + why.toStdString());
}

// Beside the program, where the build puts the modules, then where an install puts them (relative
// to the program, so that an install moved elsewhere still finds them).
QStringList modulePaths(const char *file)
{
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString folder = QFileInfo(program).absolutePath();
    const QString name = QString::fromUtf8(file);
    return {folder + QLatin1Char('/') + name,
            QDir::cleanPath(folder + QStringLiteral("/" PELLAVO_MODULES_FROM_BINDIR "/") + name)};
}

const PictureFormat *loaded(const char *file, const char *entry)
{
    const QStringList paths = modulePaths(file);
    // The first that is there is loaded; a module that is there but cannot be loaded is named
    // rather than passed over. When none is there, the loader says so of the installed one.
    QString path = paths.last();
    for (const QString &candidate : paths)
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    // Every reference is resolved now, so that a module that does not fit the program fails here
    // with the loader's reason instead of in the middle of a picture.
    void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        notInstalled(QString::fromLocal8Bit(dlerror()));
    dlerror();
    const auto give = reinterpret_cast<FormatModuleEntry>(dlsym(module, entry));
    if (!give)
        notInstalled(path + QStringLiteral(": ") + QString::fromLocal8Bit(dlerror()));
    const PictureFormat *format = give(PELLAVO_MODULE_VERSION);
    if (!format || !format->decode)
        notInstalled(path + QStringLiteral(": not the module of this version of Pellavo (" PELLAVO_MODULE_VERSION ")"));
    return format;
}

} // namespace

const PictureFormat &formatModule(const char *file, const char *entry, FormatModuleEntry linked)
{
    if (linked)
        return *linked(PELLAVO_MODULE_VERSION);
    const std::lock_guard<std::mutex> hold(modulesLock);
    const PictureFormat *&format = loadedModules[file];
    if (!format)
        format = loaded(file, entry);
    return *format;
}
