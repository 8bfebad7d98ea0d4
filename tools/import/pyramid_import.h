// pyramid_import.h - a model imported as a tile pyramid (docs/tiles.md): its heights
// resampled, levelled, scaled, shaded and coloured in strips of rows and handed to the
// pyramid's writer row by row, so that what is held at once grows with the model's side,
// never with its area; and the pyramid's overview as the scene's heightmap and texture.
#pragma once

#include <cstdint>

#include "elevation.h"
#include "import_options.h"
#include "import_report.h"
#include "progress.h"
#include "relief.h"
#include "scene_folder.h"

// The rows a strip takes for a model `width` samples wide: about 16 million samples, at least
// 64 rows. What the import holds at once: the strip's rows as resampled and 130 more each way
// (4 bytes a sample; with gaps in them 10 more, and 8 more while GDAL fills their holes), the
// strip's shading, colours and samples (13 bytes a sample), GDAL's block cache and the
// writer's band of rows a level: 0.7 GB at the peak measured at 16385 samples a side; at
// 131073, reckoned from these, about 1.9 GB at the worst (holes in every strip). With --image,
// 4 bytes a sample of the strip more, which the warper writes into, and its 64 MB.
int32_t pyramidStripRows(int32_t width);

// The pyramid's part of the report for report.plan: its levels, its overview, the world
// unit, the strips' rows; what the grid's line tells.
void describePyramid(ImportReport& report);

// Writes the model of report.plan into folder's tiles/ and its overview as terrain.raw and
// texture.tga, report's pyramid part described; sets the report's heights, gaps, view, texture, pyramid and scene (the scene's
// every word in the overview's world units: its cell is a world unit). Throws ImportError as
// the rest of the import does, and once a signal has come.
void importPyramid(const SourceModel& source, const ReliefLook& look,
                   double exaggeration, SceneFolder& folder, ImportReport& report,
                   const Progress& progress);
