// surface_height.h - the height of the drawn terrain at a point of its grid, by the very
// triangles the patches and the chunks are drawn as, for the camera's ground clearance.
#pragma once

#include <cmath>
#include <cstdint>

#include "terrain/chunk_layout.h"

// The height at (fx, fz), each 0 to 1 across a quad, of the two triangles it is drawn as:
// corners a (0, 0), b (1, 0), c (0, 1) and d (1, 1), cut from a to d along the main diagonal
// (patch_layout.h and chunk_layout.h cut alike) or else from b to c.
inline double heightInQuad(double a, double b, double c, double d, double fx, double fz,
                           bool mainDiagonal) {
    if (mainDiagonal) {
        return fz > fx ? a + fz * (c - a) + fx * (d - c) : a + fx * (b - a) + fz * (d - b);
    }
    return fx + fz <= 1.0 ? a + fx * (b - a) + fz * (c - a)
                          : d + (1.0 - fx) * (c - d) + (1.0 - fz) * (b - d);
}

// One axis of a grid whose vertex k stands at sample min(k * step, last): the quad holding
// sample place u (0 <= u <= last, last > 0) and how far across it u lies. The quad ending on
// the last sample is taken for u = last, so that the quad always has a width.
struct QuadSpan {
    int64_t quad = 0;
    double across = 0.0;
};

inline QuadSpan quadSpanAt(double u, int64_t step, int64_t last) {
    QuadSpan span;
    span.quad = static_cast<int64_t>(std::floor(u / double(step)));
    if (span.quad * step >= last && span.quad > 0) --span.quad;
    const int64_t low = span.quad * step;
    const int64_t high = low + step < last ? low + step : last;
    span.across = (u - double(low)) / double(high - low);
    return span;
}

// The height at sample place (u, v) of a level of detail whose vertices stand every `step`
// samples (a map of lastColumn + 1 x lastRow + 1 samples): `heightOf(i, j)` gives the height
// of the level's vertex (i, j), its quad (i, j) cut as chunk_layout.h says.
template <typename HeightOf>
double levelSurfaceHeight(double u, double v, int64_t step, int64_t lastColumn, int64_t lastRow,
                          const HeightOf& heightOf) {
    const QuadSpan x = quadSpanAt(u, step, lastColumn);
    const QuadSpan z = quadSpanAt(v, step, lastRow);
    return heightInQuad(heightOf(x.quad, z.quad), heightOf(x.quad + 1, z.quad),
                        heightOf(x.quad, z.quad + 1), heightOf(x.quad + 1, z.quad + 1), x.across,
                        z.across, quadCutAlongMainDiagonal(x.quad, z.quad));
}
