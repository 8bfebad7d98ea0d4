// scene_file.cpp - a bounded scan of "%s %d %d %d %s".
#include "app/scene_file.h"

#include <cctype>
#include <cstdio>

namespace {

// Reads one word of at most 254 characters. A word that goes on past the buffer is refused,
// not cut: a cut path would silently name another file. Returns 1, 0 (refused) or EOF.
int scanPath(std::FILE* file, char* buffer) {
    const int result = std::fscanf(file, " %254s", buffer);
    if (result != 1) {
        return result;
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
