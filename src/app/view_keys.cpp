// view_keys.cpp - Page Up, Page Down, H and F12 on the tick.
#include "app/view_keys.h"

#include "app/application.h"
#include "app/exaggeration.h"
#include "app/keyboard.h"
#include "app/platform/platform.h"
#include "app/position_readout.h"
#include "app/screenshot.h"

void tickViewKeys(uint32_t now) {
    if (platformHasFocus(application.hwnd)) {
        takeExaggerationKeys(now);
        takePositionKey();
        // The frame drawn after this tick is the one written.
        if (keyboard.takePresses(virtualKeyF12, false) > 0) requestScreenshot();
    }
    updatePositionLine();
}
