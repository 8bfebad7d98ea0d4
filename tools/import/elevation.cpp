// elevation.cpp - opening an elevation raster, resampling it onto the scene's grid with
// GDAL's warper and filling small holes with GDAL's fill-nodata.
#include "elevation.h"

#include <algorithm>
#include <cctype>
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
#include "message_number.h"
#include "warp.h"

namespace {

// A number as GDAL reads it back exactly, for the VRTs' XML.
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

// A band that names no unit on a map in feet has its heights in the map's foot, as the
// elevations of US state plane surveys are: taken so, with a note, into heightMetres and the
// facts. A compound system says the heights' unit itself, in its vertical part. Every foot a
// coordinate system may name (international, US survey, the older national ones) lies within
// a few millionths of a metre of 0.3048 m.
void takeTheMapsFoot(GDALRasterBandH band, OGRSpatialReferenceH srs, double& heightMetres,
                     SourceFacts& facts, std::vector<std::string>& notes) {
    if (srs == nullptr || !OSRIsProjected(srs) || GDALGetRasterUnitType(band)[0] != '\0') return;
    char* name = nullptr;
    const double metres = OSRIsCompound(srs) ? OSRGetTargetLinearUnits(srs, "VERT_CS", &name)
                                             : OSRGetLinearUnits(srs, &name);
    if (!(std::fabs(metres - 0.3048) < 1e-4)) return;
    const std::string unit = name != nullptr && name[0] != '\0' ? name : "foot";
    heightMetres = facts.zUnitMetres = metres;
    facts.zUnitFrom = "coordinate system unit " + unit;
    char note[256];
    std::snprintf(note, sizeof note,
                  "the band names no height unit: heights taken in its coordinate system's %s "
                  "of %.7g m (--z-unit m says metres)",
                  unit.c_str(), metres);
    notes.push_back(note);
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

// A metric grid on the source's own datum, centred on the model at lon, lat: the
// equirectangular one keeps a rectangle of latitudes and longitudes a rectangle, so nothing at
// its edges is lost, and north up along every meridian; the others keep the model true where
// that one would stretch it east-west.
std::string localMetricGrid(OGRSpatialReferenceH geographic, const MetricGridChoice& choice,
                            double lon, double lat) {
    OGRSpatialReferenceH grid = OSRCloneGeogCS(geographic);
    if (grid == nullptr) throw ImportError(withGdalReason("its geographic system cannot be used"));
    OGRErr made = OGRERR_FAILURE;
    switch (choice.kind) {
        case MetricGridKind::equirectangular:
            made = OSRSetProjCS(grid, "local equirectangular");
            if (made == OGRERR_NONE) made = OSRSetEquirectangular2(grid, 0.0, lon, lat, 0.0, 0.0);
            break;
        case MetricGridKind::transverseMercator:
            made = OSRSetProjCS(grid, "local transverse Mercator");
            if (made == OGRERR_NONE) made = OSRSetTM(grid, lat, lon, 1.0, 0.0, 0.0);
            break;
        case MetricGridKind::polarAzimuthal:
            // Centred on the pole, lon along the grid's y axis: north up along it.
            made = OSRSetProjCS(grid, "local polar azimuthal equidistant");
            if (made == OGRERR_NONE) {
                made = OSRSetAE(grid, choice.north ? 90.0 : -90.0, lon, 0.0, 0.0);
            }
            break;
    }
    std::string wkt;
    if (made == OGRERR_NONE && OSRSetLinearUnits(grid, SRS_UL_METER, 1.0) == OGRERR_NONE) {
        wkt = exportWkt(grid);
    }
    OSRDestroySpatialReference(grid);
    if (wkt.empty()) throw ImportError(withGdalReason("no metric grid can be made for it"));
    return wkt;
}

// What the note says of the grid a geographic source is converted on.
std::string metricGridNote(const MetricGridChoice& choice, double lon, double lat,
                           const double degrees[4]) {
    char note[320];
    if (choice.kind == MetricGridKind::equirectangular) {
        std::snprintf(note, sizeof note,
                      "geographic coordinates: converted to metres at latitude %.3f", lat);
        return note;
    }
    char stretch[64];
    if (std::isfinite(choice.equirectangularError)) {
        std::snprintf(stretch, sizeof stretch, "by %.1f %%", 100.0 * choice.equirectangularError);
    } else {
        std::snprintf(stretch, sizeof stretch, "without bound");
    }
    if (choice.kind == MetricGridKind::transverseMercator) {
        std::snprintf(note, sizeof note,
                      "geographic coordinates: converted to metres on a transverse Mercator grid "
                      "centred on latitude %.3f, longitude %.3f (latitudes %.3f to %.3f, over "
                      "which an equirectangular grid would stretch east-west %s)",
                      lat, lon, degrees[1], degrees[3], stretch);
    } else {
        std::snprintf(note, sizeof note,
                      "geographic coordinates: converted to metres on an azimuthal equidistant "
                      "grid centred on the %s pole, longitude %.3f up (latitudes %.3f to %.3f, "
                      "over which an equirectangular grid would stretch east-west %s)",
                      choice.north ? "north" : "south", lon, degrees[1], degrees[3], stretch);
    }
    return note;
}

bool present(float height) { return std::isfinite(height); }

// The files a name GDAL takes as a driver's connection string may name, PREFIX:REST as in
// NETCDF:"f.nc":elevation, HDF5:"f.h5"://dem or GTIFF_DIR:2:f.tif: the quoted part of REST,
// or without one each of its fields between colons. None for a name of another form.
std::vector<std::string> connectionFiles(const std::string& name) {
    const size_t colon = name.find(':');
    // A one-letter prefix would be a drive, not a driver.
    if (colon == std::string::npos || colon < 2) return {};
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_') return {};
    }
    const std::string rest = name.substr(colon + 1);
    const size_t open = rest.find('"');
    if (open != std::string::npos) {
        const size_t close = rest.find('"', open + 1);
        if (close == std::string::npos) return {};
        return {rest.substr(open + 1, close - open - 1)};
    }
    std::vector<std::string> fields;
    for (size_t start = 0; start <= rest.size();) {
        const size_t end = std::min(rest.find(':', start), rest.size());
        if (end > start) fields.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// A FIFO or a device would hold the import up on its first read; a folder may be a raster
// some formats keep as one. A name of a driver's connection form is taken by GDAL as one
// even where a file has that very name, so the files it names are held to the same.
void checkInputFiles(const std::string& path) {
    VSIStatBufL status;
    bool found = VSIStatL(path.c_str(), &status) == 0;
    if (found && !VSI_ISREG(status.st_mode) && !VSI_ISDIR(status.st_mode)) {
        throw ImportError(path + ": not a regular file");
    }
    for (const std::string& file : connectionFiles(path)) {
        if (VSIStatL(file.c_str(), &status) != 0) continue;
        if (!VSI_ISREG(status.st_mode) && !VSI_ISDIR(status.st_mode)) {
            throw ImportError(path + ": " + file + " is not a regular file");
        }
        found = true;
    }
    if (!found) throw ImportError(path + ": no such file");
}

// The subdatasets a container without a band of its own holds, as GDAL lists them: each
// name and its size as GDAL describes it, apart by commas; "" for none.
std::string subdatasetList(GDALDatasetH file) {
    constexpr int listed = 10;
    // The whole domain: some drivers answer for it only so, not item by item.
    CSLConstList subdatasets = GDALGetMetadata(file, "SUBDATASETS");
    std::string list;
    int count = 0;
    for (;; ++count) {
        const std::string key = "SUBDATASET_" + std::to_string(count + 1) + "_";
        const char* name = CSLFetchNameValue(subdatasets, (key + "NAME").c_str());
        if (name == nullptr) break;
        if (count >= listed) continue;
        const char* description = CSLFetchNameValue(subdatasets, (key + "DESC").c_str());
        std::string size = description != nullptr ? description : "";
        // GDAL's descriptions begin with the sizes in brackets: "[90x95] elevation (...)".
        if (!size.empty() && size[0] == '[' && size.find(']') != std::string::npos) {
            size = size.substr(0, size.find(']') + 1);
        }
        list += (count > 0 ? ", " : "") + std::string(name) + (size.empty() ? "" : " " + size);
    }
    if (count > listed) list += " and " + std::to_string(count - listed) + " more";
    return list;
}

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
// 127, with the file's placing (geotransform, control points or RPCs) and no-data value (in
// the same signed terms, as GDAL gives it). GDAL before 3.7 has no signed 8-bit type: it
// reads such a band as 0 to 255 and only says in its metadata what the bytes mean.
Dataset signedBytesView(const std::string& path, GDALDatasetH file, int band, int32_t width,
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
    const double nodata = GDALGetRasterNoDataValue(GDALGetRasterBand(file, band), &hasNodata);
    if (hasNodata) xml += "<NoDataValue>" + number(nodata) + "</NoDataValue>";
    xml += std::string("<ComplexSource><SourceFilename relativeToVRT=\"0\">") + escaped +
           "</SourceFilename><SourceBand>" + std::to_string(band) + "</SourceBand>"
           "<LUT>0:0,127:127,128:-128,255:-1</LUT></ComplexSource></VRTRasterBand></VRTDataset>";
    CPLFree(escaped);
    Dataset view(GDALOpenEx(xml.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr,
                            nullptr));
    if (!view) throw ImportError(withGdalReason(path + ": its signed samples cannot be read"));
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(file)) GDALSetSpatialRef(view.get(), srs);
    // Or its control points, or its RPCs.
    if (GDALGetGCPCount(file) > 0) {
        GDALSetGCPs2(view.get(), GDALGetGCPCount(file), GDALGetGCPs(file),
                     GDALGetGCPSpatialRef(file));
    }
    if (char** rpcs = GDALGetMetadata(file, "RPC")) GDALSetMetadata(view.get(), rpcs, "RPC");
    return view;
}

// A VRT over `base`, its window cut out and of its bands only `band`, that the rest of the
// source's settings are made on: the warper would carry every band of its source.
Dataset windowView(const std::string& path, GDALDatasetH base, int band,
                   const SampleWindow* window) {
    std::vector<std::string> arguments = {"-of", "VRT", "-q"};
    if (GDALGetRasterCount(base) > 1) {
        arguments.insert(arguments.end(), {"-b", std::to_string(band)});
    }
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

// An outline of samples: the corners of a polygon in a dataset's sample coordinates.
struct Outline {
    std::vector<double> columns, rows;
};

Outline rectangle(int32_t width, int32_t height) {
    const double w = width, h = height;
    return Outline{{0.0, w, w, 0.0}, {0.0, 0.0, h, h}};
}

// Carries points of a dataset's samples (columns and rows) onto the grid of gridWkt (its own
// coordinates for ""), by its geotransform, control points or RPCs as the warper does;
// `carried` tells which came through.
void carryPoints(GDALDatasetH dataset, const std::string& gridWkt, std::vector<double>& xs,
                 std::vector<double>& ys, std::vector<int>& carried, const std::string& path) {
    StringList transformOptions(nullptr);
    if (!gridWkt.empty()) {
        transformOptions.reset(CSLSetNameValue(nullptr, "DST_SRS", gridWkt.c_str()));
    }
    void* transformer = GDALCreateGenImgProjTransformer2(dataset, nullptr, transformOptions.get());
    if (transformer == nullptr) {
        throw ImportError(withGdalReason(path + ": its coordinates cannot be worked out"));
    }
    std::vector<double> zs(xs.size(), 0.0);
    carried.assign(xs.size(), 0);
    GDALGenImgProjTransform(transformer, FALSE, static_cast<int>(xs.size()), xs.data(),
                            ys.data(), zs.data(), carried.data());
    GDALDestroyGenImgProjTransformer(transformer);
}

// The footprint: an outline of a dataset's samples carried onto the grid of gridWkt (its own
// coordinates for ""): min x, min y, max x, max y. The box GDAL suggests for a warp is not
// it: it is whole cells of a size of its own choosing, and reaches past the samples by up to
// half of one, which left the model's edge rows and columns without data.
void footprint(GDALDatasetH dataset, const std::string& gridWkt, const Outline& outline,
               const std::string& path, double extent[4]) {
    // Points along each side, for a grid on which the sides are not straight.
    constexpr int stepsAlongSide = 64;
    std::vector<double> xs, ys;
    const size_t corners = outline.columns.size();
    for (size_t corner = 0; corner < corners; ++corner) {
        const size_t next = (corner + 1) % corners;
        const double column = outline.columns[corner], row = outline.rows[corner];
        const double acrossSide = outline.columns[next] - column;
        const double downSide = outline.rows[next] - row;
        for (int i = 0; i <= stepsAlongSide; ++i) {
            const double t = static_cast<double>(i) / stepsAlongSide;
            xs.push_back(column + acrossSide * t);
            ys.push_back(row + downSide * t);
        }
    }
    std::vector<int> carried;
    carryPoints(dataset, gridWkt, xs, ys, carried, path);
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

// Names a dataset's coordinate system: that of its geotransform, or of its control points.
void setSourceSrs(GDALDatasetH dataset, OGRSpatialReferenceH srs, bool byControlPoints) {
    if (byControlPoints) {
        // A copy: the dataset lets its own points go as it takes the new ones.
        const int count = GDALGetGCPCount(dataset);
        GDAL_GCP* points = GDALDuplicateGCPs(count, GDALGetGCPs(dataset));
        GDALSetGCPs2(dataset, count, points, srs);
        GDALDeinitGCPs(count, points);
        CPLFree(points);
    } else {
        GDALSetSpatialRef(dataset, srs);
    }
}

// The band of a file that the heights are read from, and what openSource learns of it.
struct Band {
    GDALRasterBandH handle = nullptr;
    int index = 1;   // --band's, 1 without it
    int count = 1;   // the file's bands
    GDALDataType type = GDT_Unknown;
    // 8-bit samples that the file's metadata calls signed, which a view reads so.
    bool signedByteMetadata = false;
};

// The file's bands, when it has the one --band names. A container without bands of its own
// is told with the subdatasets it holds, which can be imported by their names instead.
int countBands(GDALDatasetH file, const ImportOptions& options) {
    const std::string& path = options.input;
    const int bands = GDALGetRasterCount(file);
    if (bands < 1) {
        const std::string subdatasets = subdatasetList(file);
        if (!subdatasets.empty()) {
            throw ImportError(path + ": holds no raster band of its own but subdatasets, each "
                              "taken as ELEVATION_FILE by its name: " + subdatasets);
        }
        throw ImportError(path + ": holds no raster band, so no elevations");
    }
    if (options.band > bands) {
        throw ImportError("--band " + std::to_string(options.band) + ": " + path + " has " +
                          (bands == 1 ? std::string("one band") :
                                        std::to_string(bands) + " bands, 1 to " +
                                            std::to_string(bands)));
    }
    return bands;
}

// Refuses a band of numbers that are not heights: complex ones, or an image's colours.
void checkHoldsElevations(GDALRasterBandH band, GDALDataType type, const std::string& path,
                          int bandIndex) {
    const std::string bandName = "band " + std::to_string(bandIndex);
    if (GDALDataTypeIsComplex(type)) {
        throw ImportError(path + ": " + bandName + " holds complex numbers, not elevations");
    }
    const GDALColorInterp colour = GDALGetRasterColorInterpretation(band);
    if (GDALGetRasterColorTable(band) != nullptr || colour == GCI_PaletteIndex) {
        throw ImportError(path + ": " + bandName + " is a palette image, not elevations");
    }
    if (colour != GCI_GrayIndex && colour != GCI_Undefined) {
        throw ImportError(path + ": " + bandName + " is the " +
                          GDALGetColorInterpretationName(colour) +
                          " band of an image, not elevations");
    }
}

Band chooseBand(GDALDatasetH file, const ImportOptions& options, SourceModel& model) {
    Band band;
    band.count = countBands(file, options);
    band.index = options.band;
    model.facts.band = band.index;
    model.facts.bands = band.count;
    band.handle = GDALGetRasterBand(file, band.index);
    band.type = GDALGetRasterDataType(band.handle);
    checkHoldsElevations(band.handle, band.type, options.input, band.index);
    if (band.count > 1 && !options.bandGiven) {
        model.notes.push_back(std::to_string(band.count) +
                              " bands: band 1 taken as the heights (--band N for another)");
    }
    return band;
}

void takeFileSize(GDALDatasetH file, SourceModel& model) {
    model.fileWidth = GDALGetRasterXSize(file);
    model.fileHeight = GDALGetRasterYSize(file);
    if (model.fileWidth < 2 || model.fileHeight < 2) {
        throw ImportError(model.path + ": " + std::to_string(model.fileWidth) + " x " +
                          std::to_string(model.fileHeight) +
                          " samples, too few to cut into patches");
    }
}

// What a stored number of the band is in metres: its unit (--z-unit's, or the band's own),
// its scale and offset; and whether its 8-bit samples are signed.
void readBandValues(Band& band, const ImportOptions& options, SourceModel& model) {
    SourceFacts& facts = model.facts;
    if (options.zUnitMetres > 0.0) {
        model.heightMetres = options.zUnitMetres;
        facts.zUnitFrom = "--z-unit";
    } else {
        model.heightMetres = heightUnitMetres(band.handle, facts, model.notes);
    }
    facts.zUnitMetres = model.heightMetres;
    int hasScale = 0, hasOffset = 0;
    const double scale = GDALGetRasterScale(band.handle, &hasScale);
    const double offset = GDALGetRasterOffset(band.handle, &hasOffset);
    if (hasScale && std::isfinite(scale) && scale != 0.0) model.valueScale = scale;
    if (hasOffset && std::isfinite(offset)) model.valueOffset = offset;
    const char* pixelType = GDALGetMetadataItem(band.handle, "PIXELTYPE", "IMAGE_STRUCTURE");
    band.signedByteMetadata =
        band.type == GDT_Byte && pixelType != nullptr && EQUAL(pixelType, "SIGNEDBYTE");
    facts.signedBytes = band.signedByteMetadata;
#if GDAL_VERSION_NUM >= GDAL_COMPUTE_VERSION(3, 7, 0)
    // GDAL's own signed 8-bit type, which it reads as signed itself.
    if (band.type == GDT_Int8) facts.signedBytes = true;
#endif
    if (facts.signedBytes) {
        model.notes.push_back("signed 8-bit samples: read as -128 to 127");
    }
}

// Where the samples lie: the file's geotransform; or its control points or RPCs, by
// which the warper places them as gdalwarp does; or, for a plain image, GDAL's
// geotransform (columns and rows from the top left), in which a --region is given.
struct Placing {
    double transform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    bool gridded = false;
    bool byControlPoints = false;
    bool byRpcs = false;
    bool placed = false;
    std::string name;  // of the control points or RPCs, for the messages
};

Placing findPlacing(GDALDatasetH file) {
    Placing placing;
    placing.gridded = GDALGetGeoTransform(file, placing.transform) == CE_None;
    placing.byControlPoints = !placing.gridded && GDALGetGCPCount(file) > 0;
    placing.byRpcs =
        !placing.gridded && !placing.byControlPoints && GDALGetMetadata(file, "RPC");
    placing.placed = placing.gridded || placing.byControlPoints || placing.byRpcs;
    placing.name = placing.byControlPoints ? "control points" : "RPCs";
    return placing;
}

// Refuses --cell-size, --srs and --region where the file's placing leaves them nothing to say.
void checkPlacingOptions(const Placing& placing, const ImportOptions& options) {
    const std::string& path = options.input;
    const double* g = placing.transform;
    if (!placing.gridded && placing.placed && options.cellSizeGiven) {
        throw ImportError("--cell-size: " + path + " is placed by its " + placing.name +
                          "; --cell-size is for a file without georeferencing");
    }
    if (placing.gridded && options.cellSizeGiven) {
        char cells[96];
        std::snprintf(cells, sizeof cells, "%.6g x %.6g", std::hypot(g[1], g[4]),
                      std::hypot(g[2], g[5]));
        throw ImportError("--cell-size: " + path + " is georeferenced, its cells " + cells +
                          " units of its own; --cell-size is for a file without "
                          "georeferencing");
    }
    if (!placing.placed && !options.srs.empty()) {
        throw ImportError("--srs: " + path + " has no georeferencing, no coordinates for a "
                          "coordinate system to name (--cell-size gives its cells' size)");
    }
    if (placing.byRpcs && !options.srs.empty()) {
        throw ImportError("--srs: " + path + " is placed by its RPCs, which give WGS 84 "
                          "degrees, no coordinates for another coordinate system to name");
    }
    if (!placing.gridded && placing.placed && options.regionGiven) {
        throw ImportError("--region " + messageNumber(options.region[0]) + " " +
                          messageNumber(options.region[1]) + " " +
                          messageNumber(options.region[2]) + " " +
                          messageNumber(options.region[3]) + ": " + path + " is placed by its " +
                          placing.name + ", not on a grid a window of its samples is cut from "
                          "(gdalwarp puts it on one)");
    }
}

// The coordinate system the source is named in beside the file's own.
struct SrsChoice {
    bool none = false;  // --srs none: coordinates in metres, the file's own system dropped
    std::unique_ptr<OGRSpatialReference> given;  // --srs's, or the degrees taken
    bool degreesAssumed = false;
};

SrsChoice chooseSrs(GDALDatasetH file, const Placing& placing, const ImportOptions& options,
                    SourceModel& model) {
    SrsChoice choice;
    choice.none = options.srs == "none";
    if (!options.srs.empty() && !choice.none) choice.given = userSrs(options.srs);
    // Coordinates without a system that fit the globe are degrees: they are what a .bil or
    // .asc whose .prj was left out holds. A metric grid that small near 0, 0 is rare, and
    // --srs none says what it is.
    OGRSpatialReferenceH fileSrs = placing.byControlPoints ? GDALGetGCPSpatialRef(file)
                                                           : GDALGetSpatialRef(file);
    if ((placing.gridded || placing.byControlPoints) && fileSrs == nullptr &&
        options.srs.empty()) {
        double extent[4];
        if (placing.gridded) {
            rasterExtent(placing.transform, model.fileWidth, model.fileHeight, extent);
        } else {
            footprint(file, "", rectangle(model.fileWidth, model.fileHeight), model.path,
                      extent);
        }
        if (looksLikeDegrees(extent)) {
            choice.given = userSrs("EPSG:4326");
            choice.degreesAssumed = true;
            model.notes.push_back("no coordinate system: its coordinates, all within +-180 x "
                                  "+-90, taken as WGS 84 degrees (--srs EPSG:CODE names "
                                  "another, --srs none takes them as metres)");
        }
    }
    return choice;
}

// The samples of the file imported: the window read, and the model's outline in its sample
// coordinates.
struct Cut {
    SampleWindow window;
    Outline outline;
};

// The window bounding a region across a rotated source's rows holds much that the region does
// not: the model is the region, and the window only what is read for it.
Cut cutRotatedRegion(const Placing& placing, const ImportOptions& options, SourceModel& model) {
    SourceFacts& facts = model.facts;
    const RegionCut cut = rotatedRegionCut(placing.transform, model.fileWidth, model.fileHeight,
                                           options.region, model.path, facts.regionClipped);
    facts.regionGiven = true;
    model.width = cut.width;
    model.height = cut.height;
    if (facts.regionClipped) {
        model.notes.push_back("--region reaches past the source's edge: cut back to it, " +
                              messageNumber(cut.extent[0]) + " " + messageNumber(cut.extent[1]) +
                              " " + messageNumber(cut.extent[2]) + " " +
                              messageNumber(cut.extent[3]));
    }
    return Cut{cut.window, Outline{cut.outlineColumns, cut.outlineRows}};
}

SampleWindow cutRegionWindow(const Placing& placing, const ImportOptions& options,
                             SourceModel& model) {
    SourceFacts& facts = model.facts;
    const SampleWindow window = regionWindow(placing.transform, model.fileWidth,
                                             model.fileHeight, options.region, model.path,
                                             facts.regionClipped);
    facts.regionGiven = true;
    if (facts.regionClipped) {
        model.notes.push_back("--region reaches past the source's edge: cut back to its "
                              "samples " + std::to_string(window.x) + " to " +
                              std::to_string(window.x + window.width) + " across and " +
                              std::to_string(window.y) + " to " +
                              std::to_string(window.y + window.height) + " down");
    }
    return window;
}

// The whole file, or what --region cuts of it; the model's size and whether its rows run
// along x with it.
Cut cutSamples(const Placing& placing, const ImportOptions& options, SourceModel& model) {
    Cut cut{SampleWindow{0, 0, model.fileWidth, model.fileHeight}, Outline{}};
    const bool skewed = placing.transform[2] != 0.0 || placing.transform[4] != 0.0;
    model.rowsAlongX = !(skewed || (placing.placed && !placing.gridded));
    if (options.regionGiven && skewed) {
        cut = cutRotatedRegion(placing, options, model);
    } else if (options.regionGiven) {
        cut.window = cutRegionWindow(placing, options, model);
    }
    model.facts.window = cut.window;
    if (cut.outline.columns.empty()) {
        cut.outline = rectangle(cut.window.width, cut.window.height);
        model.width = cut.window.width;
        model.height = cut.window.height;
    }
    return cut;
}

void notePlacing(GDALDatasetH file, const Placing& placing, SourceModel& model) {
    if (placing.byControlPoints) {
        model.notes.push_back("placed by its " + std::to_string(GDALGetGCPCount(file)) +
                              " control points, as gdalwarp places it");
    } else if (placing.byRpcs) {
        model.notes.push_back("placed by its RPCs at height 0, as gdalwarp places it");
    }
}

// A signed 16-bit band that declares no no-data value: its smallest number is the void
// of SRTM and the elevations made from it, never a height on Earth.
bool takesShortVoids(const Band& band, const ImportOptions& options, SourceModel& model) {
    int fileHasNodata = 0;
    GDALGetRasterNoDataValue(band.handle, &fileHasNodata);
    const bool shortVoids =
        options.nodata == NodataChoice::file && band.type == GDT_Int16 && !fileHasNodata;
    if (shortVoids) {
        model.notes.push_back("signed 16-bit samples without a no-data value: -32768, the usual "
                              "void, taken as no data (--nodata none keeps it a height)");
    }
    return shortVoids;
}

// A file without georeferencing, its samples placed --cell-size apart, the first row north.
void placeByCellSize(GDALDatasetH view, double cell, SourceModel& model) {
    const double grid[6] = {0.0, cell, 0.0, 0.0, 0.0, -cell};
    GDALSetGeoTransform(view, const_cast<double*>(grid));
    char note[160];
    std::snprintf(note, sizeof note,
                  "no georeferencing: each sample taken as %g m square, the first row "
                  "north (--cell-size)",
                  cell);
    model.notes.push_back(note);
}

void setViewNodata(GDALDatasetH view, const ImportOptions& options, bool shortVoids) {
    GDALRasterBandH viewBand = GDALGetRasterBand(view, 1);
    if (options.nodata == NodataChoice::value) {
        GDALSetRasterNoDataValue(viewBand, options.nodataValue);
    } else if (options.nodata == NodataChoice::none) {
        GDALDeleteRasterNoDataValue(viewBand);
    } else if (shortVoids) {
        GDALSetRasterNoDataValue(viewBand, -32768.0);
    }
}

// What the resampling reads, into model.dataset: the file as it is unless something about it
// must be said otherwise, then a view of it that says so.
void makeDataset(Dataset file, const Band& band, const Placing& placing, const SrsChoice& srs,
                 const SampleWindow& window, bool shortVoids, const ImportOptions& options,
                 SourceModel& model) {
    const bool view = band.signedByteMetadata || !placing.placed || srs.given || srs.none ||
                      options.regionGiven || options.nodata != NodataChoice::file ||
                      shortVoids || band.count > 1;
    if (!view) {
        model.dataset = std::move(file);
        return;
    }
    if (band.signedByteMetadata) {
        model.signedView = signedBytesView(model.path, file.get(), band.index, model.fileWidth,
                                           model.fileHeight);
    }
    GDALDatasetH base = model.signedView ? model.signedView.get() : file.get();
    model.dataset = windowView(model.path, base, model.signedView ? 1 : band.index,
                               options.regionGiven ? &window : nullptr);
    // The views read through the file's own dataset, which must stay open beside them.
    model.file = std::move(file);
    if (!placing.placed) placeByCellSize(model.dataset.get(), options.cellMetres, model);
    if (srs.given || srs.none) {
        setSourceSrs(model.dataset.get(), OGRSpatialReference::ToHandle(srs.given.get()),
                     placing.byControlPoints);
    }
    setViewNodata(model.dataset.get(), options, shortVoids);
}

void takeNodataFacts(const ImportOptions& options, bool shortVoids, SourceModel& model) {
    int hasNodata = 0;
    const double nodata =
        GDALGetRasterNoDataValue(GDALGetRasterBand(model.dataset.get(), 1), &hasNodata);
    if (hasNodata) {
        model.facts.nodataFrom = options.nodata == NodataChoice::value ? "--nodata"
                                 : shortVoids                          ? "signed 16-bit void"
                                                                       : "file";
        model.facts.nodata = nodata;
    }
}

// The model's centre in its source's coordinates: the middle of its outline's samples.
void modelCentre(const Placing& placing, const Outline& outline, const SourceModel& model,
                 double& lon, double& lat) {
    GDALDatasetH dataset = model.dataset.get();
    const auto [lowColumn, highColumn] =
        std::minmax_element(outline.columns.begin(), outline.columns.end());
    const auto [lowRow, highRow] = std::minmax_element(outline.rows.begin(), outline.rows.end());
    const double x = 0.5 * (*lowColumn + *highColumn);
    const double y = 0.5 * (*lowRow + *highRow);
    if (placing.gridded) {
        double geoTransform[6];
        GDALGetGeoTransform(dataset, geoTransform);
        lon = geoTransform[0] + geoTransform[1] * x + geoTransform[2] * y;
        lat = geoTransform[3] + geoTransform[4] * x + geoTransform[5] * y;
        return;
    }
    std::vector<double> xs{x}, ys{y};
    std::vector<int> carried;
    carryPoints(dataset, "", xs, ys, carried, model.path);
    if (!carried[0]) {
        throw ImportError(withGdalReason(model.path + ": its " + placing.name +
                                         " place no centre"));
    }
    lon = xs[0];
    lat = ys[0];
}

// The model's footprint in degrees (west, south, east, north), its latitudes held to the poles.
void footprintInDegrees(const Outline& outline, const SourceModel& model, double degrees[4]) {
    footprint(model.dataset.get(), "", outline, model.path, degrees);
    // A pole's latitude as a file's arithmetic leaves it is still the pole's.
    constexpr double slack = 1e-9;
    if (degrees[1] < -90.0 - slack || degrees[3] > 90.0 + slack) {
        throw ImportError(model.path + ": its latitudes run from " + messageNumber(degrees[1]) +
                          " to " + messageNumber(degrees[3]) +
                          ", beyond -90 to 90: not latitudes (--srs names what they are)");
    }
    degrees[1] = std::max(degrees[1], -90.0);
    degrees[3] = std::min(degrees[3], 90.0);
}

// A geographic source is made in metres on a grid of its own, centred on the model.
void takeMetricGrid(OGRSpatialReferenceH srs, const Placing& placing, const Outline& outline,
                    SourceModel& model) {
    double lon = 0.0, lat = 0.0;
    modelCentre(placing, outline, model, lon, lat);
    double degrees[4];
    footprintInDegrees(outline, model, degrees);
    const MetricGridChoice grid =
        chooseMetricGrid(degrees[0], degrees[1], degrees[2], degrees[3], lon, lat);
    model.crsWkt = localMetricGrid(srs, grid, lon, lat);
    model.notes.push_back(metricGridNote(grid, lon, lat, degrees));
    // Its meridians converge on that grid: the source's rows are not the model's.
    if (grid.kind != MetricGridKind::equirectangular) model.rowsAlongX = false;
}

// The grid the model is made in (model.crsWkt and its unit) from the source's coordinate
// system, and the heights' unit from that system where the band names none.
void nameCoordinateSystem(const Placing& placing, const SrsChoice& choice, const Outline& outline,
                          const Band& band, const ImportOptions& options, SourceModel& model) {
    SourceFacts& facts = model.facts;
    GDALDatasetH dataset = model.dataset.get();
    // RPCs give WGS 84 longitudes and latitudes, whatever the file says.
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReferenceH srs = placing.byRpcs            ? OGRSpatialReference::ToHandle(&wgs84)
                               : placing.byControlPoints ? GDALGetGCPSpatialRef(dataset)
                                                         : GDALGetSpatialRef(dataset);
    model.placed = placing.placed;
    if (!placing.placed) {
        facts.srsFrom = "no georeferencing";
    } else if (srs == nullptr) {
        facts.srsFrom = "none";
        model.notes.push_back("no coordinate system: its coordinates taken as metres (--srs)");
    } else {
        facts.srsFrom = choice.degreesAssumed ? "degrees"
                        : choice.given        ? "--srs"
                        : placing.byRpcs      ? "RPCs"
                                              : "file";
        facts.srsWkt = exportWkt(srs);
        if (OSRIsGeographic(srs)) {
            takeMetricGrid(srs, placing, outline, model);
        } else {
            model.crsWkt = facts.srsWkt;
            model.unitMetres = OSRGetLinearUnits(srs, nullptr);
            if (!(model.unitMetres > 0.0)) model.unitMetres = 1.0;
        }
    }
    if (options.zUnitMetres <= 0.0) {
        takeTheMapsFoot(band.handle, srs, model.heightMetres, facts, model.notes);
    }
}

void takeExtent(const Outline& outline, SourceModel& model) {
    double extent[4];
    footprint(model.dataset.get(), model.crsWkt, outline, model.path, extent);
    model.minX = extent[0];
    model.minY = extent[1];
    model.maxX = extent[2];
    model.maxY = extent[3];
}

}  // namespace

Dataset openRaster(const std::string& path) {
    checkInputFiles(path);
    CPLErrorReset();
    Dataset file(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!file) throw ImportError(withGdalReason(path + ": not a raster GDAL can read"));
    return file;
}


SourceModel openSource(const ImportOptions& options) {
    SourceModel model;
    model.path = options.input;
    Dataset file = openRaster(model.path);
    Band band = chooseBand(file.get(), options, model);
    takeFileSize(file.get(), model);
    readBandValues(band, options, model);
    const Placing placing = findPlacing(file.get());
    checkPlacingOptions(placing, options);
    const SrsChoice srs = chooseSrs(file.get(), placing, options, model);
    const Cut cut = cutSamples(placing, options, model);
    notePlacing(file.get(), placing, model);
    const bool shortVoids = takesShortVoids(band, options, model);
    makeDataset(std::move(file), band, placing, srs, cut.window, shortVoids, options, model);
    takeNodataFacts(options, shortVoids, model);
    nameCoordinateSystem(placing, srs, cut.outline, band, options, model);
    takeExtent(cut.outline, model);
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
    // The samples read, which for a region across a rotated source's rows are more than the
    // model's own.
    source.facts.read = chooseReadLevel(GDALGetRasterXSize(source.dataset.get()),
                                        GDALGetRasterYSize(source.dataset.get()), overviews,
                                        plan.width, plan.depth, !source.rowsAlongX, source.path);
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
        fillGapsFromNearestHeights(heights.samples, plan.width, plan.depth, heights.gap);
    }
    return heights;
}
