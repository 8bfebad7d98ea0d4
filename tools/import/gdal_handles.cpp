// gdal_handles.cpp - GDAL's messages and the shared GDAL objects.
#include "gdal_handles.h"

#include <cstdio>

#include <cpl_error.h>

#include "import_error.h"

namespace {

std::string lastMessage;

// Warnings and debug messages are dropped; a failure overwrites the one before it, so
// withGdalReason reports the latest.
void keepMessage(CPLErr level, CPLErrorNum, const char* message) {
    if (level >= CE_Failure && message != nullptr) lastMessage = message;
}

}  // namespace

void collectGdalMessages() { CPLSetErrorHandler(keepMessage); }

std::string lastGdalMessage() {
    std::string message = lastMessage;
    for (char& c : message) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return message;
}

std::string withGdalReason(const std::string& text) {
    const std::string reason = lastGdalMessage();
    return reason.empty() ? text : text + " (" + reason + ")";
}

// CSLAddString copies each string and may move the list, so its return value replaces `list`. An
// empty vector gives a null list.
StringList argumentList(const std::vector<std::string>& arguments) {
    char** list = nullptr;
    for (const std::string& argument : arguments) list = CSLAddString(list, argument.c_str());
    return StringList(list);
}

// The dataset borrows `data` and neither copies nor frees it, so the buffer must outlive the
// dataset and hold width x height values of `type`.
Dataset memoryDataset(void* data, GDALDataType type, const RasterGrid& grid,
                      const std::string& wkt) {
    GDALDriverH memory = GDALGetDriverByName("MEM");
    // Created with no bands, because a band made here would get memory of its own; the one added
    // below uses the caller's through DATAPOINTER.
    Dataset dataset(GDALCreate(memory, "", grid.width, grid.height, 0, type, nullptr));
    if (!dataset) throw ImportError(withGdalReason("no memory for a dataset"));
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", data);
    char* options[] = {pointer, nullptr};
    if (GDALAddBand(dataset.get(), type, options) != CE_None) {
        throw ImportError(withGdalReason("no memory for a band"));
    }
    double placed[6];
    for (int i = 0; i < 6; ++i) placed[i] = grid.geoTransform[i];
    GDALSetGeoTransform(dataset.get(), placed);
    if (!wkt.empty()) GDALSetProjection(dataset.get(), wkt.c_str());
    return dataset;
}
