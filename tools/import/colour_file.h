// colour_file.h - a colour table the user gives with --colors, in the text form of GDAL's
// colour relief: a stop a line, "HEIGHT RED GREEN BLUE [ALPHA]" or "N% RED GREEN BLUE
// [ALPHA]" (N per cent of the way from the lowest height to the highest), "nv RED GREEN BLUE"
// for samples without a height; fields apart by spaces, tabs, commas or colons; lines that
// start with # or / are comments.
#pragma once

#include <string>
#include <vector>

struct UserColourStop {
    bool percent = false;  // `at` is per cent of the height range, not a height in metres
    double at = 0;
    int red = 0, green = 0, blue = 0;  // the alpha, which a texture without one cannot use,
                                       // is read and dropped
};

struct UserColourTable {
    std::string file;  // as given
    std::vector<UserColourStop> stops;  // in the file's order, at least one
    bool hasNodata = false;             // an nv line: the colour of samples without a height
    int nodata[3] = {0, 0, 0};
};

// Reads the table from text, naming `file` in errors. Throws ImportError, one line naming the
// file and the line at fault, for a line that is not a stop and for a table without one.
UserColourTable parseColourTable(const std::string& text, const std::string& file);

// Reads the table from a regular file: a missing one, a FIFO, a device or a folder, and one
// that cannot be read, are refused as the elevation file is.
UserColourTable readColourTable(const std::string& file);
