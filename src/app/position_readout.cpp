// position_readout.cpp - the ray to the ground, the map's figures and the read-out line.
#include "app/position_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/application.h"
#include "app/keyboard.h"
#include "app/main_loop.h"
#include "app/overlay.h"
#include "app/start_up.h"
#include "terrain/tiled_terrain.h"

namespace {

const double pi = 3.14159265358979323846;
// A step along the ray of this part of its distance moves its point about a pixel at the
// viewer's field of view in a window of 600 pixels or so: finer would find nothing more.
const double stepPerDistance = 1.0 / 512.0;
// Halvings of the last step, which leave the crossing within a thousandth of it.
const int crossingHalvings = 10;

// Whole units, and never "-0".
double whole(double value) { return std::round(value) + 0.0; }

// The distance t is in world units only once the direction has been divided by its length, which
// groundUnderView does before its first call of at(). The sums stay in double and are rounded to
// float last, for the height query.
struct Ray {
    double eye[3];
    double direction[3];  // of unit length
    Vector3 at(double t) const {
        return Vector3(static_cast<float>(eye[0] + t * direction[0]),
                       static_cast<float>(eye[1] + t * direction[1]),
                       static_cast<float>(eye[2] + t * direction[2]));
    }
};

// A point where the terrain has no height counts as not below, so a march passes over gaps and
// edges; a point exactly on the surface counts as below.
bool belowGround(HeightQuery heightAt, const Vector3& p, float& ground) {
    return heightAt(p.x, p.z, ground) && p.y <= ground;
}

// What the line was last made for.
struct Shown {
    bool valid = false;
    Vector3 eye;
    Vector3 target;
    float exaggeration = 0.0f;
    size_t residentTiles = 0;
};
Shown shown;

}  // namespace

double headingOf(double dx, double dz) {
    // Without this, atan2(0, -0.0) would give 180 degrees for no direction.
    if (dx == 0.0 && dz == 0.0) return 0.0;
    // With the arguments in this order the angle runs clockwise from -z: (1, 0) gives 90, and (-1,
    // 0) gives -90, which becomes 270.
    const double degrees = std::atan2(dx, -dz) * 180.0 / pi;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

bool groundUnderView(const Vector3& eye, const Vector3& target, float reach, float step,
                     HeightQuery heightAt, Vector3& point) {
    Ray ray{{double(eye.x), double(eye.y), double(eye.z)},
            {double(target.x) - eye.x, double(target.y) - eye.y, double(target.z) - eye.z}};
    const double length = std::sqrt(ray.direction[0] * ray.direction[0] +
                                    ray.direction[1] * ray.direction[1] +
                                    ray.direction[2] * ray.direction[2]);
    float ground = 0.0f;
    // A step of 0 would never leave the eye, since the growing part of the step is 0 there too. An
    // eye at or under the ground has no crossing from above to find, so it takes the fallback.
    if (length > 0.0 && std::isfinite(length) && step > 0.0f &&
        !belowGround(heightAt, eye, ground)) {
        for (double& d : ray.direction) d /= length;
        double above = 0.0;
        while (above < reach) {
            // With a step of 0.5 the stride stays 0.5 up to a distance of 256, then grows: at 1024
            // it is 2. The cap at reach makes the last sample land on it and ends the loop.
            const double next = std::min(double(reach), above + std::max(double(step),
                                                                         above * stepPerDistance));
            if (!belowGround(heightAt, ray.at(next), ground)) {
                above = next;
                continue;
            }
            // The crossing stays between the two ends: `above` was not below ground, `below` was.
            // Ten halvings of a stride of 2 leave about 0.002.
            double below = next;
            for (int i = 0; i < crossingHalvings; ++i) {
                const double middle = (above + below) / 2.0;
                (belowGround(heightAt, ray.at(middle), ground) ? below : above) = middle;
            }
            // The `below` end is used because the terrain had a height there. The height is asked
            // for again, as the last query may have been for another point.
            const Vector3 hit = ray.at(below);
            if (heightAt(hit.x, hit.z, ground)) {
                point = Vector3(hit.x, ground, hit.z);
                return true;
            }
            break;
        }
    }
    if (heightAt(eye.x, eye.z, ground)) {
        point = Vector3(eye.x, ground, eye.z);
        return true;
    }
    point = eye;
    return false;
}

void formatPositionLine(const double map[5], double x, double z, bool ground, double y,
                        double heading, char* out, size_t size) {
    const double easting = whole(map[0] + x * map[2]);
    // Northing falls as z grows: with Y0 4070000 and CELL 30, z = 10 gives 4069700.
    const double northing = whole(map[1] - z * map[2]);
    int degrees = static_cast<int>(whole(heading));
    // A heading of 359.6 rounds to 360 and is shown as 000.
    if (degrees >= 360 || degrees < 0) degrees = 0;
    if (ground) {
        std::snprintf(out, size, "E %.0f N %.0f | %.0f m | %03d deg", easting, northing,
                      whole(map[3] + y * map[4]), degrees);
    } else {
        std::snprintf(out, size, "E %.0f N %.0f | %03d deg", easting, northing, degrees);
    }
}

void takePositionKey() {
    // Taken before the scene is looked at, so presses made without a map are used up and cannot
    // toggle the line later.
    const int presses = keyboard.takePresses(virtualKeyH, false);
    if (presses % 2 == 1 && sceneComplete && scene.hasMap) {
        application.showPosition = !application.showPosition;
    }
}

void updatePositionLine() {
    if (!application.showPosition || !sceneComplete || !scene.hasMap) {
        overlay.position[0] = '\0';
        // The text is now empty, so showing it again must rebuild it even if the camera has not
        // moved.
        shown.valid = false;
        return;
    }
    const Camera& camera = application.camera;
    const size_t resident = tiledTerrain.loaded() ? tiledTerrain.cache.tiles.size() : 0;
    if (shown.valid && shown.eye.x == camera.position.x && shown.eye.y == camera.position.y &&
        shown.eye.z == camera.position.z && shown.target.x == camera.view.x &&
        shown.target.y == camera.view.y && shown.target.z == camera.view.z &&
        shown.exaggeration == application.exaggeration && shown.residentTiles == resident) {
        return;
    }
    shown = Shown{true, camera.position, camera.view, application.exaggeration, resident};
    // Half the finest sample spacing: a sample apart in the patches and the map, the
    // pyramid's level 0 apart in its tiles.
    const float step = tiledTerrain.loaded()
                           ? static_cast<float>(std::min(tiledTerrain.scaleX,
                                                         tiledTerrain.scaleZ) / 2.0)
                           : 0.5f;
    Vector3 point;
    const bool ground = groundUnderView(camera.position, camera.view,
                                        static_cast<float>(application.viewDistance), step,
                                        groundUnder, point);
    const Vector3 direction = camera.view - camera.position;
    // The height is divided by the exaggeration first: 100 drawn at 2 is 50. The heading comes
    // from the camera, so it holds even when the point is the one under the eye.
    formatPositionLine(scene.map, point.x, point.z, ground,
                       double(point.y) / double(application.exaggeration),
                       headingOf(direction.x, direction.z), overlay.position,
                       sizeof overlay.position);
}
