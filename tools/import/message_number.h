// message_number.h - numbers as the importer's messages print them: at most six significant
// digits, so that an absurd input or result never prints hundreds of digits. What is written
// to files or handed to GDAL is printed exactly, elsewhere.
#pragma once

#include <string>

// As %.6g, but a number from a million to 1e15 in whole units, without an exponent: map
// coordinates are read so (5194804, not 5.1948e+06), and such a number still has at most 15
// digits.
std::string messageNumber(double value);
// With `decimals` places, as %.*f, where that is at most six significant digits; as
// messageNumber(value) otherwise.
std::string messageNumber(double value, int decimals);
// A share as a percentage, as messageNumber prints it: 0.05 is "5 %".
std::string messagePercent(double share);
