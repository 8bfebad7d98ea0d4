// file_look_up.h - where a file the viewer names by a path is looked for, in order: the working
// directory, then the scene file's folder, the installed data folder and the program's folder.
// Pure: what exists is asked of the caller, so the order is checked without a file system.
#pragma once

#include <cstddef>

// Which separators and absolute forms a path has: '/' alone, or '/' and '\' with drive
// letters.
enum class PathRules { posix, windows };
#if defined(_WIN32)
constexpr PathRules nativePathRules = PathRules::windows;
#else
constexpr PathRules nativePathRules = PathRules::posix;
#endif

// Room for a folder and a name joined; a join that does not fit is refused, never cut.
constexpr size_t lookedUpPathSize = 1024;

// A path that names the same file from any working directory: "/x"; under Windows' rules also
// "\x" and a drive's "C:x".
bool isAbsolutePath(const char* path, PathRules rules);

// How many leading characters of path are its folder, the last separator (or a drive's colon)
// included: 0 for a bare name.
size_t folderLength(const char* path, PathRules rules);

// folder then name into out[0..outSize); false, out left "", when they do not fit whole.
bool joinPath(const char* folder, const char* name, char* out, size_t outSize);

// The places after the working directory, in the order they are looked in: each a folder that
// ends in its separator, or null (or "") where there is none to look in.
struct LookUpFolders {
    const char* scene;      // the scene file's folder
    const char* installed;  // where the packages put the demo and its font
    const char* program;    // the running program's folder
};

// The path to open for `path`: path itself when it is absolute, when `exists` finds it from the
// working directory, or when no place holds it (the messages then name it as it was given);
// otherwise the first folder that holds it, joined into `found`. A folder whose join would not
// fit is passed over.
const char* lookUpFile(const char* path, const LookUpFolders& folders, PathRules rules,
                       bool (*exists)(const char* path), char (&found)[lookedUpPathSize]);
