// tarvok_import.cpp - tarvok-import: an elevation model (any raster GDAL reads) to a scene
// folder the viewer runs as it is. The command around importScene: GDAL set up, the report
// printed as the import learns it, and every failure one line.
#include <csignal>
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
    // Standard output piped into a reader that stops early (head) must not end an import
    // between its renames: its writes fail instead, and the import goes on to its end.
    std::signal(SIGPIPE, SIG_IGN);
    Progress progress;
    try {
        const ImportOptions options = parseImportOptions(argc, argv);
        if (options.help || options.version) {
            const bool written =
                options.help ? std::fputs(importUsage().c_str(), stdout) >= 0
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
        progress.quiet = options.quiet;
        progress.partKnown = [](const ImportReport& report, ReportPart part) {
            std::fputs(reportLines(report, part).c_str(), stdout);
        };
        importScene(options, progress);
        GDALDestroyDriverManager();
        return 0;
    } catch (const std::exception& error) {
        progress.breakBar();
        std::fflush(stdout);
        std::fprintf(stderr, "tarvok-import: %s\n", error.what());
    }
    return 1;
}
