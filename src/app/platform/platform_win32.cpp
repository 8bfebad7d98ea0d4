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

struct Win32Backend {
    PIXELFORMATDESCRIPTOR pfd;  // the last format asked for, handed on to SetPixelFormat
    MSG msg;
};

Win32Backend win32;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
    POINT mousePos;
    if (!GetCursorPos(&mousePos)) {
        return false;
    }
    x = mousePos.x;
    y = mousePos.y;
    return true;
}

void platformSetCursorPos(int x, int y) {
    // Wine skips a warp to the position it last recorded, and records none while the pointer
    // moves outside its windows, or while motion waits unread on the thread: the pointer would
    // stay where it was and turn the view on every tick. A step beside the target first makes
    // the warp real, and Wine then drops the motion that came before it, so none is read twice;
    // on Windows it is one more move that nothing reads.
    SetCursorPos(x < INT_MAX ? x + 1 : x - 1, y);
    SetCursorPos(x, y);
}

bool platformHasFocus(WindowHandle window) {
    HWND hwnd = static_cast<HWND>(window);
    return hwnd != nullptr && GetForegroundWindow() == hwnd && GetFocus() == hwnd &&
           !IsIconic(hwnd);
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
