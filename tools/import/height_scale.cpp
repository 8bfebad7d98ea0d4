// height_scale.cpp - choosing the exaggeration and the steps, and laying 16-bit samples out.
#include "height_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "import_error.h"
#include "message_number.h"

// Turns a model's range of heights into a scale for the heightmap's samples, and judges the
// result. chooseHeightScale settles the exaggeration, as given or from defaultExaggeration; with 8
// bits layBytes completes the scale there, while with 16 bits raiseGround has to lay out the steps
// next. heightLevels can then count the distinct samples, a count shapeWarnings weighs along with
// the drawn relief. The HeightScale handed from call to call carries all the state.
double defaultExaggeration(double shorterSideMetres, double reliefMetres,
                           ExaggerationRule& rule) {
    if (!(reliefMetres > 0.0)) {
        rule = ExaggerationRule::flat;
        return largestDefaultExaggeration;
    }
    // A shorter side of 10000 m wants 500 m of relief: 200 m gives 2.5 and is raised, 800 m gives
    // 0.625 and stays at 1, 20 m gives 25 and is capped at 10.
    const double raised = reliefShareOfShorterSide * shorterSideMetres / reliefMetres;
    if (raised <= 1.0) {
        rule = ExaggerationRule::trueScale;
        return 1.0;
    }
    if (raised >= largestDefaultExaggeration) {
        rule = ExaggerationRule::capped;
        return largestDefaultExaggeration;
    }
    rule = ExaggerationRule::raised;
    return raised;
}

namespace {

// 8 bits: a step is a world unit, and a world unit a cell, so the exaggeration sets the
// metres a step.
void layBytes(HeightScale& scale, double range, double cellMetres) {
    // Cells of 30 m at 2 times true scale make a step 15 m: a range of 3000 m takes 200 steps, one
    // of 4500 m would take 300 and throws.
    scale.metresPerStep = cellMetres / scale.exaggeration;
    const double steps = range / scale.metresPerStep;
    // The margin lets through a range of exactly 255 steps that the divisions round a hair above.
    if (steps > 255.0 + 1e-9) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "at %g times true scale the heights span %s steps, more than the 255 "
                      "a byte holds: at most --exaggeration %.4g here (or a smaller --size)",
                      scale.exaggeration, messageNumber(steps, 0).c_str(),
                      std::floor(255.0 * cellMetres / range * 1e4) / 1e4);
        throw ImportError(text);
    }
    scale.topStep = static_cast<int32_t>(std::clamp(std::round(steps), 0.0, 255.0));
}

}  // namespace

HeightScale chooseHeightScale(float lowest, float highest, double cellMetres,
                              double shorterSideMetres, double exaggeration, int32_t bits) {
    const double range = static_cast<double>(highest) - lowest;
    HeightScale scale;
    scale.bits = bits;
    if (exaggeration == 0.0) {
        scale.exaggeration = defaultExaggeration(shorterSideMetres, range, scale.rule);
    } else {
        scale.exaggeration = exaggeration;
        scale.rule = ExaggerationRule::asked;
    }
    // With 16 bits the steps and vertical keep their defaults here: they depend on the ground's
    // height, which raiseGround is given.
    if (bits == 8) layBytes(scale, range, cellMetres);
    return scale;
}

void raiseGround(HeightScale& scale, float lowest, float highest, double cellMetres,
                 double groundUnits) {
    const double range = static_cast<double>(highest) - lowest;
    const double reliefUnits = range * scale.exaggeration / cellMetres;
    // One step short of the range: the lowest step is rounded up below, so that the ground
    // stands at least as high as asked, and the top still fits.
    const double vertical = (groundUnits + reliefUnits) / 65534.0;
    float stored = static_cast<float>(vertical);
    // The cast may round down, and a smaller step would need more than 65534 of them to reach the
    // top, so the next float up is taken.
    if (double(stored) < vertical) stored = std::nextafter(stored, 2.0f * stored + 1.0f);
    scale.vertical = stored;
    scale.metresPerStep = double(stored) * cellMetres / scale.exaggeration;
    // Ground of 20 units under relief of 200 gives a vertical of about 0.003357: the ground's
    // 5957.6 steps become 5958, the range adds 59576, and the top lands on 65534. The lower bound
    // of 1 keeps the lowest sample above 0 even when no ground is asked for.
    scale.lowestStep = static_cast<int32_t>(
        std::clamp(std::ceil(groundUnits / double(stored)), 1.0, 65535.0));
    scale.topStep = static_cast<int32_t>(std::clamp(
        scale.lowestStep + std::round(range / scale.metresPerStep), 0.0, 65535.0));
}

int32_t heightLevels(const float* heights, const uint8_t* gap, size_t count, float lowest,
                     const HeightScale& scale) {
    std::vector<bool> seen(static_cast<size_t>(largestSample(scale.bits)) + 1, false);
    int32_t levels = 0;
    for (size_t i = 0; i < count; ++i) {
        // heightSample would turn a non-finite height into the lowest step, which could count a
        // level that no height has.
        if ((gap != nullptr && gap[i] != 0) || !std::isfinite(heights[i])) continue;
        const size_t sample = static_cast<size_t>(heightSample(heights[i], lowest, scale));
        if (!seen[sample]) {
            seen[sample] = true;
            ++levels;
        }
    }
    return levels;
}

std::vector<std::string> shapeWarnings(int32_t levels, double reliefMetres, double exaggeration,
                                       double shorterSideMetres) {
    std::vector<std::string> warnings;
    char line[256];
    if (levels < fewestLevels) {
        std::snprintf(line, sizeof line,
                      "warning: flat: the heights take %d level%s in the heightmap, under %d: "
                      "the model shows as terraces or a plane",
                      levels, levels == 1 ? "" : "s", fewestLevels);
        warnings.push_back(line);
    }
    // Relief of 600 m drawn 5 times over a 10000 m side has a share of 0.3, so the line advises
    // staying below 5 x 0.25 / 0.3, about 4.17.
    const double share = reliefMetres * exaggeration / shorterSideMetres;
    if (shorterSideMetres > 0.0 && share > spikyShareOfShorterSide) {
        std::snprintf(line, sizeof line,
                      "warning: spiky: the relief stands at %s %% of the shorter side, over "
                      "%.0f %%: the model shows as needles (--exaggeration below %.3g)",
                      messageNumber(100.0 * share, 0).c_str(), 100.0 * spikyShareOfShorterSide,
                      exaggeration * spikyShareOfShorterSide / share);
        warnings.push_back(line);
    }
    return warnings;
}
