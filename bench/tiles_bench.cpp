// tiles_bench.cpp - the paged terrain (tiles=) over the seeded flight: its frames, the chunks it
// drew coarser than wanted while their tiles were on the way, its memory, and the share of the
// terrain's pixels that get a texel or more each. Runs in a child process of its own
// (tarvok_bench.cpp).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/scene_file.h"
#include "base/opengl.h"
#include "bench.h"
#include "camera/camera.h"
#include "flight.h"
#include "frame_samples.h"
#include "terrain/tiled_terrain.h"
#include "visibility/frustum.h"

namespace {

using Clock = std::chrono::steady_clock;

const int warmUpFrames = 10;
// Steady state after the flight: settled after this many frames in a row that neither wished
// for a tile nor took one in, within at most steadyFramesMost; then this many counted.
const int steadyFramesSettled = 30;
const int steadyFramesMost = 3000;
const int steadyFramesCounted = 100;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 1 x 1 textures whose red is a level plus one: drawn in place of the tiles' textures, they
// show which level's texels each pixel got.
std::vector<GLuint> levelTextures(int32_t levels) {
    std::vector<GLuint> names(static_cast<size_t>(levels), 0);
    glGenTextures(levels, names.data());
    for (int32_t level = 0; level < levels; ++level) {
        const unsigned char texel[4] = {static_cast<unsigned char>(level + 1), 0, 0, 255};
        glBindTexture(GL_TEXTURE_2D, names[static_cast<size_t>(level)]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return names;
}

// The frame drawn again, untimed, each resident tile's texture swapped for its level's, with
// no tile taken in: the same choice, its pixels telling their texture's level.
void drawLevels(TiledTerrain& t, const std::vector<GLuint>& levels) {
    std::vector<std::pair<ResidentTile*, GLuint>> kept;
    kept.reserve(t.cache.tiles.size());
    for (auto& entry : t.cache.tiles) {
        ResidentTile& tile = entry.second;
        kept.emplace_back(&tile, tile.texture);
        tile.texture = levels[static_cast<size_t>(tile.ref.level)];
    }
    const int uploads = t.uploadsPerFrame;
    t.uploadsPerFrame = 0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    t.draw(true);
    glFinish();
    t.uploadsPerFrame = uploads;
    for (const auto& k : kept) k.first->texture = k.second;
}

}  // namespace

void countTexels(const double* texelWorld, bool levels, TexelCount& count) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = viewport[2];
    const int h = viewport[3];
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    std::vector<float> depth(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<unsigned char> rgba(levels ? depth.size() * 4 : 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    if (levels) glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The eye's depth from the window's: gluPerspective's z row inverted.
    const double pixelsAUnit = 0.5 * h * double(m[5]);
    for (size_t p = 0; p < depth.size(); ++p) {
        double texel = texelWorld[0];
        if (levels) {
            const int level = rgba[4 * p] - 1;
            if (level < 0) continue;
            texel = texelWorld[level];
        } else if (depth[p] >= 1.0f) {
            continue;
        }
        const double ndc = 2.0 * double(depth[p]) - 1.0;
        const double eye = double(m[14]) / (ndc + double(m[10]));
        ++count.terrainPixels;
        if (eye > 0.0 && texel * pixelsAUnit / eye <= 1.0) ++count.sharpPixels;
    }
}

bool measureTiledFrames(const char* folder, int frames, int cacheMegabytes, int texelEvery,
                        TiledFrameResult& result) {
    result = TiledFrameResult();
    SceneFile scene{};
    if (frames < 1 || chdir(folder) != 0 ||
        readSceneFile("scene.txt", scene) != SceneRead::complete || scene.tilesPath[0] == '\0') {
        return false;
    }
    const double extent = scene.w - 1.0;
    if (!setUpFrameContext(FrameView::flight, extent)) return false;
    TiledTerrain t;
    const int64_t budget = int64_t{cacheMegabytes} << 20;
    const Clock::time_point opening = Clock::now();
    if (!t.open(scene.tilesPath, scene.w, scene.h, scene.vertical,
                scene.lodPixels > 0.0f ? scene.lodPixels : 2.0f, budget)) {
        return false;
    }
    result.openSeconds = secondsSince(opening);
    result.budgetMegabytes = double(budget) / (1024.0 * 1024.0);
    const std::vector<GLuint> levels = levelTextures(t.pyramid.index.levels);
    std::vector<double> texel(static_cast<size_t>(t.pyramid.index.levels));
    for (size_t level = 0; level < texel.size(); ++level) {
        texel[level] = double(t.pyramid.levels[level].step) / t.pyramid.index.texels *
                       std::max(t.scaleX, t.scaleZ);
    }

    const Flight flight(benchFlightSeed, extent);
    Camera camera;
    Samples samples(frames);
    std::vector<double> started;
    std::vector<int64_t> debt;
    started.reserve(static_cast<size_t>(frames) + 1);
    debt.reserve(static_cast<size_t>(frames));
    TexelCount count;
    allocations::Counts total;
    int64_t triangles = 0;
    int64_t chunks = 0;
    std::vector<int64_t> perLevel(benchLevels, 0);
    int64_t cacheMost = 0;
    RemoteTiles* remote = t.pyramid.remote.get();
    const int64_t requestsBefore = remote != nullptr ? remote->requests.load() : 0;
    const int64_t bytesBefore = remote != nullptr ? remote->wireBytes.load() : 0;
    const int64_t hitsBefore = remote != nullptr ? remote->diskHits.load() : 0;
    const int64_t lookupsBefore = remote != nullptr ? remote->lookups.load() : 0;
    const Clock::time_point flown = Clock::now();
    for (int frame = -warmUpFrames; frame < frames; ++frame) {
        if (frame >= 0) started.push_back(secondsSince(flown));
        allocations::start();
        placeFrame(camera, FrameView::flight, flight, extent, frame, frames);
        glFinish();
        const Clock::time_point begin = Clock::now();
        frustum.extract();
        t.draw(application.texturing);
        const double submitted = secondsSince(begin);
        glFinish();
        const double finished = secondsSince(begin);
        allocations::stop();
        cacheMost = std::max(cacheMost, t.cache.bytes);
        if (frame < 0) continue;
        samples.add(submitted, finished);
        result.slowest = std::max(result.slowest, finished);
        debt.push_back(t.coarserThanWanted);
        const allocations::Counts counts = allocations::counts();
        total.ourNews += counts.ourNews;
        total.ourMallocs += counts.ourMallocs;
        triangles += t.counts.triangles;
        chunks += t.counts.chunks;
        for (int level = 0; level < benchLevels; ++level) {
            perLevel[static_cast<size_t>(level)] += t.counts.chunksAtLevel[level];
        }
        if (texelEvery > 0 && frame >= frames / 10 && frame % texelEvery == 0 &&
            t.pyramid.index.textured) {
            drawLevels(t, levels);
            countTexels(texel.data(), true, count);
            ++result.texelFrames;
        }
    }
    started.push_back(secondsSince(flown));
    result.flightSeconds = started.back();
    if (remote != nullptr) {
        result.requests = remote->requests - requestsBefore;
        result.wireBytes = remote->wireBytes - bytesBefore;
        result.diskHits = remote->diskHits - hitsBefore;
        result.lookups = remote->lookups - lookupsBefore;
    }

    // Steady state: the camera held where it was halfway through the flight (where it ends
    // the terrain may be out of view) until no frame has wished for a tile nor taken one in
    // for a while (a tile being read when the wishes stopped still arrives), then the frames
    // that follow counted. Settled only with chunks drawn, so that the count is not of an
    // empty frame.
    placeFrame(camera, FrameView::flight, flight, extent, frames / 2, frames);
    frustum.extract();
    int32_t settled = 0;
    for (int frame = 0; frame < steadyFramesMost && settled < steadyFramesSettled; ++frame) {
        const size_t resident = t.cache.tiles.size();
        t.draw(application.texturing);
        glFinish();
        const bool still = t.coarserThanWanted == 0 && t.cache.tiles.size() == resident &&
                           t.counts.chunks > 0;
        settled = still ? settled + 1 : 0;
        if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (settled >= steadyFramesSettled) {
        allocations::start();
        for (int frame = 0; frame < steadyFramesCounted; ++frame) {
            t.draw(application.texturing);
            glFinish();
        }
        allocations::stop();
        const allocations::Counts counts = allocations::counts();
        result.steadyNews = double(counts.ourNews) / steadyFramesCounted;
        result.steadyMallocs = double(counts.ourMallocs) / steadyFramesCounted;
        result.steadyChunks = t.counts.chunks;
    }

    const double n = static_cast<double>(frames);
    result.frames = frames;
    result.times = samples.times();
    result.trianglesMean = static_cast<double>(triangles) / n;
    result.chunksMean = static_cast<double>(chunks) / n;
    for (int level = 0; level < benchLevels; ++level) {
        result.chunksAtLevel[level] = static_cast<double>(perLevel[static_cast<size_t>(level)]) / n;
    }
    // The spells of frames in debt.
    std::vector<int32_t> spellFrames;
    std::vector<double> spellMs;
    int64_t debtChunks = 0;
    for (size_t f = 0; f < debt.size();) {
        if (debt[f] == 0) {
            ++f;
            continue;
        }
        const size_t first = f;
        while (f < debt.size() && debt[f] > 0) debtChunks += debt[f++];
        spellFrames.push_back(static_cast<int32_t>(f - first));
        spellMs.push_back(1000.0 * (started[f] - started[first]));
        result.debtAtEnd = f == debt.size();
    }
    result.debtFrames = 0;
    for (const int32_t s : spellFrames) result.debtFrames += s;
    result.debtChunksMean = result.debtFrames > 0 ? double(debtChunks) / result.debtFrames : 0.0;
    result.spells = static_cast<int32_t>(spellFrames.size());
    if (!spellFrames.empty()) {
        std::vector<int32_t> sortedFrames = spellFrames;
        std::sort(sortedFrames.begin(), sortedFrames.end());
        result.spellFramesMedian = sortedFrames[sortedFrames.size() / 2];
        result.spellFramesLongest = sortedFrames.back();
        std::vector<double> sortedMs = spellMs;
        std::sort(sortedMs.begin(), sortedMs.end());
        result.spellMsMedian = sortedMs[sortedMs.size() / 2];
        result.spellMsLongest = sortedMs.back();
    }
    result.cacheMostMegabytes = double(cacheMost) / (1024.0 * 1024.0);
    result.evicted = t.cache.evicted;
    result.texelShare = count.share();
    result.ourNews = static_cast<double>(total.ourNews) / n;
    result.ourMallocs = static_cast<double>(total.ourMallocs) / n;
    glDeleteTextures(static_cast<GLsizei>(levels.size()), levels.data());
    t.clear();
    result.peakMegabytes = static_cast<double>(peakResidentBytes()) / (1024.0 * 1024.0);
    return true;
}
