// whole_number.h - one decimal whole number from a text file, bounded to 32 bits.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads a number as scanf's "%d" would (white space skipped, an optional sign, the digits up
// to the first other character, which is left unread), but never outside 32-bit signed range:
// scanf's result is undefined there, and C libraries differ (one wraps 4294967808 to 512,
// another clamps it). Returns 1 with value set; 0, with value untouched, when no number
// stands there or it does not fit; EOF when the file ends first, as scanf would.
int scanWholeNumber(std::FILE* file, int32_t& value);
