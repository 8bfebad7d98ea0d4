// lod_bench.cpp - the level-of-detail path's frames, with the whole map in view and over the
// seeded flight, and today's path on the same views beside it; the level-of-detail load and
// what it cannot go below. Each runs in a child process of its own (tarvok_bench.cpp).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/application.h"
#include "app/platform/platform_headless.h"
#include "app/window.h"
#include "base/opengl.h"
#include "bench.h"
#include "camera/camera.h"
#include "flight.h"
#include "frame_samples.h"
#include "terrain/lod_terrain.h"
#include "terrain/octree.h"
#include "terrain/patch_layout.h"
#include "terrain/terrain.h"
#include "visibility/frustum.h"

namespace {

const int width = 800;
const int height = 600;
// The flight's far plane, as the demo's and today's frame table have it.
const int flightFar = 500;
const int warmUpFrames = 10;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The whole square from 0 to extent in view: from above and beyond its middle edge, looking
// down at its centre at 45 degrees, from far enough that the corners are well inside.
void placeWholeView(Camera& camera, double extent) {
    const float e = static_cast<float>(extent);
    camera.place(e / 2, 1.25f * e, e / 2 + 1.25f * e, e / 2, 0.0f, e / 2, 0.0f, 1.0f, 0.0f);
}

// True when the four corners of the square from 0 to extent are in the frustum.
bool cornersInView(double extent) {
    const float e = static_cast<float>(extent);
    const float corners[4][2] = {{0, 0}, {e, 0}, {0, e}, {e, e}};
    for (const auto& c : corners) {
        if (!frustum.containsPoint(c[0], 0.0f, c[1])) return false;
    }
    return true;
}

// The patches in leaves the walk reaches, counted instead of drawn.
int64_t patchesReached = 0;

void countPatches(const Terrain*, const OctreeNode* leaf) { patchesReached += leaf->patchCount; }

void countInstead(OctreeNode& node) {
    node.drawCallback = countPatches;
    if (!node.subdivided) return;
    for (std::unique_ptr<OctreeNode>& child : node.children) countInstead(*child);
}

// A TGA file's width from its header, or 0.
int32_t tgaWidth(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    unsigned char header[18];
    const bool read = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    return read ? header[12] | header[13] << 8 : 0;
}

int64_t minorFaults() {
    struct rusage usage;
    return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<int64_t>(usage.ru_minflt) : 0;
}

int farPlaneFor(FrameView view, double extent) {
    return view == FrameView::flight ? flightFar : static_cast<int>(4.0 * extent);
}

}  // namespace

bool setUpFrameContext(FrameView view, double extent) {
    if (!headless::makeOffscreenContext(width, height)) return false;
    // As the viewer's start-up leaves the context and the display flags.
    glEnable(GL_DEPTH_TEST);
    resizeViewport(width, height, farPlaneFor(view, extent));
    application.texturing = true;
    application.lighting = false;
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    return true;
}

// Places the camera for frame `frame` of `frames` (negative: warming up) and loads it.
void placeFrame(Camera& camera, FrameView view, const Flight& flight, double extent, int frame,
                int frames) {
    if (view == FrameView::wholeMap) {
        placeWholeView(camera, extent);
    } else {
        flight.place(camera, frame >= 0 ? static_cast<double>(frame) / frames : 0.0);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    camera.applyLookAt();
}

bool measureLodFrames(const char* heightmap, int32_t size, int32_t bits, float vertical,
                      const char* texture, int frames, float pixels, FrameView view,
                      int texelEvery, int64_t triangleBudget, LodFrameResult& result) {
    result = LodFrameResult();
    const double extent = size - 1.0;
    if (frames < 1 || !setUpFrameContext(view, extent)) return false;
    LodTerrain t;
    // TARVOK_BENCH_LIST_BYTES: a bound for the chunks' display lists (the viewer's: none).
    if (const char* bytes = std::getenv("TARVOK_BENCH_LIST_BYTES")) {
        t.listBudget = std::atoll(bytes);
    }
    if (!t.load(heightmap, size, size, HeightFormat{bits, vertical}, pixels)) return false;
    t.triangleBudget = triangleBudget;
    if (!t.setUpTexture(texture)) return false;
    result.textureSide = tgaWidth(texture);
    // One texture over the whole map: a texel is extent / side world units.
    const double texel[2] = {extent / std::max(result.textureSide, 1), extent / 4096.0};
    TexelCount own;
    TexelCount largest;

    const Flight flight(benchFlightSeed, extent);
    Camera camera;
    Samples samples(frames);
    Samples sameFrame(frames);
    allocations::Counts total;
    int64_t faults = 0;
    double pixelsUsed = 0.0;
    int64_t triangles = 0;
    int64_t chunks = 0;
    std::vector<int64_t> perLevel(benchLevels, 0);
    // A run of a few slow frames (seconds each) warms up on as many.
    for (int frame = -std::min(warmUpFrames, frames); frame < frames; ++frame) {
        const int64_t faultsBefore = minorFaults();
        allocations::start();
        placeFrame(camera, view, flight, extent, frame, frames);
        glFinish();
        const Clock::time_point begin = Clock::now();
        frustum.extract();
        t.draw(application.texturing);
        const double submitted = secondsSince(begin);
        glFinish();
        const double finished = secondsSince(begin);
        allocations::stop();
        const int64_t frameFaults = minorFaults() - faultsBefore;
        if (view == FrameView::wholeMap && !cornersInView(extent)) return false;
        if (frame < 0) continue;
        faults += frameFaults;
        pixelsUsed += t.counts.pixels;
        result.pixelsMost = std::max(result.pixelsMost, double(t.counts.pixels));
        {
            // The same frame's triangles, grids and skirts, compiled from the client arrays
            // into one list, untimed, and then called.
            const GLuint list = glGenLists(1);
            const int64_t budget = t.listBudget;
            t.listBudget = 0;
            glNewList(list, GL_COMPILE);
            t.draw(application.texturing);
            glEndList();
            t.listBudget = budget;
            placeFrame(camera, view, flight, extent, frame, frames);
            glFinish();
            const Clock::time_point start = Clock::now();
            glCallList(list);
            const double called = secondsSince(start);
            glFinish();
            sameFrame.add(called, secondsSince(start));
            glDeleteLists(list, 1);
        }
        if (texelEvery > 0 && frame >= frames / 10 && frame % texelEvery == 0) {
            countTexels(&texel[0], false, own);
            countTexels(&texel[1], false, largest);
        }
        samples.add(submitted, finished);
        const allocations::Counts counts = allocations::counts();
        total.ourNews += counts.ourNews;
        total.ourMallocs += counts.ourMallocs;
        total.breakMoves += counts.breakMoves;
        triangles += t.counts.triangles;
        result.trianglesMax = std::max(result.trianglesMax, t.counts.triangles);
        chunks += t.counts.chunks;
        for (int level = 0; level < benchLevels; ++level) {
            perLevel[static_cast<size_t>(level)] += t.counts.chunksAtLevel[level];
        }
    }
    const double n = static_cast<double>(frames);
    result.frames = frames;
    result.times = samples.times();
    result.trianglesMean = static_cast<double>(triangles) / n;
    result.chunksMean = static_cast<double>(chunks) / n;
    for (int level = 0; level < benchLevels; ++level) {
        result.chunksAtLevel[level] = static_cast<double>(perLevel[static_cast<size_t>(level)]) / n;
    }
    result.ourNews = static_cast<double>(total.ourNews) / n;
    result.ourMallocs = static_cast<double>(total.ourMallocs) / n;
    result.breakMoves = static_cast<double>(total.breakMoves) / n;
    result.minorFaults = static_cast<double>(faults) / n;
    result.pixelsMean = pixelsUsed / n;
    result.sameFrameList = sameFrame.times();
    result.mallocCounted = allocations::mallocCounted();
    result.texelShare = own.share();
    result.texelShare4096 = largest.share();
    return true;
}

bool measurePatchFrames(const char* heightmap, int32_t size, const char* texture, int frames,
                        FrameView view, LodFrameResult& result) {
    result = LodFrameResult();
    const int32_t patchSize = 2;
    Terrain t;
    if (!t.loadHeightmap(heightmap, size, size, patchSize) || !t.root) return false;
    const double extent = static_cast<double>(t.patchesX) * patchSize;
    if (frames < 1 || !setUpFrameContext(view, extent)) return false;
    if (!t.setUpTexture(texture, t.patchesX, t.patchesZ, patchSize, true)) return false;

    const Flight flight(benchFlightSeed, extent);
    Camera camera;
    Samples samples(frames);
    int64_t triangles = 0;
    // Today's path takes seconds a frame on a whole map: one frame warms it up.
    for (int frame = -1; frame < frames; ++frame) {
        placeFrame(camera, view, flight, extent, frame, frames);
        glFinish();
        const Clock::time_point begin = Clock::now();
        frustum.extract();
        t.draw(application.texturing);
        const double submitted = secondsSince(begin);
        glFinish();
        const double finished = secondsSince(begin);
        if (view == FrameView::wholeMap && !cornersInView(extent)) return false;
        if (frame < 0) continue;
        samples.add(submitted, finished);
        // What it sent, counted by a second walk.
        patchesReached = 0;
        countInstead(*t.root);
        t.root->drawVisible();
        t.root->selectDrawCallbacks();
        const int64_t sent = patchesReached * trianglesPerPatch;
        triangles += sent;
        result.trianglesMax = std::max(result.trianglesMax, sent);
    }
    result.frames = frames;
    result.times = samples.times();
    result.trianglesMean = static_cast<double>(triangles) / frames;
    return true;
}

bool measureLodLoad(const char* heightmap, int32_t size, int32_t bits, LodLoadResult& result) {
    result = LodLoadResult();
    LodTerrain t;
    // TARVOK_BENCH_LOAD_THREADS: the quadtree built on that many threads (the viewer: one a
    // core).
    const char* threads = std::getenv("TARVOK_BENCH_LOAD_THREADS");
    const Clock::time_point start = Clock::now();
    const bool loaded = t.load(heightmap, size, size, HeightFormat{bits, 1.0f}, 1.0f,
                               threads != nullptr ? std::atoi(threads) : 0);
    result.seconds = secondsSince(start);
    if (!loaded) return false;
    result.chunks = static_cast<int64_t>(t.tree.chunks.size());
    result.levels = t.tree.levelCount();
    result.peakMegabytes = static_cast<double>(peakResidentBytes()) / (1024.0 * 1024.0);
    return true;
}

bool measureLodLoadFloor(const char* heightmap, LoadFloorResult& result) {
    result = LoadFloorResult();
    const Clock::time_point start = Clock::now();
    std::FILE* file = std::fopen(heightmap, "rb");
    if (file == nullptr) return false;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return false;
    }
    const long length = std::ftell(file);
    std::rewind(file);
    if (length <= 0) {
        std::fclose(file);
        return false;
    }
    // Fresh pages, each touched once, by the read that fills it.
    unsigned char* bytes = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(length), 1));
    const bool read = bytes != nullptr &&
                      std::fread(bytes, 1, static_cast<size_t>(length), file) ==
                          static_cast<size_t>(length);
    std::fclose(file);
    result.seconds = secondsSince(start);
    // Read after the clock has stopped, so that the bytes must have been written.
    volatile unsigned char last = read ? bytes[length - 1] : 0;
    (void)last;
    std::free(bytes);
    return read;
}
