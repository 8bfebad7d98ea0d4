// new_file.cpp - exclusive creation on each system.
#include "base/new_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

std::FILE* createNewFile(const char* path, bool& exists) {
    exists = false;
    if (path == nullptr || path[0] == '\0') return nullptr;
#if defined(_WIN32)
    const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
#endif
    if (fd < 0) {
        exists = errno == EEXIST;
        return nullptr;
    }
#if defined(_WIN32)
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
#else
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
#endif
    // The name was free and is ours: an empty file left under it would take it for nothing.
    if (file == nullptr) std::remove(path);
    return file;
}
