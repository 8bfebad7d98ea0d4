// message_number.h - numbers as the importer's messages print them: at most six significant
// digits, so that an absurd input or result never prints hundreds of digits. What is written
// to files or handed to GDAL is printed exactly, elsewhere.
#pragma once

#include <string>

// As %.6g, but in full, without an exponent, a number of a million or more that six
// significant digits hold exactly (5199370, not 5.19937e+06).
std::string messageNumber(double value);
// With `decimals` places, as %.*f, where that is at most six significant digits; as
// messageNumber(value) otherwise.
std::string messageNumber(double value, int decimals);
