// import_scene.h - the importer as a library: an elevation model to a scene folder.
#pragma once

#include "import_options.h"
#include "import_report.h"
#include "progress.h"

// Reads options.input and writes the scene folder options.outDir, whole or not at all.
// Prints nothing itself: progress shows the bars of long steps and hears each part of the
// report as it becomes known. GDAL must be set up (its drivers registered) first. Throws
// ImportError for anything the user can act on, with whatever was staged removed.
ImportReport importScene(const ImportOptions& options, const Progress& progress);
