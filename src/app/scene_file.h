// scene_file.h - the scene file: which heightmap, how large, how it is cut, which texture, and
// the optional words after those five values.
#pragma once

#include <string>

// Room for a path of 254 characters and its terminator.
constexpr int scenePathBufferSize = 255;

struct SceneFile {
    char heightmapPath[scenePathBufferSize];
    int w;
    int h;
    int s;
    char texturePath[scenePathBufferSize];
    // The optional words; each holds its default unless the file gave it (docs/scene-file.md).
    int heightBits;   // heights=: 8 or 16 bits a sample
    float vertical;   // vertical=: world units a height step
    float start[6];   // start=: the eye, then the point it looks at
    float speed;      // speed=: world units a second the movement keys fly
    float lodPixels;  // lod=: screen-space error in pixels; 0 when the word is absent
    // tiles=: the tile pyramid's folder (or address) as the file gives it; empty when absent.
    char tilesPath[scenePathBufferSize];
    int cacheMegabytes;  // cache=: the tile cache's budget in MB; 0 when absent
    float clearance;     // clearance=: the camera's least height above the ground; 0 when absent
    bool holes;          // holes=1: the texture's alpha cuts no-data out of the terrain
    // map=: easting and northing of world (0, 0), metres a world unit across, metres of
    // height at y = 0 and a world unit of y; hasMap false when the word is absent.
    bool hasMap;
    double map[5];
    int triangleBudget;  // triangles=: the level-of-detail path's budget; 0 when absent
};

// The five values' defaults for the words: 8-bit samples one world unit apart, the camera at
// (0, 255, 120) looking at the origin, 50 units a second, no level of detail.
constexpr int defaultHeightBits = 8;
constexpr float defaultVertical = 1.0f;
constexpr float defaultStart[6] = {0.0f, 255.0f, 120.0f, 0.0f, 0.0f, 0.0f};
constexpr float defaultSpeed = 50.0f;
// The smallest budget cache= takes: the top levels of any pyramid and a screenful of tiles.
constexpr int smallestCacheMegabytes = 16;
// The smallest budget triangles= takes: below it not even the coarsest choice fits.
constexpr int smallestTriangleBudget = 1000;
// The triangles= the importer writes into a lod= scene: what Mesa's software renderer draws
// within 100 ms a frame on the 15-core machine we build on, shared with other work
// (docs/level-of-detail.md).
constexpr int interactiveTriangleBudget = 250000;

// Sets every word's field to its default; the five values are left alone.
void assignSceneDefaults(SceneFile& scene);

enum class SceneRead {
    complete,    // all five values were read
    incomplete,  // the file ended before the fifth value
    unreadable,  // not a regular file or not opened, a read error, nothing scanned, or a
                 // path too long for its buffer
};

// Scans the five values; the three sizes must be 32-bit whole numbers. On anything but
// complete, the fields the file did not supply are left as they were and must not be used.
// An incomplete file writes one line to standard error (an unreadable one is the caller's to
// report, in a box). After a complete read the words' fields hold what the file gave or their
// defaults; a word that cannot be used (unknown, malformed, out of range, or given again) is
// named in one standard-error line and ignored.
SceneRead readSceneFile(const char* path, SceneFile& scene);

// The file's text: the five values, then each word whose field differs from its default, on
// one line. What readSceneFile reads back is the same scene.
std::string sceneFileText(const SceneFile& scene);
// Writes sceneFileText to path; false when the file cannot be written whole.
bool writeSceneFile(const char* path, const SceneFile& scene);
