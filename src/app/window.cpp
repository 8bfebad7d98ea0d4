// window.cpp - the window's life from class registration to shutdown, over platform.h.
#include "app/window.h"

#include "app/application.h"
#include "app/keyboard.h"
#include "base/message_line.h"
#include "base/opengl.h"
#include "terrain/tiled_terrain.h"

bool multitextureSupported = false;

namespace {

// Entry points of the multitexture extension, kept for code that wants to use it.
void* activeTextureARB = nullptr;
void* multiTexCoord2fARB = nullptr;

// The display mode was accepted by the switch before the window existed; whether it holds is
// known only once the window does.
bool displaySwitched = false;

void errorBox(const char* text) {
    platformMessageBox(text, "Error");
}

// The display cannot show the viewer as asked: start-up still runs to its end, and the main
// loop then meets the quit at once.
void refuseDisplayMode() {
    errorBox("Display Mode Not Compatible");
    platformPostQuit(0);
}

}  // namespace

WindowHandle openWindow(const char* title, int width, int height, bool fullscreen,
                        InstanceHandle instance) {
    platformRegisterWindowClass(applicationTitle, instance);
    displaySwitched = false;
    if (fullscreen) {
        switchDisplayMode();
        platformShowCursor(false);
    }
    application.hinstance = instance;
    const WindowHandle window =
        platformCreateWindow(applicationTitle, title, width, height, application.colorBits,
                             fullscreen, instance);
    // Where the mode is switched only with the window, a refusal shows here; the user learns of
    // it as of a mode refused beforehand.
    if (window != nullptr && displaySwitched && !platformFullscreenHeld(window)) {
        refuseDisplayMode();
    }
    return window;
}

void switchDisplayMode() {
    switch (platformSwitchDisplayMode(application.width, application.height)) {
    case DisplayModeResult::switched:
        displaySwitched = true;
        break;
    case DisplayModeResult::enumFailed:
        // The viewer goes on in a popup window over the unchanged display.
        errorBox("Could Not Enum Display Settings");
        break;
    case DisplayModeResult::refused:
        refuseDisplayMode();
        break;
    }
}

bool selectPixelFormat(DeviceHandle hdc) {
    const int format = platformChoosePixelFormat(hdc, application.colorBits);
    if (format == 0) {
        errorBox("ChoosePixelFormat failed");
        return false;
    }
    if (!platformSetPixelFormat(hdc, format)) {
        errorBox("SetPixelFormat failed");
        return false;
    }
    return true;
}

void createRenderingContext(int width, int height, int farDistance) {
    application.hdc = platformGetDevice(application.hwnd);
    const bool formatSet = selectPixelFormat(application.hdc);
    if (!formatSet) {
        // Without a format the context below fails quietly (the user has been told why) and
        // its GL calls do nothing; the loop then ends on this quit.
        platformPostQuit(0);
    }
    application.hglrc = platformCreateContext(application.hdc);
    if (application.hglrc == nullptr) {
        if (formatSet) {
            errorBox("Can't create an OpenGL rendering context.");
            platformPostQuit(0);
        }
    } else if (!platformMakeCurrent(application.hdc, application.hglrc) && formatSet) {
        errorBox("Can't activate the OpenGL rendering context.");
        platformPostQuit(0);
    }
    // Without a current context the rest of start-up draws nothing, but still runs to its end.
    glEnable(GL_DEPTH_TEST);
    resizeViewport(width, height, farDistance);
}

void resizeViewport(int width, int height, int farDistance) {
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfViewDegrees, static_cast<float>(width) / static_cast<float>(height),
                   double(nearPlaneDistance), farDistance);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void onWindowResized(WindowHandle window, unsigned width, unsigned height) {
    // A fullscreen display has one size for the whole run.
    if (application.fullscreen) {
        return;
    }
    resizeViewport(static_cast<int>(width), static_cast<int>(height), application.viewDistance);
    if (!platformGetClientRect(window, application.clientRect)) {
        // The size the message brings is the client's new size; the old rectangle is not.
        application.clientRect = ClientRect{0, 0, static_cast<long>(width),
                                            static_cast<long>(height)};
        reportProblem("the window's client area cannot be read; taking the new size %u x %u",
                      width, height);
    }
}

void onWindowClosed() {
    // The window stays: it goes away with the process, after the loop has shut down.
    platformPostQuit(0);
}

void onKeyPressed(int virtualKey, bool repeat) {
    keyboard.keyDown(virtualKey, repeat);
    // While the window has the focus it holds the pointer, so the close box is out of the
    // mouse's reach: Escape is the same close request from the keyboard.
    if (virtualKey == virtualKeyEscape) {
        onWindowClosed();
    }
}

void onKeyReleased(int virtualKey) { keyboard.keyUp(virtualKey); }

void onFocusLost() { keyboard.releaseAll(); }

void onQuitDuringMessageBox() {
    // shutDown undoes only what was done: it can run before the window, or the context, exists.
    shutDown();
}

void shutDown() {
    // The loader thread is joined, and the tiles' textures deleted while their context is
    // still current.
    tiledTerrain.clear();
    if (application.hglrc != nullptr) {
        platformMakeCurrent(nullptr, nullptr);
        platformDeleteContext(application.hglrc);
    }
    if (application.hdc != nullptr) {
        platformReleaseDevice(application.hwnd, application.hdc);
    }
    if (application.fullscreen) {
        platformRestoreDisplayMode();
        platformShowCursor(true);
    }
    platformUnregisterWindowClass(applicationTitle, application.hinstance);
}

bool queryMultitexture() {
    activeTextureARB = platformGetProcAddress("glActiveTextureARB");
    multiTexCoord2fARB = platformGetProcAddress("glMultiTexCoord2fARB");
    if (activeTextureARB != nullptr && multiTexCoord2fARB != nullptr) {
        multitextureSupported = true;
        return true;
    }
    errorBox("Your version of OpenGL does not support multitexturing");
    return false;
}
