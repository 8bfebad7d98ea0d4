// screenshot.cpp - the frame read back, turned top-down and written under a free name.
#include "app/screenshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/overlay.h"
#include "app/platform/platform.h"
#include "app/start_up.h"
#include "base/message_line.h"
#include "base/new_file.h"
#include "base/opengl.h"
#include "texture/png_writer.h"

namespace {

bool asked = false;
// Kept from one screenshot to the next: a steady frame allocates nothing.
std::vector<uint8_t> pixels;

// The notice's room for the path after "Screenshot ": a line of the 800-unit text screen
// holds 49 glyphs.
const size_t noticePathLength = 38;

// Reads the viewport into `pixels`, rows from the top; false when it has no pixels.
bool readFrame(int32_t& width, int32_t& height) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
    if (width <= 0 || height <= 0) return false;
    const size_t row = static_cast<size_t>(width) * 3;
    const size_t bytes = row * static_cast<size_t>(height);
    if (pixels.size() < bytes) pixels.resize(bytes);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE,
                 pixels.data());
    glPopClientAttrib();
    // GL gives the bottom row first; a PNG starts at the top.
    uint8_t* first = pixels.data();
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t* top = first + row * static_cast<size_t>(y);
        uint8_t* bottom = first + row * static_cast<size_t>(height - 1 - y);
        std::swap_ranges(top, top + row, bottom);
    }
    return true;
}

enum class Place { written, taken, refused };

// Writes the frame in `folder` ("" for the working directory) under the first free name.
Place writeIn(const char* folder, const std::tm& time, int32_t width, int32_t height,
              char (&path)[lookedUpPathSize], char (&problem)[lookedUpPathSize]) {
    for (int attempt = 1; attempt <= mostScreenshotTries; ++attempt) {
        char name[screenshotNameSize];
        screenshotName(time, attempt, name);
        if (!joinPath(folder, name, path, sizeof path)) {
            std::snprintf(problem, sizeof problem, "%s%s: too long a path", folder, name);
            return Place::refused;
        }
        bool exists = false;
        std::FILE* file = createNewFile(path, exists);
        if (file == nullptr && exists) continue;
        if (file == nullptr) {
            std::snprintf(problem, sizeof problem, "%s: %s", path, std::strerror(errno));
            return Place::refused;
        }
        const bool whole = writeRgbPng(file, width, height, pixels.data());
        if (std::fclose(file) != 0 || !whole) {
            std::remove(path);
            std::snprintf(problem, sizeof problem, "%s: the file did not take the image", path);
            return Place::refused;
        }
        return Place::written;
    }
    std::snprintf(problem, sizeof problem, "%s: every name of this second is taken", path);
    return Place::taken;
}

void tellFailure(const char* problem) {
    char text[lookedUpPathSize + 64];
    std::snprintf(text, sizeof text, "The screenshot cannot be written (%s)", problem);
#if defined(_WIN32)
    // The Windows program has no console: only a box reaches the user.
    platformMessageBox(text, "Error");
#else
    writeMessageLine(stderr, text, "Tarvok");
#endif
}

}  // namespace

void screenshotName(const std::tm& time, int attempt, char (&name)[screenshotNameSize]) {
    char suffix[16] = "";
    if (attempt > 1) std::snprintf(suffix, sizeof suffix, "-%d", attempt);
    // A time of out-of-range fields could make it longer than the room: it is then cut, and
    // the cut name is still a new file's.
    if (std::snprintf(name, sizeof name, "tarvok-%04d%02d%02d-%02d%02d%02d%s.png",
                      time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour,
                      time.tm_min, time.tm_sec, suffix) < 0) {
        name[0] = '\0';
    }
}

void requestScreenshot() { asked = true; }

void writeAskedScreenshot(uint32_t now) {
    if (!asked) return;
    asked = false;
    const std::time_t clock = std::time(nullptr);
    const std::tm* local = std::localtime(&clock);
    char written[lookedUpPathSize];
    char problem[lookedUpPathSize];
    if (local == nullptr) {
        tellFailure("the local time is not known");
        return;
    }
    if (!writeScreenshot(sceneFilePath(), *local, written, problem)) {
        tellFailure(problem);
        return;
    }
    const size_t length = std::strlen(written);
    char notice[overlayLineSize];
    const char* shown =
        length <= noticePathLength ? written : written + length - (noticePathLength - 3);
    if (std::snprintf(notice, sizeof notice, "Screenshot %s%s", shown == written ? "" : "...",
                      shown) >= 0) {
        showNotice(notice, now);
    }
#if !defined(_WIN32)
    char line[lookedUpPathSize + 32];
    std::snprintf(line, sizeof line, "screenshot written to %s", written);
    writeMessageLine(stderr, line, "Tarvok");
#endif
}

bool writeScreenshot(const char* scenePath, const std::tm& time,
                     char (&written)[lookedUpPathSize], char (&problem)[lookedUpPathSize]) {
    written[0] = '\0';
    problem[0] = '\0';
    int32_t width = 0;
    int32_t height = 0;
    if (!readFrame(width, height)) {
        std::snprintf(problem, sizeof problem, "the window has no pixels");
        return false;
    }
    if (writeIn("", time, width, height, written, problem) == Place::written) return true;
    // The scene's folder, when it is another than the working directory.
    char folder[lookedUpPathSize];
    const size_t length = scenePath != nullptr ? folderLength(scenePath, nativePathRules) : 0;
    if (length == 0 || length >= sizeof folder) return false;
    std::memcpy(folder, scenePath, length);
    folder[length] = '\0';
    return writeIn(folder, time, width, height, written, problem) == Place::written;
}
