// seeded_random.h - the seeded generator behind everything our tools and the benchmark make at
// random: the same seed gives the same numbers on every platform and compiler.
#pragma once

#include <cstdint>

// splitmix64: small, fast, and defined entirely by integer arithmetic.
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : state(seed) {}

    uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [-1, 1), from the top 53 bits.
    double symmetric() { return static_cast<double>(next() >> 11) * 0x1p-52 - 1.0; }

    // Uniform in [low, high), from the top 53 bits.
    double uniform(double low, double high) {
        return low + (high - low) * (static_cast<double>(next() >> 11) * 0x1p-53);
    }

private:
    uint64_t state;
};
