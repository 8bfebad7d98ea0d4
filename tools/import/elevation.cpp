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
#include <ogr_spatialref.h>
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
double heightUnitMetres(GDALRasterBandH band, SourceFacts& facts,
                        std::vector<std::string>& notes) {
    const std::string unit = GDALGetRasterUnitType(band);
    if (!unit.empty()) facts.zUnitFrom = "band unit " + unit;
    if (unit == "ft" || unit == "foot" || unit == "feet") return 0.3048;
    if (unit == "US survey foot" || unit == "us-ft") return 1200.0 / 3937.0;
    if (!unit.empty() && unit != "m" && unit != "metre" && unit != "meter" && unit != "metres" &&
        unit != "meters") {
        notes.push_back("elevation unit '" + unit + "' unknown: taken as metres (--z-unit)");
        facts.zUnitFrom = "metres";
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

// The coordinate system --srs names, as GDAL's -a_srs takes it (a file holding one too, but
// nothing fetched over the network), its axes in the order of the geotransform's.
std::unique_ptr<OGRSpatialReference> userSrs(const std::string& definition) {
    auto srs = std::make_unique<OGRSpatialReference>();
    const char* const limits[] = {"ALLOW_NETWORK_ACCESS=NO", nullptr};
    CPLErrorReset();
    if (srs->SetFromUserInput(definition.c_str(), limits) != OGRERR_NONE) {
        throw ImportError(withGdalReason("--srs " + definition +
                                         ": not a coordinate system GDAL knows"));
    }
    if (!srs->IsGeographic() && !srs->IsProjected() && !srs->IsLocal()) {
        throw ImportError("--srs " + definition +
                          ": not a map's coordinate system (geographic or projected)");
    }
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// A VRT over the file that reads its 8-bit samples as the signed numbers they are, -128 to
// 127, with the file's placing and no-data value (in the same signed terms, as GDAL gives
// it). GDAL before 3.7 has no signed 8-bit type: it reads such a band as 0 to 255 and only
// says in its metadata what the bytes mean.
Dataset signedBytesView(const std::string& path, GDALDatasetH file, int32_t width,
                        int32_t height) {
    char* escaped = CPLEscapeString(path.c_str(), -1, CPLES_XML);
    std::string xml = "<VRTDataset rasterXSize=\"" + std::to_string(width) +
                      "\" rasterYSize=\"" + std::to_string(height) + "\">";
    double g[6];
    if (GDALGetGeoTransform(file, g) == CE_None) {
        xml += "<GeoTransform>";
        for (int i = 0; i < 6; ++i) xml += (i > 0 ? "," : "") + number(g[i]);
        xml += "</GeoTransform>";
    }
    xml += "<VRTRasterBand dataType=\"Int16\" band=\"1\">";
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(GDALGetRasterBand(file, 1), &hasNodata);
    if (hasNodata) xml += "<NoDataValue>" + number(nodata) + "</NoDataValue>";
    xml += std::string("<ComplexSource><SourceFilename relativeToVRT=\"0\">") + escaped +
           "</SourceFilename><SourceBand>1</SourceBand>"
           "<LUT>0:0,127:127,128:-128,255:-1</LUT></ComplexSource></VRTRasterBand></VRTDataset>";
    CPLFree(escaped);
    Dataset view(GDALOpenEx(xml.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr,
                            nullptr));
    if (!view) throw ImportError(withGdalReason(path + ": its signed samples cannot be read"));
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(file)) GDALSetSpatialRef(view.get(), srs);
    return view;
}

// A VRT over `base`, its window cut out, that the rest of the source's settings are made on.
Dataset windowView(const std::string& path, GDALDatasetH base, const SampleWindow* window) {
    std::vector<std::string> arguments = {"-of", "VRT", "-q"};
    if (window != nullptr) {
        arguments.insert(arguments.end(),
                         {"-srcwin", std::to_string(window->x), std::to_string(window->y),
                          std::to_string(window->width), std::to_string(window->height)});
    }
    StringList list = argumentList(arguments);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(list.get(), nullptr);
    if (options == nullptr) throw ImportError(withGdalReason("a view of the source failed"));
    int usageError = 0;
    Dataset view(GDALTranslate("", base, options, &usageError));
    GDALTranslateOptionsFree(options);
    if (!view) throw ImportError(withGdalReason(path + ": cannot be read as asked"));
    return view;
}

// The footprint: the outline of a width x height dataset's samples carried onto the grid of
// gridWkt (its own coordinates for ""): min x, min y, max x, max y. The box GDAL suggests for
// a warp is not it: it is whole cells of a size of its own choosing, and reaches past the
// samples by up to half of one, which left the model's edge rows and columns without data.
void footprint(GDALDatasetH dataset, const std::string& gridWkt, int32_t width, int32_t height,
               const std::string& path, double extent[4]) {
    StringList transformOptions(nullptr);
    if (!gridWkt.empty()) {
        transformOptions.reset(CSLSetNameValue(nullptr, "DST_SRS", gridWkt.c_str()));
    }
    void* transformer = GDALCreateGenImgProjTransformer2(dataset, nullptr, transformOptions.get());
    if (transformer == nullptr) {
        throw ImportError(withGdalReason(path + ": its coordinates cannot be worked out"));
    }
    // Points along each side, for a grid on which the sides are not straight.
    constexpr int stepsAlongSide = 64;
    std::vector<double> xs, ys;
    for (int i = 0; i <= stepsAlongSide; ++i) {
        const double across = width * static_cast<double>(i) / stepsAlongSide;
        const double down = height * static_cast<double>(i) / stepsAlongSide;
        xs.insert(xs.end(), {across, across, 0.0, static_cast<double>(width)});
        ys.insert(ys.end(), {0.0, static_cast<double>(height), down, down});
    }
    std::vector<double> zs(xs.size(), 0.0);
    std::vector<int> carried(xs.size(), 0);
    GDALGenImgProjTransform(transformer, FALSE, static_cast<int>(xs.size()), xs.data(),
                            ys.data(), zs.data(), carried.data());
    GDALDestroyGenImgProjTransformer(transformer);
    extent[0] = extent[1] = INFINITY;
    extent[2] = extent[3] = -INFINITY;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (!carried[i] || !std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        extent[0] = std::min(extent[0], xs[i]);
        extent[1] = std::min(extent[1], ys[i]);
        extent[2] = std::max(extent[2], xs[i]);
        extent[3] = std::max(extent[3], ys[i]);
    }
    if (!(extent[2] > extent[0]) || !(extent[3] > extent[1])) {
        throw ImportError(withGdalReason(path + ": its extent cannot be worked out"));
    }
}

}  // namespace

SourceModel openSource(const ImportOptions& options) {
    const std::string& path = options.input;
    SourceModel model;
    model.path = path;
    SourceFacts& facts = model.facts;
    VSIStatBufL status;
    if (VSIStatL(path.c_str(), &status) != 0) throw ImportError(path + ": no such file");
    // A FIFO or a device would hold the import up on its first read; a folder may be a
    // raster some formats keep as one.
    if (!VSI_ISREG(status.st_mode) && !VSI_ISDIR(status.st_mode)) {
        throw ImportError(path + ": not a regular file");
    }
    CPLErrorReset();
    Dataset file(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!file) throw ImportError(withGdalReason(path + ": not a raster GDAL can read"));
    if (GDALGetRasterCount(file.get()) < 1) {
        throw ImportError(path + ": holds no raster band, so no elevations");
    }
    GDALRasterBandH band = GDALGetRasterBand(file.get(), 1);
    const GDALDataType type = GDALGetRasterDataType(band);
    if (GDALDataTypeIsComplex(type)) {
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
    model.fileWidth = GDALGetRasterXSize(file.get());
    model.fileHeight = GDALGetRasterYSize(file.get());
    if (model.fileWidth < 2 || model.fileHeight < 2) {
        throw ImportError(path + ": " + std::to_string(model.fileWidth) + " x " +
                          std::to_string(model.fileHeight) +
                          " samples, too few to cut into patches");
    }
    if (options.zUnitMetres > 0.0) {
        model.heightMetres = options.zUnitMetres;
        facts.zUnitFrom = "--z-unit";
    } else {
        model.heightMetres = heightUnitMetres(band, facts, model.notes);
    }
    facts.zUnitMetres = model.heightMetres;
    int hasScale = 0, hasOffset = 0;
    const double scale = GDALGetRasterScale(band, &hasScale);
    const double offset = GDALGetRasterOffset(band, &hasOffset);
    if (hasScale && std::isfinite(scale) && scale != 0.0) model.valueScale = scale;
    if (hasOffset && std::isfinite(offset)) model.valueOffset = offset;
    const char* pixelType = GDALGetMetadataItem(band, "PIXELTYPE", "IMAGE_STRUCTURE");
    const bool signedByteMetadata =
        type == GDT_Byte && pixelType != nullptr && EQUAL(pixelType, "SIGNEDBYTE");
    facts.signedBytes = signedByteMetadata;
#if GDAL_VERSION_NUM >= GDAL_COMPUTE_VERSION(3, 7, 0)
    // GDAL's own signed 8-bit type, which it reads as signed itself.
    if (type == GDT_Int8) facts.signedBytes = true;
#endif
    if (facts.signedBytes) {
        model.notes.push_back("signed 8-bit samples: read as -128 to 127");
    }

    // Where the samples lie: the file's geotransform, or GDAL's for a plain image (columns
    // and rows from the top left), in which a --region is given.
    double fileTransform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    const bool placed = GDALGetGeoTransform(file.get(), fileTransform) == CE_None;
    if (placed && options.cellSizeGiven) {
        char cells[96];
        std::snprintf(cells, sizeof cells, "%.6g x %.6g", std::hypot(fileTransform[1],
                      fileTransform[4]), std::hypot(fileTransform[2], fileTransform[5]));
        throw ImportError("--cell-size: " + path + " is georeferenced, its cells " + cells +
                          " units of its own; --cell-size is for a file without "
                          "georeferencing");
    }
    if (!placed && !options.srs.empty()) {
        throw ImportError("--srs: " + path + " has no georeferencing, no coordinates for a "
                          "coordinate system to name (--cell-size gives its cells' size)");
    }
    std::unique_ptr<OGRSpatialReference> given;
    if (!options.srs.empty()) given = userSrs(options.srs);
    SampleWindow window{0, 0, model.fileWidth, model.fileHeight};
    if (options.regionGiven) {
        window = regionWindow(fileTransform, model.fileWidth, model.fileHeight, options.region,
                              path, facts.regionClipped);
        facts.regionGiven = true;
        if (facts.regionClipped) {
            model.notes.push_back("--region reaches past the source's edge: cut back to its "
                                  "samples " + std::to_string(window.x) + " to " +
                                  std::to_string(window.x + window.width) + " across and " +
                                  std::to_string(window.y) + " to " +
                                  std::to_string(window.y + window.height) + " down");
        }
    }
    facts.window = window;
    model.width = window.width;
    model.height = window.height;

    // The file is read as it is unless something about it must be said otherwise.
    const bool view = signedByteMetadata || !placed || given || options.regionGiven ||
                      options.nodata != NodataChoice::file;
    if (!view) {
        model.dataset = std::move(file);
    } else {
        if (signedByteMetadata) {
            model.signedView = signedBytesView(path, file.get(), model.fileWidth,
                                               model.fileHeight);
        }
        GDALDatasetH base = model.signedView ? model.signedView.get() : file.get();
        model.dataset = windowView(path, base, options.regionGiven ? &window : nullptr);
        // The views read through the file's own dataset, which must stay open beside them.
        model.file = std::move(file);
        if (!placed) {
            const double cell = options.cellMetres;
            const double grid[6] = {0.0, cell, 0.0, 0.0, 0.0, -cell};
            GDALSetGeoTransform(model.dataset.get(), const_cast<double*>(grid));
            char note[160];
            std::snprintf(note, sizeof note,
                          "no georeferencing: each sample taken as %g m square, the first row "
                          "north (--cell-size)",
                          cell);
            model.notes.push_back(note);
        }
        if (given) {
            GDALSetSpatialRef(model.dataset.get(), OGRSpatialReference::ToHandle(given.get()));
        }
        GDALRasterBandH viewBand = GDALGetRasterBand(model.dataset.get(), 1);
        if (options.nodata == NodataChoice::value) {
            GDALSetRasterNoDataValue(viewBand, options.nodataValue);
        } else if (options.nodata == NodataChoice::none) {
            GDALDeleteRasterNoDataValue(viewBand);
        }
    }
    GDALDatasetH dataset = model.dataset.get();
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(GDALGetRasterBand(dataset, 1), &hasNodata);
    if (hasNodata) {
        facts.nodataFrom = options.nodata == NodataChoice::value ? "--nodata" : "file";
        facts.nodata = nodata;
    }

    double geoTransform[6];
    GDALGetGeoTransform(dataset, geoTransform);
    OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
    if (!placed) {
        facts.srsFrom = "no georeferencing";
    } else if (srs == nullptr) {
        facts.srsFrom = "none";
        if (looksLikeDegrees(fileTransform, model.fileWidth, model.fileHeight)) {
            char note[256];
            std::snprintf(note, sizeof note,
                          "warning: no coordinate system, yet its coordinates look like degrees "
                          "(within +-180 x +-90, cells of %.3g): --srs EPSG:4326 says they are",
                          std::hypot(fileTransform[1], fileTransform[4]));
            model.notes.push_back(note);
        }
        model.notes.push_back("no coordinate system: its coordinates taken as metres (--srs)");
    } else {
        facts.srsFrom = given ? "--srs" : "file";
        facts.srsWkt = exportWkt(srs);
        if (OSRIsGeographic(srs)) {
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
            model.crsWkt = facts.srsWkt;
            model.unitMetres = OSRGetLinearUnits(srs, nullptr);
            if (!(model.unitMetres > 0.0)) model.unitMetres = 1.0;
        }
    }

    double extent[4];
    footprint(dataset, model.crsWkt, model.width, model.height, path, extent);
    model.minX = extent[0];
    model.minY = extent[1];
    model.maxX = extent[2];
    model.maxY = extent[3];
    return model;
}

void chooseRead(SourceModel& source, const GridPlan& plan, std::vector<std::string>& notes) {
    GDALRasterBandH band = GDALGetRasterBand(source.dataset.get(), 1);
    std::vector<ReadLevel> overviews;
    for (int i = 0; i < GDALGetOverviewCount(band); ++i) {
        GDALRasterBandH overview = GDALGetOverview(band, i);
        if (overview == nullptr) continue;
        overviews.push_back(
            ReadLevel{i, GDALGetRasterBandXSize(overview), GDALGetRasterBandYSize(overview)});
    }
    double g[6];
    GDALGetGeoTransform(source.dataset.get(), g);
    const bool rotated = g[2] != 0.0 || g[4] != 0.0;
    source.facts.read = chooseReadLevel(source.width, source.height, overviews, plan.width,
                                        plan.depth, rotated, source.path);
    const ReadLevel& read = source.facts.read;
    if (read.overview >= 0) {
        notes.push_back("read through its overview of " + std::to_string(read.width) +
                               " x " + std::to_string(read.height) + " samples");
    }
}

Heights resample(const SourceModel& source, const GridPlan& plan, const Progress& progress) {
    Heights heights;
    const int64_t count = static_cast<int64_t>(plan.width) * plan.depth;
    heights.samples.resize(static_cast<size_t>(count));
    heights.warp = WarpStep{source.crsWkt, heightsGrid(plan), warpArguments("bilinear")};
    // The level chooseRead picked, never the warper's own guess.
    const int32_t overview = source.facts.read.overview;
    heights.warp.arguments.insert(heights.warp.arguments.end(),
                                  {"-ovr", overview < 0 ? "NONE" : std::to_string(overview)});
    Dataset grid = memoryDataset(heights.samples.data(), GDT_Float32, heights.warp.grid,
                                 source.crsWkt);
    progress.begin("Resampling");
    warpInto(source.dataset.get(), grid.get(), heights.warp.arguments, progress, "resampling");
    progress.endBar();

    // Stored numbers to elevations in metres: the band's scale and offset, then its unit.
    const double scale = source.valueScale * source.heightMetres;
    const double offset = source.valueOffset * source.heightMetres;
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
            progress.endBar();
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
