// tarvok_import.cpp - tarvok-import: an elevation model (any raster GDAL reads) to a scene
// folder the viewer runs as it is. The command around importScene: GDAL set up, the report
// printed as the import learns it, and every failure one line.
#include <cstdio>
#include <exception>

#include <cpl_conv.h>
#include <gdal.h>

#include "app/build_info.h"
#include "gdal_handles.h"
#include "import_options.h"
#include "import_scene.h"
#include "interruption.h"

int main(int argc, char** argv) {
    collectGdalMessages();
    stopOnSignals();
    try {
        const ImportOptions options = parseImportOptions(argc, argv);
        if (options.help || options.version) {
            const bool written =
                options.help ? std::fputs(importUsage, stdout) >= 0
                             : std::printf("tarvok-import %s\n", TARVOK_VERSION) >= 0;
            if (std::fflush(stdout) != 0 || !written) {
                std::fprintf(stderr, "tarvok-import: standard output cannot be written\n");
                return 1;
            }
            return 0;
        }
        GDALAllRegister();
        // The source is read once, front to back, so a large block cache only holds what is
        // done with; a GDAL_CACHEMAX of the user's own still counts.
        if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) GDALSetCacheMax64(64 << 20);
        Progress progress;
        progress.quiet = options.quiet;
        progress.partKnown = [](const ImportReport& report, ReportPart part) {
            std::fputs(reportLines(report, part).c_str(), stdout);
        };
        const ImportReport report = importScene(options, progress);
        if (!options.reportPath.empty()) writeReport(options.reportPath, report);
        GDALDestroyDriverManager();
        return 0;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "tarvok-import: %s\n", error.what());
    }
    return 1;
}
