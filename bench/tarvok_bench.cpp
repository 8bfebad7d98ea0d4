// tarvok_bench.cpp - the benchmark program, printed as Markdown tables: what a user waits
// for on heightmaps of 1025² to 16385² (the viewer's heightmap load beside its floor, the real
// start-up's peak memory and first frame) and the frame paths on 4097².
//
//   tarvok_bench [--quick] [--generator PATH]
//   tarvok_bench --lod [--quick] [--generator PATH]
//
// --lod measures the level-of-detail path instead: 16385² in view at lod=1 and flown at lod=2
// beside today's path on 8193² (the largest it holds at patch size 2) and beside the display
// list floor of today's 4097² flight, and the start-up on a 16385² 16-bit map.
// The heightmaps and their textures are made by our generator (make_terrain) in a temporary
// directory and deleted after use. Every measurement runs in a child process of its own (this
// program again, with an internal first argument): each load is the first in its process, as
// the viewer's is, and each peak memory is that measurement's alone.
// --quick leaves out 8193² and 16385² and flies fewer frames.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/build_info.h"
#include "app/options.h"
#include "app/scene_file.h"
#include "base/heap_settings.h"
#include "bench.h"
#include "terrain/patch_layout.h"

#ifndef TARVOK_MAKE_TERRAIN
// The fallback when the build gives no path. run starts programs with execv, which does not search
// PATH, so this bare name is looked up in the working directory; --generator replaces it at run
// time.
#define TARVOK_MAKE_TERRAIN "make_terrain"
#endif
#ifndef TARVOK_DEMO_DIR
// Also taken from the working directory when the build does not set it. The bench reads one thing
// below it, the font image that makeSceneFolder and readyPyramidScene copy into their scenes.
#define TARVOK_DEMO_DIR "demo"
#endif

namespace {

// Each of the load, its floor and the viewer is measured this many times, each time in a fresh
// process, and the median is shown.
const int rounds = 5;
// Frames of the 4097² flight, in full and with --quick. measureFlightFloor picks from the same
// pair, so the floor that --lod and --tiles print is flown with as many frames as the plain frame
// table.
const int framesFlown = 1000;
const int quickFrames = 200;
// main measures the frame table while its loop stands on this size, so both of its size lists must
// hold it: without it framesOk stays false, the table says failed and the program exits with 1.
const int32_t frameMapSize = 4097;
// The size the bars below are stated for. printTargets applies them to the largest map that was
// run and says so when that is a smaller one, as it is with --quick.
const int32_t largestMapSize = 16385;
// The patch side written into the scenes and the table headings. makeHeightmap hands the generator
// the same number as text and load_bench.cpp has its own constant of this value, so the three must
// change together or the viewer and the load are measured on different meshes.
const int32_t patchSize = 8;
// The bars at the largest map.
const double loadRatioBar = 3.0;
// Compared with peakMegabytes, which is VmHWM divided by 1024 twice, so the bar counts units of
// 1024 x 1024 bytes.
const double viewerMegabytesBar = 320.0;
// In seconds, held against the time from the call of runViewer to the first finished frame. The
// start of the process before that call is not in it.
const double firstFrameBar = 0.8;

// --- child processes ---------------------------------------------------------------------

// Runs program with args; its standard output comes back in `output` when asked for, else
// goes nowhere. True when it exits with 0.
bool run(const std::string& program, const std::vector<std::string>& args, std::string* output) {
    // Both ends stay at -1 when no output is wanted; the later dup2, close and read calls stand
    // behind the same test of output.
    int pipeEnds[2] = {-1, -1};
    // The pipe has to exist before the fork, so that parent and child inherit the same two ends.
    if (output != nullptr && pipe(pipeEnds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    // The child's branch does not return to the caller: it becomes the new program or leaves
    // through _exit.
    if (child == 0) {
        if (output != nullptr) {
            // The pipe's write end becomes standard output, and the two original descriptors are
            // then closed. The new program holds the pipe through its standard output alone, so
            // the parent sees end of file when that closes.
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        } else {
            // Unwanted output is dropped so that it does not land among the Markdown tables.
            // Standard error is left alone in both cases: the children's progress and error
            // messages still reach whoever runs the bench.
            const int nothing = open("/dev/null", O_WRONLY);
            if (nothing >= 0) dup2(nothing, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        // execv wants pointers to non-const char. The strings belong to program and args, which
        // stay alive in the forked copy until the process image is replaced, and the list must end
        // with a null pointer.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached when execv has failed, since a successful one does not return.
        std::perror(program.c_str());
        // _exit rather than exit: the child holds a copy of the parent's stdio buffers, and
        // flushing them here would print table text a second time. The parent sees 127 as an
        // ordinary failure.
        _exit(127);
    }
    if (output != nullptr) {
        // The parent must give up its own copy of the write end. While it held one, read would
        // wait for more data after the child had gone instead of returning 0.
        close(pipeEnds[1]);
        char buffer[4096];
        ssize_t got = 0;
        // The pipe is emptied before waitpid. In the other order a child with more output than the
        // pipe holds would block in its write while the parent blocked waiting for its exit.
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            output->append(buffer, static_cast<size_t>(got));
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    // A child ended by a signal has no exit status and counts as failed, just like one that
    // returned non-zero.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The link is resolved in the forked child, which still runs this program's image at that moment,
// so it names the bench itself whatever the working directory or argv[0] was.
std::string selfPath() { return "/proc/self/exe"; }

bool makeHeightmap(const std::string& generator, const std::string& path,
                   const std::string& texture, int32_t size) {
    // Progress goes to standard error throughout, so that standard output can be redirected and
    // holds nothing but the tables.
    std::fprintf(stderr, "making a %d x %d heightmap ...\n", size, size);
    // In order: heights, texture, side in samples, patch side and seed. The patch side 8 has to
    // match patchSize, and seed 1 is the one the table headings name; makeMap below passes a bit
    // depth as well.
    return run(generator, {path, texture, std::to_string(size), "8", "1"}, nullptr);
}

// The line of a child's output that starts with `tag`, or null.
const char* taggedLine(const std::string& out, const char* tag) {
    // The space after the tag makes it match as a whole word: "load" finds "load 1025 ..." but not
    // a line that begins with "loading".
    const std::string wanted = std::string(tag) + " ";
    if (out.compare(0, wanted.size(), wanted) == 0) return out.c_str();
    // A tag inside a line does not count; it must follow a newline, and at + 1 then steps over
    // that newline. Lines that a library printed earlier are skipped this way. The pointer
    // returned leads into out, so it holds only while out lives unchanged.
    const size_t at = out.find("\n" + wanted);
    return at == std::string::npos ? nullptr : out.c_str() + at + 1;
}

// The other half of the --load branch in childMain: the format read here must follow the one
// printed there, field by field. A change to one side alone shows up as a failed row or as figures
// under the wrong heading.
bool loadInChild(const std::string& path, int32_t size, LoadResult& r) {
    std::string out;
    if (!run(selfPath(), {"--load", path, std::to_string(size)}, &out)) return false;
    const char* line = taggedLine(out, "load");
    // The 64-bit counts are read into a long long and copied over, because %lld needs exactly that
    // type and int64_t may be a different one of the same width.
    long long entries = 0;
    const int read = line == nullptr ? 0
                                     : std::sscanf(line, "load %d %d %lf %d %d %lld %lf", &r.size,
                                                   &r.patches, &r.seconds, &r.nodes, &r.leaves,
                                                   &entries, &r.peakMegabytes);
    r.leafEntries = entries;
    // sscanf returns how many values it stored, and a missing line was turned into 0 above, so a
    // cut-off or absent line makes the measurement fail instead of leaving half a result.
    return read == 7;
}

bool floorInChild(const std::string& path, int32_t size, LoadFloorResult& r) {
    std::string out;
    // The size travels along because the raw file has no header the child could read it from;
    // measureLoadFloor works out the patch count and the row offsets with it.
    if (!run(selfPath(), {"--load-floor", path, std::to_string(size)}, &out)) return false;
    const char* line = taggedLine(out, "floor");
    return line != nullptr && std::sscanf(line, "floor %lf", &r.seconds) == 1;
}

// With `fromStart`, also the time from just before the child's fork to its first frame.
bool viewerInChild(const std::string& directory, ViewerResult& r, double* fromStart = nullptr) {
    std::string out;
    // Read from the same clock measureViewer uses for finishedAt. steady_clock's count is shared
    // by the processes of a running machine, so the two readings can be subtracted across the
    // fork: forked at 1000.20 s and finished at 1000.65 s gives 0.45 s, with exec and library
    // loading included.
    const double forked =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (!run(selfPath(), {"--viewer", directory}, &out)) return false;
    const char* line = taggedLine(out, "viewer");
    const bool read = line != nullptr &&
                      std::sscanf(line, "viewer %lf %lf %d %lf", &r.firstFrameSeconds,
                                  &r.peakMegabytes, &r.messageBoxes, &r.finishedAt) == 4;
    // finishedAt came through the child's output line, so this figure means something only when
    // the function returns true; callers look at the return value before showing it.
    if (fromStart != nullptr) *fromStart = r.finishedAt - forked;
    return read;
}

// The frame figures in the order they are printed and read.
void printPath(const PathTimes& t) {
    // Every figure is preceded by a space, so a group can be appended directly after a tag or
    // another group. Nine decimals of a second keep nanoseconds. The readers take the same order:
    // finish mean, finish 95th percentile, submit mean, submit 95th percentile.
    std::printf(" %.9f %.9f %.9f %.9f", t.finishMean, t.finishP95, t.submitMean, t.submitP95);
}

bool framesInChild(const std::string& path, const std::string& texture, int frames,
                   FrameResult& r) {
    // The size is fixed here, not passed in, so the map at path must have been made with
    // frameMapSize samples a side.
    std::fprintf(stderr, "%d frames over %d x %d ...\n", frames, frameMapSize, frameMapSize);
    std::string out;
    if (!run(selfPath(),
             {"--frames", path, std::to_string(frameMapSize), texture, std::to_string(frames)},
             &out)) {
        return false;
    }
    const char* line = taggedLine(out, "frames");
    if (line == nullptr) return false;
    long long most = 0;
    int mallocCounted = 0;
    int used = 0;
    // The order is the one in which childMain prints the three paths. Swapping two entries would
    // still parse and put the times under the wrong names.
    PathTimes* paths[3] = {&r.walk, &r.arrays, &r.list};
    // %n stores how many characters were consumed and is not counted in the return value, so one
    // successful number gives 1. The line is read in pieces, with the pointer moved on by used
    // after each.
    int read = std::sscanf(line, "frames %d %n", &r.frames, &used);
    if (read != 1) return false;
    line += used;
    for (PathTimes* t : paths) {
        if (std::sscanf(line, "%lf %lf %lf %lf %n", &t->finishMean, &t->finishP95,
                        &t->submitMean, &t->submitP95, &used) != 4) {
            return false;
        }
        line += used;
    }
    // Nine values are counted; the %n after them marks where the renderer's name begins.
    read = std::sscanf(line, "%lf %lld %lf %lf %lf %lf %lf %lf %d %n", &r.verticesMean, &most,
                       &r.ourNews, &r.ourMallocs, &r.otherNews, &r.otherMallocs, &r.deletes,
                       &r.frees, &mallocCounted, &used);
    if (read != 9) return false;
    r.verticesMax = most;
    r.mallocCounted = mallocCounted != 0;
    // The renderer's name stands last because it may contain spaces, which a %s would cut at the
    // first one. All that is left of the line is taken and then trimmed of its newline and
    // trailing blanks.
    r.renderer = line + used;
    const size_t end = r.renderer.find('\n');
    if (end != std::string::npos) r.renderer.erase(end);
    while (!r.renderer.empty() && r.renderer.back() == ' ') r.renderer.pop_back();
    return true;
}

// The floor the level-of-detail and pyramid runs are held to: the display list of today's
// 4097² flight, as the frame table measures it, on a map made for it and deleted after.
bool measureFlightFloor(const std::string& generator, const std::string& dir, bool quick,
                        FrameResult& floor) {
    const std::string map = dir + "/map-4097.raw";
    const std::string texture = dir + "/map-4097.tga";
    // The && keeps the frames from being flown when the map could not be made. The two removals
    // below run in either case; removing a file that is not there just returns an error.
    const bool ok = makeHeightmap(generator, map, texture, frameMapSize) &&
                    framesInChild(map, texture, quick ? quickFrames : framesFlown, floor);
    std::remove(map.c_str());
    std::remove(texture.c_str());
    return ok;
}

// Replaces the 16-bit heights of the size x size map at `path` with rough ground: broad
// relief cut into terraces 3,000 steps high, and noise of up to 6,000 steps on every sample,
// so that the full-resolution surface is wanted nearly everywhere at one pixel.
bool writeRoughMap(const std::string& path, int32_t size) {
    // The whole map is built in memory before it is written: at 4097² that is 16,785,409 samples
    // of two bytes, about 32 MiB.
    std::vector<uint16_t> heights(static_cast<size_t>(size) * static_cast<size_t>(size));
    // A fixed start gives the same ground on every run, so results can be compared. It must not be
    // zero: the shifts and exclusive ors below would then produce zero for ever.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int32_t z = 0; z < size; ++z) {
        for (int32_t x = 0; x < size; ++x) {
            // One xorshift step for each sample, in row order. The state carries over from sample
            // to sample, so the noise depends on the order of the two loops as well as on the
            // start value.
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // The relief lies within 24,000 plus or minus 14,000 and 7,000, so at most 45,000.
            // Rounded down to a terrace and with up to 5,999 of noise added it reaches 50,999 at
            // the highest, below the 65,535 a sample can hold.
            const double relief = 24000.0 + 14000.0 * std::sin(x / 310.0) * std::cos(z / 270.0) +
                                  7000.0 * std::sin((x + z) / 97.0);
            // Rounding down to a multiple of 3,000 makes the steps: a relief of 25,400 becomes
            // 24,000, and noise of 1,234 on top gives a stored height of 25,234.
            const double terrace = std::floor(relief / 3000.0) * 3000.0;
            heights[static_cast<size_t>(z) * size + x] =
                static_cast<uint16_t>(terrace + static_cast<double>(state % 6000));
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written =
        std::fwrite(heights.data(), sizeof(uint16_t), heights.size(), f) == heights.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result matters too: buffered data may fail to reach a full disk only at this point.
    return std::fclose(f) == 0 && written;
}

// The internal first arguments: one measurement, its figures on one line of standard output.
int childMain(int argc, char** argv) {
    // As the viewer sets it; TARVOK_BENCH_GLIBC_HEAP measures glibc's own heap behaviour.
    if (std::getenv("TARVOK_BENCH_GLIBC_HEAP") == nullptr) keepHeapGrown();
    // main comes here only when argv[1] matched one of the internal names, so it exists. The argc
    // tests below count the program name and the mode, which makes "--load PATH SIZE" four.
    const std::string mode = argv[1];
    // This mode prints no figures. It lets the rough map be written alone, without a measurement.
    if (mode == "--rough-map" && argc == 4) return writeRoughMap(argv[2], std::atoi(argv[3])) ? 0 : 1;
    if (mode == "--load" && argc == 4) {
        LoadResult r;
        // A failed measurement prints nothing and exits with 1, which run turns into false in the
        // parent. The same holds for the other modes below.
        if (!measureLoad(argv[2], std::atoi(argv[3]), r)) return 1;
        std::printf("load %d %d %.9f %d %d %lld %.3f\n", r.size, r.patches, r.seconds, r.nodes,
                    r.leaves, static_cast<long long>(r.leafEntries), r.peakMegabytes);
        return 0;
    }
    if (mode == "--load-floor" && argc == 4) {
        LoadFloorResult r;
        if (!measureLoadFloor(argv[2], std::atoi(argv[3]), r)) return 1;
        std::printf("floor %.9f\n", r.seconds);
        return 0;
    }
    if (mode == "--viewer" && argc == 3) {
        ViewerResult r;
        if (!measureViewer(argv[2], r)) return 1;
        // finishedAt is a moment on the steady clock, not a duration; viewerInChild subtracts its
        // own reading before the fork from it.
        std::printf("viewer %.9f %.3f %d %.9f\n", r.firstFrameSeconds, r.peakMegabytes,
                    static_cast<int>(r.messageBoxes), r.finishedAt);
        return 0;
    }
    if (mode == "--frames" && argc == 6) {
        FrameResult r;
        if (!measureFrames(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]), r)) {
            return 1;
        }
        std::printf("frames %d", r.frames);
        printPath(r.walk);
        printPath(r.arrays);
        printPath(r.list);
        // The allocation figures and the flag for malloc counting follow the three groups of
        // times. The renderer's name must stay at the end, because framesInChild takes the rest of
        // the line for it.
        std::printf(" %.3f %lld %.6f %.6f %.6f %.6f %.6f %.6f %d %s\n", r.verticesMean,
                    static_cast<long long>(r.verticesMax), r.ourNews, r.ourMallocs, r.otherNews,
                    r.otherMallocs, r.deletes, r.frees, r.mallocCounted ? 1 : 0,
                    r.renderer.c_str());
        return 0;
    }
    // Two modes share one output line so that lodFramesInChild can read either. measurePatchFrames
    // does not fill the chunk, allocation or texel figures; these go out with their default
    // values, and the table leaves the chunk column empty for that path.
    if ((mode == "--lod-frames" && argc == 12) || (mode == "--patch-frames" && argc == 7)) {
        const bool lod = mode == "--lod-frames";
        // The view is the last argument in both modes, which is why it is found from argc. Any
        // word other than "flight" means the whole map.
        const std::string view = argv[argc - 1];
        const FrameView frameView = view == "flight" ? FrameView::flight : FrameView::wholeMap;
        LodFrameResult r;
        // The arguments are positional. For the level-of-detail path they are map, size, bits,
        // vertical scale, texture, frames, pixel error, texel interval and triangle budget; for
        // the patch path map, size, texture and frames.
        const bool measured =
            lod ? measureLodFrames(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                   static_cast<float>(std::atof(argv[5])), argv[6],
                                   std::atoi(argv[7]), static_cast<float>(std::atof(argv[8])),
                                   frameView, std::atoi(argv[9]), std::atoll(argv[10]), r)
                : measurePatchFrames(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]),
                                     frameView, r);
        if (!measured) return 1;
        std::printf("lodframes %d", r.frames);
        printPath(r.times);
        std::printf(" %.3f %lld %.3f %.6f %.6f %d", r.trianglesMean,
                    static_cast<long long>(r.trianglesMax), r.chunksMean, r.ourNews, r.ourMallocs,
                    r.mallocCounted ? 1 : 0);
        // The number of levels is not sent. Both sides loop over the same array in the result
        // type, so writer and reader stay in step when benchLevels changes.
        for (const double n : r.chunksAtLevel) std::printf(" %.3f", n);
        std::printf(" %d %.6f %.6f %.3f %.3f %.6f %.6f", static_cast<int>(r.textureSide),
                    r.texelShare, r.texelShare4096, r.breakMoves, r.minorFaults, r.pixelsMean,
                    r.pixelsMost);
        printPath(r.sameFrameList);
        std::printf("\n");
        return 0;
    }
    if (mode == "--tiles-frames" && argc == 6) {
        TiledFrameResult r;
        // The folder, the number of frames, the cache's budget in megabytes and the interval at
        // which texels are counted, in the order tiledFramesInChild passes them.
        if (!measureTiledFrames(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                std::atoi(argv[5]), r)) {
            return 1;
        }
        std::printf("tiledframes %d", r.frames);
        printPath(r.times);
        // Twenty-three values that tiledFramesInChild reads with a single sscanf and counts. A
        // figure added here needs its conversion, its variable and the expected count changed
        // there.
        std::printf(" %.9f %.3f %.3f %d %.3f %d %d %d %.3f %.3f %d %.6f %.3f %.3f %.3f %lld "
                    "%.6f %d %.6f %.6f %.6f %.6f %lld",
                    r.slowest, r.trianglesMean, r.chunksMean, static_cast<int>(r.debtFrames),
                    r.debtChunksMean, static_cast<int>(r.spells),
                    static_cast<int>(r.spellFramesMedian), static_cast<int>(r.spellFramesLongest),
                    r.spellMsMedian, r.spellMsLongest, r.debtAtEnd ? 1 : 0, r.openSeconds,
                    r.peakMegabytes, r.cacheMostMegabytes, r.budgetMegabytes,
                    static_cast<long long>(r.evicted), r.texelShare,
                    static_cast<int>(r.texelFrames), r.ourNews, r.ourMallocs, r.steadyNews,
                    r.steadyMallocs, static_cast<long long>(r.steadyChunks));
        for (const double n : r.chunksAtLevel) std::printf(" %.3f", n);
        // These follow the per-level counts, whose number depends on benchLevels, and so have an
        // sscanf of their own in the reader.
        std::printf(" %lld %lld %lld %lld %.6f\n", static_cast<long long>(r.requests),
                    static_cast<long long>(r.wireBytes), static_cast<long long>(r.diskHits),
                    static_cast<long long>(r.lookups), r.flightSeconds);
        return 0;
    }
    if (mode == "--lod-load" && argc == 5) {
        LodLoadResult r;
        if (!measureLodLoad(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), r)) return 1;
        std::printf("lodload %.9f %.3f %lld %d\n", r.seconds, r.peakMegabytes,
                    static_cast<long long>(r.chunks), static_cast<int>(r.levels));
        return 0;
    }
    // It prints the same "floor" tag as --load-floor, though what it times is a plain read of the
    // file and not the writing of a vertex list.
    if (mode == "--lod-floor" && argc == 3) {
        LoadFloorResult r;
        if (!measureLodLoadFloor(argv[2], r)) return 1;
        std::printf("floor %.9f\n", r.seconds);
        return 0;
    }
    // Also reached when a known mode comes with the wrong number of arguments. The code 2 sets it
    // apart from a measurement that failed, but run treats both alike.
    std::fprintf(stderr, "tarvok_bench: unknown internal arguments\n");
    return 2;
}

// --- the scenes ----------------------------------------------------------------------------

bool writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    const bool written = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && written;
}

// Copies in blocks of 64 KiB and returns true only when everything was read, written and flushed.
// An existing target is overwritten.
bool copyFile(const char* from, const std::string& to) {
    std::FILE* in = std::fopen(from, "rb");
    if (in == nullptr) return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    size_t got = 0;
    // ok is tested before the read, so a target that could not be opened or a failed write ends
    // the loop without touching out again.
    while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        ok = std::fwrite(buffer, 1, got, out) == got;
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells a finished copy
    // from a broken one.
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    // fclose stands before ok in the expression, so the target is closed even when the copy has
    // already failed.
    if (out != nullptr) ok = std::fclose(out) == 0 && ok;
    return ok;
}

// A folder laid out like demo/ for the viewer: options.txt (800 x 600, far plane 500, as the
// demo's), scene.txt and the demo's font. No scene names no terrain: the viewer's own cost
// with no map.
bool makeSceneFolder(const std::string& folder, const SceneFile* scene) {
    // The font keeps the same relative path under the scene folder as under the demo folder,
    // because the viewer looks for it from its working directory, which measureViewer sets to the
    // scene folder.
    const std::filesystem::path font = std::filesystem::path(folder) / fontImagePath;
    std::error_code error;
    std::filesystem::create_directories(font.parent_path(), error);
    if (error) return false;
    const Options options{800, 600, 500, 24, false};
    // The name is fixed: measureViewer changes into the folder and hands runViewer "scene.txt".
    const std::string scenePath = folder + "/scene.txt";
    // The three steps are joined so that the folder counts as ready only with options, scene and
    // font all in place. After a failure halfway the callers still remove whatever was written.
    return writeOptionsFile((folder + "/options.txt").c_str(), options) &&
           (scene != nullptr ? writeSceneFile(scenePath.c_str(), *scene)
                             : writeText(scenePath, "-\n")) &&
           copyFile((std::filesystem::path(TARVOK_DEMO_DIR) / fontImagePath).string().c_str(),
                    font.string());
}

// A scene of a w x w map cut with patch size s.
SceneFile mapScene(const std::string& map, const std::string& texture, int w, int s) {
    // All fields begin at zero, and snprintf cuts a path that is too long to the field's size
    // while still ending it with a null.
    SceneFile scene{};
    std::snprintf(scene.heightmapPath, sizeof scene.heightmapPath, "%s", map.c_str());
    std::snprintf(scene.texturePath, sizeof scene.texturePath, "%s", texture.c_str());
    scene.w = w;
    scene.h = w;
    scene.s = s;
    // The defaults go in before the scene is returned, so a caller can set its own values over
    // them; lodMain does that with the height bits, the vertical scale and the pixel error.
    assignSceneDefaults(scene);
    return scene;
}

void removeSceneFolder(const std::string& folder) {
    // The overload with an error code does not throw on a failed removal, and a folder that is not
    // there is no error. Callers can therefore clean up without asking whether the folder was ever
    // made.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

// --- the machine -------------------------------------------------------------------------

std::string firstValue(const char* file, const char* key) {
    std::FILE* f = std::fopen(file, "r");
    if (f == nullptr) return "?";
    char line[512];
    // "?" stands for a file or key that was not found. Callers that want a number pass the result
    // to atof, which makes 0 of it, and the report goes on with 0.0 GiB.
    std::string value = "?";
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // Only the start of the line is compared, so "model name" matches although tabs stand
        // between the key and its colon.
        if (std::strncmp(line, key, keyLength) != 0) continue;
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        // For "MemTotal:       16384000 kB" the blanks after the colon are dropped and "16384000
        // kB" is left. atof stops at the unit, and dividing by 1024 x 1024 turns the kilobytes
        // into 15.6 GiB.
        value = colon + 1;
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.erase(value.begin());
        }
        while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
        // The first match is enough: /proc/cpuinfo repeats the model name for every core.
        break;
    }
    std::fclose(f);
    return value;
}

// --- the measurements --------------------------------------------------------------------

double median(std::vector<double> values) {
    // The values come in as a copy, so sorting leaves the caller's list in the order of its
    // rounds.
    std::sort(values.begin(), values.end());
    // Five rounds give index 2, the true middle. With an even number the upper of the two middle
    // values is taken: 3 for 1, 2, 3, 4. An empty list gives 0.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One heightmap's figures, each the median of its rounds.
struct SizeRow {
    // Set by main before measureSize runs. The three flags below begin as false, so a map that
    // could not be generated prints as failed without further handling.
    int32_t size = 0;
    bool loadOk = false;
    bool floorOk = false;
    bool viewerOk = false;
    LoadResult load;  // counts of the tree; times and memory replaced by the medians
    double floorSeconds = 0.0;
    ViewerResult viewer;
};

// The viewer with no terrain: what every start-up pays before the map.
struct Baseline {
    // Stays false when the scene folder could not be made. The rows that build their floor on this
    // baseline then print as failed.
    bool ok = false;
    ViewerResult viewer;
};

// The vertex list and texture table the viewer keeps: 3 + 2 floats for each vertex of a patch.
double listMegabytes(int32_t patches) {
    // Three floats of position and two of texture make 20 bytes a vertex. The cast comes first so
    // that the product is formed in double and does not overflow 32 bits on large maps.
    return static_cast<double>(patches) * verticesPerPatch * 5 * sizeof(float) /
           (1024.0 * 1024.0);
}

void measureSize(const std::string& map, const std::string& folder, SizeRow& row) {
    std::vector<double> loads;
    std::vector<double> loadPeaks;
    std::vector<double> floors;
    std::vector<double> firstFrames;
    std::vector<double> viewerPeaks;
    int32_t boxes = 0;
    // The flags start as true and are combined with && in the rounds: once one kind of measurement
    // has failed it is not started again, while the other two go on.
    row.loadOk = row.floorOk = row.viewerOk = true;
    // Interleaved, so that a slow spell of the machine does not fall on one of them alone.
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "  round %d of %d: floor, loadHeightmap, viewer ...\n", round + 1,
                     rounds);
        LoadFloorResult f;
        // After a failure the default result is still pushed, so the lists keep one entry for each
        // round. The median is then meaningless, but the row prints as failed and does not show
        // it.
        row.floorOk = row.floorOk && floorInChild(map, row.size, f);
        floors.push_back(f.seconds);
        LoadResult l;
        row.loadOk = row.loadOk && loadInChild(map, row.size, l);
        // The node, leaf and patch counts come from the first round. The same file gives the same
        // tree each time, so only the time and the memory need a median.
        if (round == 0) row.load = l;
        loads.push_back(l.seconds);
        loadPeaks.push_back(l.peakMegabytes);
        ViewerResult v;
        row.viewerOk = row.viewerOk && viewerInChild(folder, v);
        firstFrames.push_back(v.firstFrameSeconds);
        viewerPeaks.push_back(v.peakMegabytes);
        // The maximum, so that a message box in a single round is reported and not lost in a
        // median.
        boxes = std::max(boxes, v.messageBoxes);
    }
    // Each figure gets a median of its own, so the time and the memory in one row may come from
    // different rounds.
    row.load.seconds = median(loads);
    row.load.peakMegabytes = median(loadPeaks);
    row.floorSeconds = median(floors);
    row.viewer.firstFrameSeconds = median(firstFrames);
    row.viewer.peakMegabytes = median(viewerPeaks);
    row.viewer.messageBoxes = boxes;
}

void measureBaseline(const std::string& folder, Baseline& baseline) {
    std::fprintf(stderr, "the viewer with no terrain ...\n");
    std::vector<double> firstFrames;
    std::vector<double> peaks;
    baseline.ok = true;
    for (int round = 0; round < rounds; ++round) {
        ViewerResult v;
        // Same pattern as in measureSize: after the first failure no more viewers are started, and
        // ok tells the tables not to use the medians.
        baseline.ok = baseline.ok && viewerInChild(folder, v);
        firstFrames.push_back(v.firstFrameSeconds);
        peaks.push_back(v.peakMegabytes);
    }
    baseline.viewer.firstFrameSeconds = median(firstFrames);
    baseline.viewer.peakMegabytes = median(peaks);
}

// --- the tables --------------------------------------------------------------------------

std::string grouped(long long value) {
    std::string digits = std::to_string(value);
    // Commas go in from the right, so the positions still to come are not shifted by those already
    // inserted. For 1234567 they go in at 4 and then at 1, giving 1,234,567; for 123 the start is
    // 0 and nothing is inserted. The values must not be negative, since a minus sign would count
    // as a digit.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<size_t>(i), ",");
    }
    return digits;
}

void printLoads(const std::vector<SizeRow>& rows) {
    std::printf("Loads (patch size %d; heightmaps by make_terrain, seed 1, in the page cache; "
                "each the first call in a fresh process, median of %d processes)\n\n",
                patchSize, rounds);
    std::printf("| heightmap | patches | `loadHeightmap` | floor: mmap + vertex list | "
                "load / floor | nodes | leaves | leaf entries | peak memory of the load |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const SizeRow& r : rows) {
        // The row shows the ratio of the two times, so one of them alone is not enough for it.
        if (!r.loadOk || !r.floorOk) {
            // The empty cells keep the number of columns equal to the header's, here and in the
            // other failed rows.
            std::printf("| %d² | failed | | | | | | | |\n", r.size);
            continue;
        }
        const LoadResult& l = r.load;
        std::printf("| %d² | %s | %.1f ms | %.1f ms | %.2f | %s | %s | %s | %.0f MB |\n", r.size,
                    grouped(l.patches).c_str(), 1000 * l.seconds, 1000 * r.floorSeconds,
                    l.seconds / r.floorSeconds, grouped(l.nodes).c_str(),
                    grouped(l.leaves).c_str(), grouped(l.leafEntries).c_str(), l.peakMegabytes);
    }
    std::printf("\n");
}

void printViewer(const std::vector<SizeRow>& rows, const Baseline& baseline) {
    std::printf("The real start-up (runViewer on the headless backend's EGL context, "
                "800 x 600, 512 x 512 texture; median of %d processes). Peak memory is the "
                "process's VmHWM at the end; the first frame is timed from the call of "
                "runViewer to the first swap, its pixels finished\n\n",
                rounds);
    std::printf("| heightmap | peak memory | floor: no-terrain viewer + vertex list + texture "
                "table | first frame | floor: no-terrain viewer + load floor |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    if (baseline.ok) {
        std::printf("| none | %.0f MB | | %.3f s | |\n", baseline.viewer.peakMegabytes,
                    baseline.viewer.firstFrameSeconds);
    } else {
        std::printf("| none | failed | | | |\n");
    }
    for (const SizeRow& r : rows) {
        // The floor columns add the no-terrain viewer to figures of the load and its floor, so a
        // row needs all four measurements.
        if (!r.viewerOk || !r.loadOk || !r.floorOk || !baseline.ok) {
            std::printf("| %d² | failed | | | |\n", r.size);
            continue;
        }
        // Both floors are sums: memory is the no-terrain viewer's peak plus the vertex list and
        // texture table, time is its first frame plus the load floor. A no-terrain first frame of
        // 0.120 s and a load floor of 0.300 s make a floor of 0.420 s.
        std::printf("| %d² | %.0f MB | %.0f MB | %.3f s | %.3f s |\n", r.size,
                    r.viewer.peakMegabytes,
                    baseline.viewer.peakMegabytes + listMegabytes(r.load.patches),
                    r.viewer.firstFrameSeconds,
                    baseline.viewer.firstFrameSeconds + r.floorSeconds);
        if (r.viewer.messageBoxes > 0) {
            std::printf("\n(the viewer on %d² showed %d message boxes: see standard error)\n\n",
                        r.size, static_cast<int>(r.viewer.messageBoxes));
        }
    }
    std::printf("\n");
}

void printPathRow(const char* name, const PathTimes& t) {
    // Times are kept in seconds everywhere and turned into milliseconds only where they are
    // printed.
    std::printf("| %s | %.3f ms | %.3f ms | %.3f ms | %.3f ms |\n", name, 1000 * t.finishMean,
                1000 * t.finishP95, 1000 * t.submitMean, 1000 * t.submitP95);
}

void printFrames(const FrameResult& r, bool ok, int frames) {
    std::printf("Frames (%d² terrain, textured, far plane 500, 800 x 600 offscreen, %d frames of "
                "a seeded flight; each path drawn on a cleared buffer with the GL idle)\n\n",
                frameMapSize, frames);
    if (!ok) {
        std::printf("failed\n\n");
        return;
    }
    std::printf("| | to `glFinish`, mean | 95th percentile | submission, mean | "
                "95th percentile |\n|---|---:|---:|---:|---:|\n");
    printPathRow("`Terrain::draw` (octree walk + immediate-mode batch)", r.walk);
    printPathRow("`glDrawArrays`, same patches, one client array", r.arrays);
    printPathRow("display list of the same patches (the floor)", r.list);
    // Against the display list only the times to glFinish are compared; the row for glDrawArrays
    // below also has the submission times.
    std::printf("| walk / display list | %.2f | %.2f | | |\n",
                r.walk.finishMean / r.list.finishMean, r.walk.finishP95 / r.list.finishP95);
    std::printf("| walk / `glDrawArrays` | %.2f | %.2f | %.2f | %.2f |\n\n",
                r.walk.finishMean / r.arrays.finishMean, r.walk.finishP95 / r.arrays.finishP95,
                r.walk.submitMean / r.arrays.submitMean, r.walk.submitP95 / r.arrays.submitP95);
    // Adding a half before the cast rounds to the nearest whole number, as a cast alone cuts off:
    // 1234.6 becomes 1235.
    std::printf("Vertices sent per frame: %s on average, %s at most.\n\n",
                grouped(static_cast<long long>(r.verticesMean + 0.5)).c_str(),
                grouped(r.verticesMax).c_str());
    std::printf("Heap calls per frame of the viewer's path, every thread, from `glClear` to "
                "`glFinish`: by our own code %g operator new", r.ourNews);
    // When malloc was not counted its figures say nothing, so the text stops after operator new
    // and gives the reason.
    if (r.mallocCounted) {
        std::printf(", %g malloc and its kin; by the libraries (the driver) %g operator new, "
                    "%g malloc and its kin; %g operator delete, %g free",
                    r.ourMallocs, r.otherNews, r.otherMallocs, r.deletes, r.frees);
    } else {
        std::printf(" (malloc and its kin are not counted under a sanitizer)");
    }
    std::printf(".\n\n");
}

// A FAIL is text in the report. The program's exit code depends on whether the measurements
// succeeded, not on the bars, with one exception: the steady-state allocation check in tilesMain.
const char* mark(bool met) { return met ? "pass" : "FAIL"; }

void printTargets(const std::vector<SizeRow>& rows, const Baseline& baseline,
                  const FrameResult& frames, bool framesOk) {
    std::printf("Targets:\n\n");
    const SizeRow* largest = nullptr;
    for (const SizeRow& r : rows) {
        // Picks the largest size without relying on the order of the rows. The pointer leads into
        // the caller's vector, which does not change during the call.
        if (largest == nullptr || r.size > largest->size) largest = &r;
    }
    if (largest != nullptr && largest->size != largestMapSize) {
        std::printf("(the bars are set for %d²; shown here on %d²)\n\n", largestMapSize,
                    largest->size);
    }
    if (largest != nullptr && largest->loadOk && largest->floorOk) {
        // A load of 240 ms over a floor of 100 ms gives 2.40 and passes a bar of 3. The flags
        // tested above ensure that both times were really measured.
        const double ratio = largest->load.seconds / largest->floorSeconds;
        std::printf("- %d²: `loadHeightmap` %.1f ms, floor %.1f ms: %.2f x the floor (bar %.0f "
                    "x = %.1f ms): %s\n",
                    largest->size, 1000 * largest->load.seconds, 1000 * largest->floorSeconds,
                    ratio, loadRatioBar, 1000 * loadRatioBar * largest->floorSeconds,
                    mark(ratio <= loadRatioBar));
    }
    if (largest != nullptr && largest->viewerOk && largest->loadOk && baseline.ok) {
        std::printf("- %d²: the viewer's peak memory %.0f MB, floor %.0f MB (bar %.0f MB): %s\n",
                    largest->size, largest->viewer.peakMegabytes,
                    baseline.viewer.peakMegabytes + listMegabytes(largest->load.patches),
                    viewerMegabytesBar, mark(largest->viewer.peakMegabytes <= viewerMegabytesBar));
        std::printf("- %d²: the viewer's first frame %.3f s, floor %.3f s (bar %.1f s): %s\n",
                    largest->size, largest->viewer.firstFrameSeconds,
                    baseline.viewer.firstFrameSeconds + largest->floorSeconds, firstFrameBar,
                    mark(largest->viewer.firstFrameSeconds <= firstFrameBar));
    }
    if (framesOk) {
        // Comparing with exactly 0 is deliberate: the figures are means over the frames, and one
        // allocation in 1,000 frames gives 0.001, which the six decimals of the child's line
        // preserve.
        const bool none = frames.ourNews == 0.0 && frames.ourMallocs == 0.0;
        std::printf("- heap allocations per frame by our own code: %g operator new, %g malloc "
                    "and its kin (must be 0): %s\n",
                    frames.ourNews, frames.ourMallocs, mark(none));
    }
    std::printf("\n");
}

// --- the level-of-detail tables (--lod) --------------------------------------------------

const int32_t lodMapSize = 16385;
// The largest map today's path holds at patch size 2.
const int32_t patchMapSize = 8193;
// Processes for each level-of-detail frame row; with --quick it is one. The start-up figures still
// use rounds.
const int lodRounds = 3;
const int lodFlightFrames = 1000;
const int quickLodFlightFrames = 200;
const int lodWholeFrames = 30;
// Today's path takes a third of a second a frame of the flight there, and seconds a frame
// with the whole map in view.
const int patchFlightFrames = 40;
// Few frames make a rough 95th percentile, but no target is set on the patch path, so its rows are
// there for comparison.
const int patchWholeFrames = 2;
const float wholePixels = 1.0f;
const float flightPixels = 2.0f;
// make_terrain's 16-bit samples: 256 steps a unit.
const float vertical16 = 1.0f / 256;
// A multiple of the floor's mean, the display list of the 4097² flight. At 1 the whole 16385² map
// may take no longer than that list.
const double wholeBar = 1.0;
const double flightMeanBar = 2.0;
// Multiplies the floor's mean, not its 95th percentile: with a mean of 3.00 ms the flight's 95th
// percentile may reach 12.00 ms. tilesP95Bar works the same way.
const double flightP95Bar = 4.0;
// The paged terrain's own bars.
const double tilesMeanBar = 4.0;
const double tilesP95Bar = 6.0;
// Rough ground, terraces and noise, seen whole at lod=1: with and without the importer's
// triangle budget; and the bar for the frame under it.
const int32_t roughMapSize = 4097;
const int roughBudgetFrames = 20;
// Without a triangle budget the rough map is measured in one process with two frames; it shows
// what the budget saves and has no bar.
const int roughWholeFrames = 2;
// An absolute time for the mean frame, unlike the multiples above, so this target can be judged
// even when the floor failed.
const double roughBarSeconds = 0.100;
// Multiplies the size of the height file plus that of the texture file, the data the viewer must
// be able to show.
const double lodMemoryBar = 1.5;
// Multiplies the no-terrain viewer's first frame plus the time to read the height file.
const double lodFirstFrameBar = 2.0;

// make_terrain's map of `size` with its texture over the patches of `patch` samples, or over
// the whole map for "0".
bool makeMap(const std::string& generator, const std::string& path, const std::string& texture,
             int32_t size, const char* patch, int bits) {
    std::fprintf(stderr, "making a %d x %d heightmap of %d bits ...\n", size, size, bits);
    // As in makeHeightmap, with the bit depth as a sixth argument. Patch "0" is for the
    // level-of-detail maps, whose texture covers the whole map in one piece; the seed is again 1.
    return run(generator, {path, texture, std::to_string(size), patch, "1", std::to_string(bits)},
               nullptr);
}

// The one-minute load average, or -1.
double loadAverage() {
    // -1 cannot be a real load, so in the report it marks a file that was missing or could not be
    // read.
    double load = -1.0;
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f != nullptr) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
        std::fclose(f);
    }
    return load;
}

bool lodFramesInChild(const std::vector<std::string>& args, LodFrameResult& r) {
    std::string out;
    if (!run(selfPath(), args, &out)) return false;
    const char* line = taggedLine(out, "lodframes");
    if (line == nullptr) return false;
    int used = 0;
    long long most = 0;
    int counted = 0;
    // Eleven values are expected; the %n is not among them. The line is read in three parts
    // because the middle one, the chunks of each level, has as many numbers as the array has
    // entries.
    if (std::sscanf(line, "lodframes %d %lf %lf %lf %lf %lf %lld %lf %lf %lf %d %n", &r.frames,
                    &r.times.finishMean, &r.times.finishP95, &r.times.submitMean,
                    &r.times.submitP95, &r.trianglesMean, &most, &r.chunksMean, &r.ourNews,
                    &r.ourMallocs, &counted, &used) != 11) {
        return false;
    }
    r.trianglesMax = most;
    r.mallocCounted = counted != 0;
    line += used;
    for (double& n : r.chunksAtLevel) {
        // The blank before %n takes in the separator as well, so used leads straight to the next
        // number.
        if (std::sscanf(line, "%lf %n", &n, &used) != 1) return false;
        line += used;
    }
    int side = 0;
    // The rest of the line in the order childMain prints it: the texture's side, the texel shares,
    // the break moves and page faults, the pixel errors, and the four times of the frame's own
    // display list.
    if (std::sscanf(line, "%d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &side, &r.texelShare,
                    &r.texelShare4096, &r.breakMoves, &r.minorFaults, &r.pixelsMean,
                    &r.pixelsMost, &r.sameFrameList.finishMean, &r.sameFrameList.finishP95,
                    &r.sameFrameList.submitMean, &r.sameFrameList.submitP95) != 11) {
        return false;
    }
    r.textureSide = side;
    return true;
}

// One row of the frame table: a path on a map and a view, the median of its processes.
struct FrameRow {
    bool ok = false;
    LodFrameResult r;
};

FrameRow frameRow(const std::vector<std::string>& args, int processes) {
    FrameRow row;
    row.ok = true;
    std::vector<double> means;
    std::vector<double> p95s;
    std::vector<double> submits;
    std::vector<double> listMeans;
    std::vector<double> listP95s;
    std::vector<double> breaks;
    std::vector<double> faults;
    // The loop ends at the first process that fails, because the row will print as failed whatever
    // the others say.
    for (int k = 0; k < processes && row.ok; ++k) {
        LodFrameResult r;
        row.ok = lodFramesInChild(args, r);
        // Triangles, chunks, pixel errors and the other figures without a median below come from
        // the first process. The view or the seeded flight is the same in each, while times and
        // memory effects vary from one to the next.
        if (k == 0) row.r = r;
        means.push_back(r.times.finishMean);
        p95s.push_back(r.times.finishP95);
        submits.push_back(r.times.submitMean);
        listMeans.push_back(r.sameFrameList.finishMean);
        listP95s.push_back(r.sameFrameList.finishP95);
        breaks.push_back(r.breakMoves);
        faults.push_back(r.minorFaults);
    }
    row.r.times.finishMean = median(means);
    row.r.times.finishP95 = median(p95s);
    row.r.times.submitMean = median(submits);
    row.r.sameFrameList.finishMean = median(listMeans);
    row.r.sameFrameList.finishP95 = median(listP95s);
    row.r.breakMoves = median(breaks);
    row.r.minorFaults = median(faults);
    return row;
}

std::string levelsOf(const LodFrameResult& r) {
    std::string text;
    for (int level = benchLevels - 1; level >= 0; --level) {
        // A level below 0.05 would print as 0.0, so it is left out. With 12.3 chunks at level 3,
        // 4.0 at level 5 and 0.02 at level 0 the text is "5: 4.0, 3: 12.3".
        if (r.chunksAtLevel[level] < 0.05) continue;
        char item[64];
        std::snprintf(item, sizeof item, "%s%d: %.1f", text.empty() ? "" : ", ", level,
                      r.chunksAtLevel[level]);
        text += item;
    }
    return text;
}

void printFrameRow(const char* view, const char* path, const char* map, const FrameRow& row,
                   bool lod) {
    if (!row.ok) {
        std::printf("| %s | %s | %s | failed | | | | |\n", view, path, map);
        return;
    }
    const LodFrameResult& r = row.r;
    // The strings made inside the call are temporaries that live until the whole printf statement
    // has ended, so their c_str pointers are good for as long as printf reads them.
    std::printf("| %s | %s | %s | %.2f ms | %.2f ms | %.2f ms | %s / %s | %s |\n", view, path, map,
                1000 * r.times.finishMean, 1000 * r.times.finishP95, 1000 * r.times.submitMean,
                grouped(static_cast<long long>(r.trianglesMean + 0.5)).c_str(),
                grouped(r.trianglesMax).c_str(),
                lod ? (grouped(static_cast<long long>(r.chunksMean + 0.5)) + " (" + levelsOf(r) +
                       ")").c_str()
                    : "");
}

// The start-up on the 16-bit map: each figure the median of `rounds` processes.
struct LodStartUp {
    bool ok = false;
    double floorSeconds = 0.0;
    LodLoadResult load;
    ViewerResult viewer;
    double heightMegabytes = 0.0;
    double textureMegabytes = 0.0;
};

bool lodLoadInChild(const std::string& map, int32_t size, LodLoadResult& r) {
    std::string out;
    // The depth of 16 bits is fixed here, so the map must be the one lodMain makes for the
    // start-up.
    if (!run(selfPath(), {"--lod-load", map, std::to_string(size), "16"}, &out)) return false;
    const char* line = taggedLine(out, "lodload");
    long long chunks = 0;
    int levels = 0;
    const bool read = line != nullptr && std::sscanf(line, "lodload %lf %lf %lld %d", &r.seconds,
                                                     &r.peakMegabytes, &chunks, &levels) == 4;
    r.chunks = chunks;
    r.levels = levels;
    return read;
}

bool lodFloorInChild(const std::string& map, LoadFloorResult& r) {
    std::string out;
    if (!run(selfPath(), {"--lod-floor", map}, &out)) return false;
    const char* line = taggedLine(out, "floor");
    return line != nullptr && std::sscanf(line, "floor %lf", &r.seconds) == 1;
}

long long fileBytes(const std::string& path) {
    struct stat about;
    // 0 for a file that cannot be examined. measureLodStartUp asks while the map and texture still
    // exist; afterwards lodMain deletes them.
    return stat(path.c_str(), &about) == 0 ? static_cast<long long>(about.st_size) : 0;
}

void measureLodStartUp(const std::string& map, const std::string& texture,
                       const std::string& folder, LodStartUp& s) {
    std::vector<double> floors;
    std::vector<double> loads;
    std::vector<double> loadPeaks;
    std::vector<double> firstFrames;
    std::vector<double> peaks;
    s.ok = true;
    // Here one failure ends all the rounds, unlike in measureSize, since there is a single ok for
    // the three measurements.
    for (int round = 0; round < rounds && s.ok; ++round) {
        std::fprintf(stderr, "  round %d of %d: read floor, LodTerrain::load, viewer ...\n",
                     round + 1, rounds);
        LoadFloorResult f;
        LodLoadResult l;
        ViewerResult v;
        // Floor, load and viewer follow each other within a round, so that a busy spell of the
        // machine touches all three and not a single column.
        s.ok = lodFloorInChild(map, f) && lodLoadInChild(map, lodMapSize, l) &&
               viewerInChild(folder, v);
        if (round == 0) s.load = l;
        floors.push_back(f.seconds);
        loads.push_back(l.seconds);
        loadPeaks.push_back(l.peakMegabytes);
        firstFrames.push_back(v.firstFrameSeconds);
        peaks.push_back(v.peakMegabytes);
        s.viewer.messageBoxes = std::max(s.viewer.messageBoxes, v.messageBoxes);
    }
    s.floorSeconds = median(floors);
    s.load.seconds = median(loads);
    s.load.peakMegabytes = median(loadPeaks);
    s.viewer.firstFrameSeconds = median(firstFrames);
    s.viewer.peakMegabytes = median(peaks);
    // Two bytes a sample make 536,936,450 bytes for 16385², about 512 MiB. This goes into the
    // memory target together with the texture's size.
    s.heightMegabytes = static_cast<double>(fileBytes(map)) / (1024.0 * 1024.0);
    s.textureMegabytes = static_cast<double>(fileBytes(texture)) / (1024.0 * 1024.0);
}

bool lodMain(const std::string& generator, const std::string& dir, bool quick) {
    const int flightFrames = quick ? quickLodFlightFrames : lodFlightFrames;
    const int processes = quick ? 1 : lodRounds;
    const std::string size = std::to_string(lodMapSize);
    // Taken before any work. A high value here means that something else was busy on the machine
    // and the times deserve less trust; the report sets it beside the value at the end.
    const double loadAtStart = loadAverage();

    // The floor: the display list of today's 4097² flight, as the frame table measures it.
    FrameResult floor;
    // The floor makes and deletes its own map. If it fails the other measurements still run, and
    // the targets that divide by it are left out.
    const bool floorOk = measureFlightFloor(generator, dir, quick, floor);

    FrameRow lodWhole;
    FrameRow lodFlight;
    {
        const std::string map = dir + "/lod-" + size + ".raw";
        const std::string texture = dir + "/lod-" + size + ".tga";
        // Each block removes its map and texture before the next one begins, so the large files do
        // not pile up in the temporary directory.
        if (makeMap(generator, map, texture, lodMapSize, "0", 8)) {
            std::fprintf(stderr, "level of detail on %s², the whole map in view ...\n",
                         size.c_str());
            // After the texture and the frame count come a pixel error of 1, a texel interval of
            // 0, which counts none, and a triangle budget of 0, which means no budget.
            lodWhole = frameRow({"--lod-frames", map, size, "8", "1", texture,
                                 std::to_string(lodWholeFrames), "1", "0", "0", "whole"},
                                processes);
            std::fprintf(stderr, "level of detail on %s², %d frames of the flight ...\n",
                         size.c_str(), flightFrames);
            // The flight allows an error of 2 pixels, matching the lod=2 its table row names. The
            // same map serves both views, so it has to be made just once.
            lodFlight = frameRow({"--lod-frames", map, size, "8", "1", texture,
                                  std::to_string(flightFrames), "2", "0", "0", "flight"},
                                 processes);
        }
        std::remove(map.c_str());
        std::remove(texture.c_str());
    }

    FrameRow roughBudget;
    FrameRow roughWhole;
    {
        const std::string rough = std::to_string(roughMapSize);
        const std::string map = dir + "/rough-" + rough + ".raw";
        const std::string texture = dir + "/rough-" + rough + ".tga";
        // The generator runs first for the texture and a file of the right size; writeRoughMap
        // then replaces the heights. The texture is still the one made for the smooth ground.
        if (makeMap(generator, map, texture, roughMapSize, "0", 16) &&
            writeRoughMap(map, roughMapSize)) {
            std::fprintf(stderr, "level of detail on rough %s², the whole map in view, "
                         "triangles=%d and none ...\n", rough.c_str(), interactiveTriangleBudget);
            // 0.00390625 is 1/256, the value of vertical16 written as an argument. The budget is
            // interactiveTriangleBudget, and --quick cuts the frames to 5.
            roughBudget = frameRow({"--lod-frames", map, rough, "16", "0.00390625", texture,
                                    std::to_string(quick ? 5 : roughBudgetFrames), "1", "0",
                                    std::to_string(interactiveTriangleBudget), "whole"},
                                   processes);
            roughWhole = frameRow({"--lod-frames", map, rough, "16", "0.00390625", texture,
                                   std::to_string(roughWholeFrames), "1", "0", "0", "whole"},
                                  1);
        }
        std::remove(map.c_str());
        std::remove(texture.c_str());
    }

    FrameRow patchWhole;
    FrameRow patchFlight;
    {
        // Within this block patchSize is the map's side as text and hides the constant of that
        // name.
        const std::string patchSize = std::to_string(patchMapSize);
        const std::string map = dir + "/patches-" + patchSize + ".raw";
        const std::string texture = dir + "/patches-" + patchSize + ".tga";
        // The texture is cut for patches of 2 samples because measurePatchFrames loads the map
        // with patch size 2.
        if (makeMap(generator, map, texture, patchMapSize, "2", 8)) {
            std::fprintf(stderr, "today's path on %s², the whole map in view ...\n",
                         patchSize.c_str());
            patchWhole = frameRow({"--patch-frames", map, patchSize, texture,
                                   std::to_string(patchWholeFrames), "whole"},
                                  1);
            std::fprintf(stderr, "today's path on %s², %d frames of the flight ...\n",
                         patchSize.c_str(), patchFlightFrames);
            patchFlight = frameRow({"--patch-frames", map, patchSize, texture,
                                    std::to_string(patchFlightFrames), "flight"},
                                   1);
        }
        std::remove(map.c_str());
        std::remove(texture.c_str());
    }

    Baseline baseline;
    const std::string empty = dir + "/scene-none";
    // The no-terrain viewer is measured before the large map is made. It feeds both the start-up
    // table and the first-frame target below.
    if (makeSceneFolder(empty, nullptr)) measureBaseline(empty, baseline);
    removeSceneFolder(empty);
    LodStartUp startUp;
    {
        const std::string map = dir + "/lod16-" + size + ".raw";
        const std::string texture = dir + "/lod16-" + size + ".tga";
        const std::string folder = dir + "/scene-lod16";
        SceneFile scene = mapScene(map, texture, lodMapSize, 2);
        // The raw file does not say how its samples are stored, so the scene must: 16 bits as
        // makeMap is told below, and 256 steps to a unit.
        scene.heightBits = 16;
        scene.vertical = vertical16;
        scene.lodPixels = 1.0f;
        // The && order matters for the cleanup as well as the cost: without a map no scene is
        // written, and the removals below cope with either case.
        if (makeMap(generator, map, texture, lodMapSize, "0", 16) &&
            makeSceneFolder(folder, &scene)) {
            std::fprintf(stderr, "the start-up on %s², 16 bits ...\n", size.c_str());
            measureLodStartUp(map, texture, folder, startUp);
        }
        removeSceneFolder(folder);
        std::remove(map.c_str());
        std::remove(texture.c_str());
    }

    const double memoryKilobytes = std::atof(firstValue("/proc/meminfo", "MemTotal").c_str());
    std::printf("Machine: %ld cores (%s), %.1f GiB of memory; renderer %s\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), firstValue("/proc/cpuinfo", "model name").c_str(),
                memoryKilobytes / (1024.0 * 1024.0), floorOk ? floor.renderer.c_str() : "?");
    std::printf("Frames (800 x 600 offscreen, textured; heightmaps by make_terrain, seed 1; the "
                "whole map in view from above its middle edge at 45 degrees, far plane 4 x its "
                "side; the seeded flight with far plane 500, %d frames, today's path %d; each "
                "frame from the frustum's extraction to glFinish, on a cleared buffer with the "
                "GL idle; level of detail: median of %d processes)\n\n",
                flightFrames, patchFlightFrames, processes);
    std::printf("| view | path | map | to `glFinish`, mean | 95th percentile | submission, mean "
                "| triangles a frame, mean / most | chunks a frame (level: chunks) |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---|\n");
    printFrameRow("whole map", "`lod=1`", "16385²", lodWhole, true);
    // With patch size 2 the floor's count in load_bench.cpp gives (8193 / 2 - 1) / 2 = 2047
    // patches an axis, and 2047 x 2 = 4094 units: the area the label names as drawn.
    printFrameRow("whole map", "today's, patch size 2", "8193² (4094² drawn)", patchWhole, false);
    printFrameRow("flight", "`lod=2`", "16385²", lodFlight, true);
    printFrameRow("flight", "today's, patch size 2", "8193² (4094² drawn)", patchFlight, false);
    // The frame table's result is put into a level-of-detail row so that printFrameRow can print
    // it under the same headings. Three vertices make a triangle, hence the divisions.
    FrameRow floorRow;
    floorRow.ok = floorOk;
    floorRow.r.times = floor.list;
    floorRow.r.trianglesMean = floor.verticesMean / 3;
    floorRow.r.trianglesMax = floor.verticesMax / 3;
    printFrameRow("flight", "display list of today's patches, patch size 8 (the floor)",
                  "4097²", floorRow, false);
    // Kept in a named string because its c_str pointer is used again by heapRow further down.
    const std::string budgetPath = "`lod=1 triangles=" + grouped(interactiveTriangleBudget) + "`";
    printFrameRow("whole map", budgetPath.c_str(), "4097² rough", roughBudget, true);
    printFrameRow("whole map", "`lod=1`", "4097² rough", roughWhole, true);
    std::printf("\n");
    std::printf("Per frame of the level-of-detail rows: the C allocator's brk calls (the "
                "program break seen to move after an allocation call), the process's minor "
                "page faults, the error the choice kept to, and the frame's own triangles "
                "compiled into one display list beforehand and called (the frame's floor)\n\n");
    std::printf("| view | path | map | brk calls | minor page faults | error kept to, mean / "
                "most | display list of the frame's own triangles, mean | 95th percentile |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|\n");
    const auto heapRow = [](const char* view, const char* path, const char* map,
                            const FrameRow& row) {
        // A failed row is skipped here, as the table above already shows it as failed.
        if (!row.ok) return;
        const LodFrameResult& r = row.r;
        std::printf("| %s | %s | %s | %.2f | %.1f | %.2f / %.2f px | %.2f ms | %.2f ms |\n", view,
                    path, map, r.breakMoves, r.minorFaults, r.pixelsMean, r.pixelsMost,
                    1000 * r.sameFrameList.finishMean, 1000 * r.sameFrameList.finishP95);
    };
    heapRow("whole map", "`lod=1`", "16385²", lodWhole);
    heapRow("flight", "`lod=2`", "16385²", lodFlight);
    heapRow("whole map", budgetPath.c_str(), "4097² rough", roughBudget);
    heapRow("whole map", "`lod=1`", "4097² rough", roughWhole);
    std::printf("\nLoad average (one minute): %.1f at the start, %.1f at the end\n\n",
                loadAtStart, loadAverage());

    if (startUp.ok) {
        std::printf("Start-up on 16385², 16 bits (%.0f MiB of heights, %.2f MiB of texture; "
                    "median of %d processes; %d levels, %s chunks)\n\n",
                    startUp.heightMegabytes, startUp.textureMegabytes, rounds, startUp.load.levels,
                    grouped(startUp.load.chunks).c_str());
        std::printf("| | time | peak memory |\n|---|---:|---:|\n");
        std::printf("| the file read into fresh memory (the load's floor) | %.3f s | |\n",
                    startUp.floorSeconds);
        std::printf("| `LodTerrain::load`: the read and the quadtree on every core | %.3f s | "
                    "%.0f MB |\n",
                    startUp.load.seconds, startUp.load.peakMegabytes);
        std::printf("| the viewer with no terrain | %.3f s | %.0f MB |\n",
                    baseline.viewer.firstFrameSeconds, baseline.viewer.peakMegabytes);
        std::printf("| the viewer on the scene with `lod=1`, to its first frame | %.3f s | %.0f "
                    "MB |\n\n",
                    startUp.viewer.firstFrameSeconds, startUp.viewer.peakMegabytes);
        if (startUp.viewer.messageBoxes > 0) {
            std::printf("(the viewer showed %d message boxes: see standard error)\n\n",
                        static_cast<int>(startUp.viewer.messageBoxes));
        }
    }

    std::printf("Targets:\n\n");
    // Without a floor this holds no measured value, so the targets that use it test floorOk first.
    const double floorMean = floor.list.finishMean;
    if (floorOk && lodWhole.ok) {
        const double t = lodWhole.r.times.finishMean;
        std::printf("- whole 16385² map at lod=1: %.2f ms, %.2f x the floor's %.2f ms (bar %.0f "
                    "x): %s\n",
                    1000 * t, t / floorMean, 1000 * floorMean, wholeBar,
                    mark(t <= wholeBar * floorMean));
    }
    if (floorOk && lodFlight.ok) {
        // Both figures are held against the floor's mean: for a floor of 3.00 ms the bars are 6.00
        // ms for the mean and 12.00 ms for the 95th percentile.
        const double m = lodFlight.r.times.finishMean;
        const double p = lodFlight.r.times.finishP95;
        std::printf("- flight over 16385² at lod=2: mean %.2f ms, %.2f x the floor (bar %.0f x): "
                    "%s; 95th percentile %.2f ms, %.2f x the floor's mean (bar %.0f x): %s\n",
                    1000 * m, m / floorMean, flightMeanBar, mark(m <= flightMeanBar * floorMean),
                    1000 * p, p / floorMean, flightP95Bar, mark(p <= flightP95Bar * floorMean));
    }
    if (roughBudget.ok) {
        const double t = roughBudget.r.times.finishMean;
        std::printf("- whole rough 4097² map at lod=1 triangles=%d: %.2f ms, 95th percentile "
                    "%.2f ms (bar %.0f ms): %s\n",
                    interactiveTriangleBudget, 1000 * t, 1000 * roughBudget.r.times.finishP95,
                    1000 * roughBarSeconds, mark(t <= roughBarSeconds));
    }
    if (lodWhole.ok && lodFlight.ok) {
        // The larger of the two views is judged, so the target is met only when neither the whole
        // map nor the flight moved the program break.
        const double moves = std::max(lodWhole.r.breakMoves, lodFlight.r.breakMoves);
        std::printf("- brk calls a frame on the level-of-detail path: %.2f (must be 0): %s\n",
                    moves, mark(moves == 0.0));
    }
    if (lodWhole.ok && lodFlight.ok) {
        const double news = std::max(lodWhole.r.ourNews, lodFlight.r.ourNews);
        const double mallocs = std::max(lodWhole.r.ourMallocs, lodFlight.r.ourMallocs);
        std::printf("- heap allocations per frame by our own code on the level-of-detail path: "
                    "%g operator new, %g malloc and its kin%s (must be 0): %s\n",
                    news, mallocs,
                    lodFlight.r.mallocCounted ? "" : " (malloc not counted under a sanitizer)",
                    mark(news == 0.0 && mallocs == 0.0));
    }
    if (startUp.ok && baseline.ok) {
        // With about 512 MiB of heights the bar is 768 MiB plus one and a half times the texture.
        const double bar = lodMemoryBar * (startUp.heightMegabytes + startUp.textureMegabytes);
        std::printf("- 16385², 16 bits: the viewer's peak memory %.0f MB (bar %.1f x (heights + "
                    "texture) = %.0f MB): %s\n",
                    startUp.viewer.peakMegabytes, lodMemoryBar, bar,
                    mark(startUp.viewer.peakMegabytes <= bar));
        // The least the start-up could take: a viewer that draws no terrain, and the bare read of
        // the height file.
        const double floorFirst = baseline.viewer.firstFrameSeconds + startUp.floorSeconds;
        std::printf("- 16385², 16 bits: the first frame %.3f s, floor %.3f s (the viewer with no "
                    "terrain and the file's read; bar %.0f x = %.3f s): %s\n",
                    startUp.viewer.firstFrameSeconds, floorFirst, lodFirstFrameBar,
                    lodFirstFrameBar * floorFirst,
                    mark(startUp.viewer.firstFrameSeconds <= lodFirstFrameBar * floorFirst));
    }
    std::printf("\n");
    // True when every measurement was made, whether or not its bar was met. main turns this into
    // the exit code.
    return floorOk && lodWhole.ok && lodFlight.ok && roughBudget.ok && roughWhole.ok &&
           patchWhole.ok && patchFlight.ok && startUp.ok && baseline.ok;
}

// --- the paged terrain's tables (--tiles) ------------------------------------------------

const int tilesFlightFrames = 1000;
const int quickTilesFlightFrames = 200;
// The cache's budget unless --cache says otherwise: small, so that the budget binds rather than
// the machine's memory.
int tilesCacheMegabytes = 256;
// Every tenth frame of the flight, from its tenth on, is drawn again to count its texels.
const int texelEvery = 10;
// In seconds, from just before the viewer's fork to its first finished frame, so process start-up
// is included.
const double openSecondsBar = 1.0;
// Multiplies the no-terrain viewer's time from the same pyramid's rounds, not that of the baseline
// taken at the beginning.
const double openRatioBar = 2.0;
// Added to the cache's budget as the child reports it: with a budget of 256 MB the flight may peak
// at 556 MB.
const double memoryAboveBudgetBar = 300.0;
const double texelShareBar = 0.95;

bool tiledFramesInChild(const std::string& folder, int frames, TiledFrameResult& r) {
    std::string out;
    if (!run(selfPath(),
             {"--tiles-frames", folder, std::to_string(frames),
              std::to_string(tilesCacheMegabytes), std::to_string(texelEvery)},
             &out)) {
        return false;
    }
    const char* line = taggedLine(out, "tiledframes");
    if (line == nullptr) return false;
    int used = 0;
    int debtAtEnd = 0;
    long long evicted = 0;
    long long steadyChunks = 0;
    int read = std::sscanf(line, "tiledframes %d %lf %lf %lf %lf %n", &r.frames,
                           &r.times.finishMean, &r.times.finishP95, &r.times.submitMean,
                           &r.times.submitP95, &used);
    if (read != 5) return false;
    line += used;
    // Starts where the four times ended. The whole numbers of unknown width and the flag go
    // through local variables and are copied once all 23 values have been read.
    read = std::sscanf(line,
                       "%lf %lf %lf %d %lf %d %d %d %lf %lf %d %lf %lf %lf %lf %lld %lf %d %lf "
                       "%lf %lf %lf %lld %n",
                       &r.slowest, &r.trianglesMean, &r.chunksMean, &r.debtFrames,
                       &r.debtChunksMean, &r.spells, &r.spellFramesMedian,
                       &r.spellFramesLongest, &r.spellMsMedian, &r.spellMsLongest, &debtAtEnd,
                       &r.openSeconds, &r.peakMegabytes, &r.cacheMostMegabytes,
                       &r.budgetMegabytes, &evicted, &r.texelShare, &r.texelFrames, &r.ourNews,
                       &r.ourMallocs, &r.steadyNews, &r.steadyMallocs, &steadyChunks, &used);
    if (read != 23) return false;
    r.steadyChunks = steadyChunks;
    line += used;
    r.debtAtEnd = debtAtEnd != 0;
    r.evicted = evicted;
    // As in lodFramesInChild, one number for each entry of the array, with the line moved on after
    // each.
    for (double& n : r.chunksAtLevel) {
        if (std::sscanf(line, "%lf %n", &n, &used) != 1) return false;
        line += used;
    }
    long long requests = 0;
    long long bytes = 0;
    long long hits = 0;
    long long lookups = 0;
    // Requests, bytes over the wire, disk cache hits, lookups and the flight's length in seconds;
    // the report forms its rates a second from these.
    if (std::sscanf(line, "%lld %lld %lld %lld %lf", &requests, &bytes, &hits, &lookups,
                    &r.flightSeconds) != 5) {
        return false;
    }
    r.requests = requests;
    r.wireBytes = bytes;
    r.diskHits = hits;
    r.lookups = lookups;
    return true;
}

// One pyramid's figures.
struct TilesRow {
    int32_t size = 0;
    bool made = false;
    // The table prints "earlier" in place of a time while this is negative.
    double makeSeconds = -1.0;  // -1: made before this run (--pyramids)
    long long diskBytes = 0;
    bool viewerOk = false;
    double fromStart = 0.0;  // median, from the fork to the first frame
    // The viewer with no terrain, its rounds taking turns with these: a busy spell of the
    // machine falls on both.
    double baselineFromStart = 0.0;
    ViewerResult viewer;     // medians
    // Separate from viewerOk: the first-frame table and the flight table each show what was
    // measured, even if the other part failed.
    bool flightOk = false;
    TiledFrameResult flight;
    // --http: the same pyramid served by nginx on loopback, the disk cache empty at the first
    // frame's rounds and the first flight, full at the second.
    bool httpOk = false;
    double httpFromStart = 0.0;
    double httpFirstFrame = 0.0;
    double httpPeak = 0.0;
    TiledFrameResult httpFirst;
    TiledFrameResult httpSecond;
};

// Set by --http in main before tilesMain runs, and read by measurePyramid and the report.
bool tilesOverHttp = false;
const double httpFirstFrameBar = 2.0;
// Applied to the first flight, which begins with an empty disk cache, against the same flight read
// from the folder. The second flight is judged by its cache hits instead.
const double httpFlightBar = 1.1;
const double diskHitBar = 0.95;

int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is left at 0, which asks the system to choose a free one.
    socklen_t length = sizeof address;
    int port = -1;
    // bind makes the system choose, and getsockname then tells which port it was. If either fails
    // the result stays -1.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    // Closing gives the port back so that nginx can bind it. startNginx returns -1 if nginx exits
    // instead of listening.
    close(s);
    return port;
}

bool listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A connection that is accepted is the whole test: nothing is sent, and the socket is closed
    // again at once.
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return up;
}

// Debian's nginx serving `root` on 127.0.0.1:port, one process, as whoever runs the bench;
// its pid, or -1.
pid_t startNginx(const std::string& dir, const std::string& root, int port) {
    std::error_code error;
    std::filesystem::create_directories(dir + "/temp", error);
    const std::string conf = dir + "/nginx.conf";
    // With "daemon off" and "master_process off" nginx stays in the forked process itself, so the
    // pid from fork is the one to signal and wait for. The pid file, log and temporary paths lie
    // under dir, since an ordinary user may not be able to write to the default places.
    const std::string text =
        "daemon off;\nmaster_process off;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
        "/error.log;\nevents { worker_connections 256; }\nhttp {\n access_log off;\n"
        " client_body_temp_path " + dir + "/temp;\n proxy_temp_path " + dir + "/temp;\n"
        " fastcgi_temp_path " + dir + "/temp;\n uwsgi_temp_path " + dir + "/temp;\n"
        " scgi_temp_path " + dir + "/temp;\n default_type application/octet-stream;\n"
        " server { listen 127.0.0.1:" + std::to_string(port) + "; root " + root + "; }\n}\n";
    if (!writeText(conf, text)) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int nothing = open("/dev/null", O_WRONLY);
        if (nothing >= 0) {
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
        }
        const std::string log = dir + "/error.log";
        // Searches PATH and returns only on failure. The call below then tries /usr/sbin, which an
        // ordinary user's PATH may lack. -e names the error log for the time before the
        // configuration is read.
        execlp("nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), "-e", log.c_str(),
               static_cast<char*>(nullptr));
        execl("/usr/sbin/nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), "-e",
              log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // At most 200 waits of 50 ms, about ten seconds, for the server to begin listening.
    for (int wait = 0; wait < 200; ++wait) {
        int status = 0;
        // WNOHANG asks without waiting. If nginx has already ended, for example over a bad
        // configuration, this also collects its exit status, so nothing is left to kill.
        if (waitpid(child, &status, WNOHANG) == child) return -1;
        if (listening(port)) return child;
        usleep(50000);
    }
    // Running but still not listening: it is stopped and collected here, because the caller gets
    // -1 and no pid to stop it with.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

void stopNginx(pid_t pid) {
    // kill gives 0 and negative numbers a special meaning, a process group or every process it may
    // signal, so a failed start must not reach it.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Waiting matters to measureOverHttp, which deletes the server's folder later: nginx has
    // finished with its log and temporary files by then.
    waitpid(pid, nullptr, 0);
}

// The pyramid's scene in `folder` at the address of `port` instead, in a folder of its own
// beside it with the same overview and font; the disk cache in `cache`.
void measureOverHttp(const std::string& dir, const std::string& folder, int frames,
                     TilesRow& row) {
    const int port = freePort();
    const std::string server = dir + "/nginx";
    // The pyramid's folder is the server's root, so its tiles directory is reachable as /tiles,
    // which is what the rewritten scene asks for.
    const pid_t nginx = port > 0 ? startNginx(server, folder, port) : -1;
    if (nginx < 0) {
        std::fprintf(stderr, "nginx could not be started: no figures over HTTP\n");
        return;
    }
    // Beside the pyramid's folder and not inside it, so the pyramid itself gains no files from
    // these runs.
    const std::string remote = folder + "-http";
    const std::string cache = dir + "/http-cache";
    std::error_code error;
    std::filesystem::create_directories(
        (std::filesystem::path(remote) / fontImagePath).parent_path(), error);
    std::string text;
    {
        std::FILE* f = std::fopen((folder + "/scene.txt").c_str(), "r");
        // The scene is a single line, so one fgets reads it all. With no file the text stays
        // empty, the search below finds nothing and the HTTP runs are skipped.
        char line[2048] = "";
        if (f != nullptr) {
            if (std::fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
            std::fclose(f);
        }
        text = line;
    }
    const size_t at = text.find("tiles=tiles");
    bool ready = at != std::string::npos;
    if (ready) {
        // 11 is the length of "tiles=tiles". The relative folder gives way to the server's address
        // with the same last part, and the rest of the scene's line, such as its cache= and lod=
        // entries, stays as it was.
        text.replace(at, 11, "tiles=http://127.0.0.1:" + std::to_string(port) + "/tiles");
        ready = writeText(remote + "/scene.txt", text);
        // Links save copying the overview. Their targets are made absolute because a relative one
        // would be resolved from the folder that holds the link.
        for (const char* name : {"heights.raw", "texture.tga", "options.txt"}) {
            std::filesystem::create_symlink(std::filesystem::absolute(folder + "/" + name),
                                            remote + "/" + name, error);
        }
        std::filesystem::copy(std::filesystem::path(folder) / fontImagePath,
                              std::filesystem::path(remote) / fontImagePath, error);
    }
    // The children inherit the environment through execv, so this moves the viewer's disk cache
    // into a folder that can be emptied between rounds and removed at the end.
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (ready) {
        std::fprintf(stderr, "the viewer on the %d² pyramid over HTTP, to its first frame ...\n",
                     row.size);
        std::vector<double> fromStart;
        std::vector<double> firstFrames;
        std::vector<double> peaks;
        row.httpOk = true;
        for (int round = 0; round < rounds && row.httpOk; ++round) {
            // Emptied before each round, so that every first frame has to fetch its tiles over
            // HTTP.
            std::filesystem::remove_all(cache, error);
            ViewerResult v;
            double s = 0.0;
            row.httpOk = viewerInChild(remote, v, &s);
            fromStart.push_back(s);
            firstFrames.push_back(v.firstFrameSeconds);
            peaks.push_back(v.peakMegabytes);
        }
        row.httpFromStart = median(fromStart);
        row.httpFirstFrame = median(firstFrames);
        row.httpPeak = median(peaks);
        // Emptied once more for the first flight, but not between the two: the second flight is
        // there to find what the first one left on disk.
        std::filesystem::remove_all(cache, error);
        std::fprintf(stderr, "%d frames of the flight over HTTP, twice ...\n", frames);
        row.httpOk = row.httpOk && tiledFramesInChild(remote, frames, row.httpFirst) &&
                     tiledFramesInChild(remote, frames, row.httpSecond);
    }
    // The next size's folder runs start from this same process and would otherwise inherit the
    // setting.
    unsetenv("XDG_CACHE_HOME");
    // The server is stopped first and its folder deleted after. Removing the remote folder takes
    // the links and not the files they lead to, so the pyramid stays whole.
    stopNginx(nginx);
    std::filesystem::remove_all(remote, error);
    std::filesystem::remove_all(cache, error);
    std::filesystem::remove_all(server, error);
}

long long folderBytes(const std::string& folder) {
    long long total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Only regular files are added up. The error-code overloads do not throw; an error ends
        // the walk, and the sum so far is returned.
        if (it->is_regular_file(error)) total += static_cast<long long>(it->file_size(error));
    }
    return total;
}

// make_terrain's scene with the bench's cache= and the demo's font beside it, so that the
// viewer opens it as a user's folder.
bool readyPyramidScene(const std::string& folder) {
    const std::string scenePath = folder + "/scene.txt";
    std::FILE* f = std::fopen(scenePath.c_str(), "r");
    if (f == nullptr) return false;
    char line[2048];
    // The scene is expected on the first line, at most 2,047 characters long. It is read
    // completely before the same file is written anew below.
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return false;
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t earlier = text.find(" cache=");
    // Cuts an earlier setting up to the next blank, or to the end when none follows: "tiles=tiles
    // cache=512 lod=2" becomes "tiles=tiles lod=2". A pyramid kept by --pyramids thus ends up with
    // one cache= entry however often it is used.
    if (earlier != std::string::npos) text.erase(earlier, text.find(' ', earlier + 1) - earlier);
    text += " cache=" + std::to_string(tilesCacheMegabytes);
    const std::filesystem::path font = std::filesystem::path(folder) / fontImagePath;
    std::error_code error;
    std::filesystem::create_directories(font.parent_path(), error);
    return !error && writeText(scenePath, text + "\n") &&
           copyFile((std::filesystem::path(TARVOK_DEMO_DIR) / fontImagePath).string().c_str(),
                    font.string());
}

void measurePyramid(const std::string& generator, const std::string& dir,
                    const std::string& pyramids, const std::string& empty, int frames,
                    TilesRow& row) {
    const std::string size = std::to_string(row.size);
    std::string folder = pyramids.empty() ? "" : pyramids + "/p" + size;
    // The scene file is the sign of a finished pyramid from an earlier run. With it present the
    // generator is skipped and makeSeconds stays at -1.
    const bool kept = !folder.empty() && std::filesystem::exists(folder + "/scene.txt");
    if (!kept) {
        // With --pyramids a new pyramid is made in that folder and remains for later runs;
        // otherwise it goes into the temporary directory.
        folder = (pyramids.empty() ? dir : pyramids) + "/p" + size;
        std::fprintf(stderr, "making a %s x %s pyramid ...\n", size.c_str(), size.c_str());
        const auto start = std::chrono::steady_clock::now();
        row.made = run(generator, {"--tiles", folder, size, "1"}, nullptr);
        row.makeSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else {
        row.made = true;
    }
    if (row.made) row.diskBytes = folderBytes(folder);
    if (row.made && readyPyramidScene(folder)) {
        std::fprintf(stderr, "the viewer on the %s² pyramid, to its first frame ...\n",
                     size.c_str());
        std::vector<double> fromStart;
        std::vector<double> baseline;
        std::vector<double> firstFrames;
        std::vector<double> peaks;
        row.viewerOk = true;
        for (int round = 0; round < rounds && row.viewerOk; ++round) {
            ViewerResult none;
            double b = 0.0;
            ViewerResult v;
            double s = 0.0;
            // The no-terrain viewer and the pyramid's viewer take turns within each round. Their
            // ratio is one of the targets, so they should meet the same state of the machine.
            row.viewerOk = viewerInChild(empty, none, &b) && viewerInChild(folder, v, &s);
            baseline.push_back(b);
            fromStart.push_back(s);
            firstFrames.push_back(v.firstFrameSeconds);
            peaks.push_back(v.peakMegabytes);
            // The largest number of boxes seen in a round is kept, as a median could hide a single
            // one.
            row.viewer.messageBoxes = std::max(row.viewer.messageBoxes, v.messageBoxes);
        }
        row.fromStart = median(fromStart);
        row.baselineFromStart = median(baseline);
        row.viewer.firstFrameSeconds = median(firstFrames);
        row.viewer.peakMegabytes = median(peaks);
        std::fprintf(stderr, "%d frames of the flight over the %s² pyramid ...\n", frames,
                     size.c_str());
        row.flightOk = tiledFramesInChild(folder, frames, row.flight);
        // Run after the folder's own figures, which the HTTP targets compare against, and before
        // the folder may be removed below.
        if (tilesOverHttp) measureOverHttp(dir, folder, frames, row);
    }
    // Only what this run made in its temporary folder goes: --pyramids keeps its pyramids.
    if (pyramids.empty()) removeSceneFolder(folder);
}

std::string debtText(const TiledFrameResult& r) {
    char text[256];
    // A spell is a run of frames drawn coarser than wanted. The text might read "120 of 1000 (3.5
    // chunks a frame then); 4 spells, median 20 frames / 180 ms, longest 60 / 540 ms".
    std::snprintf(text, sizeof text,
                  "%d of %d (%.1f chunks a frame then); %d spells, median %d frames / %.0f ms, "
                  "longest %d / %.0f ms%s",
                  static_cast<int>(r.debtFrames), static_cast<int>(r.frames), r.debtChunksMean,
                  static_cast<int>(r.spells), static_cast<int>(r.spellFramesMedian),
                  r.spellMsMedian, static_cast<int>(r.spellFramesLongest), r.spellMsLongest,
                  r.debtAtEnd ? " (the last not ended with the flight)" : "");
    return text;
}

bool tilesMain(const std::string& generator, const std::string& dir, bool quick,
               const std::vector<int32_t>& sizes, const std::string& pyramids) {
    const int frames = quick ? quickTilesFlightFrames : tilesFlightFrames;
    Baseline baseline;
    std::vector<double> baselineFromStart;
    const std::string empty = dir + "/scene-none";
    {
        if (makeSceneFolder(empty, nullptr)) {
            std::fprintf(stderr, "the viewer with no terrain ...\n");
            // The rounds are written out here because the table also needs the time from the
            // process's start, which measureBaseline does not collect.
            baseline.ok = true;
            std::vector<double> firstFrames;
            std::vector<double> peaks;
            for (int round = 0; round < rounds && baseline.ok; ++round) {
                ViewerResult v;
                double s = 0.0;
                baseline.ok = viewerInChild(empty, v, &s);
                baselineFromStart.push_back(s);
                firstFrames.push_back(v.firstFrameSeconds);
                peaks.push_back(v.peakMegabytes);
            }
            baseline.viewer.firstFrameSeconds = median(firstFrames);
            baseline.viewer.peakMegabytes = median(peaks);
        }
    }
    // 0 if no round was run; the row that shows it is printed only when the baseline is ok.
    const double baselineStart = median(baselineFromStart);

    // The floor: the display list of today's 4097² flight, as the frame table measures it.
    FrameResult floor;
    const bool floorOk = measureFlightFloor(generator, dir, quick, floor);

    // Today's in-memory lod= scene on 16385², its texels counted over the same flight.
    FrameRow memory;
    // Left out by --quick because it needs the 16385² map. allOk below accepts its absence in that
    // case.
    if (!quick) {
        const std::string size = std::to_string(lodMapSize);
        const std::string map = dir + "/lod-" + size + ".raw";
        const std::string texture = dir + "/lod-" + size + ".tga";
        if (makeMap(generator, map, texture, lodMapSize, "0", 8)) {
            std::fprintf(stderr, "level of detail held in memory on %s², %d frames ...\n",
                         size.c_str(), frames);
            // The flight with a pixel error of 2 like the pyramids' lod=2, a texel count every
            // tenth frame and no triangle budget, so that its texel share can stand beside theirs.
            memory = frameRow({"--lod-frames", map, size, "8", "1", texture,
                               std::to_string(frames), "2", std::to_string(texelEvery), "0",
                               "flight"},
                              1);
        }
        std::remove(map.c_str());
        std::remove(texture.c_str());
    }

    std::vector<TilesRow> rows(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        rows[i].size = sizes[i];
        measurePyramid(generator, dir, pyramids, empty, frames, rows[i]);
    }
    // Not removed earlier, since measurePyramid starts the no-terrain viewer from this folder in
    // each of its rounds.
    removeSceneFolder(empty);

    const double memoryKilobytes = std::atof(firstValue("/proc/meminfo", "MemTotal").c_str());
    double load[3] = {0, 0, 0};
    std::FILE* loadFile = std::fopen("/proc/loadavg", "r");
    if (loadFile != nullptr) {
        if (std::fscanf(loadFile, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
        std::fclose(loadFile);
    }
    std::printf("Machine: %ld cores (%s), %.1f GiB of memory; renderer %s; load average at the "
                "end %.1f / %.1f / %.1f\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), firstValue("/proc/cpuinfo", "model name").c_str(),
                memoryKilobytes / (1024.0 * 1024.0), floorOk ? floor.renderer.c_str() : "?",
                load[0], load[1], load[2]);

    std::printf("Pyramids by make_terrain --tiles (seed 1), the scene's lod=2, cache=%d\n\n",
                tilesCacheMegabytes);
    std::printf("| map | made in | on disk | open to the first frame, from the process's start "
                "| the viewer with no terrain, rounds taken in turn | from runViewer | its peak "
                "memory | `TiledTerrain::open` |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    if (baseline.ok) {
        std::printf("| no terrain, first | | | %.3f s | | %.3f s | %.0f MB | |\n", baselineStart,
                    baseline.viewer.firstFrameSeconds, baseline.viewer.peakMegabytes);
    }
    for (const TilesRow& r : rows) {
        // The default text for a pyramid found under --pyramids; one made in this run gets its
        // time instead.
        char made[32] = "earlier";
        if (r.makeSeconds >= 0) std::snprintf(made, sizeof made, "%.0f s", r.makeSeconds);
        if (!r.made || !r.viewerOk) {
            std::printf("| %d² | %s | | failed | | | | |\n", r.size, r.made ? made : "failed");
            continue;
        }
        std::printf("| %d² | %s | %.2f GiB | %.3f s | %.3f s | %.3f s | %.0f MB | %s |\n", r.size,
                    made, static_cast<double>(r.diskBytes) / (1024.0 * 1024.0 * 1024.0),
                    r.fromStart, r.baselineFromStart, r.viewer.firstFrameSeconds, r.viewer.peakMegabytes,
                    r.flightOk ? (std::to_string(static_cast<int>(1000 * r.flight.openSeconds)) +
                                  " ms")
                                     .c_str()
                               : "");
        if (r.viewer.messageBoxes > 0) {
            std::printf("\n(the viewer showed %d message boxes: see standard error)\n\n",
                        static_cast<int>(r.viewer.messageBoxes));
        }
    }
    std::printf("\n");

    std::printf("The seeded flight (800 x 600 offscreen, textured, far plane 500, %d frames after "
                "10 untimed, each from the frustum's extraction to glFinish; the floor: the "
                "display list of today's patches on the 4097² flight)\n\n",
                frames);
    std::printf("| map | path | mean | 95th percentile | slowest | triangles a frame | chunks a "
                "frame (level: chunks) | detail debt: frames drawn coarser than wanted | peak "
                "memory | cache at most / budget | tiles evicted | pixels with a texel or "
                "more |\n");
    std::printf("|---|---|---:|---:|---:|---:|---|---|---:|---:|---:|---:|\n");
    if (floorOk) {
        std::printf("| 4097² | display list of today's patches (the floor) | %.2f ms | %.2f ms | | "
                    "%s | | | | | | |\n",
                    1000 * floor.list.finishMean, 1000 * floor.list.finishP95,
                    grouped(static_cast<long long>(floor.verticesMean / 3 + 0.5)).c_str());
    }
    if (memory.ok) {
        const LodFrameResult& m = memory.r;
        std::printf("| 16385² | `lod=2` held in memory, one %d² texture (and one of 4096²) | "
                    "%.2f ms | %.2f ms | | %s | %s (%s) | | | | | %.1f %% (%.1f %%) |\n",
                    static_cast<int>(m.textureSide), 1000 * m.times.finishMean,
                    1000 * m.times.finishP95,
                    grouped(static_cast<long long>(m.trianglesMean + 0.5)).c_str(),
                    grouped(static_cast<long long>(m.chunksMean + 0.5)).c_str(),
                    levelsOf(m).c_str(), 100 * m.texelShare, 100 * m.texelShare4096);
    }
    for (const TilesRow& r : rows) {
        if (!r.flightOk) {
            std::printf("| %d² | `tiles=` | failed | | | | | | | | | |\n", r.size);
            continue;
        }
        const TiledFrameResult& f = r.flight;
        // levelsOf takes a level-of-detail result, so the paged flight's chunk counts are copied
        // into one. Its other fields are not used.
        LodFrameResult levels;
        for (int level = 0; level < benchLevels; ++level) {
            levels.chunksAtLevel[level] = f.chunksAtLevel[level];
        }
        std::printf("| %d² | `tiles=` | %.2f ms | %.2f ms | %.2f ms | %s | %s (%s) | %s | %.0f "
                    "MB | %.0f / %.0f MB | %s | %.1f %% |\n",
                    r.size, 1000 * f.times.finishMean, 1000 * f.times.finishP95,
                    1000 * f.slowest,
                    grouped(static_cast<long long>(f.trianglesMean + 0.5)).c_str(),
                    grouped(static_cast<long long>(f.chunksMean + 0.5)).c_str(),
                    levelsOf(levels).c_str(), debtText(f).c_str(), f.peakMegabytes,
                    f.cacheMostMegabytes, f.budgetMegabytes, grouped(f.evicted).c_str(),
                    100 * f.texelShare);
    }
    std::printf("\n");

    if (tilesOverHttp) {
        std::printf("The same pyramids served by nginx on 127.0.0.1 (tiles=http://...), the "
                    "disk cache empty for the first frame and the first flight, full for the "
                    "second; the same flight\n\n");
        std::printf("| map | source | first frame, from the process's start | mean | 95th "
                    "percentile | detail debt | requests a second | MB a second | disk cache "
                    "hits | peak memory |\n");
        std::printf("|---|---|---:|---:|---:|---|---:|---:|---:|---:|\n");
        for (const TilesRow& r : rows) {
            // The HTTP rows are meant to be read against the folder's, so without those figures
            // the size is left out altogether.
            if (!r.flightOk || !r.viewerOk) continue;
            std::printf("| %d² | folder | %.3f s | %.2f ms | %.2f ms | %s | | | | %.0f MB |\n",
                        r.size, r.fromStart, 1000 * r.flight.times.finishMean,
                        1000 * r.flight.times.finishP95, debtText(r.flight).c_str(),
                        r.flight.peakMegabytes);
            if (!r.httpOk) {
                std::printf("| %d² | HTTP | failed | | | | | | | |\n", r.size);
                continue;
            }
            const TiledFrameResult* passes[2] = {&r.httpFirst, &r.httpSecond};
            for (int pass = 0; pass < 2; ++pass) {
                const TiledFrameResult& f = *passes[pass];
                // Keeps the rates finite should the flight's length come back as 0.
                const double seconds = std::max(f.flightSeconds, 1e-9);
                std::printf("| %d² | HTTP, %s pass | %s | %.2f ms | %.2f ms | %s | %.0f | %.2f "
                            "| %lld of %lld (%.1f %%) | %.0f MB |\n",
                            r.size, pass == 0 ? "first" : "second",
                            pass == 0 ? (std::to_string(r.httpFromStart).substr(0, 5) + " s")
                                            .c_str()
                                      : "",
                            1000 * f.times.finishMean, 1000 * f.times.finishP95,
                            debtText(f).c_str(), double(f.requests) / seconds,
                            double(f.wireBytes) / seconds / (1024.0 * 1024.0),
                            static_cast<long long>(f.diskHits),
                            static_cast<long long>(f.lookups),
                            f.lookups > 0 ? 100.0 * double(f.diskHits) / double(f.lookups) : 0.0,
                            f.peakMegabytes);
            }
        }
        std::printf("\n");
    }

    std::printf("Targets:\n\n");
    const double floorMean = floor.list.finishMean;
    // Begins with what all rows share; each row then adds its own measurements. A missing
    // in-memory run is forgiven with --quick, where it is not attempted.
    bool allOk = baseline.ok && floorOk && (quick || memory.ok);
    for (const TilesRow& r : rows) {
        allOk = allOk && r.made && r.viewerOk && r.flightOk && (!tilesOverHttp || r.httpOk);
        if (tilesOverHttp && r.httpOk && r.viewerOk && r.flightOk) {
            const TiledFrameResult& l = r.flight;
            const TiledFrameResult& h = r.httpFirst;
            const TiledFrameResult& again = r.httpSecond;
            // A second flight that looked nothing up counts as 0, which fails the bar instead of
            // dividing by zero.
            const double hits = again.lookups > 0 ? double(again.diskHits) / again.lookups : 0.0;
            std::printf("- %d² over HTTP: first frame %.3f s from the process's start, %.2f x "
                        "the folder's %.3f s (bar %.0f x): %s\n",
                        r.size, r.httpFromStart, r.httpFromStart / r.fromStart, r.fromStart,
                        httpFirstFrameBar, mark(r.httpFromStart <= httpFirstFrameBar * r.fromStart));
            std::printf("- %d² over HTTP: flight mean %.2f ms, %.2f x the folder's %.2f ms; 95th "
                        "percentile %.2f ms, %.2f x the folder's %.2f ms (bar %.1f x): %s, %s\n",
                        r.size, 1000 * h.times.finishMean, h.times.finishMean / l.times.finishMean,
                        1000 * l.times.finishMean, 1000 * h.times.finishP95,
                        h.times.finishP95 / l.times.finishP95, 1000 * l.times.finishP95,
                        httpFlightBar,
                        mark(h.times.finishMean <= httpFlightBar * l.times.finishMean),
                        mark(h.times.finishP95 <= httpFlightBar * l.times.finishP95));
            std::printf("- %d² over HTTP: disk cache hits on the second pass %.1f %% (bar %.0f "
                        "%%): %s; peak memory %.0f MB (bar the budget + %.0f MB = %.0f MB): "
                        "%s\n",
                        r.size, 100 * hits, 100 * diskHitBar, mark(hits >= diskHitBar),
                        h.peakMegabytes, memoryAboveBudgetBar,
                        h.budgetMegabytes + memoryAboveBudgetBar,
                        mark(h.peakMegabytes <= h.budgetMegabytes + memoryAboveBudgetBar));
        }
        if (r.viewerOk && baseline.ok) {
            // Two bars on one figure: 0.45 s passes the limit of one second, and against 0.30 s
            // for the no-terrain viewer it is 1.50 times, under the limit of 2.
            std::printf("- %d²: open to the first frame %.3f s from the process's start (bar "
                        "%.0f s): %s; %.2f x the viewer with no terrain's %.3f s (bar %.0f x): "
                        "%s\n",
                        r.size, r.fromStart, openSecondsBar, mark(r.fromStart <= openSecondsBar),
                        r.fromStart / r.baselineFromStart, r.baselineFromStart, openRatioBar,
                        mark(r.fromStart <= openRatioBar * r.baselineFromStart));
        }
        if (r.flightOk && floorOk) {
            const TiledFrameResult& f = r.flight;
            std::printf("- %d²: flight mean %.2f ms, %.2f x the floor's %.2f ms (bar %.0f x): "
                        "%s; 95th percentile %.2f ms, %.2f x (bar %.0f x): %s\n",
                        r.size, 1000 * f.times.finishMean, f.times.finishMean / floorMean,
                        1000 * floorMean, tilesMeanBar,
                        mark(f.times.finishMean <= tilesMeanBar * floorMean),
                        1000 * f.times.finishP95, f.times.finishP95 / floorMean, tilesP95Bar,
                        mark(f.times.finishP95 <= tilesP95Bar * floorMean));
        }
        if (r.flightOk) {
            const TiledFrameResult& f = r.flight;
            // The budget is the one the child reported for its own cache, so the bar follows
            // --cache without being computed twice.
            const double bar = f.budgetMegabytes + memoryAboveBudgetBar;
            std::printf("- %d²: peak memory over the flight %.0f MB (bar the budget + %.0f MB = "
                        "%.0f MB): %s\n",
                        r.size, f.peakMegabytes, memoryAboveBudgetBar, bar,
                        mark(f.peakMegabytes <= bar));
            std::printf("- %d²: pixels with a texel or more %.1f %% over %d frames (bar %.0f "
                        "%%): %s\n",
                        r.size, 100 * f.texelShare, static_cast<int>(f.texelFrames),
                        100 * texelShareBar, mark(f.texelShare >= texelShareBar));
            std::printf("- %d²: heap allocations a frame by our own code %g operator new, %g "
                        "malloc and its kin (paging keeps no such bar; shown for the record)\n",
                        r.size, f.ourNews, f.ourMallocs);
            // A negative value is the child's sign that no steady state was reached, which is
            // different from a measured 0. none then stays false too, so the check counts as
            // failed.
            const bool steady = f.steadyNews >= 0.0;
            const bool none = steady && f.steadyNews == 0.0 && f.steadyMallocs == 0.0;
            // The one bar that decides the exit code: an allocation in steady state, or a steady
            // state never reached, makes tilesMain return false.
            allOk = allOk && none;
            if (steady) {
                std::printf("- %d²: heap allocations a frame by our own code in steady state "
                            "(the camera still, every wanted tile resident, nothing arriving, %lld "
                            "chunks drawn) %g operator new, %g malloc and its kin (must be 0): "
                            "%s\n",
                            r.size, static_cast<long long>(f.steadyChunks), f.steadyNews,
                            f.steadyMallocs, mark(none));
            } else {
                std::printf("- %d²: heap allocations in steady state: the cache never settled "
                            "with terrain in view after the flight: FAIL\n",
                            r.size);
            }
        }
    }
    std::printf("\n");
    return allOk;
}

}  // namespace

int main(int argc, char** argv) {
    // The internal modes are picked out before the options are read, because the loop below would
    // answer them with the usage text. A new mode in childMain must be added to this list as well.
    for (const char* internal : {"--load", "--load-floor", "--viewer", "--frames", "--lod-frames",
                                 "--patch-frames", "--lod-load", "--lod-floor",
                                 "--tiles-frames", "--rough-map"}) {
        if (argc >= 2 && std::strcmp(argv[1], internal) == 0) return childMain(argc, argv);
    }
    bool quick = false;
    bool lod = false;
    bool tiles = false;
    std::vector<int32_t> tileSizes;
    std::string pyramids;
    std::string generator = TARVOK_MAKE_TERRAIN;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--lod") == 0) {
            lod = true;
        } else if (std::strcmp(argv[i], "--tiles") == 0) {
            tiles = true;
            // The sizes that follow, if any.
            while (i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
                // atoi gives 0 for a word such as "--quick", which ends the list of sizes and
                // leaves that word to the outer loop.
                tileSizes.push_back(std::atoi(argv[++i]));
            }
        } else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc &&
                   std::atoi(argv[i + 1]) >= smallestCacheMegabytes) {
            // A missing number or one below smallestCacheMegabytes does not enter this branch; it
            // falls through to the usage text and exit code 2.
            tilesCacheMegabytes = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--http") == 0) {
            tilesOverHttp = true;
        } else if (std::strcmp(argv[i], "--pyramids") == 0 && i + 1 < argc) {
            pyramids = argv[++i];
        } else if (std::strcmp(argv[i], "--generator") == 0 && i + 1 < argc) {
            generator = argv[++i];
        } else {
            std::fprintf(stderr, "usage: tarvok_bench [--lod | --tiles [SIZE...] [--pyramids DIR] "
                                 "[--cache MB] [--http]] [--quick] [--generator PATH]\n");
            return 2;
        }
    }

    // An unset and an empty TMPDIR are treated alike, and both lead to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/tarvok-bench-XXXXXX";
    // mkdtemp writes the name it chose over the six X characters, so it needs a writable string;
    // the finished name is copied into dir afterwards.
    if (mkdtemp(&pattern[0]) == nullptr) {
        std::perror("tarvok_bench: temporary directory");
        return 1;
    }
    const std::string dir = pattern;
    // Tested before lod, so --tiles wins when both are given.
    if (tiles) {
        if (tileSizes.empty()) {
            tileSizes = quick ? std::vector<int32_t>{4097} : std::vector<int32_t>{4097, 16385};
        }
        const bool ok = tilesMain(generator, dir, quick, tileSizes, pyramids);
        // rmdir removes an empty directory only, which is why the measurements delete their own
        // maps, scenes and pyramids before they return.
        rmdir(dir.c_str());
        return ok ? 0 : 1;
    }
    if (lod) {
        const bool ok = lodMain(generator, dir, quick);
        rmdir(dir.c_str());
        return ok ? 0 : 1;
    }

    std::vector<int32_t> sizes = {1025, frameMapSize, 8193, largestMapSize};
    // --quick keeps 4097² so that the frame table is still measured.
    if (quick) sizes = {1025, frameMapSize};
    const int frames = quick ? quickFrames : framesFlown;
    std::vector<SizeRow> rows(sizes.size());
    FrameResult frameResult;
    bool framesOk = false;

    Baseline baseline;
    const std::string empty = dir + "/scene-none";
    // Done before the first map is made; its figures enter the floor columns of every size.
    if (makeSceneFolder(empty, nullptr)) measureBaseline(empty, baseline);
    removeSceneFolder(empty);

    for (size_t i = 0; i < sizes.size(); ++i) {
        SizeRow& row = rows[i];
        row.size = sizes[i];
        const std::string size = std::to_string(sizes[i]);
        const std::string map = dir + "/map-" + size + ".raw";
        const std::string texture = dir + "/map-" + size + ".tga";
        const std::string folder = dir + "/scene-" + size;
        const SceneFile scene = mapScene(map, texture, sizes[i], patchSize);
        // Both the file and the scene must be ready. Otherwise the row keeps its false flags and
        // prints as failed, and the loop goes on to the next size.
        if (makeHeightmap(generator, map, texture, sizes[i]) &&
            makeSceneFolder(folder, &scene)) {
            std::fprintf(stderr, "measuring on %d x %d ...\n", sizes[i], sizes[i]);
            measureSize(map, folder, row);
            if (sizes[i] == frameMapSize) {
                // Flown here because the map is deleted at the end of this pass of the loop; the
                // frame table reuses it and does not need one of its own.
                framesOk = framesInChild(map, texture, frames, frameResult);
            }
        }
        removeSceneFolder(folder);
        std::remove(map.c_str());
        std::remove(texture.c_str());
    }
    rmdir(dir.c_str());

    // MemTotal is given in kB, so dividing by 1024 twice below yields GiB.
    const double memoryKilobytes = std::atof(firstValue("/proc/meminfo", "MemTotal").c_str());
    std::printf("Machine: %ld cores (%s), %.1f GiB of memory; renderer %s\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), firstValue("/proc/cpuinfo", "model name").c_str(),
                memoryKilobytes / (1024.0 * 1024.0),
                framesOk ? frameResult.renderer.c_str() : "?");
    // Printing begins after the last measurement, so a run that is stopped early leaves no partial
    // tables on standard output.
    printLoads(rows);
    printViewer(rows, baseline);
    printFrames(frameResult, framesOk, frames);
    printTargets(rows, baseline, frameResult, framesOk);
    // The exit code tells whether everything could be measured. A missed bar shows as FAIL in the
    // targets and does not change it.
    bool allOk = framesOk && baseline.ok;
    for (const SizeRow& r : rows) allOk = allOk && r.loadOk && r.floorOk && r.viewerOk;
    return allOk ? 0 : 1;
}
