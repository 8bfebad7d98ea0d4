// loading_title.h - the window's title while the scene loads: once a load has taken
// loadingTitleDelay it says how far it has come ("Tarvok v0.1 - loading 45 %"), and when the
// load ends the caller puts the window's own title back. A load that ends sooner leaves the
// title alone.
#pragma once

#include <cstdint>

// Milliseconds a load runs before its title shows: shorter ones would only flicker.
inline constexpr uint32_t loadingTitleDelay = 500;

class LoadingTitle {
public:
    // A load of the window titled `title` (kept, not copied) starts at `now`, in the
    // milliseconds of platformMilliseconds (which may wrap).
    void start(const char* title, uint32_t now);
    // The title for `done` (0 to 1; outside, the nearer end) at `now`, or null while none
    // should show yet or the one shown already says it.
    const char* update(double done, uint32_t now);
    // Whether a loading title has been given since start: the window's own must come back.
    bool shown() const { return lastPercent >= 0; }

private:
    const char* title = "";
    uint32_t startedAt = 0;
    int lastPercent = -1;
    char text[128] = {};
};
