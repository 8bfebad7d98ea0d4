// map_frame.cpp - the map= word's five numbers and crs.txt's name line.
#include "map_frame.h"

#include <ogr_srs_api.h>

void placeOnMap(SceneFile& scene, const GridPlan& plan, double worldUnitCells, float lowest,
                const HeightScale& scale) {
    scene.hasMap = true;
    scene.map[0] = plan.minX + 0.5 * plan.cell;
    scene.map[1] = plan.maxY - 0.5 * plan.cell;
    scene.map[2] = plan.cell * worldUnitCells;
    // A sample s holds the height lowest + (s - lowestStep) x metresPerStep, drawn at
    // y = s x vertical.
    scene.map[3] = double(lowest) - scale.lowestStep * scale.metresPerStep;
    scene.map[4] = scale.metresPerStep / double(scene.vertical);
}

std::string crsFileText(const std::string& wkt) {
    if (wkt.empty()) return "";
    OGRSpatialReferenceH srs = OSRNewSpatialReference(wkt.c_str());
    if (srs == nullptr) return "";
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    const char* name = OSRGetName(srs);
    const char* datum = OSRGetAttrValue(srs, "GEOGCS", 0);
    const bool coded = authority != nullptr && code != nullptr;
    std::string line = coded ? std::string(authority) + ":" + code + " " : std::string();
    line += name != nullptr ? name : "unnamed";
    if (!coded && datum != nullptr) line += std::string(", ") + datum;
    OSRDestroySpatialReference(srs);
    return line + "\n" + wkt + "\n";
}
