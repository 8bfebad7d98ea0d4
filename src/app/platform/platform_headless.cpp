// platform_headless.cpp - the headless backend of platform.h, beside the Win32 and SDL ones.
//
// No window and no system input: every message box is recorded instead of shown, and clock,
// cursor, keys and the message queue are what the caller scripts (platform_headless.h). It
// renders with a real Mesa context: EGL on the surfaceless platform, a pbuffer the size of the
// window, the desktop OpenGL API. The unit tests, the fuzzers and the benchmark run on it.
#include "app/platform/platform_headless.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>

#include "app/platform/platform.h"

namespace {

struct QueuedMessage {
    enum Kind { resize, close, keyPress, keyRepeat, keyRelease, other } kind;
    unsigned width;  // a resize's new client size
    unsigned height;
    int virtualKey;  // a key message's Win32 virtual-key code
};

struct TestWindow {
    int width;
    int height;
    int x;  // the client's top-left corner on the screen
    int y;
};

struct Backend {
    std::vector<headless::MessageBox> boxes;
    uint32_t milliseconds = 0;
    uint32_t clockStep = 0;
    int cursorX = 0;
    int cursorY = 0;
    bool cursorReadFails = false;
    std::vector<headless::Point> warps;
    bool focused = true;
    bool minimized = false;
    std::vector<int> waits;
    bool enumFails = false;
    bool modeRefused = false;
    bool windowCreationFails = false;
    bool chooseFails = false;
    bool setFails = false;
    bool fullscreenHoldFails = false;
    bool contextCreationFails = false;
    bool makeCurrentFails = false;
    bool clientRectFails = false;
    bool clientOnScreenFails = false;
    ClientRect screen{0, 0, 1920, 1080};
    std::vector<std::string> calls;
    std::deque<QueuedMessage> queue;
    bool quitPosted = false;
    int quitCode = 0;
    std::function<void(int)> onEmptyLook;
    int emptyLooks = 0;
    int messagesHandled = 0;
    int buffersSwapped = 0;
    TestWindow window{0, 0, 0, 0};
    std::vector<EGLSurface> surfaces;
    std::vector<EGLContext> contexts;
    bool hasProgramFolder = false;
    std::string programFolder;
};

Backend backend;
EGLDisplay eglDisplay = EGL_NO_DISPLAY;
EGLConfig eglConfig = nullptr;

bool initialiseEgl() {
    if (eglDisplay != EGL_NO_DISPLAY) {
        return true;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        std::fprintf(stderr, "headless backend: eglGetPlatformDisplayEXT missing\n");
        return false;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        std::fprintf(stderr, "headless backend: no surfaceless EGL display (0x%x)\n",
                     eglGetError());
        return false;
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8,
                                 EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                 EGL_DEPTH_SIZE, 24, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &eglConfig, 1, &count) || count == 0) {
        std::fprintf(stderr, "headless backend: no pbuffer config (0x%x)\n", eglGetError());
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "headless backend: no desktop OpenGL API (0x%x)\n", eglGetError());
        return false;
    }
    eglDisplay = display;
    return true;
}

EGLSurface makeSurface(int width, int height) {
    if (!initialiseEgl()) {
        return EGL_NO_SURFACE;
    }
    const EGLint attributes[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT,
                                 height > 0 ? height : 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(eglDisplay, eglConfig, attributes);
    if (surface != EGL_NO_SURFACE) {
        backend.surfaces.push_back(surface);
    }
    return surface;
}

EGLContext makeContext() {
    if (!initialiseEgl()) {
        return EGL_NO_CONTEXT;
    }
    EGLContext context = eglCreateContext(eglDisplay, eglConfig, EGL_NO_CONTEXT, nullptr);
    if (context != EGL_NO_CONTEXT) {
        backend.contexts.push_back(context);
    }
    return context;
}

void releaseGl() {
    if (eglDisplay == EGL_NO_DISPLAY) {
        return;
    }
    eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (EGLContext context : backend.contexts) {
        eglDestroyContext(eglDisplay, context);
    }
    for (EGLSurface surface : backend.surfaces) {
        eglDestroySurface(eglDisplay, surface);
    }
    backend.contexts.clear();
    backend.surfaces.clear();
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Mesa's software rasteriser keeps some allocations for the life of the process; they are not
// ours, and LeakSanitizer should look only at what is. (The display is never terminated: that
// unloads the driver, whose allocations would then match no suppression.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\nleak:libEGL_mesa.so\nleak:libLLVM\n";
}

// The sanitizer runtimes of GCC up to 13 and LLVM up to 16 take a dynamic TLS block that
// happens to start 16 bytes into a page for one of glibc 2.19's, and read the two words before
// it as the block's place and size. Mesa's libraries are loaded at run time and keep their
// thread-local state in such blocks, so on some allocation layouts (fixed by the machine, the
// environment and what ran before) LeakSanitizer's check at exit scans a made-up range and
// its tracer dies of SIGSEGV, whatever the program did. Without the interception those blocks
// are still scanned: they are heap blocks that glibc's per-thread vector points to.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// --- scripting ---------------------------------------------------------------------------

namespace headless {

void reset() {
    releaseGl();
    backend = Backend();
    // No key is held in a fresh state, and no press waits for a tick.
    onFocusLost();
}

const std::vector<MessageBox>& messageBoxes() { return backend.boxes; }

void setMilliseconds(uint32_t milliseconds) { backend.milliseconds = milliseconds; }

void setClockStep(uint32_t milliseconds) { backend.clockStep = milliseconds; }

void setCursor(int x, int y) {
    backend.cursorX = x;
    backend.cursorY = y;
}

void setCursorReadFails(bool fails) { backend.cursorReadFails = fails; }

const std::vector<Point>& cursorWarps() { return backend.warps; }

void setKeyHeld(int virtualKey, bool held) {
    // As the window's key message would, at once.
    if (held) {
        onKeyPressed(virtualKey, false);
    } else {
        onKeyReleased(virtualKey);
    }
}

void setFocus(bool focused) {
    if (backend.focused && !focused) onFocusLost();
    backend.focused = focused;
}

void setMinimized(bool minimized) { backend.minimized = minimized; }

const std::vector<int>& messageWaits() { return backend.waits; }

void setDisplaySwitch(bool enumFails, bool refuses) {
    backend.enumFails = enumFails;
    backend.modeRefused = refuses;
}

void setWindowCreationFails(bool fails) { backend.windowCreationFails = fails; }

void setPixelFormatFails(bool chooseFails, bool setFails) {
    backend.chooseFails = chooseFails;
    backend.setFails = setFails;
}

void setFullscreenHoldFails(bool fails) { backend.fullscreenHoldFails = fails; }

void setContextCreationFails(bool fails) { backend.contextCreationFails = fails; }

void setMakeCurrentFails(bool fails) { backend.makeCurrentFails = fails; }

void setClientRectFails(bool fails) { backend.clientRectFails = fails; }

void setWindowPlace(int x, int y) {
    backend.window.x = x;
    backend.window.y = y;
}

void setScreen(int left, int top, int right, int bottom) {
    backend.screen = ClientRect{left, top, right, bottom};
}

void setClientOnScreenFails(bool fails) { backend.clientOnScreenFails = fails; }

const std::vector<std::string>& calls() { return backend.calls; }

void queueResize(unsigned width, unsigned height) {
    backend.queue.push_back({QueuedMessage::resize, width, height, 0});
}

void queueClose() { backend.queue.push_back({QueuedMessage::close, 0, 0, 0}); }

void queueKeyPress(int virtualKey, bool repeat) {
    backend.queue.push_back(
        {repeat ? QueuedMessage::keyRepeat : QueuedMessage::keyPress, 0, 0, virtualKey});
}

void queueKeyRelease(int virtualKey) {
    backend.queue.push_back({QueuedMessage::keyRelease, 0, 0, virtualKey});
}

void queueTap(int virtualKey) {
    queueKeyPress(virtualKey, false);
    queueKeyRelease(virtualKey);
}

void queueOther() { backend.queue.push_back({QueuedMessage::other, 0, 0, 0}); }

void setOnEmptyLook(std::function<void(int)> hook) { backend.onEmptyLook = std::move(hook); }

int messagesHandled() { return backend.messagesHandled; }

void setProgramFolder(const std::string& folder) {
    backend.hasProgramFolder = true;
    backend.programFolder = folder;
}

int buffersSwapped() { return backend.buffersSwapped; }

bool makeOffscreenContext(int width, int height) {
    EGLSurface surface = makeSurface(width, height);
    EGLContext context = makeContext();
    return surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT &&
           eglMakeCurrent(eglDisplay, surface, surface, context);
}

}  // namespace headless

// --- platform.h ----------------------------------------------------------------------------

void platformRegisterWindowClass(const char* className, InstanceHandle) {
    backend.calls.push_back(std::string("register ") + className);
}

void platformUnregisterWindowClass(const char* className, InstanceHandle) {
    backend.calls.push_back(std::string("unregister ") + className);
}

DisplayModeResult platformSwitchDisplayMode(int width, int height) {
    backend.calls.push_back("switchMode " + sizeText(width, height));
    if (backend.enumFails) {
        return DisplayModeResult::enumFailed;
    }
    return backend.modeRefused ? DisplayModeResult::refused : DisplayModeResult::switched;
}

void platformRestoreDisplayMode() { backend.calls.push_back("restoreMode"); }

void platformShowCursor(bool show) { backend.calls.push_back(show ? "showCursor" : "hideCursor"); }

WindowHandle platformCreateWindow(const char* className, const char* title, int width,
                                  int height, int, bool fullscreen, InstanceHandle) {
    backend.calls.push_back(std::string("createWindow ") + className + " '" + title + "' " +
                            sizeText(width, height) + (fullscreen ? " popup" : " overlapped"));
    if (backend.windowCreationFails) {
        return nullptr;
    }
    backend.window.width = width;
    backend.window.height = height;
    return &backend.window;
}

void platformSetWindowTitle(WindowHandle, const char* title) {
    backend.calls.push_back(std::string("setTitle '") + title + "'");
}

bool platformFullscreenHeld(WindowHandle) {
    // Not in the call log: a query, and the log is the window's shape as the system sees it.
    return !backend.fullscreenHoldFails;
}

bool platformGetClientRect(WindowHandle window, ClientRect& rect) {
    if (window != &backend.window || backend.clientRectFails) {
        return false;
    }
    rect = ClientRect{0, 0, backend.window.width, backend.window.height};
    return true;
}

bool platformGetClientOnScreen(WindowHandle window, ClientRect& client, ClientRect& screen) {
    if (window != &backend.window || backend.clientOnScreenFails) {
        return false;
    }
    const TestWindow& w = backend.window;
    client = ClientRect{w.x, w.y, static_cast<long>(w.x) + w.width,
                        static_cast<long>(w.y) + w.height};
    screen = backend.screen;
    return true;
}

DeviceHandle platformGetDevice(WindowHandle window) {
    backend.calls.push_back("getDevice");
    if (window != &backend.window) {
        return nullptr;
    }
    EGLSurface surface = makeSurface(backend.window.width, backend.window.height);
    return surface == EGL_NO_SURFACE ? nullptr : surface;
}

void platformReleaseDevice(WindowHandle, DeviceHandle) { backend.calls.push_back("releaseDevice"); }

int platformChoosePixelFormat(DeviceHandle, int colorBits) {
    backend.calls.push_back("choosePixelFormat " + std::to_string(colorBits));
    return backend.chooseFails ? 0 : 1;
}

bool platformSetPixelFormat(DeviceHandle, int) {
    backend.calls.push_back("setPixelFormat");
    return !backend.setFails;
}

ContextHandle platformCreateContext(DeviceHandle device) {
    backend.calls.push_back("createContext");
    if (device == nullptr || backend.chooseFails || backend.setFails ||
        backend.contextCreationFails) {
        return nullptr;
    }
    EGLContext context = makeContext();
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

bool platformMakeCurrent(DeviceHandle device, ContextHandle context) {
    backend.calls.push_back(context == nullptr ? "makeCurrent none" : "makeCurrent");
    if (eglDisplay == EGL_NO_DISPLAY) {
        return context == nullptr;
    }
    if (context == nullptr) {
        return eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (backend.makeCurrentFails) {
        return false;
    }
    return eglMakeCurrent(eglDisplay, device, device, context);
}

void platformDeleteContext(ContextHandle) {
    // The context itself goes with reset(), so that a caller can still read state after
    // the viewer it ran has shut down.
    backend.calls.push_back("deleteContext");
}

void platformSwapBuffers(DeviceHandle) { ++backend.buffersSwapped; }

void* platformGetProcAddress(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

MessageLook platformTakeMessage(int& quitCode) {
    if (!backend.queue.empty()) {
        const QueuedMessage message = backend.queue.front();
        backend.queue.pop_front();
        ++backend.messagesHandled;
        if (message.kind == QueuedMessage::resize) {
            // The message reports a client that has its new size already.
            backend.window.width = static_cast<int>(message.width);
            backend.window.height = static_cast<int>(message.height);
            onWindowResized(&backend.window, message.width, message.height);
        } else if (message.kind == QueuedMessage::close) {
            onWindowClosed();
        } else if (message.kind == QueuedMessage::keyPress ||
                   message.kind == QueuedMessage::keyRepeat) {
            onKeyPressed(message.virtualKey, message.kind == QueuedMessage::keyRepeat);
        } else if (message.kind == QueuedMessage::keyRelease) {
            onKeyReleased(message.virtualKey);
        }
        return MessageLook::handled;
    }
    if (backend.quitPosted) {
        backend.quitPosted = false;
        quitCode = backend.quitCode;
        return MessageLook::quit;
    }
    ++backend.emptyLooks;
    if (backend.onEmptyLook) {
        backend.onEmptyLook(backend.emptyLooks);
    } else if (backend.emptyLooks == 10) {
        headless::queueClose();
    }
    return MessageLook::empty;
}

void platformPostQuit(int code) {
    backend.quitPosted = true;
    backend.quitCode = code;
}

void platformWaitMessage(int milliseconds) { backend.waits.push_back(milliseconds); }

bool platformHasFocus(WindowHandle) { return backend.focused && !backend.minimized; }

bool platformIsMinimized(WindowHandle) { return backend.minimized; }

bool platformGetCursorPos(int& x, int& y) {
    if (backend.cursorReadFails) {
        return false;
    }
    x = backend.cursorX;
    y = backend.cursorY;
    return true;
}

void platformSetCursorPos(int x, int y) {
    backend.warps.push_back({x, y});
    const ClientRect& screen = backend.screen;
    backend.cursorX = static_cast<int>(std::clamp<long>(x, screen.left, screen.right - 1));
    backend.cursorY = static_cast<int>(std::clamp<long>(y, screen.top, screen.bottom - 1));
}

void platformMessageBox(const char* text, const char* caption) {
    backend.boxes.push_back({text, caption});
}

uint32_t platformMilliseconds() {
    const uint32_t now = backend.milliseconds;
    backend.milliseconds += backend.clockStep;
    return now;
}

bool platformGetProgramFolder(char* folder, int size) {
    if (size <= 0) {
        return false;
    }
    folder[0] = '\0';
    const std::string& asked = backend.programFolder;
    if (!backend.hasProgramFolder || asked.size() >= static_cast<size_t>(size)) {
        return false;
    }
    asked.copy(folder, asked.size());
    folder[asked.size()] = '\0';
    return true;
}

uint64_t platformPhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}
