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
    // The steady clock's reading when the first frame was finished, in seconds since its
    // epoch, which all processes share: the parent times the whole process's start from it.
    double finishedAt = 0.0;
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
    // Per frame, from glClear to glFinish: the C allocator's brk calls, and the process's
    // minor page faults (getrusage, every thread).
    double breakMoves = 0.0;
    double minorFaults = 0.0;
    // The error the frames kept to (above P under a triangle budget), mean and most.
    double pixelsMean = 0.0;
    double pixelsMost = 0.0;
    // Each frame's own triangles compiled into one display list (untimed) and called, on a
    // cleared buffer with the GL idle: the floor of that very frame on this GL.
    PathTimes sameFrameList;
    // With texelEvery: the share of the terrain's pixels that get a texel or more each, with
    // the map's own texture of textureSide texels a side, and with one of 4096 (the most one
    // texture holds); -1 when not measured.
    int32_t textureSide = 0;
    double texelShare = -1.0;
    double texelShare4096 = -1.0;
};

// The level-of-detail path on a size x size map, textured, at `pixels` of error; every
// texelEvery-th frame of the flight's last nine tenths (0: none) its texels are measured.
// With triangleBudget (0: none) the scene's triangles=.
bool measureLodFrames(const char* heightmap, int32_t size, int32_t bits, float vertical,
                      const char* texture, int frames, float pixels, FrameView view,
                      int texelEvery, int64_t triangleBudget, LodFrameResult& result);
// Today's path on the same views, patch size 2 (one vertex a sample over what it covers).
bool measurePatchFrames(const char* heightmap, int32_t size, const char* texture, int frames,
                        FrameView view, LodFrameResult& result);

// The context and camera the frame runs share (lod_bench.cpp): 800 x 600 offscreen, the
// viewer's GL state, the far plane of the view; and frame `frame` of `frames` placed (negative:
// warming up) on a cleared buffer.
class Camera;
class Flight;
bool setUpFrameContext(FrameView view, double extent);
void placeFrame(Camera& camera, FrameView view, const Flight& flight, double extent, int frame,
                int frames);

// --- the paged terrain (tiles_bench.cpp) --------------------------------------------------

// Of the terrain's pixels in the frames measured, those that get at least one texel each.
struct TexelCount {
    int64_t terrainPixels = 0;
    int64_t sharpPixels = 0;
    double share() const {
        return terrainPixels > 0 ? double(sharpPixels) / double(terrainPixels) : -1.0;
    }
};
// Adds the frame just drawn: every pixel whose depth is not the far plane's is the terrain's,
// textured with texels of texelWorld[0] world units; or, with `levels`, the pixel's red
// channel is its texture's level plus one (0: no terrain) and texelWorld is by level.
// A texel at depth d spans texelWorld * s / d pixels along its larger side at most (s the
// projection's pixels a unit at depth 1): it is sharp when that is 1 or less.
void countTexels(const double* texelWorld, bool levels, TexelCount& count);

// The flight over a pyramid scene (the folder make_terrain --tiles writes), at its lod=, with
// a cache of cacheMegabytes.
struct TiledFrameResult {
    int32_t frames = 0;
    PathTimes times;
    double slowest = 0.0;  // the longest frame, to glFinish
    double trianglesMean = 0.0;
    double chunksMean = 0.0;
    double chunksAtLevel[benchLevels] = {};
    // Detail debt: frames that drew chunks coarser than the rule wanted (their tile, or the
    // finer texture's, not resident), the chunks so drawn a frame over those frames, and the
    // spells of such frames in a row: how many, and the median and longest in frames and in
    // milliseconds from a spell's first frame to the first frame without debt.
    int32_t debtFrames = 0;
    double debtChunksMean = 0.0;
    int32_t spells = 0;
    int32_t spellFramesMedian = 0;
    int32_t spellFramesLongest = 0;
    double spellMsMedian = 0.0;
    double spellMsLongest = 0.0;
    bool debtAtEnd = false;  // the last spell had not ended with the flight
    double openSeconds = 0.0;  // TiledTerrain::open: the index and the top levels
    double peakMegabytes = 0.0;  // VmHWM at the end
    double cacheMostMegabytes = 0.0;  // the cache's own count, at most
    double budgetMegabytes = 0.0;
    int64_t evicted = 0;
    double texelShare = -1.0;  // over the frames measured, from the tenth frame on
    int32_t texelFrames = 0;
    double ourNews = 0.0;
    double ourMallocs = 0.0;
    // A frame of steady state after the flight (the camera still, every wanted tile resident,
    // nothing arriving, chunks in view): our own code's allocations, -1 when the cache never
    // settled.
    double steadyNews = -1.0;
    double steadyMallocs = -1.0;
    int64_t steadyChunks = 0;  // drawn in each of those frames
    // A pyramid on a server, over the flight: requests made, bytes received, files asked of
    // the disk cache and found there, files asked for in all, the flight's seconds.
    int64_t requests = 0;
    int64_t wireBytes = 0;
    int64_t diskHits = 0;
    int64_t lookups = 0;
    double flightSeconds = 0.0;
};
bool measureTiledFrames(const char* folder, int frames, int cacheMegabytes, int texelEvery,
                        TiledFrameResult& result);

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
    int64_t breakMoves = 0;  // brk calls by the C allocator: the program break seen to move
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
