// height_scale.h - the heights as the heightmap's samples: the exaggeration the scene draws
// them at, the metres a step, the world units a step (the scene's vertical=) and each height's
// sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Why the scene draws its heights at the exaggeration it does.
enum class ExaggerationRule {
    asked,      // --exaggeration or --true-scale
    trueScale,  // the relief stands at reliefShareOfShorterSide or more
    raised,     // raised until the relief stands at reliefShareOfShorterSide
    capped,     // the most the default raises: the relief is under that share over
                // largestDefaultExaggeration
    flat,       // no relief at all: the cap
};

// The default's share of the shorter side the relief is raised to, and its bounds.
inline constexpr double reliefShareOfShorterSide = 0.05;
inline constexpr double largestDefaultExaggeration = 10.0;

// clamp(reliefShareOfShorterSide x shorter side / relief, 1, largestDefaultExaggeration),
// both in metres, and the rule that chose it.
double defaultExaggeration(double shorterSideMetres, double reliefMetres,
                           ExaggerationRule& rule);

struct HeightScale {
    int32_t bits = 16;          // a sample's: 8 or 16
    double metresPerStep = 1.0;
    double exaggeration = 1.0;  // as the scene draws the heights: cell metres a world unit
                                // over metres a world unit of height
    ExaggerationRule rule = ExaggerationRule::asked;
    float vertical = 1.0f;      // world units a step, as scene.txt gives it
    int32_t lowestStep = 0;     // the lowest height's sample: above 0 with 16 bits, where the
                                // ground stands clear of the grid
    int32_t topStep = 0;        // the highest height's sample
    // The world heights of the lowest and highest ground, as the viewer computes them.
    double groundUnits() const { return double(float(lowestStep) * vertical); }
    double topUnits() const { return double(float(topStep) * vertical); }
};

// The largest sample of `bits` bits.
inline constexpr int32_t largestSample(int32_t bits) { return bits == 16 ? 65535 : 255; }

// The scale for heights from lowest to highest on cells of cellMetres, the model's shorter
// side shorterSideMetres long. exaggeration 0 asks for the default, the rule of
// defaultExaggeration with either bits. With 8 bits one step is one world unit, so the
// exaggeration sets the metres a step, and one whose heights span more steps than a byte
// holds throws ImportError, with the largest that fits. With 16 bits the samples are laid
// out by raiseGround, which must follow.
HeightScale chooseHeightScale(float lowest, float highest, double cellMetres,
                              double shorterSideMetres, double exaggeration, int32_t bits);

// 16 bits: lays the samples out so that the lowest ground stands at least groundUnits world
// units above the grid's plane and the highest at the top of the 16-bit range (one step
// below it at worst), at the scale's exaggeration: vertical is a float the scene file holds
// exactly, and the metres a step follow from it, so that the scene shows the exaggeration
// as chosen.
void raiseGround(HeightScale& scale, float lowest, float highest, double cellMetres,
                 double groundUnits);

// A height's sample: its steps above the lowest, halves away from zero, from the lowest
// step, within the samples' range; the lowest step for a sample without a height (NaN).
// Inline: it runs once a sample.
inline int32_t heightSample(float height, float lowest, const HeightScale& scale) {
    const double step =
        std::isfinite(height) ? std::round((height - lowest) / scale.metresPerStep) : 0.0;
    return static_cast<int32_t>(
        std::clamp(scale.lowestStep + step, 0.0, double(largestSample(scale.bits))));
}

// The distinct samples the heights are written as, those without a height (gap 1, where gap
// is not null) left out. With 16 bits the scale must have been laid out by raiseGround: the
// samples before it are whole metres, not the heightmap's.
int32_t heightLevels(const float* heights, const uint8_t* gap, size_t count, float lowest,
                     const HeightScale& scale);

// What makes a model look wrong however it is flown: fewer levels than this, terraces...
inline constexpr int32_t fewestLevels = 32;
// ... or relief drawn above this share of the shorter side, needles.
inline constexpr double spikyShareOfShorterSide = 0.25;

// The warnings, each a line for the report's notes, for a model written in `levels` height
// levels whose relief, drawn at `exaggeration`, stands over a shorter side of
// shorterSideMetres.
std::vector<std::string> shapeWarnings(int32_t levels, double reliefMetres, double exaggeration,
                                       double shorterSideMetres);
