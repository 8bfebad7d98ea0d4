// pyramid_import.cpp - the tile pyramid's import: the heights' range from a read of the
// source, the shading's steep slopes from a few bands of rows, then the model strip by strip
// (resampled, its gaps classed and its small holes filled over a border of rows, shaded and
// coloured by GDAL's DEM processing over a border of one row) into the writer, and the
// overview it hands back written as the scene's heightmap and texture.
#include "pyramid_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gdal_alg.h>

#include "drape.h"
#include "gaps.h"
#include "height_scale.h"
#include "import_error.h"
#include "interruption.h"
#include "pyramid_writer.h"
#include "relief_plan.h"
#include "scene_view.h"
#include "terrain/tile_layout.h"
#include "tga_writer.h"
#include "warp.h"

namespace {

// Samples the range's read takes at once.
constexpr int64_t rangeReadSamples = int64_t(1) << 23;
// Bands of three rows the steep slopes are measured on, and about the slopes they take.
constexpr int32_t slopeBands = 32;
constexpr int64_t slopeSamples = 1000000;
// The lod= a pyramid's scene is drawn at: the pyramid's own default. The texture holds a
// texel a sample whatever it is; at 2 pixels the viewer pages a quarter of the tiles 1 asks.
constexpr float pyramidLodPixels = 2.0f;

// No bars of its own: the strips' steps run inside the pyramid's bar. Its GDAL callback
// still stops GDAL once a signal has come.
const Progress& quietProgress() {
    static const Progress quiet = [] {
        Progress progress;
        progress.quiet = true;
        return progress;
    }();
    return quiet;
}

// The stored numbers of the level the resampling reads (the source or its overview), without
// its no-data value, as elevations in metres: lowest and highest.
void heightRange(const SourceModel& source, const Progress& progress, float& lowest,
                 float& highest) {
    GDALRasterBandH band = GDALGetRasterBand(source.dataset.get(), 1);
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    // Read as 32-bit floats, which hold every sample of the usual types exactly and read
    // fastest; as doubles those that floats do not hold.
    const GDALDataType type = GDALGetRasterDataType(band);
    const bool wide = type == GDT_Float64 || type == GDT_Int32 || type == GDT_UInt32 ||
                      GDALGetDataTypeSizeBits(type) > 32;
    const bool single = !wide;
    const int overview = source.facts.read.overview;
    GDALRasterBandH read = overview < 0 ? band : GDALGetOverview(band, overview);
    if (read == nullptr) throw ImportError(withGdalReason(source.path + ": cannot be read"));
    const int32_t width = GDALGetRasterBandXSize(read);
    const int32_t height = GDALGetRasterBandYSize(read);
    const int32_t rows =
        static_cast<int32_t>(std::clamp<int64_t>(rangeReadSamples / width, 1, height));
    std::vector<double> values(wide ? static_cast<size_t>(width) * rows : 0);
    std::vector<float> floats(wide ? 0 : static_cast<size_t>(width) * rows);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    progress.begin("Heights' range");
    for (int32_t z = 0; z < height; z += rows) {
        const int32_t count = std::min(rows, height - z);
        void* into = wide ? static_cast<void*>(values.data()) : floats.data();
        if (GDALRasterIO(read, GF_Read, 0, z, width, count, into, width, count,
                         wide ? GDT_Float64 : GDT_Float32, 0, 0) != CE_None) {
            throwIfInterrupted();
            throw ImportError(withGdalReason(source.path + ": cannot be read"));
        }
        const size_t n = static_cast<size_t>(width) * count;
        for (size_t i = 0; i < n; ++i) {
            const double v = wide ? values[i] : double(floats[i]);
            if (std::isnan(v)) continue;
            // As GDAL's mask compares a 32-bit band's samples: in its own precision.
            if (hasNodata && (single ? float(v) == float(nodata) : v == nodata)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        progress.report(double(z + count) / height);
    }
    progress.endBar();
    if (!(low <= high)) {
        throw ImportError(source.path + ": every sample is nodata; there is nothing to import");
    }
    const double scale = source.valueScale * source.heightMetres;
    const double offset = source.valueOffset * source.heightMetres;
    const double a = low * scale + offset, b = high * scale + offset;
    lowest = static_cast<float>(std::min(a, b));
    highest = static_cast<float>(std::max(a, b));
}

// Rows [first, first + count) of the model's grid.
RasterGrid rowsGrid(const GridPlan& plan, int32_t first, int32_t count) {
    RasterGrid grid = heightsGrid(plan);
    grid.geoTransform[3] = plan.maxY - first * plan.cell;
    grid.height = count;
    return grid;
}

// Resamples rows [first, first + count) of the model into `into` as the whole model's
// resampling would (GDAL's warper makes each sample from the source's own, whatever the rows
// around it), as elevations in metres, NaN where there is none.
void warpRows(const SourceModel& source, const GridPlan& plan, const WarpStep& warp,
              int32_t first, int32_t count, float* into) {
    Dataset grid = memoryDataset(into, GDT_Float32, rowsGrid(plan, first, count), source.crsWkt);
    warpInto(source.dataset.get(), grid.get(), warp.arguments, quietProgress(), "resampling");
    const double scale = source.valueScale * source.heightMetres;
    const double offset = source.valueOffset * source.heightMetres;
    const size_t n = static_cast<size_t>(plan.width) * count;
    for (size_t i = 0; i < n; ++i) {
        float& h = into[i];
        if (!std::isfinite(h)) {
            h = std::numeric_limits<float>::quiet_NaN();
        } else if (scale != 1.0 || offset != 0.0) {
            h = static_cast<float>(h * scale + offset);
        }
    }
}

// The slope (metres a metre) steepSlopeShare of the model's samples lie under, from central
// differences on bands of three rows spread evenly down it, as slopeQuantile takes them over
// a whole grid: the shading must be chosen before the first strip is shaded.
double steepSlope(const SourceModel& source, const GridPlan& plan, const WarpStep& warp,
                  double cellMetres) {
    const int32_t width = plan.width, depth = plan.depth;
    if (width < 3 || depth < 3) return 0.0;
    const int32_t bands = std::min(slopeBands, depth / 3);
    const int32_t stride = static_cast<int32_t>(
        std::max<int64_t>(1, int64_t(width) * bands / slopeSamples));
    std::vector<float> rows(static_cast<size_t>(3) * width);
    std::vector<float> slopes;
    for (int32_t b = 0; b < bands; ++b) {
        const int32_t first = bands == 1 ? (depth - 3) / 2
                                         : static_cast<int32_t>(int64_t(depth - 3) * b /
                                                                (bands - 1));
        warpRows(source, plan, warp, first, 3, rows.data());
        const float* north = rows.data();
        const float* middle = north + width;
        const float* south = middle + width;
        for (int32_t x = 1; x + 1 < width; x += stride) {
            const double e = middle[x + 1], w = middle[x - 1], n = north[x], s = south[x];
            if (!std::isfinite(middle[x]) || !std::isfinite(e) || !std::isfinite(w) ||
                !std::isfinite(n) || !std::isfinite(s)) {
                continue;
            }
            const double gx = (e - w) / (2.0 * cellMetres), gz = (s - n) / (2.0 * cellMetres);
            slopes.push_back(static_cast<float>(std::sqrt(gx * gx + gz * gz)));
        }
    }
    if (slopes.empty()) return 0.0;
    const size_t at = std::min(slopes.size() - 1, static_cast<size_t>(std::floor(
                                                      steepSlopeShare * (slopes.size() - 1))));
    std::nth_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(at),
                     slopes.end());
    return slopes[at];
}

void readBand(GDALDatasetH dataset, int band, int32_t row, int32_t width, int32_t rows,
              uint8_t* into) {
    if (GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, 0, row, width, rows, into, width,
                     rows, GDT_Byte, 0, 0) != CE_None) {
        throw ImportError(withGdalReason("the shaded relief cannot be read"));
    }
}

// What the strips share: the plan, the scale, the shading, and the counts they add to.
struct StripWork {
    const SourceModel* source = nullptr;
    const GridPlan* plan = nullptr;
    const HeightScale* scale = nullptr;
    float lowest = 0;
    double cellMetres = 1;
    std::vector<std::string> hillshade;
    const char* colourFile = nullptr;
    uint8_t nodataColour[3] = {};
    int flat = flatGroundLight;
    int32_t spanX = 1, spanZ = 1;
    int64_t holesFilled = 0;
    int64_t samplesMissing = 0;
    std::vector<bool> seen;  // the samples written where there are heights
    const DrapeImage* image = nullptr;  // --image's, or none
    bool imageShade = false;
    std::vector<uint8_t> imageRows;  // the strip's rows of it: red, green, blue, coverage
    int64_t imageSamples = 0;        // the samples it covers, in part too
};

// Fills the small holes of `window` (rows from windowFirst on, NaN where there is no height)
// as the whole model's filling would, within the rows [from, to) that are used, where the
// window reaches far enough beyond them for each hole to lie in it whole with the samples
// the filling searches; gives the large gaps NaN again. Counts, over the strip's rows
// [stripFirst, stripEnd), the samples filled and those left without a height.
void fillHoles(StripWork& work, std::vector<float>& window, int32_t windowFirst, int32_t from,
               int32_t to, int32_t stripFirst, int32_t stripEnd) {
    const int32_t width = work.plan->width;
    const int32_t rows = static_cast<int32_t>(window.size() / width);
    std::vector<uint8_t> state(window.size());
    for (size_t i = 0; i < window.size(); ++i) {
        state[i] = std::isnan(window[i]) ? heightMissing : heightKnown;
    }
    classifyGaps(state, width, rows, work.spanX, work.spanZ);
    const size_t begin = static_cast<size_t>(from - windowFirst) * width;
    const size_t end = static_cast<size_t>(to - windowFirst) * width;
    const bool anyHole = std::find(state.begin() + static_cast<std::ptrdiff_t>(begin),
                                   state.begin() + static_cast<std::ptrdiff_t>(end),
                                   static_cast<uint8_t>(smallHole)) !=
                         state.begin() + static_cast<std::ptrdiff_t>(end);
    if (anyHole) {
        std::vector<uint8_t> known(state.size());
        for (size_t i = 0; i < state.size(); ++i) known[i] = state[i] == heightKnown ? 1 : 0;
        const RasterGrid grid = rowsGrid(*work.plan, windowFirst, rows);
        Dataset heights = memoryDataset(window.data(), GDT_Float32, grid, "");
        GDALSetRasterNoDataValue(GDALGetRasterBand(heights.get(), 1),
                                 std::numeric_limits<double>::quiet_NaN());
        Dataset mask = memoryDataset(known.data(), GDT_Byte, grid, "");
        char temporary[] = "TEMP_FILE_DRIVER=MEM";
        char* options[] = {temporary, nullptr};
        const CPLErr filled = GDALFillNodata(
            GDALGetRasterBand(heights.get(), 1), GDALGetRasterBand(mask.get(), 1),
            2.0 * std::max(work.spanX, work.spanZ), 0, 0, options,
            quietProgress().function(), quietProgress().argument());
        throwIfInterrupted();
        if (filled != CE_None) throw ImportError(withGdalReason("filling holes failed"));
    }
    for (size_t i = begin; i < end; ++i) {
        if (state[i] == largeGap) window[i] = std::numeric_limits<float>::quiet_NaN();
    }
    const size_t stripBegin = static_cast<size_t>(stripFirst - windowFirst) * width;
    const size_t stripFinish = static_cast<size_t>(stripEnd - windowFirst) * width;
    for (size_t i = stripBegin; i < stripFinish; ++i) {
        if (state[i] == smallHole && !std::isnan(window[i])) ++work.holesFilled;
        if (std::isnan(window[i])) ++work.samplesMissing;
    }
}

// The samples and colours of rows [first, end) of the model, into `samples` and `rgb` (those
// of rows from stripFirst on), from the heights of rows [from, to), `heights` holding row
// `from` first: shaded and coloured by GDAL's DEM processing over MEM datasets of their own,
// with a row more each way where the model has it, for the hillshade's neighbours. Marks in
// `seen` the samples written where there are heights.
void shadeRows(const StripWork& work, const float* heights, int32_t from, int32_t to,
               int32_t first, int32_t end, int32_t stripFirst, uint16_t* samples, uint8_t* rgb,
               std::vector<uint8_t>& seen) {
    const GridPlan& plan = *work.plan;
    const int32_t width = plan.width;
    const int32_t top = std::max(from, first - 1);
    const int32_t bottom = std::min(to, end + 1);
    const double unit = work.source->unitMetres;
    RasterGrid grid;
    grid.width = width;
    grid.height = bottom - top;
    const double placed[6] = {plan.minX * unit, work.cellMetres, 0.0,
                              (plan.maxY - top * plan.cell) * unit, 0.0, -work.cellMetres};
    for (int i = 0; i < 6; ++i) grid.geoTransform[i] = placed[i];
    float* rows = const_cast<float*>(heights) + static_cast<size_t>(top - from) * width;
    Dataset metres = memoryDataset(rows, GDT_Float32, grid, "");
    GDALSetRasterNoDataValue(GDALGetRasterBand(metres.get(), 1),
                             std::numeric_limits<double>::quiet_NaN());
    const int64_t n = static_cast<int64_t>(width) * (end - first);
    std::vector<uint8_t> light(static_cast<size_t>(n));
    std::vector<uint8_t> channels(static_cast<size_t>(3 * n));
    {
        Dataset shade =
            demProcessing(metres.get(), "hillshade", nullptr, work.hillshade, quietProgress());
        readBand(shade.get(), 1, first - top, width, end - first, light.data());
    }
    {
        Dataset colour =
            demProcessing(metres.get(), "color-relief", work.colourFile, {}, quietProgress());
        for (int band = 0; band < 3; ++band) {
            readBand(colour.get(), band + 1, first - top, width, end - first, &channels[band * n]);
        }
    }
    const float* h = heights + static_cast<size_t>(first - from) * width;
    const size_t at = static_cast<size_t>(first - stripFirst) * width;
    for (int64_t i = 0; i < n; ++i) {
        const int32_t sample = heightSample(h[i], work.lowest, *work.scale);
        samples[at + i] = static_cast<uint16_t>(sample);
        uint8_t* out = &rgb[3 * (at + i)];
        if (!std::isfinite(h[i])) {
            for (int c = 0; c < 3; ++c) out[c] = work.nodataColour[c];
            continue;
        }
        seen[static_cast<size_t>(sample)] = 1;
        for (int c = 0; c < 3; ++c) out[c] = litChannel(channels[c * n + i], light[i], work.flat);
        if (work.image == nullptr) continue;
        // The image over the relief by how much of the sample it covers: its edge blends in.
        const uint8_t* drape = &work.imageRows[4 * (at + i)];
        for (int c = 0; c < 3; ++c) {
            const int colour = work.imageShade ? litChannel(drape[c], light[i], work.flat)
                                               : drape[c];
            out[c] = static_cast<uint8_t>((colour * drape[3] + out[c] * (255 - drape[3]) + 127) /
                                          255);
        }
    }
}

// Shades and colours rows [stripFirst, stripEnd) of the model from the heights of rows
// [from, to) (one more each way where the model has it), `heights` holding row `from` first,
// and hands each row to the writer. GDAL's DEM processing runs on one core: the strip is cut
// across the cores.
void writeStrip(StripWork& work, const float* heights, int32_t from, int32_t to,
                int32_t stripFirst, int32_t stripEnd, PyramidWriter& writer) {
    const int32_t width = work.plan->width;
    const int32_t count = stripEnd - stripFirst;
    const size_t n = static_cast<size_t>(width) * count;
    std::vector<uint16_t> samples(n);
    std::vector<uint8_t> rgb(3 * n);
    const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    const int32_t parts = std::clamp(count / 16, 1, std::min(cores, 16));
    std::vector<std::thread> threads;
    std::vector<std::string> failures(static_cast<size_t>(parts));
    std::vector<std::vector<uint8_t>> seen(static_cast<size_t>(parts),
                                           std::vector<uint8_t>(work.seen.size(), 0));
    for (int32_t p = 0; p < parts; ++p) {
        const int32_t first = stripFirst + static_cast<int32_t>(int64_t(count) * p / parts);
        const int32_t end = stripFirst + static_cast<int32_t>(int64_t(count) * (p + 1) / parts);
        threads.emplace_back([&, p, first, end] {
            try {
                shadeRows(work, heights, from, to, first, end, stripFirst, samples.data(),
                          rgb.data(), seen[static_cast<size_t>(p)]);
            } catch (const std::exception& failure) {
                failures[static_cast<size_t>(p)] = failure.what();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    throwIfInterrupted();
    for (const std::string& failure : failures) {
        if (!failure.empty()) throw ImportError(failure);
    }
    for (const std::vector<uint8_t>& part : seen) {
        for (size_t i = 0; i < part.size(); ++i) work.seen[i] = work.seen[i] || part[i] != 0;
    }
    std::string error;
    for (int32_t z = 0; z < count; ++z) {
        const size_t at = static_cast<size_t>(z) * width;
        if (!writer.addRow(&samples[at], &rgb[3 * at], error)) {
            throwIfInterrupted();
            throw ImportError("the tile pyramid cannot be written: " + error);
        }
    }
}

// The overview's texture: its colours, a colour a sample, resampled (bilinear) onto a
// power-of-two grid laid over it from its first sample to its last, as texture.tga is laid
// over a heightmap; blue, green, red, the bottom row first.
std::vector<uint8_t> overviewTexture(const PyramidOverview& overview, int32_t& width,
                                     int32_t& height) {
    width = textureSide(overview.width - 1);
    height = textureSide(overview.depth - 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(3) * width * height);
    const auto place = [](int32_t texel, int32_t texels, int32_t samples, int32_t& first,
                          double& share) {
        const double at = (texel + 0.5) * (samples - 1) / texels;
        first = std::min(static_cast<int32_t>(at), samples - 2 < 0 ? 0 : samples - 2);
        share = samples > 1 ? at - first : 0.0;
    };
    const auto colour = [&](int32_t x, int32_t z, int c) {
        return double(overview.rgb[3 * (static_cast<size_t>(z) * overview.width + x) + c]);
    };
    for (int32_t v = 0; v < height; ++v) {
        int32_t z = 0;
        double fz = 0.0;
        place(v, height, overview.depth, z, fz);
        const int32_t z1 = std::min(z + 1, overview.depth - 1);
        uint8_t* out = &pixels[3 * static_cast<size_t>(height - 1 - v) * width];
        for (int32_t u = 0; u < width; ++u, out += 3) {
            int32_t x = 0;
            double fx = 0.0;
            place(u, width, overview.width, x, fx);
            const int32_t x1 = std::min(x + 1, overview.width - 1);
            for (int c = 0; c < 3; ++c) {
                const double top = colour(x, z, c) * (1 - fx) + colour(x1, z, c) * fx;
                const double bottom = colour(x, z1, c) * (1 - fx) + colour(x1, z1, c) * fx;
                out[2 - c] = static_cast<uint8_t>(std::lround(top * (1 - fz) + bottom * fz));
            }
        }
    }
    return pixels;
}

}  // namespace

int32_t pyramidStripRows(int32_t width) {
    return static_cast<int32_t>(std::max<int64_t>(64, (int64_t(1) << 24) / width));
}

void describePyramid(ImportReport& report) {
    const GridPlan& plan = report.plan;
    const PyramidOverview overview =
        PyramidWriter::overviewShape(plan.width, plan.depth, PyramidOptions{}.overviewSide);
    report.pyramid = true;
    report.levels = quadtreeLevelsFor(plan.width, plan.depth);
    report.overviewLevel = overview.level;
    report.overviewWidth = overview.width;
    report.overviewDepth = overview.depth;
    // The overview's cell is the world unit (docs/tiles.md): every word of the scene is in it.
    report.worldUnitMetres = report.cellMetres * (plan.width - 1) / (overview.width - 1);
    report.stripRows = std::min(pyramidStripRows(plan.width), plan.depth);
}

void importPyramid(const SourceModel& source, const ReliefLook& look, double exaggeration,
                   SceneFolder& folder, ImportReport& report, const Progress& progress) {
    const GridPlan& plan = report.plan;
    const int32_t width = plan.width, depth = plan.depth;
    PyramidOptions writing;

    report.heightsWarp = WarpStep{source.crsWkt, heightsGrid(plan), warpArguments("bilinear")};
    const int32_t read = source.facts.read.overview;
    report.heightsWarp.arguments.insert(report.heightsWarp.arguments.end(),
                                        {"-ovr", read < 0 ? "NONE" : std::to_string(read)});
    heightRange(source, progress, report.lowest, report.highest);
    const int32_t extentX = report.overviewWidth - 1;
    const int32_t extentZ = report.overviewDepth - 1;
    const double shorterMetres = std::min(width - 1, depth - 1) * report.cellMetres;
    report.scale = chooseHeightScale(report.lowest, report.highest, report.worldUnitMetres,
                                     shorterMetres, exaggeration, 16);
    report.view = planSceneView(extentX, extentZ, report.lowest, report.highest,
                                report.worldUnitMetres, report.scale);

    StripWork work;
    work.source = &source;
    work.plan = &plan;
    work.scale = &report.scale;
    work.lowest = report.lowest;
    work.cellMetres = report.cellMetres;
    work.spanX = smallHoleSpan(width);
    work.spanZ = smallHoleSpan(depth);
    work.flat = flatLight(look.light);
    work.seen.assign(65536, false);
    work.image = look.image;
    work.imageShade = look.imageShade;
    report.steepSlope = steepSlope(source, plan, report.heightsWarp, report.cellMetres);
    report.shadingFactor = shadingFactor(report.scale.exaggeration, report.steepSlope);
    report.hillshade = hillshadeArguments(report.shadingFactor, look.light);
    work.hillshade = report.hillshade;
    report.colourTable = look.colours == nullptr
                             ? colourTableText(report.lowest, report.highest)
                             : colourTableText(*look.colours, report.lowest, report.highest);
    if (look.colours != nullptr && look.colours->hasNodata) {
        for (int c = 0; c < 3; ++c) {
            report.nodataColour[c] = static_cast<uint8_t>(look.colours->nodata[c]);
        }
    }
    for (int c = 0; c < 3; ++c) work.nodataColour[c] = report.nodataColour[c];
    ColourFile colours(report.colourTable);
    work.colourFile = colours.path();

    PyramidWriter writer;
    writing.progress = [](double) { return !interrupted(); };
    std::string error;
    const std::string tiles = folder.stagedFolder(pyramidFolder);
    if (!writer.open(tiles, width, depth, writing, error)) {
        throwIfInterrupted();
        throw ImportError("the tile pyramid cannot be written: " + error);
    }
    report.files.push_back(std::string(pyramidFolder) + "/");

    // A strip's gaps are classed over `border` rows each way, which hold every hole that
    // reaches into it whole (it spans at most spanZ) and every sample the filling searches
    // (2 x the larger span away), so that its samples are those of the whole model's.
    const int32_t border = 2 * std::max(work.spanX, work.spanZ) + 2;
    const int32_t strip = report.stripRows;
    std::vector<float> window;  // rows [windowFirst, windowFirst + windowRows), as resampled
    int32_t windowFirst = 0, windowRows = 0;
    std::vector<float> filled;
    progress.begin("Tile pyramid");
    for (int32_t first = 0; first < depth; first += strip) {
        const int32_t end = std::min(depth, first + strip);
        const int32_t wantFirst = std::max(0, first - border);
        const int32_t wantEnd = std::min(depth, end + border);
        if (wantFirst > windowFirst) {
            const int32_t drop = std::min(wantFirst - windowFirst, windowRows);
            window.erase(window.begin(),
                         window.begin() + static_cast<std::ptrdiff_t>(drop) * width);
            windowFirst = wantFirst;
            windowRows -= drop;
        }
        const int32_t have = windowFirst + windowRows;
        if (wantEnd > have) {
            window.resize(static_cast<size_t>(wantEnd - windowFirst) * width);
            warpRows(source, plan, report.heightsWarp, have, wantEnd - have,
                     &window[static_cast<size_t>(have - windowFirst) * width]);
            windowRows = wantEnd - windowFirst;
        }
        // The rows the shading reads: the strip and a row each way.
        const int32_t from = std::max(0, first - 1);
        const int32_t to = std::min(depth, end + 1);
        const auto used = window.begin() + static_cast<std::ptrdiff_t>(from - windowFirst) * width;
        const bool missing =
            std::any_of(used, used + static_cast<std::ptrdiff_t>(to - from) * width,
                        [](float h) { return std::isnan(h); });
        const float* heights = &*used;
        if (missing) {
            filled = window;
            fillHoles(work, filled, windowFirst, from, to, first, end);
            heights = &filled[static_cast<size_t>(from - windowFirst) * width];
        }
        if (work.image != nullptr) {
            drapeRows(*work.image, rowsGrid(plan, first, end - first), source.crsWkt,
                      quietProgress(), work.imageRows);
            for (size_t i = 3; i < work.imageRows.size(); i += 4) {
                work.imageSamples += work.imageRows[i] != 0 ? 1 : 0;
            }
        }
        writeStrip(work, heights, from, to, first, end, writer);
        progress.report(double(end) / depth);
    }
    window = std::vector<float>();
    work.imageRows = std::vector<uint8_t>();
    filled = std::vector<float>();
    releaseFreedMemory();
    if (!writer.finish(error)) {
        throwIfInterrupted();
        throw ImportError("the tile pyramid cannot be written: " + error);
    }
    progress.endBar();
    report.writerPeakBytes = writer.peakBytes();
    report.holesFilled = work.holesFilled;
    report.imageSamples = work.imageSamples;
    report.samplesMissing = work.samplesMissing;
    report.heightLevels = static_cast<int32_t>(std::count(work.seen.begin(), work.seen.end(), true));
    if (report.samplesMissing == int64_t(width) * depth) {
        throw ImportError(source.path + ": every sample is nodata; there is nothing to import");
    }

    const PyramidOverview& made = writer.overview();
    if (made.width != report.overviewWidth || made.depth != report.overviewDepth ||
        made.rgb.size() != static_cast<size_t>(3) * made.width * made.depth ||
        made.heights.size() != static_cast<size_t>(made.width) * made.depth) {
        throw ImportError("the tile pyramid's overview is not the size its scene is laid out for");
    }
    report.scene = importedScene(plan, report.scale, report.view);
    SceneFile& scene = report.scene;
    scene.w = made.width;
    scene.h = made.depth;
    scene.lodPixels = pyramidLodPixels;
    std::snprintf(scene.tilesPath, sizeof scene.tilesPath, "%s", pyramidFolder);
    std::vector<uint8_t> bytes(2 * made.heights.size());
    for (size_t i = 0; i < made.heights.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(made.heights[i] & 0xff);
        bytes[2 * i + 1] = static_cast<uint8_t>(made.heights[i] >> 8);
    }
    folder.write(scene.heightmapPath, bytes.data(), bytes.size());
    report.files.push_back(scene.heightmapPath);
    const std::vector<uint8_t> pixels =
        overviewTexture(made, report.textureWidth, report.textureHeight);
    const std::vector<uint8_t> texture =
        tgaFile(report.textureWidth, report.textureHeight, pixels, TgaStorage::uncompressed);
    folder.write(scene.texturePath, texture.data(), texture.size());
    report.files.push_back(scene.texturePath);
}
