// start_up.cpp - defaults, options, window and scene set-up, in the order they depend on.
#include "app/start_up.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/data_paths.h"
#include "app/loading_title.h"
#include "app/main_loop.h"
#include "app/options.h"
#include "app/window.h"
#include "base/heap_settings.h"
#include "base/load_progress.h"
#include "base/message_line.h"
#include "base/opengl.h"
#include "terrain/lod_terrain.h"
#include "terrain/remote_tiles.h"
#include "terrain/terrain.h"
#include "terrain/tiled_terrain.h"

SceneFile scene;
bool sceneComplete = false;

namespace {

// Kept for the whole run: it names the scene file in messages.
std::string scenePath;

// The share of a long load the heightmap is taken to be, on the loading title; the texture is
// the rest.
const double heightmapShare = 0.9;

void assignDefaults(Application& app) {
    assignOptions(app, defaultOptions);
    app.lighting = false;
    app.showFps = true;
    app.texturing = true;
    app.hdc = nullptr;
    app.hinstance = nullptr;
    app.hglrc = nullptr;
    app.hwnd = nullptr;
}

void readScene() {
    sceneComplete = false;
    const SceneRead read = readSceneFile(scenePath.c_str(), scene);
    if (read == SceneRead::unreadable) {
        char text[512];
        std::snprintf(text, sizeof text, "Can't read scene file %s", scenePath.c_str());
        platformMessageBox(text, "Error");
    }
    // A short file is no error the user is told of, but its missing values are never used.
    sceneComplete = (read == SceneRead::complete);
}

// The title while the scene loads.
LoadingTitle loadingTitle;

void showLoadProgress(double done) {
    const char* title = loadingTitle.update(done, platformMilliseconds());
    if (title != nullptr) platformSetWindowTitle(application.hwnd, title);
}

// Opens the scene's pyramid; false, after one line saying why, when the overview is drawn
// instead.
bool openPyramid() {
    const char* tiles = scene.tilesPath;
    const int64_t budget = scene.cacheMegabytes > 0 ? int64_t{scene.cacheMegabytes} << 20
                                                    : defaultTileCacheBytes();
    char found[lookedUpPathSize];
    // An address is fetched as it stands; a folder is looked up as the heightmap is.
    const char* folder =
        isTileUrl(tiles) ? tiles : pyramidFolderPath(tiles, scenePath.c_str(), found);
    return tiledTerrain.open(folder, scene.w, scene.h, scene.vertical,
                             scene.lodPixels > 0.0f ? scene.lodPixels : defaultTilePixels,
                             budget);
}

}  // namespace

const char* sceneFilePath() { return scenePath.c_str(); }

int64_t defaultTileCacheBytes() {
    const int64_t largest = int64_t{largestDefaultCacheMegabytes} << 20;
    const uint64_t memory = platformPhysicalMemoryBytes();
    return memory == 0 ? largest : std::min<int64_t>(static_cast<int64_t>(memory / 4), largest);
}

int runViewer(const char* path, InstanceHandle instance, const WindowChoice& choice) {
    scenePath = sceneFileOf(path);
    keepHeapGrown();
    assignDefaults(application);
    char found[lookedUpPathSize];
    readOptions(application, optionsPath(scenePath.c_str(), found));
    applyWindowChoice(application, choice);
    const WindowHandle window = openWindow(applicationTitle, application.width,
                                           application.height, application.fullscreen, instance);
    if (window == nullptr) {
        return 1;
    }
    setUpScene(window);
    return runMessageLoop();
}

void setUpScene(WindowHandle window) {
    application.hwnd = window;
    if (!platformGetClientRect(window, application.clientRect)) {
        // The window was made with a client of the configured size; a projection for a
        // rectangle nobody read would be garbage.
        application.clientRect = ClientRect{0, 0, application.width, application.height};
        reportProblem("the window's client area cannot be read; taking the configured %d x %d",
                      application.width, application.height);
    }
    createRenderingContext(static_cast<int>(application.clientRect.right),
                           static_cast<int>(application.clientRect.bottom),
                           application.viewDistance);
    readScene();
    // A scene that stops short still starts the camera where a five-value scene would.
    const float* start = sceneComplete ? scene.start : defaultStart;
    application.camera.place(start[0], start[1], start[2], start[3], start[4], start[5], 0.0f,
                             1.0f, 0.0f);
    application.camera.keepAsStart();
    // Every scene starts at its own heights, its read-out shown where it has a map.
    application.exaggerationSteps = 0;
    application.exaggeration = 1.0f;
    application.showPosition = sceneComplete && scene.hasMap;
    application.camera.speed = sceneComplete ? scene.speed : defaultSpeed;
    application.camera.ground = groundUnder;
    application.camera.clearance = sceneComplete ? scene.clearance : 0.0f;
    // Before the textures are made: a texture for holes has its clear texels coloured.
    terrain.holes = sceneComplete && scene.holes;
    lodTerrain.holes = terrain.holes;
    // A scene that did not give all five values loads no terrain.
    // Each file is looked for from the working directory first, then beside the scene file
    // (and the font in the installed and the program's folders): data_paths.h.
    char found[lookedUpPathSize];
    // A load that takes long says how far it has come in the window's title (loading_title.h).
    loadingTitle.start(applicationTitle, platformMilliseconds());
    setLoadProgressSink(showLoadProgress);
    if (sceneComplete && scene.tilesPath[0] != '\0' && openPyramid()) {
        // The pyramid stands in for the five values' overview, which is not loaded.
    } else if (sceneComplete && scene.lodPixels > 0.0f) {
        // The whole map at one vertex a sample, drawn by level of detail: the patch size plays
        // no part. As with the patches, the texture is made whether or not the map loaded.
        lodTerrain.triangleBudget = scene.triangleBudget;
        {
            const LoadProgressPart heightmap(0.0, heightmapShare);
            lodTerrain.load(sceneDataPath(scene.heightmapPath, scenePath.c_str(), found),
                            scene.w, scene.h, HeightFormat{scene.heightBits, scene.vertical},
                            scene.lodPixels);
        }
        lodTerrain.setUpTexture(sceneDataPath(scene.texturePath, scenePath.c_str(), found));
    } else if (sceneComplete) {
        {
            const LoadProgressPart heightmap(0.0, heightmapShare);
            terrain.loadHeightmap(sceneDataPath(scene.heightmapPath, scenePath.c_str(), found),
                                  scene.w, scene.h, scene.s,
                                  HeightFormat{scene.heightBits, scene.vertical});
        }
        terrain.setUpTexture(sceneDataPath(scene.texturePath, scenePath.c_str(), found),
                             terrain.patchesX, terrain.patchesZ, scene.s, true);
    }
    showLoadProgress(1.0);
    setLoadProgressSink(nullptr);
    if (loadingTitle.shown()) platformSetWindowTitle(application.hwnd, applicationTitle);
    application.font.build(fontPath(scenePath.c_str(), found), 16, 16);
    if (application.lighting) {
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHTING);
    }
    glEnable(GL_COLOR_MATERIAL);
}
