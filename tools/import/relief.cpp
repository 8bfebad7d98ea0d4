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

#include "import_error.h"
#include "interruption.h"
#include "relief_plan.h"
#include "warp.h"

ColourFile::ColourFile(const std::string& text) {
    char name[96];
    std::snprintf(name, sizeof name, "/vsimem/tarvok-import-%p-colours.txt",
                  static_cast<void*>(this));
    path_ = name;
    VSILFILE* file = VSIFOpenL(path_.c_str(), "wb");
    if (file == nullptr || VSIFWriteL(text.data(), 1, text.size(), file) != text.size()) {
        if (file != nullptr) VSIFCloseL(file);
        throw ImportError(withGdalReason("the colour table cannot be written"));
    }
    VSIFCloseL(file);
}

ColourFile::~ColourFile() { VSIUnlink(path_.c_str()); }

Dataset demProcessing(GDALDatasetH heights, const char* processing, const char* colourFile,
                      const std::vector<std::string>& arguments, const Progress& progress) {
    std::vector<std::string> inMemory = {"-of", "MEM"};
    inMemory.insert(inMemory.end(), arguments.begin(), arguments.end());
    StringList list = argumentList(inMemory);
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

namespace {

// The heights as a MEM dataset over their own samples, on their grid in metres without a
// coordinate system: the texture's grid is laid over it in the same metres.
Dataset heightsDataset(const SourceModel& source, const GridPlan& plan, Heights& heights) {
    Dataset dataset = memoryDataset(heights.samples.data(), GDT_Float32,
                                    metricHeightsGrid(plan, source.unitMetres), "");
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset.get(), 1),
                             std::numeric_limits<double>::quiet_NaN());
    return dataset;
}

// The sample nearest each texel along a side of `texels` texels laid over `samples` samples
// from the first sample's centre to the last's.
std::vector<int32_t> nearestSamples(int32_t texels, int32_t samples) {
    std::vector<int32_t> nearest(static_cast<size_t>(texels));
    for (int32_t t = 0; t < texels; ++t) {
        const double at = (t + 0.5) * (samples - 1) / texels;
        nearest[t] = std::min(samples - 1, static_cast<int32_t>(std::floor(at + 0.5)));
    }
    return nearest;
}

// A texel's alpha: 0 where the sample nearest it has no height, so that the hole's edge lies
// half way between a sample with a height and one without, as the viewer's alpha test cuts
// the bilinear alpha at a half.
std::vector<uint8_t> holeAlpha(const GridPlan& plan, const std::vector<uint8_t>& gap,
                               int32_t width, int32_t height) {
    const std::vector<int32_t> column = nearestSamples(width, plan.width);
    const std::vector<int32_t> row = nearestSamples(height, plan.depth);
    std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
    for (int32_t v = 0; v < height; ++v) {
        const uint8_t* marks = &gap[static_cast<size_t>(row[v]) * plan.width];
        uint8_t* out = &alpha[static_cast<size_t>(v) * width];
        for (int32_t u = 0; u < width; ++u) out[u] = marks[column[u]] != 0 ? 0 : 255;
    }
    return alpha;
}

void readBand(GDALDatasetH dataset, int band, int32_t width, int32_t height, uint8_t* into) {
    if (GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, 0, 0, width, height, into, width,
                     height, GDT_Byte, 0, 0) != CE_None) {
        throw ImportError(withGdalReason("the shaded relief cannot be read"));
    }
}

}  // namespace

ReliefImage shadeRelief(const SourceModel& source, const GridPlan& plan, Heights& heights,
                        double exaggeration, const ReliefLook& look, const Progress& progress) {
    ReliefImage image;
    image.warp = WarpStep{"", textureGrid(plan, source.unitMetres), warpArguments("cubic")};
    image.width = image.warp.grid.width;
    image.height = image.warp.grid.height;
    const int64_t count = static_cast<int64_t>(image.width) * image.height;

    std::vector<float> texels(static_cast<size_t>(count));
    Dataset grid = memoryDataset(texels.data(), GDT_Float32, image.warp.grid, "");
    {
        Dataset metric = heightsDataset(source, plan, heights);
        progress.begin("Texture: resampling");
        warpInto(metric.get(), grid.get(), image.warp.arguments, progress,
                 "resampling the texture");
    }
    heights.samples = std::vector<float>();
    image.holes = !heights.gap.empty();
    std::vector<uint8_t> alpha;
    if (image.holes) alpha = holeAlpha(plan, heights.gap, image.width, image.height);
    heights.gap = std::vector<uint8_t>();
    releaseFreedMemory();

    image.steepSlope = slopeQuantile(texels.data(), image.width, image.height,
                                     image.warp.grid.geoTransform[1],
                                     -image.warp.grid.geoTransform[5], steepSlopeShare);
    image.shadingFactor = shadingFactor(exaggeration, image.steepSlope);
    image.hillshade = hillshadeArguments(image.shadingFactor, look.light);
    progress.begin("Texture: hillshade");
    Dataset shade = demProcessing(grid.get(), "hillshade", nullptr, image.hillshade, progress);
    image.colourTable = look.colours == nullptr
                            ? colourTableText(heights.lowest, heights.highest)
                            : colourTableText(*look.colours, heights.lowest, heights.highest);
    if (look.colours != nullptr && look.colours->hasNodata) {
        for (int c = 0; c < 3; ++c) {
            image.nodataColour[c] = static_cast<uint8_t>(look.colours->nodata[c]);
        }
    }
    ColourFile colours(image.colourTable);
    progress.begin("Texture: colour relief");
    Dataset colour = demProcessing(grid.get(), "color-relief", colours.path(), image.colourRelief,
                                   progress);

    std::vector<uint8_t> light(static_cast<size_t>(count));
    std::vector<uint8_t> rgb(static_cast<size_t>(3 * count));
    readBand(shade.get(), 1, image.width, image.height, light.data());
    for (int band = 0; band < 3; ++band) {
        readBand(colour.get(), band + 1, image.width, image.height, &rgb[band * count]);
    }
    const size_t step = image.holes ? 4 : 3;
    image.pixels.resize(step * static_cast<size_t>(count));
    const int flat = flatLight(look.light);
    for (int32_t row = 0; row < image.height; ++row) {
        // GDAL's rows run north to south; the TGA's from the bottom up.
        uint8_t* out =
            &image.pixels[step * static_cast<size_t>(image.height - 1 - row) * image.width];
        for (int32_t x = 0; x < image.width; ++x, out += step) {
            const int64_t i = static_cast<int64_t>(row) * image.width + x;
            // A hole's texels keep the colours of the heights filled in under it, so that
            // the viewer's filtering blends no other colour into the edge it cuts.
            if (image.holes) out[3] = alpha[i];
            if (!std::isfinite(texels[i])) {
                for (int c = 0; c < 3; ++c) out[2 - c] = image.nodataColour[c];
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                out[2 - c] = litChannel(rgb[c * count + i], light[i], flat);
            }
        }
    }
    return image;
}
