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

    // Leaves the plain fields alone: the start-up gives them their defaults.
    Application() {}
};

extern Application application;

// The window class name and the window title.
extern const char* const applicationTitle;
