// gaps_test.cpp - regions of missing samples classed as small holes or large gaps by span, and
// the gaps filled from their nearest heights.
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

TEST(GapsTest, AGapIsFilledFromItsNearestHeightsFrontByFront) {
    const struct {
        const char* what;
        std::vector<std::string> given, expected;
    } cases[] = {
        // Each the mean of its known neighbours: the slope runs on into the gap, where the
        // rim's lowest, the 2, would leave a step.
        {"a gap in a slope", {"12345", "3##46", "34567"}, {"12345", "33446", "34567"}},
        // Each end of a wide gap takes the height beside it, not the rim's lowest.
        {"a wide gap", {"1####5"}, {"111555"}},
        // The second front leans on the first: the middle is the mean of its filled sides.
        {"a second front", {"9###1"}, {"99511"}},
        // The neighbours are the four: the 1 touches the gap only at a corner.
        {"diagonal neighbours are none", {"1999", "9#99", "9999"}, {"1999", "9999", "9999"}},
        {"two gaps, each from its own rim", {"5#5", "2#2"}, {"555", "222"}},
        // The outside of a survey, along two edges: the corner from the samples filled first.
        {"a gap around a corner", {"###", "#78", "#69"}, {"778", "778", "669"}},
        {"nothing missing", {"123", "456"}, {"123", "456"}},
        {"no rim at all: left without a height", {"##", "##"}, {"##", "##"}},
    };
    for (const auto& c : cases) {
        const size_t width = c.given[0].size();
        const int32_t depth = static_cast<int32_t>(c.given.size());
        std::vector<float> heights = heightsOf(c.given);
        std::vector<uint8_t> gap;
        fillGapsFromNearestHeights(heights, static_cast<int32_t>(width), depth, gap);
        EXPECT_EQ(rowsOf(heights, width), c.expected) << c.what;
        // The marks are the samples that had no height, whole numbers filled exactly.
        const std::vector<float> given = heightsOf(c.given);
        ASSERT_EQ(gap.size(), given.size()) << c.what;
        for (size_t i = 0; i < gap.size(); ++i) {
            EXPECT_EQ(gap[i] != 0, std::isnan(given[i])) << c.what << ", sample " << i;
            if (!std::isnan(heights[i])) {
                EXPECT_EQ(heights[i], std::floor(heights[i])) << c.what << ", sample " << i;
            }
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
        {"fillGapsFromNearestHeights",
         [] {
             std::vector<float> heights(count, std::numeric_limits<float>::quiet_NaN());
             heights.back() = 1.0f;
             std::vector<uint8_t> gap;
             fillGapsFromNearestHeights(heights, side, side, gap);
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
