// gdal_support.h - how the importer's steps fail, report progress and stop when asked, and
// the few GDAL objects they all make.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <cpl_progress.h>
#include <cpl_string.h>
#include <gdal.h>

// A failure the user can act on: main prints "tarvok-import: " and the text, removes what was
// staged and exits with 1. The text is one line.
struct ImportError : std::runtime_error {
    explicit ImportError(const std::string& what) : std::runtime_error(what) {}
};

// Keeps GDAL's messages from the terminal; the last one is kept for the error that follows.
void collectGdalMessages();
// The last message GDAL gave, or "" when it gave none.
std::string lastGdalMessage();
// text, with GDAL's last message after it in brackets when it gave one.
std::string withGdalReason(const std::string& text);

// After SIGINT, SIGTERM or SIGHUP every long step stops and the import fails.
void stopOnSignals();
bool interrupted();
// Throws the interruption's ImportError once a signal has come.
void throwIfInterrupted();

// The progress of long steps: a bar on standard output, or nothing when quiet; the callback
// tells GDAL to stop once a signal has come.
struct Progress {
    bool quiet = false;
    // Prints the label of the step that follows and starts its bar.
    void begin(const char* label) const;
    GDALProgressFunc function() const;
    void* argument() const { return const_cast<Progress*>(this); }
    // For our own loops: reports the fraction done and throws once a signal has come.
    void report(double fraction) const;
};

struct DatasetCloser {
    void operator()(void* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct StringListFree {
    void operator()(char** list) const { CSLDestroy(list); }
};
using StringList = std::unique_ptr<char*, StringListFree>;
StringList argumentList(const std::vector<std::string>& arguments);

// A one-band MEM dataset that reads and writes `data` in place; wkt may be "".
Dataset memoryDataset(void* data, GDALDataType type, int32_t width, int32_t height,
                      const double geoTransform[6], const std::string& wkt);

// Hands memory the importer has freed back to the system, so that a step's buffers do not
// add to the next one's peak.
void releaseFreedMemory();

// Resamples source onto destination's grid with all cores, keeping no-data out of the
// interpolation and writing NaN where nothing is known. `what` names the step in an error.
void warpInto(GDALDatasetH source, GDALDatasetH destination, const char* resampling,
              const Progress& progress, const char* what);
