// Preloaded into the real program by an end-to-end test: reading a file whose path contains the
// text in PELLAVO_TEST_HELD waits for as long as the file named by PELLAVO_TEST_GATE exists. That
// makes a decode as slow as the test wants, on whichever thread reads the picture.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isHeld(int fd)
{
    const char *held = std::getenv("PELLAVO_TEST_HELD");
    if (!held || !*held || fd < 0)
        return false;
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return std::strstr(target, held) != nullptr;
}

void waitForTheGate()
{
    const char *gate = std::getenv("PELLAVO_TEST_GATE");
    struct stat st {};
    while (gate && stat(gate, &st) == 0)
        usleep(10000);
}

} // namespace

extern "C" {

ssize_t read(int fd, void *buffer, size_t count)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (isHeld(fd))
        waitForTheGate();
    return real(fd, buffer, count);
}

ssize_t __read_chk(int fd, void *buffer, size_t count, size_t) { return read(fd, buffer, count); }
}
