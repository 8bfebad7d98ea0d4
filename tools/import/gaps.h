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

// Gives each sample without a height (NaN) of a width x depth grid a height from its nearest
// samples that have one, front by front: the samples beside the known ones first, each the mean
// of its known neighbours (up, down, left, right), then the samples beside those, each the mean
// of its neighbours filled before it, and so on. The surface runs on level from a gap's rim,
// without a step at it, so that where the viewer cuts the gap out (holes=1) its edge shows no
// wall; each filled height lies between the lowest and highest of its gap's rim. Marks the
// samples it gave a height in `gap` (1 for them, 0 for the rest), which it sizes to the grid. A
// grid without any height keeps its NaN. Stops on a signal, as classifyGaps.
void fillGapsFromNearestHeights(std::vector<float>& heights, int32_t width, int32_t depth,
                                std::vector<uint8_t>& gap);
