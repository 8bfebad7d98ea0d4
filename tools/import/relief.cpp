// relief.cpp - the texture: the heights resampled onto the texture's grid, shaded and
// coloured by GDAL's DEM processing, and the two multiplied.
#include "relief.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <cpl_vsi.h>
#include <gdal_utils.h>

namespace {

const uint8_t noHeightGrey = 128;
const int flatGroundLight = 180;

// Colour by the share of the height range: lowland green, olive, tan, brown, rock grey, snow.
struct ColourStop {
    double share;
    int red, green, blue;
};
const ColourStop colourStops[] = {
    {0.00, 58, 104, 58},   {0.15, 98, 142, 72},   {0.35, 160, 168, 98}, {0.55, 180, 146, 98},
    {0.75, 146, 118, 96},  {0.90, 196, 190, 184}, {1.00, 252, 252, 252},
};

// GDAL's colour-relief file for heights from lowest to highest, with no-data grey; it lives
// in GDAL's memory file system, named after the process so that imports side by side never
// share one.
class ColourFile {
public:
    ColourFile(float lowest, float highest) {
        char name[96];
        std::snprintf(name, sizeof name, "/vsimem/tarvok-import-%p-colours.txt",
                      static_cast<void*>(this));
        path_ = name;
        std::string text;
        const double range = static_cast<double>(highest) - lowest;
        for (const ColourStop& stop : colourStops) {
            char line[128];
            std::snprintf(line, sizeof line, "%.9g %d %d %d\n", lowest + stop.share * range,
                          stop.red, stop.green, stop.blue);
            text += line;
            if (!(range > 0.0)) break;
        }
        text += "nv " + std::to_string(noHeightGrey) + " " + std::to_string(noHeightGrey) + " " +
                std::to_string(noHeightGrey) + "\n";
        VSILFILE* file = VSIFOpenL(path_.c_str(), "wb");
        if (file == nullptr || VSIFWriteL(text.data(), 1, text.size(), file) != text.size()) {
            if (file != nullptr) VSIFCloseL(file);
            throw ImportError(withGdalReason("the colour table cannot be written"));
        }
        VSIFCloseL(file);
    }
    ~ColourFile() { VSIUnlink(path_.c_str()); }
    ColourFile(const ColourFile&) = delete;
    ColourFile& operator=(const ColourFile&) = delete;
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

Dataset demProcessing(GDALDatasetH heights, const char* processing, const char* colourFile,
                      const std::vector<std::string>& arguments, const Progress& progress) {
    StringList list = argumentList(arguments);
    GDALDEMProcessingOptions* options = GDALDEMProcessingOptionsNew(list.get(), nullptr);
    if (options == nullptr) throw ImportError(withGdalReason("DEM processing refused its options"));
    GDALDEMProcessingOptionsSetProgress(options, progress.function(), progress.argument());
    int usageError = 0;
    Dataset result(GDALDEMProcessing("", heights, processing, colourFile, options, &usageError));
    GDALDEMProcessingOptionsFree(options);
    throwIfInterrupted();
    if (!result) throw ImportError(withGdalReason(std::string(processing) + " failed"));
    return result;
}

// The heights as a MEM dataset over their own samples, on their grid in metres without a
// coordinate system: the texture's grid is laid over it in the same metres.
Dataset heightsDataset(const SourceModel& source, const GridPlan& plan, Heights& heights) {
    const double metres = source.unitMetres;
    const double geoTransform[6] = {plan.minX * metres, plan.cell * metres, 0.0,
                                    plan.maxY * metres, 0.0, -plan.cell * metres};
    Dataset dataset = memoryDataset(heights.samples.data(), GDT_Float32, plan.width, plan.depth,
                                    geoTransform, "");
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset.get(), 1),
                             std::numeric_limits<double>::quiet_NaN());
    return dataset;
}

void readBand(GDALDatasetH dataset, int band, int32_t width, int32_t height, uint8_t* into) {
    if (GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, 0, 0, width, height, into, width,
                     height, GDT_Byte, 0, 0) != CE_None) {
        throw ImportError(withGdalReason("the shaded relief cannot be read"));
    }
}

}  // namespace

int32_t textureSide(int32_t cells) {
    int32_t side = 1;
    while (side < cells && side < largestTextureSide) side *= 2;
    return side;
}

ReliefImage shadeRelief(const SourceModel& source, const GridPlan& plan, Heights& heights,
                        double exaggeration, const Progress& progress) {
    ReliefImage image;
    image.width = textureSide(plan.width - 1);
    image.height = textureSide(plan.depth - 1);
    const int64_t count = static_cast<int64_t>(image.width) * image.height;
    const double cellMetres = plan.cell * source.unitMetres;

    // The texture spans the patches, which run from the first sample's centre to the last's:
    // its grid starts half a sample in from the model's corner (in metres, as the heights'
    // dataset has it).
    const double geoTransform[6] = {
        plan.minX * source.unitMetres + 0.5 * cellMetres,
        (plan.width - 1) * cellMetres / image.width, 0.0,
        plan.maxY * source.unitMetres - 0.5 * cellMetres, 0.0,
        -(plan.depth - 1) * cellMetres / image.height};
    std::vector<float> texels(static_cast<size_t>(count));
    Dataset grid = memoryDataset(texels.data(), GDT_Float32, image.width, image.height,
                                 geoTransform, "");
    {
        Dataset metric = heightsDataset(source, plan, heights);
        progress.begin("Texture: resampling");
        warpInto(metric.get(), grid.get(), "cubic", progress, "resampling the texture");
    }
    heights.samples = std::vector<float>();
    releaseFreedMemory();

    // The light on the heights drawn at the square root of the scene's exaggeration: at the
    // scene's own, the steep sides of a model drawn 30 times true scale would be black, and at
    // true scale the relief of coarse cells would hardly show.
    char zFactor[32];
    std::snprintf(zFactor, sizeof zFactor, "%.9g", std::sqrt(exaggeration));
    progress.begin("Texture: hillshade");
    Dataset shade = demProcessing(grid.get(), "hillshade", nullptr,
                                  {"-of", "MEM", "-compute_edges", "-multidirectional", "-z",
                                   zFactor},
                                  progress);
    ColourFile colours(heights.lowest, heights.highest);
    progress.begin("Texture: colour relief");
    Dataset colour = demProcessing(grid.get(), "color-relief", colours.path(), {"-of", "MEM"},
                                   progress);

    std::vector<uint8_t> light(static_cast<size_t>(count));
    std::vector<uint8_t> rgb(static_cast<size_t>(3 * count));
    readBand(shade.get(), 1, image.width, image.height, light.data());
    for (int band = 0; band < 3; ++band) {
        readBand(colour.get(), band + 1, image.width, image.height, &rgb[band * count]);
    }
    image.pixels.resize(static_cast<size_t>(3 * count));
    for (int32_t row = 0; row < image.height; ++row) {
        // GDAL's rows run north to south; the TGA's from the bottom up.
        uint8_t* out = &image.pixels[3 * static_cast<size_t>(image.height - 1 - row) * image.width];
        for (int32_t x = 0; x < image.width; ++x, out += 3) {
            const int64_t i = static_cast<int64_t>(row) * image.width + x;
            if (!std::isfinite(texels[i])) {
                out[0] = out[1] = out[2] = noHeightGrey;
                continue;
            }
            // Hillshade 0 is its no-data (a lit sample is never fully black): light it as
            // flat ground is lit, the sun 45 degrees up.
            const int lit = light[i] == 0 ? flatGroundLight : light[i];
            for (int c = 0; c < 3; ++c) {
                out[2 - c] = static_cast<uint8_t>((rgb[c * count + i] * lit + 127) / 255);
            }
        }
    }
    return image;
}
