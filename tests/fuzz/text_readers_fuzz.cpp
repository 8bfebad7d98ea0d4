// text_readers_fuzz.cpp - libFuzzer target: any bytes as options.txt and as a scene file.
//
// Both readers open their file by name, so the bytes are written to a real file in a scratch
// working directory for every input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/application.h"
#include "app/options.h"
#include "app/platform.h"
#include "app/scene_file.h"
#include "platform_test.h"

namespace {

bool enterScratchDir() {
    static bool entered = false;
    if (entered) return true;
    char pattern[] = "/tmp/tarvok-text-fuzz-XXXXXX";
    entered = mkdtemp(pattern) != nullptr && chdir(pattern) == 0;
    return entered;
}

void writeFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
    std::fclose(file);
}

// Each path is a terminated string that fits its buffer, whatever the file said.
void checkPath(const char* path) {
    if (memchr(path, '\0', scenePathBufferSize) == nullptr) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!enterScratchDir()) abort();
    // The recorded message boxes would otherwise pile up over the whole run.
    testplatform::reset();

    writeFile("options.txt", data, size);
    Application app;
    app.width = 640;
    app.height = 480;
    app.viewDistance = 200;
    app.colorBits = 24;
    app.fullscreen = false;
    readOptions(app);

    writeFile("scene.txt", data, size);
    SceneFile scene;
    memset(&scene, 0, sizeof scene);
    const SceneRead read = readSceneFile("scene.txt", scene);
    checkPath(scene.heightmapPath);
    checkPath(scene.texturePath);
    // A complete scene names two real paths: a NUL inside a path would have cut it.
    if (read == SceneRead::complete &&
        (scene.heightmapPath[0] == '\0' || scene.texturePath[0] == '\0')) {
        abort();
    }
    return 0;
}
