// height_scale.h - the heights as the heightmap's bytes: metres a step, from the relief and
// the cells' size, and each height's step.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

struct HeightScale {
    double metresPerStep = 1.0;
    double exaggeration = 1.0;  // as the scene draws the heights: cell metres / metres a step
    int32_t topStep = 0;        // the highest sample's byte
};

// The scale for heights from lowest to highest on cells of cellMetres: with exaggeration 0
// they fill 0 to 255 (a flat model: one step a cell), otherwise one step is cellMetres /
// exaggeration. Throws ImportError, with the largest exaggeration that fits, when the heights
// would span more steps than a byte holds.
HeightScale chooseHeightScale(float lowest, float highest, double cellMetres,
                              double exaggeration);

// A height's byte: its steps above the lowest, halves away from zero, within 0 to 255; 0 for
// a sample without a height (NaN). Inline: it runs once a sample.
inline uint8_t heightStep(float height, float lowest, double metresPerStep) {
    const double step = std::isfinite(height) ? std::round((height - lowest) / metresPerStep) : 0.0;
    return static_cast<uint8_t>(std::clamp(step, 0.0, 255.0));
}
