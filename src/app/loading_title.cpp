// loading_title.cpp - the loading title's text and when it changes.
#include "app/loading_title.h"

#include <cmath>
#include <cstdio>

void LoadingTitle::start(const char* windowTitle, uint32_t now) {
    title = windowTitle != nullptr ? windowTitle : "";
    startedAt = now;
    lastPercent = -1;
}

const char* LoadingTitle::update(double done, uint32_t now) {
    // Unsigned: the difference is right across the clock's wrap.
    if (static_cast<uint32_t>(now - startedAt) < loadingTitleDelay) return nullptr;
    const double share = done > 1.0 ? 1.0 : (done > 0.0 ? done : 0.0);  // NaN: 0
    const int percent = static_cast<int>(std::floor(share * 100.0));
    if (percent == lastPercent) return nullptr;
    lastPercent = percent;
    // ASCII, as platformSetWindowTitle takes: a hyphen for the dash.
    std::snprintf(text, sizeof text, "%.80s - loading %d %%", title, percent);
    return text;
}
