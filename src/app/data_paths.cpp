// data_paths.cpp - the places of data_paths.h, from the scene path, the platform's program
// folder and the install layout.
#include "app/data_paths.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/build_info.h"
#include "app/installed_data.h"
#include "app/platform/platform.h"
#include "base/regular_file.h"
#include "terrain/tile_layout.h"

namespace {

// Each look-up hands lookUpFile a name, the folders to try and a test that a candidate must pass,
// and returns either the name it was given or the caller's buffer, so the result lives no longer
// than those. The scene's folder is cut afresh from scenePath on every call and nothing is kept
// between calls. scenePath has to be the file that sceneFileOf settles on: from a bare folder
// "maps/alps" the look-ups would search "maps/".
const char* const sceneFileName = "scene.txt";
const char* const optionsFileName = "options.txt";

// What the readers would open: a plain file that can be read.
bool isReadableFile(const char* path) {
    std::FILE* file = openRegularFile(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// A folder that holds a pyramid's index.
bool holdsTileIndex(const char* path) {
    // The candidate is a folder, which isReadableFile alone would turn down, so the index inside
    // it is tested.
    return isReadableFile((std::string(path) + "/" + tileIndexName).c_str());
}

// The scene file's folder, separator included, into folder; "" for a scene in the working
// directory or a folder that does not fit.
void sceneFolderOf(const char* scenePath, char (&folder)[lookedUpPathSize]) {
    folder[0] = '\0';
    const size_t length = folderLength(scenePath, nativePathRules);
    // Strictly less, to leave room for the terminator; a folder cut short would name some other
    // place.
    if (length < sizeof folder) {
        std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(length), scenePath);
    }
}

}  // namespace

std::string sceneFileOf(const char* path) {
    // An empty path leaves here too, before scene.txt could be added to it.
    if (path == nullptr || path[0] == '\0' || isReadableFile(path)) {
        return path != nullptr ? path : "";
    }
    const size_t length = std::strlen(path);
    // "maps/" is all folder, 5 of 5 characters, and takes no second separator; "maps" has none and
    // gets one.
    const bool endsInSeparator = folderLength(path, nativePathRules) == length;
    const char* separator = nativePathRules == PathRules::windows ? "\\" : "/";
    const std::string inside =
        std::string(path) + (endsInSeparator ? "" : separator) + sceneFileName;
    return isReadableFile(inside.c_str()) ? inside : std::string(path);
}

const char* optionsPath(const char* scenePath, char (&found)[lookedUpPathSize]) {
    char sceneFolder[lookedUpPathSize];
    sceneFolderOf(scenePath, sceneFolder);
    return lookUpFile(optionsFileName, LookUpFolders{sceneFolder, nullptr, nullptr},
                      nativePathRules, isReadableFile, found);
}

const char* sceneDataPath(const char* path, const char* scenePath,
                          char (&found)[lookedUpPathSize]) {
    char sceneFolder[lookedUpPathSize];
    sceneFolderOf(scenePath, sceneFolder);
    return lookUpFile(path, LookUpFolders{sceneFolder, nullptr, nullptr}, nativePathRules,
                      isReadableFile, found);
}

const char* pyramidFolderPath(const char* path, const char* scenePath,
                              char (&found)[lookedUpPathSize]) {
    char sceneFolder[lookedUpPathSize];
    sceneFolderOf(scenePath, sceneFolder);
    return lookUpFile(path, LookUpFolders{sceneFolder, nullptr, nullptr}, nativePathRules,
                      holdsTileIndex, found);
}

const char* fontPath(const char* scenePath, char (&found)[lookedUpPathSize]) {
    char sceneFolder[lookedUpPathSize];
    sceneFolderOf(scenePath, sceneFolder);
    char programFolder[lookedUpPathSize];
    char installedFolder[lookedUpPathSize];
    // Emptied first, because joinPath is skipped when the program's folder is unknown and the
    // look-up below reads the array either way.
    installedFolder[0] = '\0';
    if (platformGetProgramFolder(programFolder, sizeof programFolder)) {
        joinPath(programFolder, installedDataFromProgram, installedFolder,
                 sizeof installedFolder);
    } else {
        programFolder[0] = '\0';
    }
    return lookUpFile(fontImagePath,
                      LookUpFolders{sceneFolder, installedFolder, programFolder},
                      nativePathRules, isReadableFile, found);
}
