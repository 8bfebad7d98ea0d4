// file_look_up.cpp - the look-up order over bounded buffers.
#include "base/file_look_up.h"

#include <cstring>
#include <initializer_list>

namespace {

bool isSeparator(char c, PathRules rules) {
    return c == '/' || (rules == PathRules::windows && c == '\\');
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool hasDrive(const char* path, PathRules rules) {
    // The letter test comes first so that an empty path stops at its terminator and path[1] is
    // never read beyond it.
    return rules == PathRules::windows && isDriveLetter(path[0]) && path[1] == ':';
}

}  // namespace

bool isAbsolutePath(const char* path, PathRules rules) {
    return path != nullptr && (isSeparator(path[0], rules) || hasDrive(path, rules));
}

size_t folderLength(const char* path, PathRules rules) {
    if (path == nullptr) {
        return 0;
    }
    // A drive counts as folder even with no separator after it: under Windows' rules "C:x" gives
    // 2, and "C:\a\b.txt" goes from 2 to 3 to 5.
    size_t length = hasDrive(path, rules) ? 2 : 0;
    for (size_t i = length; path[i] != '\0'; ++i) {
        if (isSeparator(path[i], rules)) {
            length = i + 1;
        }
    }
    return length;
}

bool joinPath(const char* folder, const char* name, char* out, size_t outSize) {
    if (outSize == 0) {
        return false;
    }
    out[0] = '\0';
    const size_t folderSize = std::strlen(folder);
    const size_t nameSize = std::strlen(name);
    // Compared without adding, so that no length can wrap.
    if (folderSize >= outSize || nameSize >= outSize - folderSize) {
        return false;
    }
    std::memcpy(out, folder, folderSize);
    // The extra byte is name's terminator, which the test above left room for: with outSize 8 and
    // a folder of 3, a name of 4 fits and one of 5 is refused.
    std::memcpy(out + folderSize, name, nameSize + 1);
    return true;
}

const char* lookUpFile(const char* path, const LookUpFolders& folders, PathRules rules,
                       bool (*exists)(const char* path), char (&found)[lookedUpPathSize]) {
    if (isAbsolutePath(path, rules) || exists(path)) {
        // The result is the caller's own pointer here and `found` is not written, so read the
        // returned path, not the buffer.
        return path;
    }
    for (const char* folder : {folders.scene, folders.installed, folders.program}) {
        if (folder != nullptr && folder[0] != '\0' &&
            joinPath(folder, path, found, sizeof found) && exists(found)) {
            return found;
        }
    }
    // A failed try may have left its joined path here.
    found[0] = '\0';
    return path;
}
