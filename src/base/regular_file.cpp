// regular_file.cpp - the regular-file check before an input file is opened.
#include "base/regular_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

std::FILE* openRegularFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    // Windows' fopen does not block on a name, but a device name (CON, NUL, COM1) or a
    // directory must still count as missing, as it does on the other systems.
    struct _stat64 status;
    if (_stat64(path, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return nullptr;
    std::FILE* file = std::fopen(path, mode);
    if (file == nullptr) return nullptr;
    // The name may have been replaced between the two looks: what was opened decides.
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

#else

std::FILE* openRegularFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    // A look at the name first keeps devices from being opened at all: opening one can have
    // effects of its own (a terminal, a tape, a modem line).
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    // O_NONBLOCK: should the name have become a FIFO since the look, open returns at once
    // instead of waiting for a writer; fstat then refuses it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode);
    if (file == nullptr) close(fd);
    return file;
}

#endif

int64_t openFileSize(std::FILE* file) {
#if defined(_WIN32)
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0) return -1;
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return -1;
#endif
    return static_cast<int64_t>(status.st_size);
}

bool seekOpenFile(std::FILE* file, int64_t offset) {
#if defined(_WIN32)
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}
