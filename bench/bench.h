// bench.h - the parts of the benchmark program: the start-up and frame measurements, each run
// in a child process of its own, and the heap-allocation counter.
#pragma once

#include <cstdint>
#include <string>

// One start-up measurement on one heightmap, patch size 8.
struct StartUpResult {
    int32_t size = 0;
    int32_t patches = 0;
    double readSeconds = 0.0;   // reading the file and making the vertex list (median)
    double buildSeconds = 0.0;  // the octree build alone (median)
    int32_t nodes = 0;
    int32_t leaves = 0;
    int64_t leafEntries = 0;
    double peakMegabytes = 0.0;  // the process's peak resident memory
};

// The frame path over a seeded flight.
struct FrameResult {
    int32_t frames = 0;
    double walkMean = 0.0;  // drawVisible plus the batch, seconds
    double walkP95 = 0.0;
    double arrayMean = 0.0;  // the same patches from one client vertex array
    double arrayP95 = 0.0;
    double verticesMean = 0.0;  // sent per frame
    int64_t verticesMax = 0;
    double allocationsPerFrame = 0.0;       // operator new, every thread, in the frame path
    double mallocsPerFrame = 0.0;           // malloc and its kin on the drawing thread
    bool mallocCounted = false;             // false where the counting wrapper is left out
    std::string renderer;
};

// Loads the heightmap `rounds` times in this process; false when it cannot be read.
bool measureStartUp(const char* path, int32_t size, int rounds, StartUpResult& result);
// Flies `frames` frames over the heightmap, textured with the TGA image.
bool measureFrames(const char* heightmap, int32_t size, const char* texture, int frames,
                   FrameResult& result);

// The process's peak resident memory in bytes so far, or 0 when the system does not tell.
int64_t peakResidentBytes();

namespace allocations {
// Counts from the next call on: operator new from every thread, and malloc, calloc, realloc
// and aligned allocation from the calling thread.
void start();
void stop();
int64_t newCount();
int64_t mallocCount();
// Whether malloc and its kin are counted in this build (not under a sanitizer, which brings
// its own allocator).
bool mallocCounted();
}  // namespace allocations
