// elevation.cpp - opening an elevation raster, planning the scene's grid, resampling onto it
// with GDAL's warper and filling small holes with GDAL's fill-nodata.
#include "elevation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include "terrain/patch_layout.h"

namespace {

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Metres an elevation unit, from the band's unit name; metres when it names none.
double heightUnitMetres(GDALRasterBandH band, std::vector<std::string>& notes) {
    const std::string unit = GDALGetRasterUnitType(band);
    if (unit == "ft" || unit == "foot" || unit == "feet") return 0.3048;
    if (unit == "US survey foot" || unit == "us-ft") return 1200.0 / 3937.0;
    if (!unit.empty() && unit != "m" && unit != "metre" && unit != "meter" && unit != "metres" &&
        unit != "meters") {
        notes.push_back("elevation unit '" + unit + "' unknown: taken as metres");
    }
    return 1.0;
}

std::string exportWkt(OGRSpatialReferenceH srs) {
    char* wkt = nullptr;
    if (OSRExportToWkt(srs, &wkt) != OGRERR_NONE || wkt == nullptr) {
        CPLFree(wkt);
        throw ImportError(withGdalReason("its coordinate system cannot be written out"));
    }
    std::string text(wkt);
    CPLFree(wkt);
    return text;
}

// A local equirectangular grid on the source's own datum, true to scale at its centre: a
// rectangle of latitudes and longitudes stays a rectangle, so nothing at its edges is lost,
// and north stays up along every meridian.
std::string localMetricGrid(OGRSpatialReferenceH geographic, double lon, double lat) {
    OGRSpatialReferenceH grid = OSRCloneGeogCS(geographic);
    if (grid == nullptr) throw ImportError(withGdalReason("its geographic system cannot be used"));
    std::string wkt;
    if (OSRSetProjCS(grid, "local equirectangular") == OGRERR_NONE &&
        OSRSetEquirectangular2(grid, 0.0, lon, lat, 0.0, 0.0) == OGRERR_NONE &&
        OSRSetLinearUnits(grid, SRS_UL_METER, 1.0) == OGRERR_NONE) {
        wkt = exportWkt(grid);
    }
    OSRDestroySpatialReference(grid);
    if (wkt.empty()) throw ImportError(withGdalReason("no metric grid can be made for it"));
    return wkt;
}

bool present(float height) { return std::isfinite(height); }

// Marks each 4-connected region of missing samples small (a hole, filled) or large (left
// without a height): small when it spans at most `span` samples both ways. Two walks a
// region, so that only their fronts are held, never a whole region's list.
enum Sample : uint8_t { valid, missing, visiting, smallHole, largeGap };

void classifyGaps(std::vector<uint8_t>& state, int32_t width, int32_t depth, int32_t spanX,
                  int32_t spanZ) {
    std::deque<int64_t> front;
    auto walk = [&](int64_t seed, uint8_t from, uint8_t to, int32_t bounds[4]) {
        state[seed] = to;
        front.push_back(seed);
        while (!front.empty()) {
            const int64_t i = front.front();
            front.pop_front();
            const int32_t x = static_cast<int32_t>(i % width);
            const int32_t z = static_cast<int32_t>(i / width);
            bounds[0] = std::min(bounds[0], x);
            bounds[1] = std::max(bounds[1], x);
            bounds[2] = std::min(bounds[2], z);
            bounds[3] = std::max(bounds[3], z);
            const int64_t next[4] = {x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1,
                                     z > 0 ? i - width : -1, z + 1 < depth ? i + width : -1};
            for (int64_t j : next) {
                if (j >= 0 && state[j] == from) {
                    state[j] = to;
                    front.push_back(j);
                }
            }
        }
    };
    const int64_t count = static_cast<int64_t>(width) * depth;
    for (int64_t seed = 0; seed < count; ++seed) {
        if (state[seed] != missing) continue;
        int32_t bounds[4] = {width, -1, depth, -1};
        walk(seed, missing, visiting, bounds);
        const bool small = bounds[1] - bounds[0] < spanX && bounds[3] - bounds[2] < spanZ;
        walk(seed, visiting, small ? smallHole : largeGap, bounds);
    }
}

}  // namespace

SourceModel openSource(const std::string& path, double cellMetres) {
    SourceModel model;
    model.path = path;
    VSIStatBufL status;
    if (VSIStatL(path.c_str(), &status) != 0) throw ImportError(path + ": no such file");
    // A FIFO or a device would hold the import up on its first read; a folder may be a
    // raster some formats keep as one.
    if (!VSI_ISREG(status.st_mode) && !VSI_ISDIR(status.st_mode)) {
        throw ImportError(path + ": not a regular file");
    }
    CPLErrorReset();
    model.dataset.reset(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!model.dataset) throw ImportError(withGdalReason(path + ": not a raster GDAL can read"));
    GDALDatasetH dataset = model.dataset.get();
    if (GDALGetRasterCount(dataset) < 1) {
        throw ImportError(path + ": holds no raster band, so no elevations");
    }
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    if (GDALDataTypeIsComplex(GDALGetRasterDataType(band))) {
        throw ImportError(path + ": band 1 holds complex numbers, not elevations");
    }
    const GDALColorInterp colour = GDALGetRasterColorInterpretation(band);
    if (GDALGetRasterColorTable(band) != nullptr || colour == GCI_PaletteIndex) {
        throw ImportError(path + ": band 1 is a palette image, not elevations");
    }
    if (colour != GCI_GrayIndex && colour != GCI_Undefined) {
        throw ImportError(path + ": band 1 is the " + GDALGetColorInterpretationName(colour) +
                          " band of an image, not elevations");
    }
    model.width = GDALGetRasterXSize(dataset);
    model.height = GDALGetRasterYSize(dataset);
    if (model.width < 2 || model.height < 2) {
        throw ImportError(path + ": " + std::to_string(model.width) + " x " +
                          std::to_string(model.height) + " samples, too few to cut into patches");
    }
    model.heightMetres = heightUnitMetres(band, model.notes);

    double geoTransform[6];
    if (GDALGetGeoTransform(dataset, geoTransform) != CE_None) {
        // A plain image of heights: a copy of it that says where its samples lie.
        GDALDatasetH copy =
            GDALCreateCopy(GDALGetDriverByName("VRT"), "", dataset, FALSE, nullptr, nullptr,
                           nullptr);
        if (copy == nullptr) throw ImportError(withGdalReason(path + ": cannot be placed"));
        const double placed[6] = {0.0, cellMetres, 0.0, 0.0, 0.0, -cellMetres};
        GDALSetGeoTransform(copy, const_cast<double*>(placed));
        // The copy reads through the file's own dataset, which must stay open beside it.
        model.file = std::move(model.dataset);
        model.dataset.reset(copy);
        char note[160];
        std::snprintf(note, sizeof note,
                      "no georeferencing: each sample taken as %g m square, the first row north "
                      "(--cell-size)",
                      cellMetres);
        model.notes.push_back(note);
    } else {
        OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
        if (srs == nullptr) {
            model.notes.push_back("no coordinate system: its coordinates taken as metres");
        } else if (OSRIsGeographic(srs)) {
            const double x = 0.5 * model.width, y = 0.5 * model.height;
            const double lon = geoTransform[0] + geoTransform[1] * x + geoTransform[2] * y;
            const double lat = geoTransform[3] + geoTransform[4] * x + geoTransform[5] * y;
            if (!(std::fabs(lat) < 89.0)) {
                throw ImportError(path + ": centred on latitude " + number(lat) +
                                  ", too near a pole for a flat map");
            }
            model.crsWkt = localMetricGrid(srs, lon, lat);
            char note[160];
            std::snprintf(note, sizeof note,
                          "geographic coordinates: converted to metres at latitude %.3f", lat);
            model.notes.push_back(note);
        } else {
            model.crsWkt = exportWkt(srs);
            model.unitMetres = OSRGetLinearUnits(srs, nullptr);
            if (!(model.unitMetres > 0.0)) model.unitMetres = 1.0;
        }
    }

    StringList transformOptions(nullptr);
    if (!model.crsWkt.empty()) {
        transformOptions.reset(CSLSetNameValue(nullptr, "DST_SRS", model.crsWkt.c_str()));
    }
    void* transformer =
        GDALCreateGenImgProjTransformer2(model.dataset.get(), nullptr, transformOptions.get());
    if (transformer == nullptr) {
        throw ImportError(withGdalReason(path + ": its coordinates cannot be worked out"));
    }
    double suggested[6], extent[4];
    int pixels = 0, lines = 0;
    const CPLErr found = GDALSuggestedWarpOutput2(model.dataset.get(), GDALGenImgProjTransform,
                                                  transformer, suggested, &pixels, &lines,
                                                  extent, 0);
    GDALDestroyGenImgProjTransformer(transformer);
    if (found != CE_None || !(extent[2] > extent[0]) || !(extent[3] > extent[1])) {
        throw ImportError(withGdalReason(path + ": its extent cannot be worked out"));
    }
    model.minX = extent[0];
    model.minY = extent[1];
    model.maxX = extent[2];
    model.maxY = extent[3];
    return model;
}

int32_t largestSize(int32_t s) {
    for (int32_t patches = 4459; patches > 0; --patches) {
        const int64_t side = static_cast<int64_t>(s) * (2 * patches + 1);
        if (side <= std::numeric_limits<int32_t>::max() &&
            withinLoaderCounts(static_cast<int32_t>(side), static_cast<int32_t>(side), s)) {
            return patches * s + 1;
        }
    }
    return 0;
}

GridPlan planGrid(const SourceModel& source, int32_t size, int32_t s,
                  std::vector<std::string>& notes) {
    GridPlan plan;
    plan.patchSize = s;
    const int32_t largest = largestSize(s);
    if (largest < s + 1) {
        throw ImportError("--patch " + std::to_string(s) +
                          " is too large for the viewer's 32-bit counts");
    }
    int32_t samples = size;
    if (size != 0) {
        if (size < s + 1) {
            throw ImportError("--size " + std::to_string(size) + " is too small: a patch of " +
                              std::to_string(s) + " needs " + std::to_string(s + 1) +
                              " samples");
        }
        if (size > largest) {
            throw ImportError("--size " + std::to_string(size) +
                              " is too large for the viewer's 32-bit counts: at most " +
                              std::to_string(largest) + " with --patch " + std::to_string(s));
        }
    } else {
        const int32_t cap = std::min(defaultPatchesAlongLongerSide * s + 1, largest);
        samples = std::max(std::min(std::max(source.width, source.height), cap), s + 1);
        if (samples == cap && std::max(source.width, source.height) > cap) {
            notes.push_back("longer side capped at " + std::to_string(cap) +
                            " samples, to stay interactive (--size to change)");
        }
    }
    const int32_t rounded = (samples - 1) / s * s + 1;
    if (size != 0 && rounded != size) {
        notes.push_back("--size " + std::to_string(size) + " rounded down to " +
                        std::to_string(rounded) + " samples, a whole number of patches");
    }
    const double extentX = source.maxX - source.minX;
    const double extentY = source.maxY - source.minY;
    plan.cell = std::max(extentX, extentY) / rounded;
    const double shorterExtent = std::min(extentX, extentY);
    const double across = std::floor(shorterExtent / plan.cell + 1e-6);
    if (across < s + 1) {
        throw ImportError(source.path + ": too narrow: its shorter side gives " + number(across) +
                          " samples of the " + std::to_string(s + 1) +
                          " a patch needs (a larger --size gives more)");
    }
    const int32_t shorter = (static_cast<int32_t>(across) - 1) / s * s + 1;
    plan.width = extentX >= extentY ? rounded : shorter;
    plan.depth = extentX >= extentY ? shorter : rounded;
    const double centreX = 0.5 * (source.minX + source.maxX);
    const double centreY = 0.5 * (source.minY + source.maxY);
    plan.minX = centreX - 0.5 * plan.width * plan.cell;
    plan.maxY = centreY + 0.5 * plan.depth * plan.cell;
    plan.heightmapWidth = s * (2 * plan.patchesX() + 1);
    plan.heightmapDepth = s * (2 * plan.patchesZ() + 1);
    if (!withinLoaderCounts(plan.heightmapWidth, plan.heightmapDepth, s)) {
        throw ImportError("the scene would be too large for the viewer's 32-bit counts");
    }
    return plan;
}

Heights resample(const SourceModel& source, const GridPlan& plan, const Progress& progress) {
    Heights heights;
    const int64_t count = static_cast<int64_t>(plan.width) * plan.depth;
    heights.samples.resize(static_cast<size_t>(count));
    const double geoTransform[6] = {plan.minX, plan.cell, 0.0, plan.maxY, 0.0, -plan.cell};
    Dataset grid = memoryDataset(heights.samples.data(), GDT_Float32, plan.width, plan.depth,
                                 geoTransform, source.crsWkt);
    progress.begin("Resampling");
    warpInto(source.dataset.get(), grid.get(), "bilinear", progress, "resampling");

    // Stored numbers to elevations in metres: the band's scale and offset, then its unit.
    GDALRasterBandH band = GDALGetRasterBand(source.dataset.get(), 1);
    int hasScale = 0, hasOffset = 0;
    double scale = GDALGetRasterScale(band, &hasScale);
    double offset = GDALGetRasterOffset(band, &hasOffset);
    if (!hasScale) scale = 1.0;
    if (!hasOffset) offset = 0.0;
    scale *= source.heightMetres;
    offset *= source.heightMetres;
    int64_t missingCount = 0;
    for (float& h : heights.samples) {
        if (!present(h)) {
            h = std::numeric_limits<float>::quiet_NaN();
            ++missingCount;
        } else if (scale != 1.0 || offset != 0.0) {
            h = static_cast<float>(h * scale + offset);
        }
    }
    if (missingCount == count) {
        throw ImportError(source.path + ": every sample is nodata; there is nothing to import");
    }

    if (missingCount > 0) {
        std::vector<uint8_t> state(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) state[i] = present(heights.samples[i]) ? valid : missing;
        // A hole is small when it spans at most 64 samples, and an eighth of the model, both
        // ways: a void in the data, not the sea or the outside of the survey.
        const int32_t spanX = std::max(1, std::min(64, plan.width / 8));
        const int32_t spanZ = std::max(1, std::min(64, plan.depth / 8));
        classifyGaps(state, plan.width, plan.depth, spanX, spanZ);
        const bool anyHole =
            std::find(state.begin(), state.end(), static_cast<uint8_t>(smallHole)) != state.end();
        if (anyHole) {
            std::vector<uint8_t> known(static_cast<size_t>(count));
            for (int64_t i = 0; i < count; ++i) known[i] = state[i] == valid ? 1 : 0;
            Dataset mask = memoryDataset(known.data(), GDT_Byte, plan.width, plan.depth,
                                         geoTransform, source.crsWkt);
            char temporary[] = "TEMP_FILE_DRIVER=MEM";
            char* options[] = {temporary, nullptr};
            progress.begin("Filling holes");
            const CPLErr filled = GDALFillNodata(
                GDALGetRasterBand(grid.get(), 1), GDALGetRasterBand(mask.get(), 1),
                2.0 * std::max(spanX, spanZ), 0, 0, options, progress.function(),
                progress.argument());
            throwIfInterrupted();
            if (filled != CE_None) throw ImportError(withGdalReason("filling holes failed"));
        }
        for (int64_t i = 0; i < count; ++i) {
            float& h = heights.samples[i];
            if (state[i] == largeGap) h = std::numeric_limits<float>::quiet_NaN();
            if (state[i] == smallHole && present(h)) ++heights.holesFilled;
            if (!present(h)) ++heights.samplesMissing;
        }
    }
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -lowest;
    for (float h : heights.samples) {
        if (present(h)) {
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
    }
    heights.lowest = lowest;
    heights.highest = highest;
    return heights;
}
