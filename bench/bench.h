// bench.h - the parts of the benchmark program: the heightmap load and its floor, the real
// viewer's start-up, the frame paths, each run in a child process of its own, and the
// heap-allocation counter.
#pragma once

#include <cstdint>
#include <string>

// The viewer's Terrain::loadHeightmap on one heightmap, patch size 8: its first call in this
// process.
struct LoadResult {
    int32_t size = 0;
    int32_t patches = 0;
    double seconds = 0.0;
    int32_t nodes = 0;
    int32_t leaves = 0;
    int64_t leafEntries = 0;
    double peakMegabytes = 0.0;  // the process's peak resident memory, the load and no more
};

// What the load cannot go below: the file mapped and the same vertex list written straight
// into fresh memory.
struct LoadFloorResult {
    double seconds = 0.0;
};

// The real viewer started headless on a scene: runViewer until its first frame is drawn.
struct ViewerResult {
    double firstFrameSeconds = 0.0;  // from the call of runViewer to the first frame finished
    double peakMegabytes = 0.0;      // the process's peak resident memory at the end
    int32_t messageBoxes = 0;        // boxes the viewer showed (none on a good scene)
};

// One way of drawing a frame's patches, per frame.
struct PathTimes {
    double finishMean = 0.0;  // until glFinish returns: the pixels are drawn
    double finishP95 = 0.0;
    double submitMean = 0.0;  // until the last GL call returns
    double submitP95 = 0.0;
};

// The frame paths over a seeded flight.
struct FrameResult {
    int32_t frames = 0;
    PathTimes walk;    // frustum extraction, then Terrain::draw: the viewer's own path
    PathTimes arrays;  // the same patches by one glDrawArrays from client arrays
    PathTimes list;    // the same patches from one display list, compiled beforehand
    double verticesMean = 0.0;  // sent per frame
    int64_t verticesMax = 0;
    // Per frame of the viewer's path, every thread, from glClear to glFinish.
    double ourNews = 0.0;       // operator new called from our own code
    double ourMallocs = 0.0;    // the C allocation functions called from our own code
    double otherNews = 0.0;     // operator new from the libraries (the driver's C++ parts)
    double otherMallocs = 0.0;  // the C allocation functions from the libraries
    double deletes = 0.0;
    double frees = 0.0;
    bool mallocCounted = false;  // false where the C functions are left unwrapped
    std::string renderer;
};

// Each false when the measurement could not be made.
bool measureLoad(const char* path, int32_t size, LoadResult& result);
bool measureLoadFloor(const char* path, int32_t size, LoadFloorResult& result);
// Runs the viewer in `directory`, which holds options.txt, scene.txt and Data/Font.
bool measureViewer(const char* directory, ViewerResult& result);
// Flies `frames` frames over the heightmap, textured with the TGA image.
bool measureFrames(const char* heightmap, int32_t size, const char* texture, int frames,
                   FrameResult& result);

// --- the level-of-detail path (lod_bench.cpp) ---------------------------------------------

// Where the camera is for a run of frames: the whole map in view, or the seeded flight.
enum class FrameView { wholeMap, flight };

// The levels the reports count chunks of, the finest first.
constexpr int benchLevels = 16;

// A run of frames of the level-of-detail path, or of today's path beside it.
struct LodFrameResult {
    int32_t frames = 0;
    PathTimes times;             // frustum extraction and the terrain's draw, per frame
    double trianglesMean = 0.0;  // sent per frame
    int64_t trianglesMax = 0;
    double chunksMean = 0.0;                    // level of detail only
    double chunksAtLevel[benchLevels] = {};     // mean per frame, level of detail only
    double ourNews = 0.0;     // per frame, from glClear to glFinish, our own code
    double ourMallocs = 0.0;
    bool mallocCounted = false;
};

// The level-of-detail path on a size x size map, textured, at `pixels` of error.
bool measureLodFrames(const char* heightmap, int32_t size, int32_t bits, float vertical,
                      const char* texture, int frames, float pixels, FrameView view,
                      LodFrameResult& result);
// Today's path on the same views, patch size 2 (one vertex a sample over what it covers).
bool measurePatchFrames(const char* heightmap, int32_t size, const char* texture, int frames,
                        FrameView view, LodFrameResult& result);

// LodTerrain::load, its first call in this process, on every core.
struct LodLoadResult {
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    int64_t chunks = 0;
    int32_t levels = 0;
};
bool measureLodLoad(const char* heightmap, int32_t size, int32_t bits, LodLoadResult& result);
// What that load cannot go below: the file's bytes read into fresh memory, once.
bool measureLodLoadFloor(const char* heightmap, LoadFloorResult& result);

// The process's peak resident memory in bytes so far, or 0 when the system does not tell.
int64_t peakResidentBytes();

namespace allocations {
struct Counts {
    int64_t ourNews = 0;
    int64_t otherNews = 0;
    int64_t ourMallocs = 0;
    int64_t otherMallocs = 0;
    int64_t deletes = 0;
    int64_t frees = 0;
};
// Counts from the next call on, on every thread: operator new and delete in all their forms,
// and malloc, calloc, realloc, reallocarray, posix_memalign, aligned_alloc, memalign, valloc,
// pvalloc and free.
void start();
void stop();
Counts counts();
// Whether the C functions are counted in this build (not under a sanitizer, which brings its
// own allocator).
bool mallocCounted();
}  // namespace allocations
