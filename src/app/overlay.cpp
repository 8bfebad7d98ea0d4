// overlay.cpp - the notice and the read-out above the frame-rate text.
#include "app/overlay.h"

#include <cstdio>

#include "app/application.h"

namespace {

// The FPS text's bottom-left corner and the step from line to line, in the 800 x 600 text
// screen: a glyph is 16 pixels high, and 4 pixels part two lines.
const int textLeft = 10;
const int textBottom = 10;
const int lineStep = 20;

void copyLine(char (&line)[overlayLineSize], const char* text) {
    std::snprintf(line, sizeof line, "%s", text != nullptr ? text : "");
}

}  // namespace

Overlay overlay;

void showNotice(const char* text, uint32_t now) {
    copyLine(overlay.notice, text);
    overlay.noticeShownAt = now;
}

void setPositionLine(const char* text) { copyLine(overlay.position, text); }

void drawOverlay(uint32_t now) {
    int y = textBottom + lineStep;
    // Unsigned difference: right across the clock's wrap.
    if (overlay.notice[0] != '\0' && now - overlay.noticeShownAt < noticeMilliseconds) {
        application.font.print(textLeft, y, "%s", overlay.notice);
        y += lineStep;
    }
    if (overlay.position[0] != '\0') {
        application.font.print(textLeft, y, "%s", overlay.position);
    }
}
