// tile_disk_cache.cpp - the disk cache's files and its least-recently-used bound.
//
// A file is "tarvok-cache 1", the key, the ETag, the Last-Modified, the generation and the
// body's length, one a line, then the body. It is written under a temporary name and renamed
// into place, so a reader (another viewer sharing the folder) never meets half a file; a file
// whose first lines are not of that form, or whose key is another's, is not used. The order of
// use survives the run in the files' modification times, which a use sets.
#include "terrain/tile_disk_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/regular_file.h"

namespace fs = std::filesystem;

namespace {

// Each entry begins with this line, and read treats a file that begins otherwise as a miss, so a
// change to the text makes the files already in a folder unreadable as entries.
const char* const entryFirstLine = "tarvok-cache 1";
// A header's fields come from a server: each is cut to this many bytes and kept on one line.
const size_t longestField = 256;

// The cut comes first, then line breaks become spaces, so a field cannot add a line to the header
// and shift those below it. The key passes through here both when written and when compared, so a
// key longer than 256 bytes still matches its own file.
std::string oneLine(const std::string& text) {
    std::string out = text.substr(0, longestField);
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// The newline is consumed but not stored. End of file before a newline is a failure, so a header
// cut short is refused. The length test bounds what a file without newlines can make this gather;
// written fields stay well below it.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF) return false;
        if (c == '\n') return true;
        if (line.size() > 4 * longestField) return false;
        line += static_cast<char>(c);
    }
}

}  // namespace

std::string TileDiskCache::fileName(const std::string& key) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : key) {
        // Where char is signed, a byte such as 0xC3 would extend to a negative value and flip the
        // hash's upper bits as well; the cast gives the same file name on each platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.tile", static_cast<unsigned long long>(hash));
    return name;
}

bool TileDiskCache::open(const std::string& folder, int64_t bound) {
    const std::lock_guard<std::mutex> lock(mutex);
    this->folder = folder;
    this->bound = bound;
    // The old state is dropped before the first early return, so after a failed open usable is
    // false and read and write return at once.
    held.clear();
    total = 0;
    usable = false;
    std::error_code ec;
    if (folder.empty()) return false;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return false;
    struct Found {
        std::string name;
        int64_t size;
        fs::file_time_type time;
    };
    std::vector<Found> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // 16 hex digits and ".tile" make 21 characters. A temporary name such as
        // 0123456789abcdef.tile.1.part is longer, so it is neither counted nor evicted.
        if (name.size() != 21 || name.compare(16, 5, ".tile") != 0) continue;
        std::error_code e;
        const auto size = it->file_size(e);
        const auto time = it->last_write_time(e);
        if (!e) found.push_back(Found{name, static_cast<int64_t>(size), time});
    }
    // Sorted oldest first, the files take rising clock numbers: three files get 1, 2 and 3 on a
    // first opening, and the one numbered 1 is evicted first.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.time < b.time; });
    for (const Found& f : found) {
        held[f.name] = Held{f.size, ++clock};
        total += f.size;
    }
    usable = true;
    evictOver();
    return true;
}

bool TileDiskCache::read(const std::string& key, size_t most, DiskEntry& entry) {
    const std::string name = fileName(key);
    {
        // The lock covers the lookup alone, so threads do not wait for each other's disk reads. A
        // file evicted between the lookup and the opening below fails to open and counts as a
        // miss.
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = held.find(name);
        if (!usable || found == held.end()) return false;
        found->second.used = ++clock;
    }
    const std::string path = folder + "/" + name;
    std::FILE* file = openRegularFile(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string line;
    std::string length;
    // The lines are read in the order write puts them, and the first mismatch ends the chain. On
    // false, entry may hold some of the fields already.
    bool good = readLine(file, line) && line == entryFirstLine && readLine(file, line) &&
                line == oneLine(key) && readLine(file, entry.etag) &&
                readLine(file, entry.lastModified) && readLine(file, entry.generation) &&
                readLine(file, length);
    if (good) {
        char* end = nullptr;
        const unsigned long long size = std::strtoull(length.c_str(), &end, 10);
        // The length is held against most before the resize, so a header naming a huge body
        // allocates nothing.
        good = !length.empty() && *end == '\0' && size <= most;
        if (good) {
            entry.bytes.resize(static_cast<size_t>(size));
            good = entry.bytes.empty() ||
                   std::fread(entry.bytes.data(), 1, entry.bytes.size(), file) == entry.bytes.size();
        }
    }
    std::fclose(file);
    if (good) {
        std::error_code ec;
        fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
    }
    return good;
}

void TileDiskCache::write(const std::string& key, const DiskEntry& entry) {
    const std::string name = fileName(key);
    std::string part;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!usable) return;
        // The counter gives each write its own temporary file, so two threads writing the same key
        // do not mix their bytes.
        part = folder + "/" + name + "." + std::to_string(++parts) + ".part";
    }
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) return;
    const std::string header = std::string(entryFirstLine) + "\n" + oneLine(key) + "\n" +
                               oneLine(entry.etag) + "\n" + oneLine(entry.lastModified) + "\n" +
                               oneLine(entry.generation) + "\n" +
                               std::to_string(entry.bytes.size()) + "\n";
    bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                   (entry.bytes.empty() ||
                    std::fwrite(entry.bytes.data(), 1, entry.bytes.size(), file) ==
                        entry.bytes.size());
    // fclose flushes what is still buffered and can fail on a full disk, so its result counts. It
    // stands first in the expression so that the file is closed even after a failed fwrite.
    written = std::fclose(file) == 0 && written;
    std::error_code ec;
    if (written) fs::rename(part, folder + "/" + name, ec);
    if (!written || ec) {
        fs::remove(part, ec);
        return;
    }
    const int64_t size = static_cast<int64_t>(header.size() + entry.bytes.size());
    const std::lock_guard<std::mutex> lock(mutex);
    // A new name starts with size 0 and adds its whole size; replacing 300 bytes with 500 adds
    // 200.
    Held& h = held[name];
    total += size - h.size;
    h = Held{size, ++clock};
    evictOver();
}

void TileDiskCache::forget(const std::string& key) {
    const std::string name = fileName(key);
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = held.find(name);
    if (found == held.end()) return;
    std::error_code ec;
    fs::remove(folder + "/" + name, ec);
    total -= found->second.size;
    held.erase(found);
}

int64_t TileDiskCache::bytes() {
    const std::lock_guard<std::mutex> lock(mutex);
    return total;
}

// The caller must hold the mutex, which is not recursive, so locking here would deadlock. Each
// turn erases one entry, whether or not its file could be removed, so the loop ends.
void TileDiskCache::evictOver() {
    while (total > bound && !held.empty()) {
        auto oldest = held.begin();
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->second.used < oldest->second.used) oldest = it;
        }
        std::error_code ec;
        fs::remove(folder + "/" + oldest->first, ec);
        total -= oldest->second.size;
        held.erase(oldest);
    }
}

std::string tileCacheFolder() {
#if defined(_WIN32)
    const char* local = std::getenv("LOCALAPPDATA");
    if (local != nullptr && local[0] != '\0') return std::string(local) + "\\tarvok\\tiles";
    return std::string();
#else
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative path is passed over, since it would depend on the working directory. An empty
    // result makes open return false.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tarvok/tiles";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/tarvok/tiles";
    return std::string();
#endif
}
