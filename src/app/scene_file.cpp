// scene_file.cpp - a bounded scan of "%s %d %d %d %s".
#include "app/scene_file.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/message_line.h"
#include "base/regular_file.h"
#include "base/whole_number.h"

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

// The three sizes, each a 32-bit whole number; they reach the scene only all together.
bool scanSizes(std::FILE* file, SceneFile& scene) {
    int32_t sizes[3];
    for (int32_t& size : sizes) {
        if (scanWholeNumber(file, size) != 1) return false;
    }
    scene.w = sizes[0];
    scene.h = sizes[1];
    scene.s = sizes[2];
    return true;
}

}  // namespace

SceneRead readSceneFile(const char* path, SceneFile& scene) {
    std::FILE* file = openRegularFile(path, "r");
    if (file == nullptr) {
        return SceneRead::unreadable;
    }
    SceneRead read = SceneRead::incomplete;
    int result = scanPath(file, scene.heightmapPath);
    if (result == 0) {
        read = SceneRead::unreadable;
    } else if (result == 1 && scanSizes(file, scene)) {
        result = scanPath(file, scene.texturePath);
        if (result == 0) {
            read = SceneRead::unreadable;
        } else if (result == 1) {
            read = SceneRead::complete;
        }
    }
    // A read error is a file that could not be read, not one that ended early.
    if (std::ferror(file) != 0) {
        read = SceneRead::unreadable;
    }
    std::fclose(file);
    if (read == SceneRead::incomplete) {
        reportProblem("scene file %s does not hold a heightmap path, three 32-bit whole numbers "
                      "and a texture path; no terrain",
                      path);
    }
    return read;
}
