// platform.h - the services Tarvok takes from the operating system.
//
// Implemented once per system, chosen at link time:
//   platform_win32.cpp     Win32 + WGL (the native program)
//   platform_sdl.cpp       SDL2 (Linux; portable to other SDL2 systems, untried)
//   platform_headless.cpp  records message boxes, scripts input, draws offscreen through EGL
//                          (the unit tests, fuzzers and benchmark; tests reach it through
//                          tests/platform_test.h)
//
// Nothing here names a system type, so including it never drags in <windows.h> or SDL.
// Handles are opaque pointers that only the backend that made them looks into.
#pragma once

#include <cstdint>

using WindowHandle = void*;
using DeviceHandle = void*;
using ContextHandle = void*;
using InstanceHandle = void*;

struct ClientRect {
    long left;
    long top;
    long right;
    long bottom;
};

// --- window and rendering context -------------------------------------------------------

// Registers the window class named `className` for the module; the result is not examined.
void platformRegisterWindowClass(const char* className, InstanceHandle instance);
void platformUnregisterWindowClass(const char* className, InstanceHandle instance);

enum class DisplayModeResult { switched, enumFailed, refused };

// Switches the default display to width x height, keeping its current colour depth.
DisplayModeResult platformSwitchDisplayMode(int width, int height);
// Restores the display mode the desktop had before the switch.
void platformRestoreDisplayMode();

void platformShowCursor(bool show);

// Creates, shows and focuses a window of the class whose client area is exactly
// width x height at the screen's top-left corner: an overlapped window, or a borderless
// popup when fullscreen. colorBits is what platformChoosePixelFormat will be asked for, for a
// system that fixes a window's pixel format when it makes the window. Null on failure.
WindowHandle platformCreateWindow(const char* className, const char* title, int width, int height,
                                  int colorBits, bool fullscreen, InstanceHandle instance);
// Whether the fullscreen mode that platformSwitchDisplayMode accepted holds for `window`. A
// system that switches the display before any window exists has nothing left to fail and says
// true; one that can switch only with a window makes the switch in platformCreateWindow and
// says here whether it took.
bool platformFullscreenHeld(WindowHandle window);
// Gives the window a new title (ASCII: SDL cannot hand the X server any other character while
// the C library's locale is "C", as the viewer's is), at once: also while the caller is busy and
// handles no message.
void platformSetWindowTitle(WindowHandle window, const char* title);
// False when the client area cannot be read; `rect` is then left as it was.
bool platformGetClientRect(WindowHandle window, ClientRect& rect);
// The window's client area and the screen that holds most of it (the monitor the pointer can
// be warped across), both in screen pixels. False when either cannot be read; both are then
// left as they were.
bool platformGetClientOnScreen(WindowHandle window, ClientRect& client, ClientRect& screen);

DeviceHandle platformGetDevice(WindowHandle window);
void platformReleaseDevice(WindowHandle window, DeviceHandle device);

// A double-buffered RGBA format asking colorBits colour and colorBits depth bits;
// the closest the system has. 0 when there is none (a display without OpenGL has none).
int platformChoosePixelFormat(DeviceHandle device, int colorBits);
bool platformSetPixelFormat(DeviceHandle device, int format);

// Null when no context can be made for the device.
ContextHandle platformCreateContext(DeviceHandle device);
// Null for both makes no context current. False when the context cannot be made current.
bool platformMakeCurrent(DeviceHandle device, ContextHandle context);
void platformDeleteContext(ContextHandle context);

void platformSwapBuffers(DeviceHandle device);

// The address of a GL extension entry point, or null.
void* platformGetProcAddress(const char* name);

// --- messages ---------------------------------------------------------------------------

enum class MessageLook { empty, handled, quit };

// Takes at most one message off the queue without waiting. A quit message is reported with
// its code; any other is handed to the window's handlers (onWindowResized, onWindowClosed,
// onKeyPressed, onKeyReleased, onFocusLost).
MessageLook platformTakeMessage(int& quitCode);
void platformPostQuit(int code);
// Returns once a message may be waiting, or after `milliseconds` at the latest; the next look
// at the queue finds it.
void platformWaitMessage(int milliseconds);

// --- input ------------------------------------------------------------------------------

// Cursor position in screen pixels; false when it cannot be read.
bool platformGetCursorPos(int& x, int& y);
void platformSetCursorPos(int x, int y);

// The Win32 virtual-key codes of the keys the viewer reads. The backends hand key messages on
// by these codes (onKeyPressed, onKeyReleased); which keys are held is kept from them.
enum VirtualKey : int {
    virtualKeyEscape = 0x1B,
    virtualKeyPageUp = 0x21,
    virtualKeyPageDown = 0x22,
    virtualKeyHome = 0x24,
    virtualKeyLeft = 0x25,
    virtualKeyUp = 0x26,
    virtualKeyRight = 0x27,
    virtualKeyDown = 0x28,
    virtualKeyA = 0x41,
    virtualKeyD = 0x44,
    virtualKeyH = 0x48,
    virtualKeyS = 0x53,
    virtualKeyW = 0x57,
    virtualKeyF12 = 0x7B,
};

// True while `window` has the keyboard focus: the user's keys and mouse are meant for it.
bool platformHasFocus(WindowHandle window);
bool platformIsMinimized(WindowHandle window);

// --- message box and clock ----------------------------------------------------------------

// Modal box with a single OK button and no owner; returns when it is closed with OK. The SDL
// program also writes it to standard error as one line (message_line.h: writeBoxLine), and
// ends (onQuitDuringMessageBox, then exit code 0) when the box is closed from the window
// manager or SIGTERM or SIGINT comes while it is open.
void platformMessageBox(const char* text, const char* caption);

// Milliseconds since the system started, wrapping at 2^32.
uint32_t platformMilliseconds();

// --- the program's own files ----------------------------------------------------------------

// The folder that holds the running program, ending in its separator, into folder[0..size).
// False when the system cannot say or the path does not fit whole; folder is then "".
bool platformGetProgramFolder(char* folder, int size);

// The machine's physical memory in bytes; 0 when the system cannot say.
uint64_t platformPhysicalMemoryBytes();

// --- handlers the backends call (defined in app/) ------------------------------------------

// The viewer's window has a new client size.
void onWindowResized(WindowHandle window, unsigned width, unsigned height);
// The user asked to close the viewer's window.
void onWindowClosed();
// A key went down in the viewer's window, `repeat` when the system repeats a key held down;
// virtualKey is its Win32 virtual-key code.
void onKeyPressed(int virtualKey, bool repeat);
// A key went up in the viewer's window.
void onKeyReleased(int virtualKey);
// The viewer's window lost the keyboard focus: the keys held then are released elsewhere.
void onFocusLost();
// The user asked the viewer to end while a message box was open, wherever the start-up was:
// what the main loop's end would undo is undone; the backend then ends the process.
void onQuitDuringMessageBox();
