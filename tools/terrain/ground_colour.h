// ground_colour.h - the landscape's colours by height and slope, and the range of heights they
// are laid over: one statement for make_terrain's textures, fractal and tiled alike.
#pragma once

#include <cmath>

// World units: the lowest and highest ground the generators make.
inline constexpr double lowestHeight = 12.0;
inline constexpr double highestHeight = 150.0;

struct Colour {
    double r;
    double g;
    double b;
};

inline Colour mix(const Colour& a, const Colour& b, double t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline double smoothStep(double from, double to, double value) {
    double t = (value - from) / (to - from);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

// Sand low down, grass, then forest, rock and snow on the tops; bare rock on steep ground.
inline Colour groundColour(double height, double steepness) {
    const Colour sand = {176, 158, 108};
    const Colour grass = {92, 140, 52};
    const Colour forest = {44, 88, 42};
    const Colour rock = {124, 112, 100};
    const Colour snow = {240, 240, 246};
    const double unit = (height - lowestHeight) / (highestHeight - lowestHeight);
    Colour c = mix(sand, grass, smoothStep(0.03, 0.10, unit));
    c = mix(c, forest, smoothStep(0.25, 0.45, unit));
    c = mix(c, rock, smoothStep(0.55, 0.70, unit));
    c = mix(c, snow, smoothStep(0.78, 0.86, unit));
    return mix(c, rock, smoothStep(0.9, 1.6, steepness));
}

inline unsigned char toByte(double v) {
    const long rounded = std::lround(v);
    return static_cast<unsigned char>(rounded < 0 ? 0 : (rounded > 255 ? 255 : rounded));
}
