// frame_bench.cpp - the per-frame path over a seeded flight: the culled walk and its batch, as
// the viewer draws, against one glDrawArrays of the same patches from client arrays and
// against one display list of them; each timed until glFinish, and until its last call.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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
#include "terrain/octree.h"
#include "terrain/patch_layout.h"
#include "terrain/terrain.h"
#include "texture/texture.h"
#include "visibility/frustum.h"

namespace {

const int width = 800;
const int height = 600;
const int farPlane = 500;
const int32_t patchSize = 8;
const int warmUpFrames = 30;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The patches the walk sends, collected in the order it sends them.
std::vector<int32_t>* collected = nullptr;

void collectPatches(const Terrain*, const OctreeNode* leaf) {
    collected->insert(collected->end(), leaf->patchList.begin(), leaf->patchList.end());
}

void collectInstead(OctreeNode& node) {
    node.drawCallback = collectPatches;
    if (!node.subdivided) return;
    for (std::unique_ptr<OctreeNode>& child : node.children) collectInstead(*child);
}

int64_t leafEntries(const OctreeNode& node) {
    if (!node.subdivided) return node.patchCount;
    int64_t sum = 0;
    for (const std::unique_ptr<OctreeNode>& child : node.children) sum += leafEntries(*child);
    return sum;
}

}  // namespace

bool measureFrames(const char* heightmap, int32_t size, const char* texture, int frames,
                   FrameResult& result) {
    result = FrameResult();
    if (frames < 1 || !headless::makeOffscreenContext(width, height)) return false;
    // As the viewer's start-up leaves the context and the display flags.
    glEnable(GL_DEPTH_TEST);
    resizeViewport(width, height, farPlane);
    application.texturing = true;
    application.lighting = false;
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);

    Terrain t;
    if (!t.loadHeightmap(heightmap, size, size, patchSize) || !t.root) return false;
    if (!t.setUpTexture(texture, t.patchesX, t.patchesZ, patchSize, true)) return false;
    result.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    // Room for every leaf's list once: a frame never sends more.
    std::vector<int32_t> visible;
    visible.reserve(static_cast<size_t>(leafEntries(*t.root)));
    std::vector<float> positions(visible.capacity() * patchTriangleVertices * 3);
    std::vector<float> texCoords(visible.capacity() * patchTriangleVertices * 2);
    collected = &visible;
    const GLuint list = glGenLists(1);
    if (list == 0) return false;

    const Flight flight(20240611, static_cast<double>(t.patchesX) * patchSize);
    Camera camera;
    Samples walk(frames);
    Samples arrays(frames);
    Samples listed(frames);
    int64_t verticesTotal = 0;
    allocations::Counts total;
    for (int frame = -warmUpFrames; frame < frames; ++frame) {
        const bool measured = frame >= 0;
        flight.place(camera, measured ? static_cast<double>(frame) / frames : 0.0);

        // The viewer's frame, as far as the terrain goes; counted whole, from the clear to
        // the pixels. Each path starts on a cleared buffer with the GL idle, so that each is
        // timed on its own drawing alone.
        allocations::start();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        camera.applyLookAt();
        glFinish();
        Clock::time_point begin = Clock::now();
        frustum.extract();
        t.draw(application.texturing);
        double submitted = secondsSince(begin);
        glFinish();
        double finished = secondsSince(begin);
        allocations::stop();
        if (measured) walk.add(submitted, finished);
        const allocations::Counts counts = allocations::counts();

        // What it sent, as one array.
        visible.clear();
        collectInstead(*t.root);
        t.root->drawVisible();
        t.root->selectDrawCallbacks();
        size_t next = 0;
        for (const int32_t first : visible) {
            for (const int32_t k : patchTriangles) {
                const size_t i = static_cast<size_t>(first + k);
                positions[3 * next] = t.vertices[3 * i];
                positions[3 * next + 1] = t.vertices[3 * i + 1];
                positions[3 * next + 2] = t.vertices[3 * i + 2];
                texCoords[2 * next] = t.texCoords[2 * i];
                texCoords[2 * next + 1] = t.texCoords[2 * i + 1];
                ++next;
            }
        }
        glPushAttrib(GL_CURRENT_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, t.texture->textureId);
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        begin = Clock::now();
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(next));
        submitted = secondsSince(begin);
        glFinish();
        finished = secondsSince(begin);
        if (measured) arrays.add(submitted, finished);

        // The same array compiled into a list, the GL's own copy: the most this GL can be
        // given to draw these patches fast. The compile is not timed.
        glNewList(list, GL_COMPILE);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(next));
        glEndList();
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        begin = Clock::now();
        glCallList(list);
        submitted = secondsSince(begin);
        glFinish();
        finished = secondsSince(begin);
        if (measured) listed.add(submitted, finished);
        glPopAttrib();

        if (!measured) continue;
        verticesTotal += static_cast<int64_t>(next);
        result.verticesMax = std::max(result.verticesMax, static_cast<int64_t>(next));
        total.ourNews += counts.ourNews;
        total.otherNews += counts.otherNews;
        total.ourMallocs += counts.ourMallocs;
        total.otherMallocs += counts.otherMallocs;
        total.deletes += counts.deletes;
        total.frees += counts.frees;
    }
    glDeleteLists(list, 1);
    collected = nullptr;

    const double n = static_cast<double>(frames);
    result.frames = frames;
    result.walk = walk.times();
    result.arrays = arrays.times();
    result.list = listed.times();
    result.verticesMean = static_cast<double>(verticesTotal) / n;
    result.ourNews = static_cast<double>(total.ourNews) / n;
    result.otherNews = static_cast<double>(total.otherNews) / n;
    result.ourMallocs = static_cast<double>(total.ourMallocs) / n;
    result.otherMallocs = static_cast<double>(total.otherMallocs) / n;
    result.deletes = static_cast<double>(total.deletes) / n;
    result.frees = static_cast<double>(total.frees) / n;
    result.mallocCounted = allocations::mallocCounted();
    return true;
}
