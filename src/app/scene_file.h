// scene_file.h - the scene file: which heightmap, how large, how it is cut, which texture.
#pragma once

// Room for a path of 254 characters and its terminator.
constexpr int scenePathBufferSize = 255;

struct SceneFile {
    char heightmapPath[scenePathBufferSize];
    int w;
    int h;
    int s;
    char texturePath[scenePathBufferSize];
};

enum class SceneRead {
    complete,    // all five values were read
    incomplete,  // the file ended before the fifth value
    unreadable,  // not opened, nothing scanned, or a path too long for its buffer
};

// Scans the five values; on anything but complete, the fields the file did not supply are
// left as they were and must not be used.
SceneRead readSceneFile(const char* path, SceneFile& scene);
