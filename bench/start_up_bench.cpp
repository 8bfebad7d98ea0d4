// start_up_bench.cpp - the real viewer's start-up, headless: runViewer on the headless backend's
// EGL context, from its call to the first frame drawn, and the process's peak memory once it
// has shut down.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/platform/platform_headless.h"
#include "app/start_up.h"
#include "base/opengl.h"
#include "bench.h"

namespace {

using Clock = std::chrono::steady_clock;

// A viewer that never swaps is stopped after this many looks at its queue.
const int lastLook = 1000;

}  // namespace

bool measureViewer(const char* directory, ViewerResult& result) {
    result = ViewerResult();
    if (chdir(directory) != 0) return false;
    headless::reset();
    Clock::time_point start;
    bool drawn = false;
    // The backend looks at the hook whenever the queue is empty, just before the loop draws;
    // the first look after a swap is the end of the first frame. The pixels are made before
    // the clock is read: a real swap waits for them too.
    headless::setOnEmptyLook([&](int look) {
        if (!drawn && headless::buffersSwapped() > 0) {
            glFinish();
            const Clock::time_point now = Clock::now();
            result.firstFrameSeconds = std::chrono::duration<double>(now - start).count();
            result.finishedAt = std::chrono::duration<double>(now.time_since_epoch()).count();
            drawn = true;
            headless::queueClose();
        } else if (look >= lastLook) {
            headless::queueClose();
        }
    });
    start = Clock::now();
    const int code = runViewer("scene.txt", nullptr);
    headless::setOnEmptyLook(nullptr);
    result.peakMegabytes = static_cast<double>(peakResidentBytes()) / (1024.0 * 1024.0);
    result.messageBoxes = static_cast<int32_t>(headless::messageBoxes().size());
    for (const headless::MessageBox& box : headless::messageBoxes()) {
        std::fprintf(stderr, "viewer box: %s: %s\n", box.caption.c_str(), box.text.c_str());
    }
    return code == 0 && drawn;
}
