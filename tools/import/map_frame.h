// map_frame.h - where an imported scene lies on the map: its map= word (the map coordinates of
// world x = 0, z = 0, the map units a world unit, the metres of height at y = 0 and a world
// unit of y) and the crs.txt beside scene.txt that names the coordinate system.
#pragma once

#include <string>

#include "app/scene_file.h"
#include "grid_plan.h"
#include "height_scale.h"

// The file beside scene.txt that names the map's coordinate system.
inline constexpr const char* crsFileName = "crs.txt";

// Sets the scene's map= word for heights laid out by `scale` from `lowest` metres on the
// plan's grid, worldUnitCells of its cells a world unit (1, or a pyramid's overview's cells
// along x): world (0, 0) is the centre of the grid's first (north-west) sample, a world unit
// of x and z the cells' size in the grid's units, and a height h metres stands at
// y = (h - Z0) / ZSTEP, as the viewer draws a sample s at y = s x vertical. scene.vertical
// must hold what the scene draws.
void placeOnMap(SceneFile& scene, const GridPlan& plan, double worldUnitCells, float lowest,
                const HeightScale& scale);

// crs.txt's text for a coordinate system given as WKT: a line naming it, its authority's code
// first where it has one ("EPSG:32632 WGS 84 / UTM zone 32N"), the datum after a name of our
// own ("local equirectangular, WGS 84"), then the WKT itself. "" for an empty WKT or one GDAL
// does not read.
std::string crsFileText(const std::string& wkt);
