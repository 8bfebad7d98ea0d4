// overlay.h - the lines drawn above the frame-rate text: a short notice (the exaggeration
// set, where a screenshot went), shown for a while and then gone, and the position read-out,
// shown while it is switched on.
#pragma once

#include <cstdint>

// Room for a line of the 800 x 600 text screen at the font's 16 pixels a glyph, and more.
constexpr int overlayLineSize = 128;
// How long a notice stays, in milliseconds.
constexpr uint32_t noticeMilliseconds = 2000;

struct Overlay {
    char notice[overlayLineSize];
    uint32_t noticeShownAt;  // platformMilliseconds() when the notice was given
    char position[overlayLineSize];  // empty: no read-out line
};

extern Overlay overlay;

// Shows `text` (cut to fit) as the notice from `now` on, in place of any notice before it.
void showNotice(const char* text, uint32_t now);
// Sets the read-out line; null or "" takes it away.
void setPositionLine(const char* text);
// Draws the lines that are due at `now`, one above the other over the frame-rate text at
// (10, 10): the notice nearest it, then the read-out. Called inside the frame, after the FPS
// text, with the same font.
void drawOverlay(uint32_t now);
