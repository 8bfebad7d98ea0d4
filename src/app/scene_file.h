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
    unreadable,  // not a regular file or not opened, a read error, nothing scanned, or a
                 // path too long for its buffer
};

// Scans the five values; the three sizes must be 32-bit whole numbers. On anything but
// complete, the fields the file did not supply are left as they were and must not be used.
// An incomplete file writes one line to standard error (an unreadable one is the caller's to
// report, in a box).
SceneRead readSceneFile(const char* path, SceneFile& scene);
