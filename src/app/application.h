// application.h - the one record of options, window handles, display flags and the viewer's
// own objects. Every part of the viewer that needs one of these reads it from here.
#pragma once

#include "app/frame_timer.h"
#include "app/platform/platform.h"
#include "camera/camera.h"
#include "text/bitmap_font.h"

class Application {
public:
    // Zero from static initialisation until the start-up assigns the defaults.
    int width;
    int height;
    int viewDistance;
    int colorBits;
    bool fullscreen;
    WindowHandle hwnd;
    ClientRect clientRect;
    DeviceHandle hdc;
    ContextHandle hglrc;
    InstanceHandle hinstance;
    bool showFps;
    bool lighting;
    bool texturing;
    BitmapFont font;
    FrameTimer frameTimer;
    Camera camera;
    // The heights' exaggeration, Page Up and Page Down's: the factor the scene's vertical=
    // is drawn times (exaggeration.h), 1.25 to the power of the steps. Every height in world
    // units the viewer holds or answers is at this factor; divided by it, a height is the
    // scene's own.
    int exaggerationSteps = 0;
    float exaggeration = 1.0f;
    // H: whether the map read-out line is shown (a scene with map= only).
    bool showPosition = false;

    // Leaves the plain fields alone: the start-up gives them their defaults.
    Application() {}
};

extern Application application;

// The window class name and the window title.
extern const char* const applicationTitle;
