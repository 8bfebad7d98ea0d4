// gaps_test.cpp - regions of missing samples classed as small holes or large gaps by span.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gaps.h"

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

}  // namespace
