// start_up.h - the viewer's start-up, shared by every entry point.
#pragma once

#include <cstdint>

#include "app/options.h"
#include "app/platform/platform.h"
#include "app/scene_file.h"

// The whole run: defaults, options.txt (data_paths.h: optionsPath) and the window choice over
// them, the window, the scene, the main loop. scenePath is the scene file's path exactly as
// given, or a folder that holds scene.txt (data_paths.h: sceneFileOf). Returns the process
// exit code.
int runViewer(const char* scenePath, InstanceHandle instance,
              const WindowChoice& choice = WindowChoice{});
void setUpScene(WindowHandle window);

// A tiles= scene without cache=: a quarter of the machine's memory, at most
// largestDefaultCacheMegabytes (all of those when the system cannot say).
inline constexpr int largestDefaultCacheMegabytes = 2048;
int64_t defaultTileCacheBytes();
// A tiles= scene without lod= keeps to this many pixels of error.
inline constexpr float defaultTilePixels = 2.0f;

// The scene file's path as the command line gave it.
const char* sceneFilePath();
// The scene file as read at start-up; its values count only when sceneComplete is true.
extern SceneFile scene;
extern bool sceneComplete;
