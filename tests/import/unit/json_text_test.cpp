// json_text_test.cpp - the JSON the report is written in: strings any reader takes, numbers
// that read back the same.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "json_text.h"

namespace {

// Checks the JSON helpers by exact text, from single values up to containers. Strings and numbers
// run through tables of input and expected output, and finite numbers are also parsed back. The
// container checks then build on those renderings, since members of an object are passed as text
// already rendered.
TEST(JsonTextTest, StringsEscapeWhatJsonForbidsAndKeepValidUtf8) {
    const struct {
        // A std::string rather than a const char*, so that a text can hold a NUL: that case passes
        // its length, 8, or the text would end at "nul".
        std::string text, json;
    } cases[] = {
        {"", "\"\""},
        {"plain/path.tif", "\"plain/path.tif\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dem", "\"C:\\\\dem\""},
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {std::string("nul\0here", 8), "\"nul\\u0000here\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"Zürich \xe2\x82\xac \xf0\x9f\x97\xbb", "\"Zürich \xe2\x82\xac \xf0\x9f\x97\xbb\""},
        // Bytes that are no UTF-8: a lone continuation, a cut sequence, an overlong slash,
        // a surrogate, a code point past U+10FFFF, a byte no sequence starts with.
        {"a\x80z", "\"a\\ufffdz\""},
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"\xff", "\"\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.json;
}

TEST(JsonTextTest, NumbersAreTheShortestTextThatReadsBackTheSame) {
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {30.0, "30"},
        {-0.5, "-0.5"},
        {0.1, "0.1"},
        {284.0 / 255, "1.1137254901960785"},
        {1.0 / 3, "0.3333333333333333"},
        {5200000.0, "5200000"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonNumber(c.value), c.json);
        // NaN equals nothing, itself included, and strtod reads "null" as 0, so only finite values
        // can be read back.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::strtod(jsonNumber(c.value).c_str(), nullptr), c.value);
        }
    }
    // -(2^53 + 1), which no double holds: passed through one, it would end in 992.
    EXPECT_EQ(jsonNumber(int64_t{-9007199254740993}), "-9007199254740993");
    EXPECT_EQ(jsonNumber(int32_t{42}), "42");
    EXPECT_EQ(jsonBool(true), "true");
}

TEST(JsonTextTest, ArraysAndObjectsHoldTheirRenderedValuesInOrder) {
    EXPECT_EQ(jsonArray({}), "[]");
    EXPECT_EQ(jsonStrings({"a", "b\""}), "[\"a\", \"b\\\"\"]");
    EXPECT_EQ(jsonNumbers({1.5, 2.0}), "[1.5, 2]");
    EXPECT_EQ(jsonObject({}), "{}");
    // Members keep the order given, b before a, and "[]" goes in unquoted.
    EXPECT_EQ(jsonObject({{"b", "1"}, {"a", "[]"}}), "{\"b\": 1, \"a\": []}");
    // With true, each member takes its own line and a newline ends the text; keys are escaped as
    // strings are.
    EXPECT_EQ(jsonObject({{"b", "1"}, {"a\n", "{}"}}, true), "{\n  \"b\": 1,\n  \"a\\n\": {}\n}\n");
}

}  // namespace
