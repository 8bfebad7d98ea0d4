// platform_sdl.cpp - platform.h on SDL2, for Linux (portable to other SDL2 systems, untried),
// with the effects of the Win32 program: a window whose client area is the asked size at the
// screen's top-left corner, an exact fullscreen mode at the desktop's depth or a refusal, GL
// attributes from colorBits (a plain window where the display has no GL visual, so that the
// pixel format is refused as on Win32), close and resize mapped onto the same handlers, and a
// millisecond clock since boot.
//
// Implements: entry point (main), window and context, messages, cursor, keys, focus, message box
// (a line on standard error when SDL cannot show one), clock, GL entry points and the program's
// folder. The keys go through the table in sdl_keys.cpp. Where OpenGL cannot be had, the box
// says what the Win32 program's would, and SDL's own reason goes to standard error beside it.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "base/message_line.h"
#include "app/platform/platform.h"
#include "app/platform/sdl_keys.h"
#include "app/start_up.h"

namespace {

struct SdlBackend {
    bool videoReady = false;
    SDL_Window* window = nullptr;
    bool modeChosen = false;  // a display mode of exactly the asked size was found
    SDL_DisplayMode mode{};
    bool fullscreenFailed = false;  // the chosen mode could not be switched to with the window
    bool glWindow = false;          // the window has an OpenGL visual
    std::string glWindowError;      // SDL's reason when it has none
    bool quitPosted = false;
    int quitCode = 0;
    bool eventWaiting = false;  // `waiting` was taken off SDL's queue by a wait, not yet handled
    SDL_Event waiting{};
};

SdlBackend sdl;

// When no display can be reached, SDL falls back to its offscreen or dummy driver, and the
// viewer would run at full speed in a window nobody can see. Those count only when asked for.
bool sdlInitVideo() {
    if (!sdl.videoReady && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        const bool unseen = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                                  std::strcmp(driver, "dummy") == 0);
        if (unseen && (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("no display can be reached");
        } else {
            sdl.videoReady = true;
        }
    }
    return sdl.videoReady;
}

// One attempt at an OpenGL window with the given buffer sizes.
SDL_Window* sdlCreateGlWindow(const char* title, int width, int height, Uint32 flags,
                              int channelBits, int depthBits) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    return SDL_CreateWindow(title, 0, 0, width, height, flags);
}

// The window's visual is fixed when it is made, so the pixel format is asked for here:
// colorBits colour and colorBits depth bits, then ever closer fallbacks, as the system's
// closest-format choice would give. Null when the display has no OpenGL visual at all.
// colorBits is taken as the one byte a Win32 pixel format request holds it in (-24 asks for
// 232 bits, 280 for 24), so that both programs ask for the same depth.
SDL_Window* sdlCreateWindowForColorBits(const char* title, int width, int height, Uint32 flags,
                                        int optionBits) {
    const int colorBits = static_cast<Uint8>(optionBits);
    const int channelBits = colorBits <= 16 ? 5 : 8;
    const int depths[] = {colorBits, 24, 16, 0};
    for (const int depthBits : depths) {
        if (depthBits > colorBits) {
            continue;
        }
        for (const int channel : {channelBits, 5, 1}) {
            if (channel > channelBits) {
                continue;
            }
            SDL_Window* window =
                sdlCreateGlWindow(title, width, height, flags, channel, depthBits);
            if (window != nullptr) {
                return window;
            }
        }
    }
    return nullptr;
}

// While a box is open: what the signal handler needs, set before it is put in place.
volatile sig_atomic_t sdlEndAsked = 0;
pid_t sdlViewerProcess = 0;
char sdlChildrenPath[64] = "";

// SIGTERM or SIGINT while a box is open asks the viewer to end (SDL's own handler, which
// turns them into a close request for the main loop, is put aside meanwhile: the loop is not
// running). SDL shows its X11 box from a child process it forks while this handler is in place,
// and waits for it: in that child the signal ends the child, and with it the box; in the viewer
// it is noted, and the viewer's children (its boxes, the only ones it has) are sent it too, so
// that SDL's wait returns. Only async-signal-safe calls.
extern "C" void sdlSignalDuringBox(int signalNumber) {
    if (getpid() != sdlViewerProcess) {
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    sdlEndAsked = 1;
    const int saved = errno;
    const int fd = open(sdlChildrenPath, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char pids[256];
        const ssize_t length = read(fd, pids, sizeof pids);
        close(fd);
        long pid = 0;
        for (ssize_t i = 0; i < length; ++i) {
            if (pids[i] >= '0' && pids[i] <= '9') {
                pid = pid * 10 + (pids[i] - '0');
            } else {
                if (pid > 0) kill(static_cast<pid_t>(pid), signalNumber);
                pid = 0;
            }
        }
        if (pid > 0) kill(static_cast<pid_t>(pid), signalNumber);
    }
    errno = saved;
}

}  // namespace

void platformRegisterWindowClass(const char*, InstanceHandle) {
    // SDL has no window classes; its video subsystem is what the class stands for.
    if (!sdlInitVideo()) {
        SDL_Log("platform_sdl: video subsystem: %s", SDL_GetError());
    }
}

void platformUnregisterWindowClass(const char*, InstanceHandle) {}

DisplayModeResult platformSwitchDisplayMode(int width, int height) {
    SDL_DisplayMode desktop;
    if (!sdlInitVideo() || SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        return DisplayModeResult::enumFailed;
    }
    // Only a mode the display offers exactly, as a display-mode change would accept;
    // SDL's own closest match would quietly give another size.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height &&
            SDL_BITSPERPIXEL(mode.format) == SDL_BITSPERPIXEL(desktop.format)) {
            sdl.mode = mode;
            sdl.modeChosen = true;
            return DisplayModeResult::switched;
        }
    }
    return DisplayModeResult::refused;
}

void platformRestoreDisplayMode() {
    if (sdl.window != nullptr && sdl.modeChosen) {
        SDL_SetWindowFullscreen(sdl.window, 0);
    }
}

void platformShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

WindowHandle platformCreateWindow(const char*, const char* title, int width, int height,
                                  int colorBits, bool fullscreen, InstanceHandle) {
    if (!sdlInitVideo()) {
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullscreen) {
        flags |= SDL_WINDOW_BORDERLESS;
    } else {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    SDL_Window* window =
        sdlCreateWindowForColorBits(title, width, height, flags, colorBits);
    sdl.glWindow = window != nullptr;
    if (window == nullptr) {
        // The reason (no libGL.so.1 to load, no GL visual) is told with the pixel format's box.
        sdl.glWindowError = SDL_GetError();
        // A display without a GL visual still gets its window, as the Win32 program's window
        // exists before its pixel format is chosen: the pixel-format step then fails in front
        // of the user instead of the viewer ending without a word.
        window = SDL_CreateWindow(title, 0, 0, width, height, flags & ~SDL_WINDOW_OPENGL);
    }
    if (window == nullptr) {
        SDL_Log("platform_sdl: window: %s", SDL_GetError());
        return nullptr;
    }
    sdl.fullscreenFailed = false;
    if (fullscreen && sdl.modeChosen) {
        sdl.fullscreenFailed = SDL_SetWindowDisplayMode(window, &sdl.mode) != 0 ||
                               SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0;
    }
    SDL_ShowWindow(window);
    if (fullscreen && sdl.modeChosen && !sdl.fullscreenFailed) {
        // A hidden window only records its fullscreen state: the mode is switched when it is
        // shown, and a failure there is reported to nobody but the display's current mode.
        SDL_DisplayMode current;
        const int display = SDL_GetWindowDisplayIndex(window);
        sdl.fullscreenFailed = display < 0 || SDL_GetCurrentDisplayMode(display, &current) != 0 ||
                               current.w != sdl.mode.w || current.h != sdl.mode.h;
    }
    SDL_RaiseWindow(window);
    // The new window takes the keyboard focus, as the Win32 program's does; where a window
    // manager hands out the focus, the raise above has asked it to.
    SDL_SetWindowInputFocus(window);
    sdl.window = window;
    return window;
}

void platformSetWindowTitle(WindowHandle window, const char* title) {
    // SDL sends the name to the X server at once (it flushes), so a title set during a load
    // shows without any event being handled.
    if (window != nullptr) SDL_SetWindowTitle(static_cast<SDL_Window*>(window), title);
}

bool platformFullscreenHeld(WindowHandle window) {
    return window != nullptr && !sdl.fullscreenFailed;
}

bool platformGetClientRect(WindowHandle window, ClientRect& rect) {
    if (window == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &width, &height);
    rect = ClientRect{0, 0, width, height};
    return true;
}

bool platformGetClientOnScreen(WindowHandle window, ClientRect& client, ClientRect& screen) {
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
    if (sdlWindow == nullptr) {
        return false;
    }
    // SDL's window position and size are its client area's.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(sdlWindow, &x, &y);
    SDL_GetWindowSize(sdlWindow, &width, &height);
    const int display = SDL_GetWindowDisplayIndex(sdlWindow);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
        return false;
    }
    client = ClientRect{x, y, static_cast<long>(x) + width, static_cast<long>(y) + height};
    screen = ClientRect{bounds.x, bounds.y, static_cast<long>(bounds.x) + bounds.w,
                        static_cast<long>(bounds.y) + bounds.h};
    return true;
}

DeviceHandle platformGetDevice(WindowHandle window) {
    return window;
}

void platformReleaseDevice(WindowHandle, DeviceHandle) {}

int platformChoosePixelFormat(DeviceHandle device, int) {
    // The format was fixed with the window; there is one exactly when it has a GL visual.
    if (device != nullptr && !sdl.glWindow) {
        reportProblem("SDL gives the window no OpenGL: %s", sdl.glWindowError.c_str());
    }
    return device != nullptr && sdl.glWindow ? 1 : 0;
}

bool platformSetPixelFormat(DeviceHandle device, int) {
    return device != nullptr && sdl.glWindow;
}

ContextHandle platformCreateContext(DeviceHandle device) {
    if (device == nullptr || !sdl.glWindow) {
        return nullptr;
    }
    // The shared start-up shows the box when this fails; SDL's reason goes beside it.
    SDL_GLContext context = SDL_GL_CreateContext(static_cast<SDL_Window*>(device));
    if (context == nullptr) {
        reportProblem("SDL cannot make an OpenGL context: %s", SDL_GetError());
    }
    return context;
}

bool platformMakeCurrent(DeviceHandle device, ContextHandle context) {
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(device), context) != 0) {
        // Making none current cannot fail in a way the user would need to hear of.
        if (context != nullptr) {
            reportProblem("SDL cannot make the OpenGL context current: %s", SDL_GetError());
        }
        return false;
    }
    return true;
}

void platformDeleteContext(ContextHandle context) {
    SDL_GL_DeleteContext(context);
}

void platformSwapBuffers(DeviceHandle device) {
    if (device != nullptr) {
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(device));
    }
}

void* platformGetProcAddress(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

MessageLook platformTakeMessage(int& quitCode) {
    if (sdl.quitPosted) {
        sdl.quitPosted = false;
        quitCode = sdl.quitCode;
        return MessageLook::quit;
    }
    SDL_Event event;
    if (sdl.eventWaiting) {
        event = sdl.waiting;
        sdl.eventWaiting = false;
    } else if (SDL_PollEvent(&event) == 0) {
        return MessageLook::empty;
    }
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        const int virtualKey = sdlVirtualKeyOf(event.key.keysym.scancode);
        if (virtualKey != 0 && event.type == SDL_KEYDOWN) {
            onKeyPressed(virtualKey, event.key.repeat != 0);
        } else if (virtualKey != 0) {
            onKeyReleased(virtualKey);
        }
    } else if (event.type == SDL_QUIT) {
        // The last window's close request, or a termination signal: both ask to close.
        onWindowClosed();
    } else if (event.type == SDL_WINDOWEVENT) {
        SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            onWindowClosed();
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            onFocusLost();
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            onWindowResized(window, static_cast<unsigned>(event.window.data1),
                            static_cast<unsigned>(event.window.data2));
        }
    }
    return MessageLook::handled;
}

void platformPostQuit(int code) {
    sdl.quitPosted = true;
    sdl.quitCode = code;
}

void platformWaitMessage(int milliseconds) {
    // SDL's wait takes the event it waited for; it is kept for the next look.
    if (!sdl.eventWaiting && !sdl.quitPosted) {
        sdl.eventWaiting = SDL_WaitEventTimeout(&sdl.waiting, milliseconds) == 1;
    }
}

bool platformGetCursorPos(int& x, int& y) {
    if (!sdl.videoReady) {
        return false;
    }
    // On X11, SDL refreshes its global cursor position only on raw pointer motion, which
    // synthetic input does not make. Over our own window its motion events keep the position
    // current, so it is taken from them there.
    if (sdl.window != nullptr && SDL_GetMouseFocus() == sdl.window) {
        int windowX = 0;
        int windowY = 0;
        SDL_GetWindowPosition(sdl.window, &windowX, &windowY);
        SDL_GetMouseState(&x, &y);
        x += windowX;
        y += windowY;
        return true;
    }
    SDL_GetGlobalMouseState(&x, &y);
    return true;
}

void platformSetCursorPos(int x, int y) {
    SDL_WarpMouseGlobal(x, y);
}

bool platformHasFocus(WindowHandle window) {
    return window != nullptr && SDL_GetKeyboardFocus() == static_cast<SDL_Window*>(window) &&
           !platformIsMinimized(window);
}

bool platformIsMinimized(WindowHandle window) {
    return window != nullptr &&
           (SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) & SDL_WINDOW_MINIMIZED) != 0;
}

void platformMessageBox(const char* text, const char* caption) {
    // The terminal hears of every box, also of one that cannot be shown: SDL's own X11 box
    // needs the server's core fonts, and there may be no display at all. The viewer then
    // carries on as after OK.
    writeBoxLine(stderr, text, caption);
    const SDL_MessageBoxButtonData ok = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0,
        "OK"};
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, caption, text, 1, &ok,
                                    nullptr};
    sdlEndAsked = 0;
    sdlViewerProcess = getpid();
    std::snprintf(sdlChildrenPath, sizeof sdlChildrenPath, "/proc/self/task/%ld/children",
                  static_cast<long>(syscall(SYS_gettid)));
    struct sigaction ending {};
    ending.sa_handler = sdlSignalDuringBox;
    sigemptyset(&ending.sa_mask);
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
    sigaction(SIGTERM, &ending, &previousTerm);
    sigaction(SIGINT, &ending, &previousInt);
    int button = -1;
    const bool shown = SDL_ShowMessageBox(&box, &button) == 0;
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    // No button pressed: the window manager closed the box, a close request.
    if (sdlEndAsked != 0 || (shown && button != ok.buttonid)) {
        onQuitDuringMessageBox();
        SDL_Quit();
        std::exit(0);
    }
}

uint32_t platformMilliseconds() {
    timespec now{};
#if defined(CLOCK_BOOTTIME)
    clock_gettime(CLOCK_BOOTTIME, &now);
#else
    clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(milliseconds);
}

bool platformGetProgramFolder(char* folder, int size) {
    if (size <= 0) {
        return false;
    }
    folder[0] = '\0';
    // SDL reads /proc/self/exe, the program's real place (links resolved), and keeps the
    // separator at the end.
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return false;
    }
    const size_t length = std::strlen(base);
    const bool fits = length > 0 && length < static_cast<size_t>(size);
    if (fits) {
        std::memcpy(folder, base, length + 1);
    }
    SDL_free(base);
    return fits;
}

int main(int argc, char** argv) {
    // --help, --version and a refused option are answered on the terminal before SDL starts:
    // no window, no options.txt.
    const CommandLine command = readCommandLine(argc, argv);
    switch (command.request) {
    case CommandRequest::help:
    case CommandRequest::version: {
        const std::string text = command.request == CommandRequest::help
                                     ? viewerUsage()
                                     : viewerVersion() + "\n";
        // A full disk or a closed pipe is a failure the caller must see.
        if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0) {
            writeMessageLine(stderr, "standard output cannot be written", "tarvok");
            return 1;
        }
        return 0;
    }
    case CommandRequest::refuse:
        writeMessageLine(stderr, command.problem.c_str(), "tarvok");
        return usageErrorExitCode;
    case CommandRequest::view:
        break;
    }
    SDL_SetMainReady();
    const int exitCode = runViewer(command.scenePath.c_str(), nullptr, command.window);
    SDL_Quit();
    return exitCode;
}

uint64_t platformPhysicalMemoryBytes() {
    const int megabytes = SDL_GetSystemRAM();
    return megabytes > 0 ? uint64_t(megabytes) << 20 : 0;
}
