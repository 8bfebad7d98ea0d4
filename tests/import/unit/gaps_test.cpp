// gaps_test.cpp - regions of missing samples classed as small holes or large gaps by span.
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gaps.h"
#include "import_error.h"
#include "interruption.h"

namespace {

// Rows of '.' (a height) and '#' (none) to states, and states back to rows of '.', 'o'
// (a small hole) and 'X' (a large gap).
std::vector<uint8_t> states(const std::vector<std::string>& rows) {
    std::vector<uint8_t> state;
    for (const std::string& row : rows) {
        for (char c : row) state.push_back(c == '#' ? heightMissing : heightKnown);
    }
    return state;
}

std::vector<std::string> picture(const std::vector<uint8_t>& state, size_t width) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < state.size(); i += width) {
        std::string row;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t s = state[i + x];
            row += s == heightKnown ? '.' : s == smallHole ? 'o' : s == largeGap ? 'X' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(GapsTest, ARegionIsSmallWhenItsBoxSpansAtMostTheSpanBothWays) {
    const struct {
        const char* what;
        int32_t spanX, spanZ;
        std::vector<std::string> given, expected;
    } cases[] = {
        {"one sample", 1, 1, {"....", ".#..", "...."}, {"....", ".o..", "...."}},
        {"two across, span 1 and 2", 1, 2, {"....", ".##.", "...."}, {"....", ".XX.", "...."}},
        {"two across within span 2", 2, 1, {"....", ".##.", "...."}, {"....", ".oo.", "...."}},
        {"two down: z has its own span", 2, 1, {"..", "#.", "#.", ".."},
         {"..", "X.", "X.", ".."}},
        // Diagonal neighbours are not joined: each is a region of its own.
        {"diagonal", 1, 1, {"#..", ".#.", "..#"}, {"o..", ".o.", "..o"}},
        // A thin L spans its whole box.
        {"an L", 2, 3, {"#...", "#...", "###."}, {"X...", "X...", "XXX."}},
        {"an L within its box", 3, 3, {"#...", "#...", "###."}, {"o...", "o...", "ooo."}},
        // The last sample of a row and the first of the next are not neighbours.
        {"across a row's end", 1, 1, {"...#", "#...", "...."}, {"...o", "o...", "...."}},
        {"one small and one large", 2, 2, {"#.###", "..#..", "....."},
         {"o.XXX", "..X..", "....."}},
        {"everything missing", 2, 2, {"###", "###"}, {"XXX", "XXX"}},
        {"nothing missing", 1, 1, {"...", "..."}, {"...", "..."}},
    };
    for (const auto& c : cases) {
        const size_t width = c.given[0].size();
        std::vector<uint8_t> state = states(c.given);
        classifyGaps(state, static_cast<int32_t>(width), static_cast<int32_t>(c.given.size()),
                     c.spanX, c.spanZ);
        EXPECT_EQ(picture(state, width), c.expected) << c.what;
    }
}

TEST(GapsTest, TheSpanIsAnEighthOfTheSideAndAtMost64) {
    const struct {
        int32_t samples, span;
    } cases[] = {{2, 1}, {15, 1}, {16, 2}, {97, 12}, {511, 63}, {512, 64}, {1025, 64},
                 {8919, 64}};
    for (const auto& c : cases) EXPECT_EQ(smallHoleSpan(c.samples), c.span) << c.samples;
}

// Rows of digits (heights) and '#' (none) to heights, and heights back to rows, '#' for a NaN.
std::vector<float> heightsOf(const std::vector<std::string>& rows) {
    std::vector<float> heights;
    for (const std::string& row : rows) {
        for (char c : row) {
            heights.push_back(c == '#' ? std::numeric_limits<float>::quiet_NaN()
                                       : static_cast<float>(c - '0'));
        }
    }
    return heights;
}

std::vector<std::string> rowsOf(const std::vector<float>& heights, size_t width) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < heights.size(); i += width) {
        std::string row;
        for (size_t x = 0; x < width; ++x) {
            const float h = heights[i + x];
            row += std::isnan(h) ? '#' : static_cast<char>('0' + static_cast<int>(h));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(GapsTest, AGapTakesTheLowestHeightOnItsRim) {
    const struct {
        const char* what;
        std::vector<std::string> given, expected;
    } cases[] = {
        // The model's lowest, the 1, is not on the gap's rim.
        {"a gap in a slope: its rim's lowest",
         {"12345", "2##56", "34567"}, {"12345", "22256", "34567"}},
        // The rim is the four neighbours: the 1 touches the gap only at a corner.
        {"diagonal neighbours are no rim", {"1999", "9#99", "9999"}, {"1999", "9999", "9999"}},
        {"two gaps, each its own rim", {"5#5", "555", "2#2", "222"}, {"555", "555", "222", "222"}},
        // The outside of a survey: the gap runs along two edges, its rim the border inside.
        {"a gap around a corner", {"###", "#78", "#69"}, {"666", "678", "669"}},
        {"an L, one region", {"9#99", "9#99", "9###", "9994"}, {"9499", "9499", "9444", "9994"}},
        {"nothing missing", {"123", "456"}, {"123", "456"}},
        {"no rim at all: left without a height", {"##", "##"}, {"##", "##"}},
    };
    for (const auto& c : cases) {
        const size_t width = c.given[0].size();
        const int32_t depth = static_cast<int32_t>(c.given.size());
        std::vector<float> heights = heightsOf(c.given);
        std::vector<uint8_t> gap;
        raiseGapsToTheirRim(heights, static_cast<int32_t>(width), depth, gap);
        EXPECT_EQ(rowsOf(heights, width), c.expected) << c.what;
        // The marks are the samples that had no height.
        const std::vector<float> given = heightsOf(c.given);
        ASSERT_EQ(gap.size(), given.size()) << c.what;
        for (size_t i = 0; i < gap.size(); ++i) {
            EXPECT_EQ(gap[i] != 0, std::isnan(given[i])) << c.what << ", sample " << i;
        }
    }
}

// Each step stops inside its walk of one large region once a signal has come (in a child
// process, which the signal's mark does not outlive): one gap of 300 x 300 samples but one.
TEST(GapsDeathTest, EachStepStopsInsideALargeRegionOnASignal) {
    const int32_t side = 300;
    const size_t count = static_cast<size_t>(side) * side;
    const struct {
        const char* what;
        void (*step)();
    } cases[] = {
        {"classifyGaps",
         [] {
             std::vector<uint8_t> state(count, heightMissing);
             state.back() = heightKnown;
             classifyGaps(state, side, side, 64, 64);
         }},
        {"raiseGapsToTheirRim",
         [] {
             std::vector<float> heights(count, std::numeric_limits<float>::quiet_NaN());
             heights.back() = 1.0f;
             std::vector<uint8_t> gap;
             raiseGapsToTheirRim(heights, side, side, gap);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                stopOnSignals();
                std::raise(SIGINT);
                try {
                    c.step();
                } catch (const ImportError&) {
                    std::exit(0);
                }
                std::exit(1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
    }
}

}  // namespace
