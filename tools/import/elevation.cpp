// elevation.cpp - opening an elevation raster, resampling it onto the scene's grid with
// GDAL's warper and filling small holes with GDAL's fill-nodata.
#include "elevation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include "gaps.h"
#include "import_error.h"
#include "interruption.h"
#include "warp.h"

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

Heights resample(const SourceModel& source, const GridPlan& plan, const Progress& progress) {
    Heights heights;
    const int64_t count = static_cast<int64_t>(plan.width) * plan.depth;
    heights.samples.resize(static_cast<size_t>(count));
    heights.warp = WarpStep{source.crsWkt, heightsGrid(plan), warpArguments("bilinear")};
    Dataset grid = memoryDataset(heights.samples.data(), GDT_Float32, heights.warp.grid,
                                 source.crsWkt);
    progress.begin("Resampling");
    warpInto(source.dataset.get(), grid.get(), heights.warp.arguments, progress, "resampling");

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
        for (int64_t i = 0; i < count; ++i) {
            state[i] = present(heights.samples[i]) ? heightKnown : heightMissing;
        }
        const int32_t spanX = smallHoleSpan(plan.width);
        const int32_t spanZ = smallHoleSpan(plan.depth);
        classifyGaps(state, plan.width, plan.depth, spanX, spanZ);
        const bool anyHole =
            std::find(state.begin(), state.end(), static_cast<uint8_t>(smallHole)) != state.end();
        if (anyHole) {
            std::vector<uint8_t> known(static_cast<size_t>(count));
            for (int64_t i = 0; i < count; ++i) known[i] = state[i] == heightKnown ? 1 : 0;
            Dataset mask = memoryDataset(known.data(), GDT_Byte, heights.warp.grid, source.crsWkt);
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
    if (heights.samplesMissing > 0) {
        raiseGapsToTheirRim(heights.samples, plan.width, plan.depth, heights.gap);
    }
    return heights;
}

void reopenGaps(Heights& heights) {
    for (size_t i = 0; i < heights.gap.size(); ++i) {
        if (heights.gap[i] != 0) heights.samples[i] = std::numeric_limits<float>::quiet_NaN();
    }
    heights.gap = std::vector<uint8_t>();
}
