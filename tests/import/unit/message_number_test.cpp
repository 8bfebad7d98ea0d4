// message_number_test.cpp - the numbers of the importer's messages: six significant digits at
// most, whatever the number.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "message_number.h"

namespace {

TEST(MessageNumberTest, AtMostSixSignificantDigitsAndNoneLost) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int decimals;  // -1: messageNumber(value)
        const char* text;
    } cases[] = {
        {1e-300, -1, "1e-300"},
        {2.84e302, -1, "2.84e+302"},
        {30.0, -1, "30"},
        {0.1, -1, "0.1"},
        {123456.0, -1, "123456"},
        // Coordinates of a million or more in whole units.
        {5199370.0, -1, "5199370"},
        {-5200000.0, -1, "-5200000"},
        {5194803.848, -1, "5194804"},
        {1e15, -1, "1e+15"},
        {nan, -1, "nan"},
        // Fixed places while they are six digits at most.
        {500.0, 1, "500.0"},
        {-32768.0, 1, "-32768.0"},
        {12345.67, 1, "12345.7"},
        {123456.7, 1, "123457"},
        {46.4, 0, "46"},
        {999999.4, 0, "999999"},
        {2.84e302, 0, "2.84e+302"},
        {-3.4e38, 1, "-3.4e+38"},
        {inf, 1, "inf"},
    };
    for (const auto& c : cases) {
        const std::string text =
            c.decimals < 0 ? messageNumber(c.value) : messageNumber(c.value, c.decimals);
        EXPECT_EQ(text, c.text) << c.value << " with " << c.decimals << " places";
    }
}

}  // namespace
