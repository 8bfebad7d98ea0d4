// text_readers_fuzz.cpp - libFuzzer target: any bytes as options.txt and as a scene file.
//
// Both readers open their file by name, options.txt in the working directory at that, so the
// bytes go to two real files in the target's own scratch directory (fuzz_file.h), which is
// the working directory while they read.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/application.h"
#include "app/options.h"
#include "app/platform/platform.h"
#include "app/scene_file.h"
#include "fuzz_args.h"
#include "fuzz_file.h"
#include "platform_test.h"

namespace {

struct Files {
    int options;
    int scene;
};

// Made once; abort when they cannot be, since every input would then test nothing.
const Files& files() {
    static const Files made = [] {
        if (!fuzzfile::scratch::make("tarvok-text-fuzz")) abort();
        const Files f{fuzzfile::scratch::file("options.txt"), fuzzfile::scratch::file("scene.txt")};
        if (f.options < 0 || f.scene < 0) abort();
        return f;
    }();
    return made;
}

// Each path is a terminated string that fits its buffer, whatever the file said.
void checkPath(const char* path) {
    if (memchr(path, '\0', scenePathBufferSize) == nullptr) abort();
}

}  // namespace

// A crash while the readers run is written where libFuzzer was told, not into the scratch
// directory.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (!fuzzargs::absoluteArtifacts(argc, argv)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Files& f = files();
    // The recorded message boxes would otherwise pile up over the whole run.
    testplatform::reset();

    if (!fuzzfile::writeAll(f.options, data, size) || !fuzzfile::writeAll(f.scene, data, size)) {
        abort();
    }
    const int freeBefore = fuzzfile::lowestFreeDescriptor(f.options);
    Application app;
    assignOptions(app, defaultOptions);
    SceneFile scene;
    memset(&scene, 0, sizeof scene);
    SceneRead read = SceneRead::unreadable;
    int freeBetween = -1;
    const bool ran = fuzzfile::scratch::inside([&] {
        readOptions(app);
        freeBetween = fuzzfile::lowestFreeDescriptor(f.options);
        read = readSceneFile("scene.txt", scene);
    });
    if (!ran) abort();
    // A FILE left open would go unseen by the leak checker (fuzz_file.h).
    if (freeBetween != freeBefore) abort();
    if (fuzzfile::lowestFreeDescriptor(f.options) != freeBefore) abort();
    checkPath(scene.heightmapPath);
    checkPath(scene.texturePath);
    // A complete scene names two real paths: a NUL inside a path would have cut it.
    if (read == SceneRead::complete &&
        (scene.heightmapPath[0] == '\0' || scene.texturePath[0] == '\0')) {
        abort();
    }
    // Whatever the words said, a complete scene holds only values its users can take.
    if (read == SceneRead::complete) {
        const bool positive = std::isfinite(scene.vertical) && scene.vertical > 0.0f &&
                              std::isfinite(scene.speed) && scene.speed > 0.0f &&
                              std::isfinite(scene.lodPixels) && scene.lodPixels >= 0.0f;
        bool startFinite = true;
        for (const float v : scene.start) startFinite = startFinite && std::isfinite(v);
        const bool looks = scene.start[0] != scene.start[3] || scene.start[2] != scene.start[5];
        if ((scene.heightBits != 8 && scene.heightBits != 16) || !positive || !startFinite ||
            !looks) {
            abort();
        }
    }
    return 0;
}
