// tarvok_bench.cpp - the benchmark program: start-up on heightmaps of 1025² to 16385² and the
// per-frame path on 4097², printed as Markdown tables.
//
//   tarvok_bench [--quick] [--generator PATH]
//
// The heightmaps are made by our generator (make_terrain) in a temporary directory and
// deleted after use. Every measurement runs in a child process of its own (this program
// again, with an internal first argument), so that each size's peak memory is its own.
// --quick leaves out 8193² and 16385² and flies fewer frames.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"

#ifndef TARVOK_MAKE_TERRAIN
#define TARVOK_MAKE_TERRAIN "make_terrain"
#endif

namespace {

const int startUpRounds = 3;
const int framesFlown = 1000;
const int quickFrames = 200;
const int32_t frameMapSize = 4097;
const int32_t largestMapSize = 16385;
const double buildRatioBar = 1.5;
const double peakMegabytesBar = 600.0;
const double frameRatioBar = 1.5;

// --- child processes ---------------------------------------------------------------------

// Runs program with args; its standard output comes back in `output` when asked for, else
// goes nowhere. True when it exits with 0.
bool run(const std::string& program, const std::vector<std::string>& args, std::string* output) {
    int pipeEnds[2] = {-1, -1};
    if (output != nullptr && pipe(pipeEnds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (output != nullptr) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        } else {
            const int nothing = open("/dev/null", O_WRONLY);
            if (nothing >= 0) dup2(nothing, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        std::perror(program.c_str());
        _exit(127);
    }
    if (output != nullptr) {
        close(pipeEnds[1]);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            output->append(buffer, static_cast<size_t>(got));
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string selfPath() { return "/proc/self/exe"; }

bool makeHeightmap(const std::string& generator, const std::string& path,
                   const std::string& texture, int32_t size) {
    std::fprintf(stderr, "making a %d x %d heightmap ...\n", size, size);
    return run(generator, {path, texture, std::to_string(size), "8", "1"}, nullptr);
}

bool startUpInChild(const std::string& path, int32_t size, StartUpResult& r) {
    std::fprintf(stderr, "start-up on %d x %d ...\n", size, size);
    std::string out;
    if (!run(selfPath(), {"--start-up", path, std::to_string(size)}, &out)) return false;
    long long entries = 0;
    const int read = std::sscanf(out.c_str(), "start-up %d %d %lf %lf %d %d %lld %lf", &r.size,
                                 &r.patches, &r.readSeconds, &r.buildSeconds, &r.nodes,
                                 &r.leaves, &entries, &r.peakMegabytes);
    r.leafEntries = entries;
    return read == 8;
}

bool framesInChild(const std::string& path, const std::string& texture, int frames,
                   FrameResult& r) {
    std::fprintf(stderr, "%d frames over %d x %d ...\n", frames, frameMapSize, frameMapSize);
    std::string out;
    if (!run(selfPath(),
             {"--frames", path, std::to_string(frameMapSize), texture, std::to_string(frames)},
             &out)) {
        return false;
    }
    long long most = 0;
    int mallocCounted = 0;
    int used = 0;
    const int read = std::sscanf(out.c_str(), "frames %d %lf %lf %lf %lf %lf %lld %lf %lf %d %n",
                                 &r.frames, &r.walkMean, &r.walkP95, &r.arrayMean, &r.arrayP95,
                                 &r.verticesMean, &most, &r.allocationsPerFrame,
                                 &r.mallocsPerFrame, &mallocCounted, &used);
    if (read != 10) return false;
    r.verticesMax = most;
    r.mallocCounted = mallocCounted != 0;
    r.renderer = out.substr(static_cast<size_t>(used));
    while (!r.renderer.empty() && (r.renderer.back() == '\n' || r.renderer.back() == ' ')) {
        r.renderer.pop_back();
    }
    return true;
}

// The internal first arguments: one measurement, its figures on one line of standard output.
int childMain(int argc, char** argv) {
    if (std::strcmp(argv[1], "--start-up") == 0 && argc == 4) {
        StartUpResult r;
        if (!measureStartUp(argv[2], std::atoi(argv[3]), startUpRounds, r)) return 1;
        std::printf("start-up %d %d %.9f %.9f %d %d %lld %.3f\n", r.size, r.patches,
                    r.readSeconds, r.buildSeconds, r.nodes, r.leaves,
                    static_cast<long long>(r.leafEntries), r.peakMegabytes);
        return 0;
    }
    if (std::strcmp(argv[1], "--frames") == 0 && argc == 6) {
        FrameResult r;
        if (!measureFrames(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]), r)) {
            return 1;
        }
        std::printf("frames %d %.9f %.9f %.9f %.9f %.3f %lld %.6f %.6f %d %s\n", r.frames,
                    r.walkMean, r.walkP95, r.arrayMean, r.arrayP95, r.verticesMean,
                    static_cast<long long>(r.verticesMax), r.allocationsPerFrame,
                    r.mallocsPerFrame, r.mallocCounted ? 1 : 0, r.renderer.c_str());
        return 0;
    }
    std::fprintf(stderr, "tarvok_bench: unknown internal arguments\n");
    return 2;
}

// --- the machine -------------------------------------------------------------------------

std::string firstValue(const char* file, const char* key) {
    std::FILE* f = std::fopen(file, "r");
    if (f == nullptr) return "?";
    char line[512];
    std::string value = "?";
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, keyLength) != 0) continue;
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        value = colon + 1;
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.erase(value.begin());
        }
        while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
        break;
    }
    std::fclose(f);
    return value;
}

// --- the tables --------------------------------------------------------------------------

std::string grouped(long long value) {
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<size_t>(i), ",");
    }
    return digits;
}

void printStartUp(const std::vector<StartUpResult>& rows, const std::vector<bool>& ok,
                  const std::vector<int32_t>& sizes) {
    std::printf("Start-up (patch size 8; heightmaps by make_terrain, seed 1, read from the page "
                "cache; median of %d loads)\n\n",
                startUpRounds);
    std::printf("| heightmap | patches | read + vertices | octree build | build / read | "
                "nodes | leaves | leaf entries | peak memory |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (!ok[i]) {
            std::printf("| %d² | failed | | | | | | | |\n", sizes[i]);
            continue;
        }
        const StartUpResult& r = rows[i];
        std::printf("| %d² | %s | %.1f ms | %.1f ms | %.2f | %s | %s | %s | %.0f MB |\n", r.size,
                    grouped(r.patches).c_str(), 1000 * r.readSeconds, 1000 * r.buildSeconds,
                    r.buildSeconds / r.readSeconds, grouped(r.nodes).c_str(),
                    grouped(r.leaves).c_str(), grouped(r.leafEntries).c_str(), r.peakMegabytes);
    }
    std::printf("\n");
}

void printFrames(const FrameResult& r, bool ok, int frames) {
    std::printf("Frames (%d² terrain, textured, far plane 500, 800 x 600 offscreen, %d frames of "
                "a seeded flight)\n\n",
                frameMapSize, frames);
    if (!ok) {
        std::printf("failed\n\n");
        return;
    }
    std::printf("| | mean | 95th percentile |\n|---|---:|---:|\n");
    std::printf("| `drawVisible` + batch | %.3f ms | %.3f ms |\n", 1000 * r.walkMean,
                1000 * r.walkP95);
    std::printf("| `glDrawArrays`, same patches, one client array | %.3f ms | %.3f ms |\n",
                1000 * r.arrayMean, 1000 * r.arrayP95);
    std::printf("| ratio | %.2f | %.2f |\n\n", r.walkMean / r.arrayMean, r.walkP95 / r.arrayP95);
    std::printf("Vertices sent per frame: %s on average, %s at most.\n\n",
                grouped(static_cast<long long>(r.verticesMean + 0.5)).c_str(),
                grouped(r.verticesMax).c_str());
    std::printf("Heap allocations per frame (`frustum.extract` and `Terrain::draw`): %g by "
                "operator new",
                r.allocationsPerFrame);
    if (r.mallocCounted) {
        std::printf(", %g by malloc and its kin on the drawing thread (driver included)",
                    r.mallocsPerFrame);
    }
    std::printf(".\n\n");
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

void printBars(const std::vector<StartUpResult>& rows, const std::vector<bool>& ok,
               const std::vector<int32_t>& sizes, const FrameResult& frames, bool framesOk) {
    std::printf("Bars:\n\n");
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] != largestMapSize || !ok[i]) continue;
        const StartUpResult& r = rows[i];
        const double ratio = r.buildSeconds / r.readSeconds;
        std::printf("- %d²: octree build %.2f x read + vertices (at most %.1f): %s; peak memory "
                    "%.0f MB (at most %.0f MB): %s\n",
                    r.size, ratio, buildRatioBar, verdict(ratio <= buildRatioBar),
                    r.peakMegabytes, peakMegabytesBar,
                    verdict(r.peakMegabytes <= peakMegabytesBar));
    }
    if (framesOk) {
        const double ratio = frames.walkMean / frames.arrayMean;
        std::printf("- frames: `drawVisible` + batch %.2f x `glDrawArrays` (at most %.1f): %s\n",
                    ratio, frameRatioBar, verdict(ratio <= frameRatioBar));
        std::printf("- heap allocations per frame by our code (operator new): %g (must be 0): "
                    "%s\n",
                    frames.allocationsPerFrame, verdict(frames.allocationsPerFrame == 0.0));
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 &&
        (std::strcmp(argv[1], "--start-up") == 0 || std::strcmp(argv[1], "--frames") == 0)) {
        return childMain(argc, argv);
    }
    bool quick = false;
    std::string generator = TARVOK_MAKE_TERRAIN;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--generator") == 0 && i + 1 < argc) {
            generator = argv[++i];
        } else {
            std::fprintf(stderr, "usage: tarvok_bench [--quick] [--generator PATH]\n");
            return 2;
        }
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/tarvok-bench-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        std::perror("tarvok_bench: temporary directory");
        return 1;
    }
    const std::string dir = pattern;

    std::vector<int32_t> sizes = {1025, frameMapSize, 8193, largestMapSize};
    if (quick) sizes = {1025, 4097};
    const int frames = quick ? quickFrames : framesFlown;
    std::vector<StartUpResult> rows(sizes.size());
    std::vector<bool> ok(sizes.size(), false);
    FrameResult frameResult;
    bool framesOk = false;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string map = dir + "/map-" + std::to_string(sizes[i]) + ".raw";
        const bool forFrames = sizes[i] == frameMapSize;
        const std::string texture = forFrames ? dir + "/map.tga" : "-";
        if (makeHeightmap(generator, map, texture, sizes[i])) {
            ok[i] = startUpInChild(map, sizes[i], rows[i]);
            if (forFrames) framesOk = framesInChild(map, texture, frames, frameResult);
        }
        std::remove(map.c_str());
        if (forFrames) std::remove(texture.c_str());
    }
    rmdir(dir.c_str());

    const double memoryKilobytes = std::atof(firstValue("/proc/meminfo", "MemTotal").c_str());
    std::printf("Machine: %ld cores (%s), %.1f GiB of memory; renderer %s\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), firstValue("/proc/cpuinfo", "model name").c_str(),
                memoryKilobytes / (1024.0 * 1024.0),
                framesOk ? frameResult.renderer.c_str() : "?");
    printStartUp(rows, ok, sizes);
    printFrames(frameResult, framesOk, frames);
    printBars(rows, ok, sizes, frameResult, framesOk);
    bool allOk = framesOk;
    for (const bool b : ok) allOk = allOk && b;
    return allOk ? 0 : 1;
}
