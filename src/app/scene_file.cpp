// scene_file.cpp - a bounded scan of "%s %d %d %d %s".
#include "app/scene_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Reads one word of at most 254 characters. A word that goes on past the buffer, or that
// holds a NUL byte, is refused rather than cut: a cut path would silently name another file.
// Returns 1, 0 (refused) or EOF.
int scanPath(std::FILE* file, char* buffer) {
    int length = 0;
    if (std::fscanf(file, " ") == EOF) {
        return EOF;
    }
    const int result = std::fscanf(file, "%254s%n", buffer, &length);
    if (result != 1) {
        return result;
    }
    if (std::strlen(buffer) != static_cast<size_t>(length)) {
        return 0;
    }
    const int next = std::fgetc(file);
    if (next == EOF) {
        return 1;
    }
    std::ungetc(next, file);
    return std::isspace(next) ? 1 : 0;
}

}  // namespace

SceneRead readSceneFile(const char* path, SceneFile& scene) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return SceneRead::unreadable;
    }
    SceneRead read = SceneRead::incomplete;
    int result = scanPath(file, scene.heightmapPath);
    if (result == 0) {
        read = SceneRead::unreadable;
    } else if (result == 1 &&
               std::fscanf(file, "%d %d %d", &scene.w, &scene.h, &scene.s) == 3) {
        result = scanPath(file, scene.texturePath);
        if (result == 0) {
            read = SceneRead::unreadable;
        } else if (result == 1) {
            read = SceneRead::complete;
        }
    }
    std::fclose(file);
    return read;
}
