// message_number.cpp - the numbers of the importer's messages.
#include "message_number.h"

#include <cmath>
#include <cstdio>

std::string messageNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    // Both bounds look at the magnitude, so negative numbers are treated alike.
    if (std::fabs(value) >= 1e6 && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    }
    return text;
}

std::string messageNumber(double value, int decimals) {
    // With 2 decimals the limit is 10000: 1234.5 prints as 1234.50, but 12345.678 as 12345.7. The
    // negated test sends NaN to the fallback too.
    if (!(std::fabs(value) < std::pow(10.0, 6 - decimals))) return messageNumber(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string messagePercent(double share) { return messageNumber(100.0 * share) + " %"; }
