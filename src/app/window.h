// window.h - the viewer's window, display mode and rendering context, and their shutdown.
#pragma once

#include "app/platform/platform.h"
#include "app/projection.h"

// Registers the class and creates the window, switching the display first in fullscreen.
// Null when the window cannot be created.
WindowHandle openWindow(const char* title, int width, int height, bool fullscreen,
                        InstanceHandle instance);
void switchDisplayMode();
bool selectPixelFormat(DeviceHandle hdc);
void createRenderingContext(int width, int height, int farDistance);

// Viewport and the perspective of projection.h for a client of width x height; a height of 0
// counts as 1 so that a minimised window divides by nothing.
void resizeViewport(int width, int height, int farDistance);
// Undoes the window's set-up in reverse: context, device, display mode and cursor, class.
void shutDown();
// Looks up the multitexture entry points; nothing in the viewer needs them yet.
bool queryMultitexture();

extern bool multitextureSupported;
