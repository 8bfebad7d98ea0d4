// viewer_command.cpp - the viewer as the importer's closing line names it.
#include "viewer_command.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const viewerName = "tarvok";

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The program a shell would run for `viewerName` through this PATH: its stat, false for none.
bool foundOnPath(const char* pathVariable, struct stat& found) {
    if (pathVariable == nullptr) return false;
    const std::string path = pathVariable;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        // An empty entry is the working directory, as the shell takes it.
        const std::string folder = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + viewerName;
        if (access(candidate.c_str(), X_OK) == 0 && stat(candidate.c_str(), &found) == 0 &&
            S_ISREG(found.st_mode)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string viewerCommand(const std::string& importerFolder, const char* pathVariable) {
    if (importerFolder.empty()) return viewerName;
    const std::string beside = importerFolder + "/" + viewerName;
    struct stat ours {};
    if (access(beside.c_str(), X_OK) != 0 || stat(beside.c_str(), &ours) != 0 ||
        !S_ISREG(ours.st_mode)) {
        return viewerName;
    }
    struct stat found {};
    if (foundOnPath(pathVariable, found) && sameFile(found, ours)) return viewerName;
    return beside;
}

std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    const std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : program.substr(0, slash);
}
