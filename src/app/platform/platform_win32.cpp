// platform_win32.cpp - platform.h on Win32, WGL and WINMM: the native program.
//
// Implements: WinMain, the window class and procedure, the two window styles, the display
// mode switch, the pixel format and WGL context, the message look and wait, cursor, keys,
// focus, MessageBoxA, timeGetTime and the program's folder.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <climits>

#include "app/command_line.h"
#include "app/platform/platform.h"
#include "app/start_up.h"

namespace {

constexpr DWORD windowedStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD fullscreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// Under Wine each question about the foreground or the focus is a round trip to its server
// process, one about a monitor three (its display cache is checked), and the cursor's
// position at rest four and one to the X server: on a loaded machine each waits for the other
// process to be scheduled, and asked every tick they cost more than the frame's own work.
// Their answers change only with the messages that tell the window of it, so they are kept
// until one comes (the cursor's at most cursorRecheckMilliseconds).
struct Win32Backend {
    PIXELFORMATDESCRIPTOR pfd;  // the last format asked for, handed on to SetPixelFormat
    MSG msg;
    // The window that had the focus when last asked, while no message about its activation,
    // focus, size or visibility has come since; null when it is to be asked again. Only a
    // held focus is kept: a window can become the foreground one with no message of its own
    // (already the active window of its thread, it is made the system's), so one without the
    // focus is asked every tick.
    HWND focusHeld = nullptr;
    // The window whose client area and monitor `client` and `screen` hold, until the window
    // moves, changes its size or the display changes; null when they are to be read again.
    HWND placed = nullptr;
    ClientRect client{};
    ClientRect screen{};
    // Where the cursor is, as last read or put, while no mouse message has come since; and
    // when the system was last asked.
    bool cursorKnown = false;
    POINT cursor{};
    DWORD cursorReadAt = 0;
};

// The longest the cursor goes unread: a move that no message tells of (the pointer over
// another program's window that covers ours, or moved by another program) turns the view
// this late at the latest.
constexpr DWORD cursorRecheckMilliseconds = 100;

Win32Backend win32;

// The messages after which the kept answers no longer hold.
void forgetKeptAnswers(UINT message) {
    switch (message) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SHOWWINDOW:
    case WM_ENABLE:
        win32.focusHeld = nullptr;
        win32.cursorKnown = false;
        break;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
    case WM_CAPTURECHANGED:
        win32.cursorKnown = false;
        break;
    case WM_MOVE:
    case WM_WINDOWPOSCHANGED:
    case WM_DISPLAYCHANGE:
        win32.placed = nullptr;
        win32.cursorKnown = false;
        break;
    case WM_SIZE:
    case WM_DESTROY:
        win32.focusHeld = nullptr;
        win32.placed = nullptr;
        win32.cursorKnown = false;
        break;
    default:
        break;
    }
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    forgetKeptAnswers(message);
    switch (message) {
    case WM_SIZE:
        onWindowResized(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT: {
        // Frames are drawn by the main loop; painting only validates the window.
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CLOSE:
        onWindowClosed();
        return 0;
    case WM_KEYDOWN:
        // Bit 30: the key was down before this message, a repeat of the system's.
        onKeyPressed(static_cast<int>(wParam), (lParam & (LPARAM(1) << 30)) != 0);
        return 0;
    case WM_KEYUP:
        onKeyReleased(static_cast<int>(wParam));
        return 0;
    case WM_SYSKEYUP:
        // A key let go while Alt is down comes as a system key; the system's own use of it
        // (the menu, Alt+F4) stays.
        onKeyReleased(static_cast<int>(wParam));
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_KILLFOCUS:
        onFocusLost();
        return DefWindowProcA(window, message, wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

void platformRegisterWindowClass(const char* className, InstanceHandle instance) {
    WNDCLASSA wndclass;
    ZeroMemory(&wndclass, sizeof wndclass);
    wndclass.style = CS_HREDRAW | CS_VREDRAW;
    wndclass.lpfnWndProc = windowProcedure;
    wndclass.hInstance = static_cast<HINSTANCE>(instance);
    wndclass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wndclass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wndclass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wndclass.lpszMenuName = nullptr;
    wndclass.lpszClassName = className;
    RegisterClassA(&wndclass);
}

void platformUnregisterWindowClass(const char* className, InstanceHandle instance) {
    UnregisterClassA(className, static_cast<HINSTANCE>(instance));
}

DisplayModeResult platformSwitchDisplayMode(int width, int height) {
    DEVMODEA dmSettings;
    ZeroMemory(&dmSettings, sizeof dmSettings);
    dmSettings.dmSize = sizeof dmSettings;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dmSettings)) {
        return DisplayModeResult::enumFailed;
    }
    // dmBitsPerPel keeps the current value: the fullscreen mode has the desktop's depth.
    dmSettings.dmPelsWidth = static_cast<DWORD>(width);
    dmSettings.dmPelsHeight = static_cast<DWORD>(height);
    dmSettings.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if (ChangeDisplaySettingsA(&dmSettings, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
        return DisplayModeResult::refused;
    }
    return DisplayModeResult::switched;
}

void platformRestoreDisplayMode() {
    // No mode and no flags: back to the mode stored in the registry.
    ChangeDisplaySettingsA(nullptr, 0);
}

void platformShowCursor(bool show) {
    ShowCursor(show ? TRUE : FALSE);
}

WindowHandle platformCreateWindow(const char* className, const char* title, int width,
                                  int height, int, bool fullscreen, InstanceHandle instance) {
    const DWORD style = fullscreen ? fullscreenStyle : windowedStyle;
    RECT rWindow = {0, 0, width, height};
    AdjustWindowRect(&rWindow, style, FALSE);
    HWND window = CreateWindowExA(0, className, title, style, 0, 0, rWindow.right - rWindow.left,
                                  rWindow.bottom - rWindow.top, nullptr, nullptr,
                                  static_cast<HINSTANCE>(instance), nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetFocus(window);
    return window;
}

void platformSetWindowTitle(WindowHandle window, const char* title) {
    if (window == nullptr) return;
    // The window is the calling thread's, so its WM_SETTEXT is handled within the call.
    SetWindowTextA(static_cast<HWND>(window), title);
    // A wait of no time for the queue, taking nothing off it: Wine sends the new name to the
    // X server then (not before).
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

bool platformFullscreenHeld(WindowHandle) {
    // The display was switched before the window was made; the popup only covers it.
    return true;
}

bool platformGetClientRect(WindowHandle window, ClientRect& rect) {
    RECT client;
    if (!GetClientRect(static_cast<HWND>(window), &client)) {
        return false;
    }
    rect = ClientRect{client.left, client.top, client.right, client.bottom};
    return true;
}

bool platformGetClientOnScreen(WindowHandle window, ClientRect& client, ClientRect& screen) {
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd != nullptr && hwnd == win32.placed) {
        client = win32.client;
        screen = win32.screen;
        return true;
    }
    RECT rClient;
    if (hwnd == nullptr || !GetClientRect(hwnd, &rClient)) {
        return false;
    }
    POINT topLeft = {rClient.left, rClient.top};
    POINT bottomRight = {rClient.right, rClient.bottom};
    if (!ClientToScreen(hwnd, &topLeft) || !ClientToScreen(hwnd, &bottomRight)) {
        return false;
    }
    // The monitor that holds most of the window: the cursor can be put anywhere on it.
    MONITORINFO monitor;
    ZeroMemory(&monitor, sizeof monitor);
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return false;
    }
    client = ClientRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    screen = ClientRect{monitor.rcMonitor.left, monitor.rcMonitor.top, monitor.rcMonitor.right,
                        monitor.rcMonitor.bottom};
    win32.placed = hwnd;
    win32.client = client;
    win32.screen = screen;
    return true;
}

DeviceHandle platformGetDevice(WindowHandle window) {
    return GetDC(static_cast<HWND>(window));
}

void platformReleaseDevice(WindowHandle window, DeviceHandle device) {
    ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(device));
}

int platformChoosePixelFormat(DeviceHandle device, int colorBits) {
    PIXELFORMATDESCRIPTOR& pfd = win32.pfd;
    ZeroMemory(&pfd, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = static_cast<BYTE>(colorBits);
    // The depth buffer asks for as many bits as the colour buffer.
    pfd.cDepthBits = static_cast<BYTE>(colorBits);
    return ChoosePixelFormat(static_cast<HDC>(device), &pfd);
}

bool platformSetPixelFormat(DeviceHandle device, int format) {
    return SetPixelFormat(static_cast<HDC>(device), format, &win32.pfd) != FALSE;
}

ContextHandle platformCreateContext(DeviceHandle device) {
    return wglCreateContext(static_cast<HDC>(device));
}

bool platformMakeCurrent(DeviceHandle device, ContextHandle context) {
    return wglMakeCurrent(static_cast<HDC>(device), static_cast<HGLRC>(context)) != FALSE;
}

void platformDeleteContext(ContextHandle context) {
    wglDeleteContext(static_cast<HGLRC>(context));
}

void platformSwapBuffers(DeviceHandle device) {
    SwapBuffers(static_cast<HDC>(device));
}

void* platformGetProcAddress(const char* name) {
    return reinterpret_cast<void*>(wglGetProcAddress(name));
}

MessageLook platformTakeMessage(int& quitCode) {
    MSG& msg = win32.msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        return MessageLook::empty;
    }
    if (msg.message == WM_QUIT) {
        quitCode = static_cast<int>(msg.wParam);
        return MessageLook::quit;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return MessageLook::handled;
}

void platformPostQuit(int code) {
    PostQuitMessage(code);
}

void platformWaitMessage(int milliseconds) {
    // Unlike WaitMessage, this also returns for input that is queued but was already seen.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(milliseconds), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

bool platformGetCursorPos(int& x, int& y) {
    const DWORD now = timeGetTime();
    if (!win32.cursorKnown || now - win32.cursorReadAt >= cursorRecheckMilliseconds) {
        POINT mousePos;
        if (!GetCursorPos(&mousePos)) {
            win32.cursorKnown = false;
            return false;
        }
        win32.cursor = mousePos;
        win32.cursorKnown = true;
        win32.cursorReadAt = now;
    }
    x = win32.cursor.x;
    y = win32.cursor.y;
    return true;
}

void platformSetCursorPos(int x, int y) {
    // Wine skips a warp to the position it last recorded, and records none while the pointer
    // moves outside its windows, or while motion waits unread on the thread: the pointer would
    // stay where it was and turn the view on every tick. A step beside the target first makes
    // the warp real, and Wine then drops the motion that came before it, so none is read twice;
    // on Windows it is one more move that nothing reads.
    SetCursorPos(x < INT_MAX ? x + 1 : x - 1, y);
    // Where it went is known without asking, unless the system refused it; the next look
    // after cursorRecheckMilliseconds asks all the same.
    win32.cursorKnown = SetCursorPos(x, y) != FALSE;
    win32.cursor = POINT{x, y};
}

bool platformHasFocus(WindowHandle window) {
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd != nullptr && hwnd == win32.focusHeld) {
        return true;
    }
    const bool focused = hwnd != nullptr && GetForegroundWindow() == hwnd &&
                         GetFocus() == hwnd && !IsIconic(hwnd);
    win32.focusHeld = focused ? hwnd : nullptr;
    return focused;
}

bool platformIsMinimized(WindowHandle window) {
    return window != nullptr && IsIconic(static_cast<HWND>(window)) != FALSE;
}

void platformMessageBox(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, MB_OK);
}

uint32_t platformMilliseconds() {
    return timeGetTime();
}

bool platformGetProgramFolder(char* folder, int size) {
    if (size <= 0) {
        return false;
    }
    folder[0] = '\0';
    const DWORD length = GetModuleFileNameA(nullptr, folder, static_cast<DWORD>(size));
    // A name that fills the buffer has been cut (and older systems leave it unterminated).
    if (length == 0 || length >= static_cast<DWORD>(size)) {
        folder[0] = '\0';
        return false;
    }
    DWORD end = length;
    while (end > 0 && folder[end - 1] != '\\' && folder[end - 1] != '/') {
        --end;
    }
    folder[end] = '\0';
    return end > 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int) {
    // The command line is the scene path as the system hands it over, after the options a line
    // that starts with "--" holds.
    const CommandLine command = readWholeCommandLine(lpCmdLine);
    if (command.request != CommandRequest::view) {
        platformMessageBox(command.problem.c_str(), "Error");
        return usageErrorExitCode;
    }
    return runViewer(command.scenePath.c_str(), hInstance, command.window);
}

uint64_t platformPhysicalMemoryBytes() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? uint64_t(status.ullTotalPhys) : 0;
}
