// options.cpp - the five numbers of options.txt.
#include "app/options.h"

#include <cstdio>

#include "app/application.h"
#include "app/platform.h"

void readOptions(Application& app) {
    std::FILE* file = std::fopen("options.txt", "r");
    if (file == nullptr) {
        platformMessageBox("Can't Open Options file, reverting to defaults.", "Error");
        return;
    }
    // A scan that stops early has assigned only the values before the stop; the rest keep
    // their defaults. A result of zero means the very first value was not a number.
    int full = 0;
    const int result = std::fscanf(file, "%d %d %d %d %d", &app.width, &app.height,
                                   &app.viewDistance, &app.colorBits, &full);
    if (result == 0) {
        platformMessageBox("Can't Read Options File, reverting to defaults.", "Error");
    } else {
        app.fullscreen = (full == 1);
    }
    std::fclose(file);
}
