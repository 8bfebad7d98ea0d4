// tiled_scene.h - make_terrain's tiled form: a landscape of any size, made row by row and
// written as a tile pyramid with its overview and scene, in memory bounded by its width.
#pragma once

#include <cstdint>
#include <string>

// The heights of a size x size landscape, row by row: value noise over octaves from half the
// map's side down to two samples, each octave hashed from its lattice's places and the seed,
// so that any row can be made alone, on any thread, the same on every system. Heights in
// steps of 1/256 of a world unit, from lowestHeight to highestHeight (ground_colour.h) when
// the overview spans the map in about a thousand units.
class StreamedHeights {
public:
    StreamedHeights(int64_t size, uint64_t seed);
    // Row z's `size` samples.
    void row(int64_t z, uint16_t* out) const;

private:
    int64_t size;
    uint64_t seed;
    int32_t octaves;
    int64_t largestCell;
    double amplitudeSum;
};

// Writes folder/tiles/ (the pyramid), folder/heights.raw and folder/texture.tga (the overview,
// 16-bit samples and its colours), folder/scene.txt and folder/options.txt; the folder is made
// if need be, and tiles/ in it must not hold anything. Reports progress on standard error.
// Returns the exit code: 0 when written, 1 on a failure, said in one line prefixed with
// `tool`.
int writeTiledScene(const std::string& tool, const std::string& folder, int64_t size, uint64_t seed,
                    int threads);
