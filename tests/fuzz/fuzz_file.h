// fuzz_file.h - one temporary file per fuzz target, rewritten for every input, so that the
// reader under test opens a real file by name from fopen on.
//
// The file is unlinked at once and reached through /proc/self/fd, so a crashing run leaves
// nothing behind; it lives in memory where there is such a place, since a disk file costs
// most of each run.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzfile {

inline int& descriptor() {
    static int file = -1;
    return file;
}

// The path to open, or empty when no temporary file could be made.
inline const std::string& path(const char* name) {
    static std::string tempPath;
    if (descriptor() >= 0) return tempPath;
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(dir) + "/" + name + "-XXXXXX";
    descriptor() = mkstemp(&pattern[0]);
    if (descriptor() < 0) return tempPath;
    unlink(pattern.c_str());
    tempPath = "/proc/self/fd/" + std::to_string(descriptor());
    return tempPath;
}

inline bool writeAll(const uint8_t* data, size_t size) {
    if (ftruncate(descriptor(), 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t written =
            pwrite(descriptor(), data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// An unclosed FILE stays reachable from the C library's list, out of the leak checker's
// sight; a lowest free descriptor that moved up during the run shows it instead.
inline int lowestFreeDescriptor() {
    const int probe = dup(descriptor());
    close(probe);
    return probe;
}

}  // namespace fuzzfile
