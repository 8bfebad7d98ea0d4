// options.cpp - the five numbers of options.txt.
#include "app/options.h"

#include <cstdint>
#include <cstdio>

#include "app/application.h"
#include "base/message_line.h"
#include "app/platform/platform.h"
#include "base/regular_file.h"
#include "base/whole_number.h"
#include "app/window.h"

namespace {

const int optionCount = 5;

}  // namespace

void assignOptions(Application& app, const Options& options) {
    app.width = options.width;
    app.height = options.height;
    app.viewDistance = options.viewDistance;
    app.colorBits = options.colorBits;
    app.fullscreen = options.fullscreen;
}

void applyWindowChoice(Application& app, const WindowChoice& choice) {
    switch (choice.mode) {
    case WindowChoice::Mode::asOptions: break;
    case WindowChoice::Mode::fullscreen: app.fullscreen = true; break;
    case WindowChoice::Mode::window:
        app.fullscreen = false;
        app.width = choice.width;
        app.height = choice.height;
        break;
    }
}

void readOptions(Application& app, const char* path) {
    std::FILE* file = openRegularFile(path, "r");
    if (file == nullptr) {
        platformMessageBox("Can't Open Options file, reverting to defaults.", "Error");
        return;
    }
    // The scan stops at the first value that is not a 32-bit whole number; the values before
    // it replace the defaults, the rest keep them. Nothing is assigned before the whole scan
    // is known good: a read error, or a first value that is no number, leaves every default.
    int32_t values[optionCount] = {};
    int count = 0;
    int result = 1;
    while (count < optionCount && (result = scanWholeNumber(file, values[count])) == 1) {
        ++count;
    }
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed || (count == 0 && result == 0)) {
        platformMessageBox("Can't Read Options File, reverting to defaults.", "Error");
        return;
    }
    if (count > 0) app.width = values[0];
    if (count > 1) app.height = values[1];
    if (count > 2) {
        if (values[2] > nearPlaneDistance) {
            app.viewDistance = values[2];
        } else {
            reportProblem("%s: far plane distance %d is not beyond the near plane (%d); "
                          "using %d",
                          path, static_cast<int>(values[2]), nearPlaneDistance, app.viewDistance);
        }
    }
    if (count > 3) app.colorBits = values[3];
    app.fullscreen = count == optionCount && values[4] == 1;
    if (count < optionCount && result == 0) {
        reportProblem("%s: value %d is not a 32-bit whole number; it and the values after it "
                      "keep their defaults",
                      path, count + 1);
    }
}
