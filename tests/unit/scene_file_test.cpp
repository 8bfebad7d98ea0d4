// scene_file_test.cpp - the scene file's five values, what it refuses, and the box the start-up
// shows only for a file it cannot read.
#include <cstdio>
#include <string>

#include "app/scene_file.h"
#include "app/start_up.h"
#include "test_support.h"

namespace {

class SceneFileTest : public StartUpTest {};

std::string shortSceneLine(const std::string& path) {
    return "Tarvok: scene file " + path +
           " does not hold a heightmap path, three 32-bit whole numbers and a texture path; no "
           "terrain\n";
}

TEST_F(SceneFileTest, ReadsFiveValuesAndRefusesWhatItCannotHold) {
    const std::string longPath(255, 'p');
    const std::string longestPath(254, 'q');
    struct Case {
        const char* name;
        std::string contents;  // "<none>": the file does not exist
        SceneRead expected;
        int w = 256;
    };
    const Case cases[] = {
        {"one line", "terrain.raw 256 128 8 terrain.tga", SceneRead::complete},
        {"five lines", "terrain.raw\n256\n128\n8\nterrain.tga\n", SceneRead::complete},
        {"254-character path fits", longestPath + " 256 128 8 terrain.tga", SceneRead::complete},
        {"255-character heightmap path", longPath + " 256 128 8 t.tga", SceneRead::unreadable},
        {"255-character texture path", "terrain.raw 256 128 8 " + longPath,
         SceneRead::unreadable},
        {"NUL inside a path", std::string("terrain.raw 256 128 8 t\0x.tga", 29),
         SceneRead::unreadable},
        {"empty", "", SceneRead::incomplete},
        {"four values", "terrain.raw 256 128 8", SceneRead::incomplete},
        {"word for a number", "terrain.raw 256 deep 8 t.tga", SceneRead::incomplete},
        {"missing", "<none>", SceneRead::unreadable},
        {"FIFO", fifoInput, SceneRead::unreadable},
        {"directory", directoryInput, SceneRead::unreadable},
        {"device", deviceInput, SceneRead::unreadable},
        {"read error", readErrorInput, SceneRead::unreadable},
        // A number beyond 32 bits is read as a word would be.
        {"largest 32-bit width", "terrain.raw 2147483647 128 8 terrain.tga", SceneRead::complete,
         2147483647},
        {"2147483648", "terrain.raw 2147483648 128 8 terrain.tga", SceneRead::incomplete},
        {"4294967808", "terrain.raw 4294967808 128 8 terrain.tga", SceneRead::incomplete},
        {"-2147483649", "terrain.raw 256 -2147483649 8 terrain.tga", SceneRead::incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("scene.txt");
        if (c.contents != "<none>") {
            makeInput("scene.txt", c.contents);
        }
        SceneFile read{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(withinTenSeconds([&] { return readSceneFile("scene.txt", read); }), c.expected);
        // Only a file that stops short says so here; the caller boxes an unreadable one.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.expected == SceneRead::incomplete ? shortSceneLine("scene.txt") : "");
        if (c.expected == SceneRead::complete) {
            EXPECT_EQ(read.w, c.w);
            EXPECT_EQ(read.h, 128);
            EXPECT_EQ(read.s, 8);
            EXPECT_EQ(std::string(read.texturePath), "terrain.tga");
        }
    }
    SceneFile read{};
    writeFile("scene.txt", longestPath + " 256 128 8 terrain.tga");
    ASSERT_EQ(readSceneFile("scene.txt", read), SceneRead::complete);
    EXPECT_EQ(std::string(read.heightmapPath), longestPath);
}

TEST_F(SceneFileTest, BoxNamesTheFileOnlyWhenItCannotBeRead) {
    writeFile("options.txt", "640 480");
    // The terrain is lost without a box in two ways: the scene stops short, or its heightmap
    // cannot be loaded. Each writes its one line; a boxed failure writes none.
    const std::string noHeightmap =
        "Tarvok: heightmap terrain.raw cannot be opened (missing, or not a regular file); no "
        "terrain\n";
    struct Case {
        const char* commandLine;
        const char* contents;
        bool box;
        bool complete;
        std::string standardError;
    };
    const Case cases[] = {
        {"scene.txt", "terrain.raw 256 256 8 terrain.tga", false, true, noHeightmap},
        {"scene.txt", "", false, false, shortSceneLine("scene.txt")},
        {"scene.txt", "terrain.raw 256", false, false, shortSceneLine("scene.txt")},
        {"missing.txt", nullptr, true, false, ""},
        // A directory named instead of the scene file in it.
        {"scene.txt", directoryInput, true, false, ""},
        // The command line is the path as given: quotes stay part of it.
        {"\"scene.txt\"", "terrain.raw 256 256 8 terrain.tga", true, false, ""},
        // So do surrounding blanks.
        {" scene.txt", "terrain.raw 256 256 8 terrain.tga", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        testplatform::reset();
        std::remove("scene.txt");
        if (c.contents != nullptr) {
            makeInput("scene.txt", c.contents);
        }
        testplatform::queueClose();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runViewer(c.commandLine, nullptr), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.standardError);
        EXPECT_EQ(sceneComplete, c.complete);
        const auto boxes = shellBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, std::string("Can't read scene file ") + c.commandLine);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

}  // namespace
