// interruption.cpp - the signals that stop an import.
#include "interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "import_error.h"

namespace {

volatile std::sig_atomic_t signalled = 0;

// The staged paths, each ended by a zero byte, then an empty one, then the folders made to
// hold them, likewise: in fixed storage, as a signal handler may not allocate, and read only
// while `armed`.
char stagedPaths[16384];
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// Removes `name` in the folder `at` and, when it is a folder, everything in it, with calls a
// signal handler may make. Deep trees are left: the staging folder is two folders deep.
void removeTree(int at, const char* name, int depth) {
    if (unlinkat(at, name, 0) == 0 || errno == ENOENT) return;
    const int folder = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    // Entries removed while the folder is read may hide others: read it again from the start
    // until a pass finds nothing left to remove.
    for (int pass = 0; pass < 64 && depth < 16; ++pass) {
        alignas(8) char entries[4096];
        bool removed = false;
        lseek(folder, 0, SEEK_SET);
        for (;;) {
            const ssize_t bytes = getdents64(folder, entries, sizeof entries);
            if (bytes <= 0) break;
            for (ssize_t offset = 0; offset < bytes;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + offset);
                offset += entry->d_reclen;
                const char* child = entry->d_name;
                if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0) continue;
                removeTree(folder, child, depth + 1);
                removed = true;
            }
        }
        if (!removed) break;
    }
    close(folder);
    unlinkat(at, name, AT_REMOVEDIR);
}

void removeStaged() {
    if (!armed.load()) return;
    const char* path = stagedPaths;
    for (; *path != '\0'; path += std::strlen(path) + 1) removeTree(AT_FDCWD, path, 0);
    for (++path; *path != '\0'; path += std::strlen(path) + 1) rmdir(path);
}

// The first signal asks the import to stop and clean up; a second one ends it at once.
void noteSignal(int number) {
    if (signalled != 0) {
        const int reason = errno;
        removeStaged();
        static const char line[] = "tarvok-import: interrupted; nothing written\n";
        if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {
            // Nothing more can be said.
        }
        errno = reason;
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    signalled = 1;
}

}  // namespace

void stopOnSignals() {
    std::signal(SIGINT, noteSignal);
    std::signal(SIGTERM, noteSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, noteSignal);
#endif
}

bool interrupted() { return signalled != 0; }

void throwIfInterrupted() {
    if (interrupted()) throw ImportError("interrupted; nothing written");
}

bool removeOnSecondSignal(const std::vector<std::string>& staged,
                          const std::vector<std::string>& parents) {
    armed.store(false);
    size_t length = 2;
    for (const std::string& path : staged) length += path.size() + 1;
    for (const std::string& parent : parents) length += parent.size() + 1;
    if (length > sizeof stagedPaths) return false;
    char* at = stagedPaths;
    auto keep = [&at](const std::string& path) {
        std::memcpy(at, path.c_str(), path.size() + 1);
        at += path.size() + 1;
    };
    for (const std::string& path : staged) {
        if (!path.empty()) keep(path);
    }
    *at++ = '\0';
    for (const std::string& parent : parents) {
        if (!parent.empty()) keep(parent);
    }
    *at = '\0';
    armed.store(true);
    return true;
}

void forgetStaging() { armed.store(false); }
