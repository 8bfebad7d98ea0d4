// flight.h - the benchmark's seeded flight: the same camera path over any map, for every frame
// path it times.
#pragma once

#include <cmath>
#include <cstdint>

#include "camera/camera.h"
#include "seeded_random.h"

// The seed every flight of the benchmark is flown with.
inline constexpr uint64_t benchFlightSeed = 20240611;

// From one corner of the map (or of the part drawn) to the other along the diagonal, weaving
// to either side and up and down, looking ahead and down at the ground.
class Flight {
public:
    // Over the square from 0 to extent on x and z.
    Flight(uint64_t seed, double extent) : extent(extent) {
        // Our seeded generator: the flight is the same on every machine.
        SeededRandom random(seed);
        for (Wave& w : sway) w = wave(random, 40, 160, 1, 4);
        for (Wave& w : rise) w = wave(random, 10, 40, 1, 5);
        for (Wave& w : nod) w = wave(random, 0.05, 0.12, 2, 6);
    }

    // u from 0 to 1.
    void place(Camera& camera, double u) const {
        double eye[3];
        at(u, eye);
        double ahead[3];
        at(u + 0.002, ahead);
        double dx = ahead[0] - eye[0];
        double dz = ahead[2] - eye[2];
        const double length = std::sqrt(dx * dx + dz * dz);
        dx /= length;
        dz /= length;
        const double pitch = 0.35 + sum(nod, u);  // radians below the horizon
        const double target[3] = {eye[0] + 100 * std::cos(pitch) * dx,
                                  eye[1] - 100 * std::sin(pitch),
                                  eye[2] + 100 * std::cos(pitch) * dz};
        camera.place(static_cast<float>(eye[0]), static_cast<float>(eye[1]),
                     static_cast<float>(eye[2]), static_cast<float>(target[0]),
                     static_cast<float>(target[1]), static_cast<float>(target[2]), 0, 1, 0);
    }

private:
    static constexpr double pi = 3.14159265358979323846;

    struct Wave {
        double amplitude;
        double cycles;
        double phase;
    };

    static Wave wave(SeededRandom& random, double lowest, double highest, double fewest,
                     double most) {
        Wave w;
        w.amplitude = random.uniform(lowest, highest);
        w.cycles = random.uniform(fewest, most);
        w.phase = random.uniform(0, 2 * pi);
        return w;
    }

    static double sum(const Wave (&waves)[3], double u) {
        double s = 0.0;
        for (const Wave& w : waves) {
            s += w.amplitude * std::sin(2 * pi * w.cycles * u + w.phase);
        }
        return s;
    }

    void at(double u, double (&p)[3]) const {
        const double along = 0.05 * extent + 0.9 * extent * u;
        const double aside = sum(sway, u) / std::sqrt(2.0);
        p[0] = along + aside;
        p[1] = 210 + sum(rise, u);
        p[2] = along - aside;
    }

    double extent;
    Wave sway[3];
    Wave rise[3];
    Wave nod[3];
};

