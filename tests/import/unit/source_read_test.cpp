// source_read_test.cpp - what of a source is read: the --region's window, the overview the
// resampling reads and the read's budget, and coordinates that look like degrees.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import_error.h"
#include "source_read.h"

namespace {

TEST(SourceReadTest, CoordinatesLookLikeDegreesWithinTheGlobeWhateverTheirCells) {
    const struct {
        double geoTransform[6];
        int32_t width, height;
        bool degrees;
    } cases[] = {
        // 3 arc-second cells, as a .bil without its .prj comes.
        {{7.0, 1 / 1200.0, 0, 47.0, 0, -1 / 1200.0}, 1201, 1201, true},
        {{-180.0, 0.005, 0, 90.0, 0, -0.005}, 72000, 36000, true},  // the whole globe
        {{-180.0, 0.005, 0, 90.0, 0, -0.005}, 72001, 36000, false},  // a sample past it
        {{7.0, 0.05, 0, 47.0, 0, -0.05}, 100, 100, true},  // coarse cells are degrees too
        {{-180.0, 1.0, 0, 90.0, 0, -1.0}, 360, 180, true},  // and a one-degree globe
        // A local grid of metres near 0, 0 fits the globe too: --srs is for it.
        {{0.0, 1.0, 0, 80.0, 0, -1.0}, 100, 80, true},
        {{7.0, 1 / 1200.0, 0, 91.0, 0, -1 / 1200.0}, 120, 1201, false},  // north of the pole
        {{500000.0, 30.0, 0, 5200000.0, 0, -30.0}, 33, 21, false},  // UTM metres
        {{0.0, 0.001, 0, 0.0, 0, 0.001}, 50, 50, true},  // rows running north
        {{0.0, 0.0, 0.001, 0.0, 0.001, 0.0}, 50, 50, true},  // rotated a quarter turn
        {{0.0, 0.0, 0, 0.0, 0, -0.001}, 50, 50, false},  // no width to its cells
    };
    for (const auto& c : cases) {
        double extent[4];
        rasterExtent(c.geoTransform, c.width, c.height, extent);
        EXPECT_EQ(looksLikeDegrees(extent), c.degrees)
            << c.geoTransform[0] << " " << c.geoTransform[1] << " " << c.width;
    }
}

std::string regionError(const double g[6], int32_t width, int32_t height,
                        std::vector<double> region) {
    bool clipped = false;
    try {
        regionWindow(g, width, height, region.data(), "dem.tif", clipped);
    } catch (const ImportError& error) {
        return error.what();
    }
    return "";
}

TEST(SourceReadTest, ARegionIsTheSamplesItCoversToTheNearestEdge) {
    const double utm[6] = {500000, 30, 0, 5200000, 0, -30};  // 33 x 21 samples
    const double plain[6] = {0, 1, 0, 0, 0, 1};              // GDAL's for a plain image
    const struct {
        const double* geoTransform;
        std::vector<double> region;
        SampleWindow window;
        bool clipped;
    } cases[] = {
        {utm, {500150, 5199520, 500780, 5199910}, {5, 3, 21, 13}, false},
        // Within a third of a sample of the edges: the same samples.
        {utm, {500140, 5199530, 500790, 5199900}, {5, 3, 21, 13}, false},
        {utm, {500000, 5199370, 500990, 5200000}, {0, 0, 33, 21}, false},  // the whole
        {utm, {499000, 5199000, 500330, 5201000}, {0, 0, 11, 21}, true},   // past three edges
        {utm, {500900, 5199400, 501100, 5199500}, {30, 17, 3, 3}, true},   // past the east
        // Past the east edge by less than half a sample: its last sample, not clipped.
        {utm, {500900, 5199400, 501000, 5199500}, {30, 17, 3, 3}, false},
        // Columns and rows from the top left: y grows down the image.
        {plain, {5, 3, 26, 16}, {5, 3, 21, 13}, false},
        {plain, {-5, -3, 26, 16}, {0, 0, 26, 16}, true},
    };
    for (const auto& c : cases) {
        bool clipped = !c.clipped;
        const SampleWindow window =
            regionWindow(c.geoTransform, 33, 21, c.region.data(), "dem.tif", clipped);
        EXPECT_EQ((std::vector<int32_t>{window.x, window.y, window.width, window.height}),
                  (std::vector<int32_t>{c.window.x, c.window.y, c.window.width,
                                        c.window.height}))
            << c.region[0] << " " << c.region[1];
        EXPECT_EQ(clipped, c.clipped) << c.region[0] << " " << c.region[1];
    }

    EXPECT_EQ(regionError(utm, 33, 21, {400000, 5100000, 400100, 5100100}),
              "--region 400000 5100000 400100 5100100: outside dem.tif, which spans 500000 "
              "5199370 500990 5200000");
    // Touching the east edge from outside is outside.
    EXPECT_NE(regionError(utm, 33, 21, {500990, 5199370, 501500, 5200000}).find(": outside"),
              std::string::npos);
    EXPECT_EQ(regionError(utm, 33, 21, {500100, 5199500, 500120, 5199600}),
              "--region 500100 5199500 500120 5199600: holds 1 x 4 of dem.tif's samples, too "
              "few to cut into patches");
    const double flat[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(regionError(flat, 33, 21, {0, 0, 1, 1}),
              "--region 0 0 1 1: dem.tif's geotransform places no sample");
    // Far beyond what a sample index holds: outside, and no overflow on the way.
    EXPECT_NE(regionError(plain, 33, 21, {1e300, 1e300, 1e301, 1e301}).find("outside"),
              std::string::npos);
}

TEST(SourceReadTest, ARegionOfARotatedSourceIsTheRegionWithinItsSamples) {
    // 200 x 200 samples of 30 m, the rows turned 30 degrees anticlockwise: the top-left
    // corner, its westmost, at 500000, 5200000; its northmost at 505196, 5203000.
    const double c = 30 * std::cos(3.14159265358979323846 / 6), s = 15.0;
    const double g[6] = {500000, c, s, 5200000, s, -c};
    const struct {
        std::vector<double> region;
        std::vector<double> extent;  // what of it is within the samples
        int32_t width, height;       // of the model: 30 m samples across and down it
        bool clipped;
    } cases[] = {
        {{503000, 5198000, 505000, 5200000}, {503000, 5198000, 505000, 5200000}, 67, 67, false},
        // Round the west corner: cut back to the corner, the region's top and bottom kept.
        {{498000, 5197000, 502000, 5201000}, {500000, 5197000, 502000, 5201000}, 67, 133, true},
        // Over the whole source: its own box.
        {{490000, 5190000, 520000, 5210000}, {500000, 5194803.8, 508196.2, 5203000}, 273, 273,
         true},
    };
    for (const auto& k : cases) {
        bool clipped = !k.clipped;
        const RegionCut cut = rotatedRegionCut(g, 200, 200, k.region.data(), "dem.tif", clipped);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(cut.extent[i], k.extent[i], 0.1) << i;
        EXPECT_EQ(clipped, k.clipped) << k.region[0];
        EXPECT_EQ(cut.width, k.width) << k.region[0];
        EXPECT_EQ(cut.height, k.height) << k.region[0];
        // The window holds the outline, with a sample to spare where the source has one.
        ASSERT_GE(cut.outlineColumns.size(), 3u);
        for (size_t i = 0; i < cut.outlineColumns.size(); ++i) {
            EXPECT_GE(cut.outlineColumns[i], 0.0);
            EXPECT_GE(cut.outlineRows[i], 0.0);
            EXPECT_LE(cut.outlineColumns[i], cut.window.width);
            EXPECT_LE(cut.outlineRows[i], cut.window.height);
        }
        EXPECT_GE(cut.window.x, 0);
        EXPECT_LE(cut.window.x + cut.window.width, 200);
        EXPECT_LE(cut.window.y + cut.window.height, 200);
    }
    // Within the box of the source's samples but beside them (north-west of its west
    // corner's upper side), and a sliver of one sample: refused.
    auto error = [&](std::vector<double> region) {
        bool clipped = false;
        try {
            rotatedRegionCut(g, 200, 200, region.data(), "dem.tif", clipped);
        } catch (const ImportError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(error({500100, 5202000, 501000, 5203000}),
              "--region 500100 5202000 501000 5203000: outside dem.tif, which spans 500000 "
              "5194804 508196 5203000");
    EXPECT_EQ(error({503000, 5198000, 503020, 5200000}),
              "--region 503000 5198000 503020 5200000: holds 1 x 67 of dem.tif's samples, too few "
              "to cut into patches");
    EXPECT_NE(error({1e300, 1e300, 1e301, 1e301}).find("outside"), std::string::npos);
}

TEST(SourceReadTest, AGeographicModelIsConvertedOnTheGridTrueOverIt) {
    const struct {
        double west, south, east, north, lon, lat;
        MetricGridKind kind;
        bool northPole;
    } cases[] = {
        // A one-degree tile at 46 N strays 0.9 % on the equirectangular grid, at 60 N 1.5 %,
        // at 66 N 2 %: kept.
        {7, 45.5, 8, 46.5, 7.5, 46, MetricGridKind::equirectangular, true},
        {7, -46.5, 8, -45.5, 7.5, -46, MetricGridKind::equirectangular, true},
        {7, 36, 7.1, 36.3, 7.05, 36.15, MetricGridKind::equirectangular, true},
        {7, 59.5, 8, 60.5, 7.5, 60, MetricGridKind::equirectangular, true},
        {7, 65.5, 8, 66.49, 7.5, 66, MetricGridKind::equirectangular, true},
        // At 70 N, 2.5 %; on a one-degree Svalbard tile, 4.5 %; Svalbard's 77 to 79 N, 9 %.
        {7, 69.5, 8, 70.5, 7.5, 70, MetricGridKind::transverseMercator, true},
        {15, 78, 16, 79, 15.5, 78.5, MetricGridKind::transverseMercator, true},
        {10, 77, 14, 79, 12, 78, MetricGridKind::transverseMercator, true},
        // Narrow to the pole: the transverse Mercator grid's meridian runs through it.
        {0, 85, 2, 90, 1, 87.5, MetricGridKind::transverseMercator, true},
        // Round a pole.
        {-180, -90, 180, -85, 0, -87.5, MetricGridKind::polarAzimuthal, false},
        {-180, 80, 180, 89.9, 0, 85, MetricGridKind::polarAzimuthal, true},
        // The whole globe: nothing is bounded, and the equirectangular grid is kept.
        {-180, -90, 180, 90, 0, 0, MetricGridKind::equirectangular, true},
        // Wide at the equator: the transverse Mercator grid is no good so far from its meridian.
        {-100, -20, 100, 20, 0, 0, MetricGridKind::equirectangular, true},
    };
    for (const auto& c : cases) {
        const MetricGridChoice choice =
            chooseMetricGrid(c.west, c.south, c.east, c.north, c.lon, c.lat);
        EXPECT_EQ(static_cast<int>(choice.kind), static_cast<int>(c.kind))
            << c.south << " " << c.north;
        if (c.kind == MetricGridKind::polarAzimuthal) {
            EXPECT_EQ(choice.north, c.northPole);
        }
        EXPECT_LE(choice.scaleError, choice.equirectangularError);
    }
    EXPECT_NEAR(chooseMetricGrid(10, 77, 14, 79, 12, 78).equirectangularError, 0.0899, 1e-3);
    EXPECT_NEAR(chooseMetricGrid(7, 45.5, 8, 46.5, 7.5, 46).equirectangularError, 0.0088, 1e-3);
}

TEST(SourceReadTest, TheReadTakesTheCoarsestOverviewFineEnoughAndRefusesTooMuch) {
    const std::vector<ReadLevel> halves = {{0, 5000, 4000}, {1, 2500, 2000}, {2, 1250, 1000},
                                           {3, 625, 500}};
    const struct {
        int32_t width, height;
        std::vector<ReadLevel> overviews;
        int32_t modelWidth, modelDepth;
        bool rotated;
        int32_t overview;
    } cases[] = {
        {10000, 8000, halves, 1025, 821, false, 2},   // 1250 x 1000 is the coarsest that serves
        {10000, 8000, halves, 1250, 1000, false, 2},  // one of exactly the model's samples
        {10000, 8000, halves, 1251, 1000, false, 1},  // one sample short across
        {10000, 8000, halves, 5001, 4001, false, -1},
        {10000, 8000, {halves.rbegin(), halves.rend()}, 1025, 821, false, 2},  // any order
        // Geographic cells at 60 degrees: half as many samples across as down are needed.
        {8000, 8000, {{0, 4000, 4000}, {1, 2000, 2000}}, 2000, 4001, false, -1},
        {8000, 8000, {{0, 4000, 4000}, {1, 2000, 2000}}, 2000, 4000, false, 0},
        // An overview halved across and quartered down serves a model of as many samples;
        // rotated, the source's sides are not the model's and the finer span is taken.
        {8000, 8000, {{0, 4000, 2000}}, 4000, 2000, false, 0},
        {8000, 8000, {{0, 4000, 2000}}, 4000, 2000, true, -1},
        {4097, 4097, {}, 1025, 1025, false, -1},
    };
    for (const auto& c : cases) {
        const ReadLevel read = chooseReadLevel(c.width, c.height, c.overviews, c.modelWidth,
                                               c.modelDepth, c.rotated, "dem.tif");
        EXPECT_EQ(read.overview, c.overview) << c.modelWidth << " x " << c.modelDepth;
        if (c.overview < 0) {
            EXPECT_EQ(read.samples(), int64_t{c.width} * c.height);
        }
    }

    // A 16384 x 16384 source is read for any model, one sample more across is not for a
    // small one, and is for a model of a quarter of its samples.
    EXPECT_EQ(readBudget(1025 * 1025), smallestReadBudget);
    EXPECT_EQ(readBudget(int64_t{8919} * 8919), int64_t{4} * 8919 * 8919);
    EXPECT_EQ(chooseReadLevel(16384, 16384, {}, 1025, 1025, false, "a").overview, -1);
    EXPECT_EQ(chooseReadLevel(16385, 16384, {}, 8193, 8193, false, "a").overview, -1);
    try {
        chooseReadLevel(1000000, 1000000, {}, 1025, 1025, false, "huge.vrt");
        ADD_FAILURE() << "a read of 10^12 samples taken";
    } catch (const ImportError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "huge.vrt: 1000000 x 1000000 samples to read, without overviews, for a model "
                  "of 1025 x 1025: more than the 268435456 an import reads (overviews made "
                  "with gdaladdo, a smaller --region or a larger --size bring it within "
                  "reach)");
    }
    try {
        chooseReadLevel(1000000, 1000000, {{0, 500000, 500000}}, 1025, 1025, false, "huge.vrt");
        ADD_FAILURE() << "a read of its only overview taken";
    } catch (const ImportError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("huge.vrt: 500000 x 500000 samples to read (its "
                                                  "coarsest overview fine enough) for a model",
                                                  0),
                  0u);
    }
    EXPECT_THROW(chooseReadLevel(1000000, 1000000, {{0, 900, 900}}, 1025, 1025, false, "a"),
                 ImportError);  // an overview too coarse for the model does not serve
}

}  // namespace
