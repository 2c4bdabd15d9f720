// Preloaded into a test's child process: every flush to disk fails as on a disk that reports an
// input/output error, while writes themselves succeed. Only a writer that checks the flush notices.
#include <cerrno>

extern "C" {

int fsync(int)
{
    errno = EIO;
    return -1;
}

int fdatasync(int)
{
    errno = EIO;
    return -1;
}
}
