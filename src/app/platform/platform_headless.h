// platform_headless.h - what a caller of the headless backend can script and read back.
//
// The backend records every message box instead of showing it, takes its clock, cursor,
// keys and message queue from the caller, and draws with a real Mesa context through EGL
// (surfaceless platform, pbuffer surface, desktop OpenGL API). Where it stands among the
// backends: docs/ARCHITECTURE.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace headless {

struct MessageBox {
    std::string text;
    std::string caption;
};

// Back to a fresh state: no boxes, an empty queue, clock 0, cursor (0, 0), no key held, focus
// on the window, every display mode accepted, no context current, the window at the top-left
// corner of a 1920 x 1080 screen, no program folder. GL objects made before are gone.
void reset();

const std::vector<MessageBox>& messageBoxes();

// --- clock, cursor, keys ---
void setMilliseconds(uint32_t milliseconds);
// From now on every read of the clock moves it on by this many milliseconds after answering
// (after reset() none): time that passes while the viewer works, as during a long load.
void setClockStep(uint32_t milliseconds);
void setCursor(int x, int y);
void setCursorReadFails(bool fails);
// Every platformSetCursorPos call, in order, with the position asked for. The cursor itself
// stays on the screen, as a system's does: a warp beyond an edge leaves it at that edge.
struct Point {
    int x;
    int y;
};
const std::vector<Point>& cursorWarps();
// The key goes down (a press) or up, as a key message handled at once would tell the viewer.
void setKeyHeld(int virtualKey, bool held);
// Whether the viewer's window has the keyboard focus (it has after reset()) and is minimised.
// Taking the focus away tells the viewer so, as the system's message would.
void setFocus(bool focused);
void setMinimized(bool minimized);

// --- display and window ---
void setDisplaySwitch(bool enumFails, bool refuses);
void setWindowCreationFails(bool fails);
void setPixelFormatFails(bool chooseFails, bool setFails);
// The fullscreen mode the switch accepted does not hold once the window exists (a system that
// switches the mode only with the window).
void setFullscreenHoldFails(bool fails);
// No context can be made, or the one made cannot be made current (making none current still
// works).
void setContextCreationFails(bool fails);
void setMakeCurrentFails(bool fails);
// The window's client rectangle cannot be read.
void setClientRectFails(bool fails);
// Where the window's client area stands, in screen pixels (its top-left corner; after reset()
// the screen's top-left corner), and the screen that holds it (after reset() 1920 x 1080 at
// (0, 0)). The client's size is the one the window was made with, then the one the latest
// resize message brought.
void setWindowPlace(int x, int y);
void setScreen(int left, int top, int right, int bottom);
// The client area's place on the screen cannot be read.
void setClientOnScreenFails(bool fails);
// The backend's log of platform calls that shape the window ("register CLASS", "switchMode
// 800x600", "hideCursor", "createWindow CLASS 'TITLE' 640x480 overlapped" or "... popup" for
// full screen, "makeCurrent", "setTitle 'TITLE'", ...), in order.
const std::vector<std::string>& calls();

// --- messages ---
void queueResize(unsigned width, unsigned height);
void queueClose();
// Key messages in the window, by virtual-key code (what Win32's WM_KEYDOWN / WM_KEYUP and SDL's
// key events bring): a key going down (or the system's repeat of a held one), a key going up,
// and a tap, down and up in one gap between two looks.
void queueKeyPress(int virtualKey, bool repeat = false);
void queueKeyRelease(int virtualKey);
void queueTap(int virtualKey);
void queueOther();
// Called on every look that finds the queue empty, before the backend answers it; the
// argument counts those looks from 1. A caller queues input or a close from here. When no hook
// is set, the tenth empty look queues a close so that a loop under test always ends.
void setOnEmptyLook(std::function<void(int emptyLook)> hook);
int messagesHandled();
// The waits for a message, each with its longest time in milliseconds.
const std::vector<int>& messageWaits();
int buffersSwapped();

// --- the program's folder ---
// What platformGetProgramFolder answers from now on (end it with its separator); after
// reset() it has none to give.
void setProgramFolder(const std::string& folder);

// --- OpenGL ---
// A current offscreen context with a width x height RGBA colour buffer and a 24-bit depth
// buffer, for callers that draw without going through start-up. Released by reset().
bool makeOffscreenContext(int width, int height);

}  // namespace headless
