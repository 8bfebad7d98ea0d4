// gaps.h - the samples without a height, classed as holes to fill or gaps to leave.
#pragma once

#include <cstdint>
#include <vector>

// The state of each sample of a width x depth grid, north row first.
enum GapState : uint8_t {
    heightKnown,
    heightMissing,
    gapVisiting,  // within classifyGaps only
    smallHole,    // missing, in a region small enough to fill
    largeGap,     // missing, in a region left without a height
};

// The most samples a hole may span along a side of `samples` to be filled: 64, and an eighth
// of the side, but at least one: a void in the data, not the sea or the outside of a survey.
int32_t smallHoleSpan(int32_t samples);

// Marks each 4-connected region of heightMissing samples smallHole when it spans at most
// spanX samples along x and spanZ along z, largeGap when it spans more. Two walks a region,
// so that only their fronts are held, never a whole region's list. Throws the interruption's
// ImportError once a signal has come.
void classifyGaps(std::vector<uint8_t>& state, int32_t width, int32_t depth, int32_t spanX,
                  int32_t spanZ);

// Gives each 4-connected region of samples without a height (NaN) of a width x depth grid the
// lowest height on its rim, the samples beside it that have one: a gap then lies at the height
// of the land around it, and its walls are no taller than that land. Marks the samples it
// gave a height in `gap` (1 for them, 0 for the rest), which it sizes to the grid. A region
// without a rim (a grid without any height) keeps its NaN. Two walks a region, and stops on a
// signal, as classifyGaps.
void raiseGapsToTheirRim(std::vector<float>& heights, int32_t width, int32_t depth,
                         std::vector<uint8_t>& gap);
