// screenshot.h - F12: the finished frame written as a PNG file, in the working directory, or
// beside the scene file where the working directory takes no file, and never over a file.
#pragma once

#include <cstdint>
#include <ctime>

#include "base/file_look_up.h"

// Room for "tarvok-YYYYMMDD-HHMMSS-NNN.png" and more.
constexpr int screenshotNameSize = 48;
// The most names tried in one place in one second: -2 up to this.
constexpr int mostScreenshotTries = 99;

// The file's name for local time `time`, the `attempt`-th tried in that second:
// tarvok-YYYYMMDD-HHMMSS.png first, then tarvok-YYYYMMDD-HHMMSS-2.png, -3 and on.
void screenshotName(const std::tm& time, int attempt, char (&name)[screenshotNameSize]);

// Asks for the next finished frame to be written (an F12 press).
void requestScreenshot();
// Called by the frame once it is drawn, before the buffers are swapped: when a screenshot was
// asked for, writes it (writeScreenshot at the local time now) and shows where in a notice
// from `now` on, and on Linux in one line on standard error. A failure is one line on
// standard error on Linux, a message box on Windows, and the viewer goes on.
void writeAskedScreenshot(uint32_t now);

// Reads the viewport's pixels of the current read buffer (the back buffer of the frame just
// drawn) into a buffer kept for the next (grown only when the frame is larger) and writes
// them as a PNG of rows from the top under the first free name for `time`: in the working
// directory, else beside the scene file at `scenePath`. True with the path written in
// `written`; false with one line saying why in `problem`.
bool writeScreenshot(const char* scenePath, const std::tm& time,
                     char (&written)[lookedUpPathSize], char (&problem)[lookedUpPathSize]);
