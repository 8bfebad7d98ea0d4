// fuzz_file.h - the temporary files a fuzz target rewrites for every input, so that the reader
// under test opens a real file by name from fopen on.
//
// They live in memory where there is such a place (/dev/shm), since a disk file costs most of
// each run, and each is written in place through a descriptor kept open for the whole run, not
// created anew per input.
//
// path(): one file for a reader that takes any path. It is unlinked at once and reached
// through /proc/self/fd, so a crashing run leaves nothing behind.
// scratch: files of fixed names in a directory of the process's own, for a reader that opens
// a name of its own choosing in the working directory, which it then runs in.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzfile {

// Memory first; the temporary directory only where there is no /dev/shm to write to.
inline std::string scratchRoot() {
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* dir = getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// The file's whole content becomes data[0, size): written over the old bytes and then cut to
// length, so that the memory behind the file is reused, not freed and taken again.
inline bool writeAll(int file, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(file, data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return ftruncate(file, static_cast<off_t>(size)) == 0;
}

inline int& descriptor() {
    static int file = -1;
    return file;
}

// The path to open, or empty when no temporary file could be made.
inline const std::string& path(const char* name) {
    static std::string tempPath;
    if (descriptor() >= 0) return tempPath;
    std::string pattern = scratchRoot() + "/" + name + "-XXXXXX";
    descriptor() = mkstemp(&pattern[0]);
    if (descriptor() < 0) return tempPath;
    unlink(pattern.c_str());
    tempPath = "/proc/self/fd/" + std::to_string(descriptor());
    return tempPath;
}

inline bool writeAll(const uint8_t* data, size_t size) { return writeAll(descriptor(), data, size); }

// An unclosed FILE stays reachable from the C library's list, out of the leak checker's
// sight; a lowest free descriptor that moved up during the run shows it instead.
inline int lowestFreeDescriptor(int open) {
    const int probe = dup(open);
    close(probe);
    return probe;
}

inline int lowestFreeDescriptor() { return lowestFreeDescriptor(descriptor()); }

// A directory of the process's own, made on first use, for a reader that opens a fixed
// relative name: the reader runs with it as the working directory (inside), and the process
// moves back to its own at once. libFuzzer reads its corpus and writes what it finds outside
// the input's run, from the process's own directory, so relative paths given to it keep
// working; what it writes while an input runs (a crash's artifact) it must be given absolute
// (fuzz_args.h). The directory and its files are removed at a normal exit; a crash leaves
// them, holding the input it came from.
namespace scratch {

constexpr int maxFiles = 4;

// Plain storage: the removal runs from atexit, when static objects may already be destroyed.
struct State {
    char dir[4096];
    int dirFile;   // the directory, open
    int homeFile;  // the working directory the process was started in, open
    const char* names[maxFiles];
    int count;
};

inline State& state() {
    static State s;
    return s;
}

inline void removeAll() {
    for (int i = 0; i < state().count; ++i) unlinkat(state().dirFile, state().names[i], 0);
    rmdir(state().dir);
}

inline bool make(const char* name) {
    static const bool made = [name] {
        const std::string pattern = scratchRoot() + "/" + name + "-XXXXXX";
        if (pattern.size() >= sizeof state().dir) return false;
        pattern.copy(state().dir, pattern.size());
        state().dir[pattern.size()] = '\0';
        if (mkdtemp(state().dir) == nullptr) return false;
        std::atexit(removeAll);
        state().dirFile = open(state().dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        state().homeFile = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return state().dirFile >= 0 && state().homeFile >= 0;
    }();
    return made;
}

// A file of that name (a string that outlives the run) in the directory, kept open for
// writeAll; -1 when it cannot be made.
inline int file(const char* name) {
    if (state().count == maxFiles) return -1;
    const int fd = openat(state().dirFile, name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) state().names[state().count++] = name;
    return fd;
}

// Runs read() with the directory as the working directory; false when it could not move
// there or back.
template <typename Read>
bool inside(const Read& read) {
    if (fchdir(state().dirFile) != 0) return false;
    read();
    return fchdir(state().homeFile) == 0;
}

}  // namespace scratch

}  // namespace fuzzfile
