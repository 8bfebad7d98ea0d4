// colour_file.cpp - reading the user's colour table.
#include "colour_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "base/regular_file.h"
#include "import_error.h"

namespace {

// The fields of a line, apart by any run of spaces, tabs, commas or colons, as GDAL reads it.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        // Skipping the whole run of separators first means no word is ever empty, which
        // parseColourTable relies on when it looks at the first and last character of words[0].
        // "10%, 255:0 0" gives the four words 10%, 255, 0 and 0.
        at = line.find_first_not_of(" \t,:", at);
        if (at == std::string::npos) break;
        const size_t end = line.find_first_of(" \t,:", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

// The whole text has to be a number: "12m" leaves end at the m and is refused. The empty text
// needs its own test, since strtod would leave end at its terminator and it would pass as 0. errno
// catches 1e999, isfinite the "nan" and "inf" that strtod accepts.
bool finiteNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

// Digits only, so signs and decimals are refused, and three at most, so atoi cannot overflow:
// "007" is 7, "256" fails the last test.
bool channel(const std::string& text, int& value) {
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::atoi(text.c_str());
    return value <= 255;
}

// The line as the message quotes it: printable, and short enough for one line.
std::string quoted(const std::string& line) {
    std::string text;
    // Without the cast, bytes from 128 up would be negative where char is signed, and accented
    // letters would turn into question marks.
    for (char c : line) text += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    return "'" + text + "'";
}

}  // namespace

UserColourTable parseColourTable(const std::string& text, const std::string& file) {
    UserColourTable table;
    table.file = file;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the text's end; start then lies past it and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // A carriage return is no separator to fields, so it would stick to the last colour value
        // and get it refused.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> words = fields(line);
        if (words.empty() || words[0][0] == '#' || words[0][0] == '/') continue;
        const std::string where = "--colors " + file + " line " + std::to_string(number) + ": ";
        if (words.size() != 4 && words.size() != 5) {
            throw ImportError(where + quoted(line) +
                              " is not a stop: HEIGHT, N% or nv, then red, green, blue and "
                              "an optional alpha");
        }
        // words[1] goes to rgba[0] and so on. A fifth word must pass the same check, though
        // rgba[3] is not used afterwards.
        int rgba[4] = {0, 0, 0, 255};
        for (size_t i = 1; i < words.size(); ++i) {
            if (!channel(words[i], rgba[i - 1])) {
                throw ImportError(where + "colour value '" + words[i] +
                                  "' is not a whole number from 0 to 255");
            }
        }
        std::string at = words[0];
        // A later nv line replaces an earlier one. It adds no stop, so a table of nv lines alone
        // is still refused below.
        if (at == "nv") {
            table.hasNodata = true;
            for (int c = 0; c < 3; ++c) table.nodata[c] = rgba[c];
            continue;
        }
        UserColourStop stop;
        // "25%" becomes 25 with percent set; a lone "%" leaves an empty text, which finiteNumber
        // refuses.
        stop.percent = at.back() == '%';
        if (stop.percent) at.pop_back();
        if (!finiteNumber(at, stop.at)) {
            throw ImportError(where + "'" + words[0] +
                              "' is not a height, a percentage (N%) or nv");
        }
        stop.red = rgba[0];
        stop.green = rgba[1];
        stop.blue = rgba[2];
        table.stops.push_back(stop);
    }
    if (table.stops.empty()) {
        throw ImportError("--colors " + file + ": no colour stop (a line HEIGHT RED GREEN BLUE or N% RED "
                                 "GREEN BLUE)");
    }
    return table;
}

UserColourTable readColourTable(const std::string& file) {
    struct stat status;
    if (stat(file.c_str(), &status) != 0) {
        throw ImportError("--colors " + file + ": " +
                          (errno == ENOENT ? std::string("no such file") : std::strerror(errno)));
    }
    // A FIFO or a device would hold the import up on its first read.
    if (!S_ISREG(status.st_mode)) {
        throw ImportError("--colors " + file + ": not a regular file");
    }
    // Cleared so that a null return which sets no errno is not explained by an older error.
    errno = 0;
    std::FILE* in = openRegularFile(file.c_str(), "rb");
    if (in == nullptr) {
        throw ImportError("--colors " + file + ": " +
                          (errno != 0 ? std::strerror(errno) : "cannot be opened"));
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    // A colour table is a few lines; a megabyte is no longer one.
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0 && text.size() < (1u << 20)) {
        text.append(buffer, got);
    }
    // Both are taken before fclose, which may change errno.
    const bool failed = std::ferror(in) != 0;
    const int reason = errno;
    std::fclose(in);
    if (failed) {
        throw ImportError("--colors " + file + ": cannot be read: " + std::strerror(reason));
    }
    if (text.size() >= (1u << 20)) {
        throw ImportError("--colors " + file + ": over a megabyte, not a colour table");
    }
    // The number parsing works on C strings and would stop at a zero byte, accepting a field with
    // anything behind it.
    if (text.find('\0') != std::string::npos) {
        throw ImportError("--colors " + file + ": not a text file");
    }
    return parseColourTable(text, file);
}
