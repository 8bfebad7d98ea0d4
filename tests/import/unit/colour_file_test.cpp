// colour_file_test.cpp - the user's colour table read from its text, and its faults.
#include <string>

#include <gtest/gtest.h>

#include "colour_file.h"
#include "import_error.h"
#include "relief_plan.h"

namespace {

// Gives the message of the ImportError that parsing the text throws, or an empty string when it
// parses. Another kind of exception is not caught here and fails the test that called.
std::string errorOf(const std::string& text) {
    try {
        parseColourTable(text, "c.txt");
    } catch (const ImportError& error) {
        return error.what();
    }
    return "";
}

TEST(ColourFileTest, StopsPercentagesNodataAndCommentsAreRead) {
    const UserColourTable table = parseColourTable(
        "# sea to snow\r\n"
        "\n"
        "nv 10 20 30\n"
        "-11000, 0, 0, 80\n"
        "0%\t0:128:255:0\n"  // every separator GDAL takes; the alpha dropped
        "  // another comment\n"
        "50% 200 200 200 255\n"
        "1.5e3 255 255 255",  // the last line without its newline
        "c.txt");
    EXPECT_EQ(table.file, "c.txt");
    // An ASSERT, not an EXPECT: the lines below index up to stops[3], which must not be reached
    // with fewer stops. The nv line, the comments and the blank line add none.
    ASSERT_EQ(table.stops.size(), 4u);
    EXPECT_FALSE(table.stops[0].percent);
    EXPECT_EQ(table.stops[0].at, -11000.0);
    EXPECT_EQ(table.stops[0].blue, 80);
    EXPECT_TRUE(table.stops[1].percent);
    EXPECT_EQ(table.stops[1].at, 0.0);
    EXPECT_EQ(table.stops[1].red, 0);
    EXPECT_EQ(table.stops[1].green, 128);
    EXPECT_EQ(table.stops[1].blue, 255);
    EXPECT_TRUE(table.stops[2].percent);
    // A percentage is kept as written, since the table knows no heights yet. colourTableText
    // resolves it below against the range it is given: 100 + 0.5 * (300 - 100) = 200.
    EXPECT_EQ(table.stops[2].at, 50.0);
    EXPECT_EQ(table.stops[3].at, 1500.0);
    EXPECT_TRUE(table.hasNodata);
    // The three channels packed into one number, two decimal digits each: 10, 20, 30 give 102030,
    // so a swapped channel shows too.
    EXPECT_EQ(table.nodata[0] * 10000 + table.nodata[1] * 100 + table.nodata[2], 102030);

    // For GDAL: percentages of 100 m to 300 m made heights, heights as given, no-data grey
    // (the texture lays the user's on itself).
    EXPECT_EQ(colourTableText(table, 100.0f, 300.0f),
              "-11000 0 0 80\n100 0 128 255\n200 200 200 200\n1500 255 255 255\n"
              "nv 128 128 128\n");
    const UserColourTable plain = parseColourTable("10 1 2 3\n", "c.txt");
    EXPECT_FALSE(plain.hasNodata);
}

TEST(ColourFileTest, EachFaultNamesTheFileAndTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "--colors c.txt: no colour stop"},
        {"# only a comment\n\n", "--colors c.txt: no colour stop"},
        {"nv 0 0 0\n", "--colors c.txt: no colour stop"},
        {"0 0 0 0\n1 2 3\n", "--colors c.txt line 2: '1 2 3' is not a stop"},
        {"0 0 0 0 0 0\n", "--colors c.txt line 1: '0 0 0 0 0 0' is not a stop"},
        {"\n\nlow 0 0 0\n", "--colors c.txt line 3: 'low' is not a height, a percentage"},
        {"nan 0 0 0\n", "--colors c.txt line 1: 'nan' is not a height"},
        {"inf 0 0 0\n", "--colors c.txt line 1: 'inf' is not a height"},
        {"% 0 0 0\n", "--colors c.txt line 1: '%' is not a height"},
        {"10%% 0 0 0\n", "--colors c.txt line 1: '10%%' is not a height"},
        {"0 256 0 0\n", "--colors c.txt line 1: colour value '256' is not a whole number"},
        {"0 0 -1 0\n", "--colors c.txt line 1: colour value '-1' is not a whole number"},
        {"0 0 0 0.5\n", "--colors c.txt line 1: colour value '0.5' is not a whole number"},
        {"0 0 0 0 300\n", "--colors c.txt line 1: colour value '300' is not a whole number"},
        {"nv 0 0 x\n", "--colors c.txt line 1: colour value 'x' is not a whole number"},
        // A palette of another program: one line, the line's control characters shown as ?.
        {"0 0 0 0\n0\t255\x1b 0 0 100 0 0 255\n", "--colors c.txt line 2: '0?255? 0 0 100 0 0"},
    };
    for (const auto& c : cases) {
        const std::string error = errorOf(c.text);
        // rfind from position 0 can match only at the start, so this is a prefix test. The empty
        // string errorOf returns for a text that parsed gives npos and fails here.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
