// whole_number.cpp - a bounded "%d".
#include "base/whole_number.h"

#include <cctype>
#include <limits>

int scanWholeNumber(std::FILE* file, int32_t& value) {
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c)) c = std::fgetc(file);
    if (c == EOF) return EOF;
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = std::fgetc(file);
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF) std::ungetc(c, file);
        return 0;
    }
    // The magnitude stops growing once past every 32-bit value, so no digit string, however
    // long, can overflow it; the digits are still consumed, as scanf consumes them.
    const int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    while (c != EOF && std::isdigit(c)) {
        if (magnitude <= limit) magnitude = magnitude * 10 + (c - '0');
        c = std::fgetc(file);
    }
    if (c != EOF) std::ungetc(c, file);
    const int64_t number = negative ? -magnitude : magnitude;
    if (number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
        return 0;
    }
    value = static_cast<int32_t>(number);
    return 1;
}
