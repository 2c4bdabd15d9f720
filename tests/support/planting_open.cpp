// Preloaded into a test's child process: the first time the process creates a file whose name is
// that of $PELLAVO_PLANT_BESIDE followed by a dot and more, a symbolic link to $PELLAVO_PLANT_TARGET
// appears at that name just before, as another program racing the writer could make it.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool planted = false;

void plantBefore(const char *path, int flags)
{
    const char *beside = std::getenv("PELLAVO_PLANT_BESIDE");
    const char *target = std::getenv("PELLAVO_PLANT_TARGET");
    if (planted || !beside || !target || !(flags & O_CREAT))
        return;
    const size_t length = std::strlen(beside);
    if (std::strncmp(path, beside, length) != 0 || path[length] != '.')
        return;
    planted = true;
    [[maybe_unused]] const int linked = ::symlink(target, path);
}

using Open = int (*)(const char *, int, ...);

int openWith(const char *name, const char *path, int flags, mode_t mode)
{
    plantBefore(path, flags);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    static Open real64 = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    return (std::strcmp(name, "open64") == 0 && real64 ? real64 : real)(path, flags, mode);
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    return openWith("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    return openWith("open64", path, flags, mode);
}
}
