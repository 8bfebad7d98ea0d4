// message_line_test.cpp - the one line a backend that cannot show a box writes instead.
#include "base/message_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

// What a backend that cannot show a box writes instead: one line, caption first, with
// nothing of the text able to start a second line or drive the terminal.
TEST(MessageLineTest, OneLineOfCaptionAndPlainText) {
    struct Case {
        const char* text;
        const char* caption;
        const char* line;
    };
    const Case cases[] = {
        {"Can't Open Options file, reverting to defaults.", "Error",
         "Error: Can't Open Options file, reverting to defaults.\n"},
        {"Can't read scene file a\nb\r\x1b[2Jc\x7f", "Error",
         "Error: Can't read scene file a b  [2Jc \n"},
        {"TGA file be type 2 or type 10 ", "Invalid Image",
         "Invalid Image: TGA file be type 2 or type 10 \n"},
        {"", "ERROR", "ERROR: \n"},
        {"\xc3\xa9t\xc3\xa9", "ERROR", "ERROR: \xc3\xa9t\xc3\xa9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        writeMessageLine(stream, c.text, c.caption);
        std::rewind(stream);
        char written[256] = {};
        const size_t size = std::fread(written, 1, sizeof written - 1, stream);
        std::fclose(stream);
        EXPECT_EQ(std::string(written, size), c.line);
    }
}

// What the SDL program writes beside every box it shows, whether or not the box can be shown:
// the program's name first, then the same plain line.
TEST(MessageLineTest, BoxLineNamesTheProgramThenCaptionAndText) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    writeBoxLine(stream, "Can't read scene file /\n\x1b[2J", "Error");
    writeBoxLine(stream, "Invalid Image", "ERROR");
    std::rewind(stream);
    char written[256] = {};
    const size_t size = std::fread(written, 1, sizeof written - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(written, size),
              "Tarvok: Error: Can't read scene file /  [2J\n"
              "Tarvok: ERROR: Invalid Image\n");
}

}  // namespace
