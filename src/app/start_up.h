// start_up.h - the viewer's start-up, shared by every entry point.
#pragma once

#include "app/platform/platform.h"
#include "app/scene_file.h"

// The whole run: defaults, options.txt, the window, the scene, the main loop. The command
// line is the scene file's path exactly as given. Returns the process exit code.
int runViewer(const char* commandLine, InstanceHandle instance);
void setUpScene(WindowHandle window);

// The scene file as read at start-up; its values count only when sceneComplete is true.
extern SceneFile scene;
extern bool sceneComplete;
