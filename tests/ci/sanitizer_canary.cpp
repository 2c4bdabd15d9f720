#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Makes the fault named on its command line, so that the sanitizer build can show it fails on one.
int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    volatile int big = INT_MAX - std::atoi("0");
    if (std::strcmp(argv[1], "leak") == 0) {
        char *lost = static_cast<char *>(std::malloc(4096));
        std::snprintf(lost, 4096, "%d", big);
        lost = nullptr;
        return 0;
    }
    if (std::strcmp(argv[1], "overflow") == 0) {
        char *buffer = static_cast<char *>(std::malloc(16));
        buffer[16 + std::atoi("0")] = 1;
        std::free(buffer);
        return 0;
    }
    if (std::strcmp(argv[1], "signed-overflow") == 0) {
        const int wrapped = big + 1;
        std::printf("%d\n", wrapped);
        return 0;
    }
    return 2;
}
