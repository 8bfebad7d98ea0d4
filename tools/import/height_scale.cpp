// height_scale.cpp - choosing the metres a height step and mapping heights to bytes.
#include "height_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "import_error.h"

HeightScale chooseHeightScale(float lowest, float highest, double cellMetres,
                              double exaggeration) {
    HeightScale scale;
    const double range = static_cast<double>(highest) - lowest;
    if (exaggeration == 0.0) {
        scale.metresPerStep = range > 0.0 ? range / 255.0 : cellMetres;
        scale.exaggeration = cellMetres / scale.metresPerStep;
    } else {
        scale.exaggeration = exaggeration;
        scale.metresPerStep = cellMetres / exaggeration;
        const double steps = range / scale.metresPerStep;
        if (steps > 255.0 + 1e-9) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "at %g times true scale the heights span %.0f steps, more than the 255 "
                          "a byte holds: at most --exaggeration %.4g here (or a smaller --size)",
                          exaggeration, steps, std::floor(255.0 * cellMetres / range * 1e4) / 1e4);
            throw ImportError(text);
        }
    }
    scale.topStep = static_cast<int32_t>(
        std::clamp(std::round(range / scale.metresPerStep), 0.0, 255.0));
    return scale;
}
