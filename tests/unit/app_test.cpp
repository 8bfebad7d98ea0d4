// app_test.cpp - start-up, options.txt, the scene file, the window's life and the frame.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "app/application.h"
#include "app/main_loop.h"
#include "base/message_line.h"
#include "app/options.h"
#include "app/scene_file.h"
#include "app/start_up.h"
#include "app/window.h"
#include "test_support.h"
#include "tga_fixtures.h"

namespace {

using testplatform::messageBoxes;

// A FIFO that a reader opened as a file would hold the test for good: the alarm ends the run.
template <typename Body>
auto withinTenSeconds(Body body) {
    // The alarm's signal is not handled here, so its default action kills the process. A blocked
    // open therefore ends the whole run, not just the test that caused it.
    alarm(10);
    auto result = body();
    // Cancels the pending alarm as soon as the body returns. Left running, it would kill the
    // process within ten seconds, in the middle of some later test.
    alarm(0);
    return result;
}

// The shell's own boxes ("Error"), leaving out those of the readers it calls.
std::vector<testplatform::MessageBox> shellBoxes() {
    std::vector<testplatform::MessageBox> boxes;
    for (const auto& box : messageBoxes()) {
        // The match is exact and respects case, so a box captioned "ERROR" or "Invalid Image" is
        // left out.
        if (box.caption == "Error") {
            boxes.push_back(box);
        }
    }
    return boxes;
}

// One row of the options table: the input to start with, and the settings expected in application
// after the run. A null expectedBox means that the options file raises no box; the scene's own box
// is counted apart.
struct OptionsCase {
    const char* name;
    const char* contents;  // null: no options.txt at all
    const char* expectedBox;
    int width, height, viewDistance, colorBits;
    bool fullscreen;
    std::string standardError = "";  // all of it: one line for each failure without a box
};

// The first text goes with an input that is absent or not a regular file, the second with one that
// opens but fails on reading or does not begin with a 32-bit number. Both leave 640x480, 200, 24
// and windowed.
const char* const cantOpenOptions = "Can't Open Options file, reverting to defaults.";
const char* const cantReadOptions = "Can't Read Options File, reverting to defaults.";

// The distance is passed as text because the line repeats the number that was refused. Only the
// far plane falls back to 200: "800 600 0 16 1" keeps its size, its 16 bits and fullscreen.
std::string farPlaneLine(const char* far) {
    return std::string("Tarvok: options.txt: far plane distance ") + far +
           " is not beyond the near plane (1); using 200\n";
}

// Positions count from 1. "1024 tall 500" stops at 2: the width 1024 is kept, while the height
// stays 480 and the 500 after the word is not taken up. Position 1 does not occur in the table,
// since a bad first value raises a box instead.
std::string scanStopLine(int position) {
    return "Tarvok: options.txt: value " + std::to_string(position) +
           " is not a 32-bit whole number; it and the values after it keep their defaults\n";
}

TEST_F(StartUpTest, OptionsFileTable) {
    // The values beyond 32 bits are chosen to show a silent wrap. 4294967808 is 2^32 + 512, so
    // cutting it to 32 bits would give 512, a believable far plane, and -2147483649 would become
    // 2147483647. The rows expect the scan to stop there instead.
    const OptionsCase cases[] = {
        {"missing", nullptr, "Can't Open Options file, reverting to defaults.", 640, 480, 200, 24,
         false},
        {"fullscreen", "800 600 500 16 1", nullptr, 800, 600, 500, 16, true},
        {"fifth value 2 is windowed", "800 600 500 16 2", nullptr, 800, 600, 500, 16, false},
        {"two values", "1024 768", nullptr, 1024, 768, 200, 24, false},
        {"five lines", "800\n600\n\t500\n16\n1\n", nullptr, 800, 600, 500, 16, true},
        {"word first", "wide 600 500 16 1", cantReadOptions, 640, 480, 200, 24, false},
        {"word later keeps what came before", "1024 tall 500", nullptr, 1024, 480, 200, 24,
         false, scanStopLine(2)},
        {"empty", "", nullptr, 640, 480, 200, 24, false},
        {"trailing text ignored", "800 600 500 32 0 extra words", nullptr, 800, 600, 500, 32,
         false},
        {"FIFO", fifoInput, cantOpenOptions, 640, 480, 200, 24, false},
        {"directory", directoryInput, cantOpenOptions, 640, 480, 200, 24, false},
        {"device", deviceInput, cantOpenOptions, 640, 480, 200, 24, false},
        {"read error", readErrorInput, cantReadOptions, 640, 480, 200, 24, false},
        // A number beyond 32 bits is no number: first, it is a word first; later, it stops
        // the scan as a word does.
        {"largest 32-bit far plane", "800 600 2147483647 16 1", nullptr, 800, 600, 2147483647,
         16, true},
        {"2147483648 first", "2147483648 600 500 16 1", cantReadOptions, 640, 480, 200, 24,
         false},
        {"4294967808 later", "800 600 4294967808 16 1", nullptr, 800, 600, 200, 24, false,
         scanStopLine(3)},
        {"-2147483649 later", "800 600 500 -2147483649 1", nullptr, 800, 600, 500, 24, false,
         scanStopLine(4)},
        // A far plane at or before the near plane (1) would show nothing, or have no limit.
        {"far 0", "800 600 0 16 1", nullptr, 800, 600, 200, 16, true, farPlaneLine("0")},
        {"far 1", "800 600 1 16 1", nullptr, 800, 600, 200, 16, true, farPlaneLine("1")},
        {"far -5", "800 600 -5 16 1", nullptr, 800, 600, 200, 16, true, farPlaneLine("-5")},
        {"far 2", "800 600 2 16 1", nullptr, 800, 600, 2, 16, true},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        // An earlier row may have left a plain file, a FIFO or a directory under this name. On
        // POSIX std::remove takes away an empty directory too, so each input is made afresh.
        std::remove("options.txt");
        if (c.contents != nullptr) {
            makeInput("options.txt", c.contents);
        }
        // Queued before the start, the close is waiting when the loop first looks, so the run ends
        // by itself.
        testplatform::queueClose();
        // Only one capture of stderr may be open at a time in googletest, so each row has to end
        // its own with GetCapturedStderr before the next row begins.
        testing::internal::CaptureStderr();
        EXPECT_EQ(withinTenSeconds([] { return runViewer("scene.txt", nullptr); }), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.standardError);

        EXPECT_EQ(application.width, c.width);
        EXPECT_EQ(application.height, c.height);
        EXPECT_EQ(application.viewDistance, c.viewDistance);
        EXPECT_EQ(application.colorBits, c.colorBits);
        EXPECT_EQ(application.fullscreen, c.fullscreen);
        // The options file has no value for these three; the same start values are expected
        // whatever it holds or however it fails.
        EXPECT_TRUE(application.showFps);
        EXPECT_TRUE(application.texturing);
        EXPECT_FALSE(application.lighting);

        // The first box, if any, is the options file's; the scene's own box follows it.
        const auto& boxes = messageBoxes();
        if (c.expectedBox != nullptr) {
            // A fatal check, because the next lines index the first box.
            ASSERT_GE(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.expectedBox);
            EXPECT_EQ(boxes[0].caption, "Error");
        }
        const size_t sceneBoxes = 1;  // scene.txt does not exist in these runs
        // So "fullscreen" expects one box in all and "FIFO" two.
        EXPECT_EQ(boxes.size(), (c.expectedBox != nullptr ? 1u : 0u) + sceneBoxes);

        // The window and the pixel format follow the options.
        const auto& calls = testplatform::calls();
        // For the "fullscreen" row the entry sought is "createWindow Tarvok v0.1 'Tarvok v0.1'
        // 800x600 popup". Only its presence in the log is checked here; the order of the calls is
        // pinned by the next two tests.
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_NE(std::find(calls.begin(), calls.end(),
                            "createWindow Tarvok v0.1 'Tarvok v0.1' " + size +
                                (c.fullscreen ? " popup" : " overlapped")),
                  calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(),
                            "choosePixelFormat " + std::to_string(c.colorBits)),
                  calls.end());
    }
}

TEST_F(StartUpTest, WindowedStartRunsInOrderAndShutsDownOnce) {
    writeFile("options.txt", "640 480 500 24 0");
    testplatform::queueClose();
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    // The whole log is compared, so an extra, absent or repeated call fails as surely as one out
    // of order. The context must stop being current before it is deleted, and the device is
    // released only after that.
    const std::vector<std::string> expected = {
        "register Tarvok v0.1",
        "createWindow Tarvok v0.1 'Tarvok v0.1' 640x480 overlapped",
        "getDevice",
        "choosePixelFormat 24",
        "setPixelFormat",
        "createContext",
        "makeCurrent",
        "makeCurrent none",
        "deleteContext",
        "releaseDevice",
        "unregister Tarvok v0.1",
    };
    EXPECT_EQ(testplatform::calls(), expected);
    // No resize was queued, so the client rectangle has to be filled in by the start itself.
    EXPECT_EQ(application.clientRect.right, 640);
    EXPECT_EQ(application.clientRect.bottom, 480);
}

TEST_F(StartUpTest, FullscreenSwitchesBeforeTheWindowAndRestoresAfter) {
    writeFile("options.txt", "800 600 500 16 1");
    testplatform::queueClose();
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    // The display mode changes before the window exists, so that the popup is created at the new
    // size. On the way out the mode comes back only after the device is released, then the cursor,
    // and the class is unregistered last.
    const std::vector<std::string> expected = {
        "register Tarvok v0.1",
        "switchMode 800x600",
        "hideCursor",
        "createWindow Tarvok v0.1 'Tarvok v0.1' 800x600 popup",
        "getDevice",
        "choosePixelFormat 16",
        "setPixelFormat",
        "createContext",
        "makeCurrent",
        "makeCurrent none",
        "deleteContext",
        "releaseDevice",
        "restoreMode",
        "showCursor",
        "unregister Tarvok v0.1",
    };
    EXPECT_EQ(testplatform::calls(), expected);
}

TEST_F(StartUpTest, StartUpFailures) {
    // The four flags choose which call of the test platform fails. The frame count is an upper
    // bound: 0 demands that the loop drew nothing, while 100 merely allows frames after a failure
    // that does not end the run.
    struct Case {
        const char* name;
        bool enumFails, modeRefused, chooseFails, setFails;
        const char* box;
        int framesAtMost;  // a quit posted at start-up ends the loop before any frame
    };
    const Case cases[] = {
        {"mode refused", false, true, false, false, "Display Mode Not Compatible", 0},
        {"mode not readable", true, false, false, false, "Could Not Enum Display Settings", 100},
        {"no pixel format", false, false, true, false, "ChoosePixelFormat failed", 0},
        {"pixel format not set", false, false, false, true, "SetPixelFormat failed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        // The last 1 asks for fullscreen. A windowed start makes no mode switch, so the first two
        // failures could not show.
        writeFile("options.txt", "800 600 500 24 1");
        // The scene file has to exist and be complete: an unreadable one would add a box captioned
        // "Error" and upset the count of one below. The heightmap it names is absent, which costs
        // a line on stderr but no such box.
        writeFile("scene.txt", "h.raw 4 4 2 t.tga");
        testplatform::setDisplaySwitch(c.enumFails, c.modeRefused);
        testplatform::setPixelFormatFails(c.chooseFails, c.setFails);
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        const auto boxes = shellBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_LE(testplatform::buffersSwapped(), c.framesAtMost);
        // Start-up runs to its end whatever failed: the context is asked for all the same.
        const auto& calls = testplatform::calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "createContext"), calls.end());
    }
}

TEST_F(StartUpTest, WindowThatCannotBeCreatedEndsWithOneAndNoBox) {
    writeFile("options.txt", "640 480");
    // Unlike a refused mode or pixel format, which shows a box and still returns 0, this failure
    // returns 1 in silence. The absence of "getDevice" from the log shows that start-up stopped
    // there.
    testplatform::setWindowCreationFails(true);
    EXPECT_EQ(runViewer("scene.txt", nullptr), 1);
    EXPECT_TRUE(messageBoxes().empty());
    const auto& calls = testplatform::calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "getDevice"), calls.end());
}

TEST_F(StartUpTest, CameraIsPlacedAndItsFirstTickFindsTheSideVector) {
    writeFile("options.txt", "640 480 500");
    // application is a global that outlives each test, so a side vector found by an earlier run
    // would still be in it and the check for right.x == 0 would fail.
    application.camera = Camera();  // as the process starts it
    bool checkedBeforeTick = false;
    // Looks are counted from 1, and the hook runs when the loop finds its queue empty, before that
    // look's frame.
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 1) {
            // Set-up is done and no tick has run yet.
            const Camera& camera = application.camera;
            EXPECT_EQ(camera.position.x, 0.0f);
            EXPECT_EQ(camera.position.y, 255.0f);
            EXPECT_EQ(camera.position.z, 120.0f);
            EXPECT_EQ(camera.view.x, 0.0f);
            EXPECT_EQ(camera.view.y, 0.0f);
            EXPECT_EQ(camera.view.z, 0.0f);
            EXPECT_EQ(camera.upVector.y, 1.0f);
            EXPECT_EQ(camera.right.x, 0.0f);
            EXPECT_EQ(camera.speed, 50.0f);
            checkedBeforeTick = true;
            // The frame of the look that queues the close is still drawn, so one tick runs before
            // the loop ends and the checks after the run see its result.
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    EXPECT_TRUE(checkedBeforeTick);
    // The camera looks along (0, -255, -120) with up (0, 1, 0). Their cross product is (120, 0,
    // 0), which normalises to (1, 0, 0).
    EXPECT_EQ(application.camera.right.x, 1.0f);
    EXPECT_EQ(application.camera.right.y, 0.0f);
    EXPECT_EQ(application.camera.right.z, 0.0f);
}

// --- the scene file ------------------------------------------------------------------------

class SceneFileTest : public StartUpTest {};

// The same line serves an empty file, one with too few values, a word in place of a number and a
// number beyond 32 bits. The path is repeated as the caller gave it.
std::string shortSceneLine(const std::string& path) {
    return "Tarvok: scene file " + path +
           " does not hold a heightmap path, three 32-bit whole numbers and a texture path; no "
           "terrain\n";
}

TEST_F(SceneFileTest, ReadsFiveValuesAndRefusesWhatItCannotHold) {
    // The two lengths sit on either side of the limit: 254 characters fit, 255 do not, and a path
    // that is too long makes the file unreadable instead of being cut short.
    const std::string longPath(255, 'p');
    const std::string longestPath(254, 'q');
    struct Case {
        const char* name;
        std::string contents;  // "<none>": the file does not exist
        SceneRead expected;
        // Only the width varies between the rows that read completely; the height and the third
        // number are 128 and 8 in all of them.
        int w = 256;
    };
    // Incomplete means that the values ran out or one was not a 32-bit number; unreadable means
    // that the file could not be opened or read, or that a path could not be held. The row with a
    // NUL passes its length, 29, because a string built from the bare literal would end after 23
    // characters, at the NUL.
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
        // A zeroed structure for each row, so that values read by an earlier row cannot pass for
        // this one's.
        SceneFile read{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(withinTenSeconds([&] { return readSceneFile("scene.txt", read); }), c.expected);
        // Only a file that stops short says so here; the caller boxes an unreadable one.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.expected == SceneRead::incomplete ? shortSceneLine("scene.txt") : "");
        // The fields are compared only after a complete read; nothing is required of them
        // otherwise.
        if (c.expected == SceneRead::complete) {
            EXPECT_EQ(read.w, c.w);
            EXPECT_EQ(read.h, 128);
            EXPECT_EQ(read.s, 8);
            EXPECT_EQ(std::string(read.texturePath), "terrain.tga");
        }
    }
    // The table does not look at heightmapPath, so the longest path is read once more to check
    // that all 254 characters come back.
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
    // box and complete are separate answers: a scene that stops short is neither complete nor
    // boxed, and only its line on stderr tells of it.
    struct Case {
        const char* commandLine;
        const char* contents;
        bool box;
        bool complete;
        std::string standardError;
    };
    // The first row counts as complete although its heightmap cannot be opened, since the flag
    // speaks of the scene file alone. In the last two rows scene.txt does exist, but the quoted or
    // blank-led path names another file, so a box is due.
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
        // sceneComplete is a global that the run sets. Rows with true and false follow one
        // another, so a value left over from the row before would be noticed.
        EXPECT_EQ(sceneComplete, c.complete);
        const auto boxes = shellBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            // The path is repeated unaltered, so the quotes and the leading blank appear in the
            // box as well.
            EXPECT_EQ(boxes[0].text, std::string("Can't read scene file ") + c.commandLine);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// --- viewport, projection, loop and frame --------------------------------------------------

class GlTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no GL call is made without
        // a context. The size of 64 is what puts the window's centre at 32 in the grid test.
        ASSERT_TRUE(testplatform::makeOffscreenContext(64, 64));
    }
};

void expectMatricesNear(const GlMatrix& actual, const GlMatrix& expected) {
    for (int i = 0; i < 16; ++i) {
        // The tolerance grows with the element: 1e-6 around zero, but about 2.6e-4 around 255,
        // where a float's own steps are already some 1.5e-5.
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-6f * (1.0f + std::fabs(expected.m[i])))
            << "element " << i;
    }
}

TEST_F(GlTest, ProjectionFollowsTheClientSize) {
    struct Case {
        int width, height, farDistance;
        float aspect;  // float division, not integer
    };
    // Integer division would turn 640 / 480 into 1 and 1000 / 3 into 333, so these rows tell the
    // two kinds of division apart.
    const Case cases[] = {
        {640, 480, 200, 640.0f / 480.0f},
        {800, 600, 500, 800.0f / 600.0f},
        {1000, 3, 200, 1000.0f / 3.0f},
        {300, 0, 200, 300.0f},  // a height of 0 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        resizeViewport(c.width, c.height, c.farDistance);
        GLint currentMode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &currentMode);
        // The modelview matrix must be left selected, or the camera's next transform would land on
        // the projection.
        EXPECT_EQ(currentMode, GL_MODELVIEW);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height == 0 ? 1 : c.height);
        // Read before the lines below overwrite the projection with the one to compare against.
        const GlMatrix projection = readMatrix(GL_PROJECTION_MATRIX);

        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, c.aspect, 1.0, c.farDistance);
        const GlMatrix expected = readMatrix(GL_PROJECTION_MATRIX);
        glMatrixMode(GL_MODELVIEW);
        expectMatricesNear(projection, expected);
    }
}

TEST_F(GlTest, LookAtAfterPlacementMatchesGluLookAt) {
    Camera camera;
    camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
    // Both look-at calls multiply onto the current matrix, so each must start from the identity
    // for the results to be comparable.
    glLoadIdentity();
    camera.applyLookAt();
    const GlMatrix actual = readMatrix(GL_MODELVIEW_MATRIX);
    glLoadIdentity();
    gluLookAt(0, 255, 120, 0, 0, 0, 0, 1, 0);
    expectMatricesNear(actual, readMatrix(GL_MODELVIEW_MATRIX));
}

TEST_F(GlTest, GridIsOneHundredAndOneBatchesOfTwoLines) {
    application.texturing = true;
    application.lighting = false;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Ten units of margin around the grid's +-50 keep the volume's sides from clipping its lines,
    // which would change their count or their ends.
    glOrtho(-60, 60, -60, 60, -60, 60);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Looking down the y axis so that the plane y = 0 faces the viewer.
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    const std::vector<float> feedback = feedbackOf(GL_3D_COLOR, drawGrid);
    // Each line is GL_LINE_TOKEN followed by two vertices of x, y, z and RGBA.
    const size_t tokenSize = 1 + 2 * 7;
    // 101 batches of two lines make 202, each taking 15 floats, or 3030 in all.
    ASSERT_EQ(feedback.size(), 202 * tokenSize);
    float minX = 1e9f, maxX = -1e9f;
    for (size_t line = 0; line < 202; ++line) {
        const float* token = &feedback[line * tokenSize];
        // GL reports a line that restarts the stipple pattern with the reset token, so either
        // token marks an ordinary segment here.
        ASSERT_TRUE(token[0] == GL_LINE_TOKEN || token[0] == GL_LINE_RESET_TOKEN);
        for (int v = 0; v < 2; ++v) {
            const float* vertex = token + 1 + v * 7;
            minX = std::min(minX, vertex[0]);
            maxX = std::max(maxX, vertex[0]);
            EXPECT_EQ(vertex[3], 0.0f);  // pure green
            EXPECT_EQ(vertex[4], 1.0f);
            EXPECT_EQ(vertex[5], 0.0f);
        }
    }
    // Ortho -60..60 maps x = +-50 to window x = 32 +- 50 * 32 / 60.
    EXPECT_NEAR(minX, 32.0f - 50.0f * 32.0f / 60.0f, 1e-3f);
    // The two ends come to about 5.33 and 58.67, inside the 64-pixel window.
    EXPECT_NEAR(maxX, 32.0f + 50.0f * 32.0f / 60.0f, 1e-3f);

    // Texturing comes back on as the flag says, lighting stays off, the colour is restored.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // Only red and blue can tell the restored white from the grid's green, since green is 1 in
    // both.
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
}

TEST_F(GlTest, GridLeavesTexturingOffWhenItsFlagIsOff) {
    application.texturing = false;
    application.lighting = true;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-60, 60, -60, 60, -60, 60);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const std::vector<float> feedback = feedbackOf(GL_3D, drawGrid);
    // Without colour a line takes 7 floats, so 1414 floats are 202 lines, or 404 vertices.
    EXPECT_EQ(feedback.size() / (1 + 2 * 3) * 2, 404u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // The flag lives in the global application, so it is put back for the tests that follow.
    application.lighting = false;
}

class LoopTest : public StartUpTest {};

TEST_F(LoopTest, OneMessagePerLookAndAFrameOnlyOnAnEmptyQueue) {
    writeFile("options.txt", "320 240 500");
    std::vector<int> framesAtLook;
    testplatform::setOnEmptyLook([&](int look) {
        framesAtLook.push_back(testplatform::buffersSwapped());
        if (look == 1) {
            // A burst: none of it may be dropped, and no frame comes until it is all handled.
            for (int i = 0; i < 5; ++i) {
                testplatform::queueOther();
            }
            testplatform::queueResize(200, 100);
        }
        if (look == 3) {
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    // Five plain messages, the resize and the close.
    EXPECT_EQ(testplatform::messagesHandled(), 7);
    // Six messages are handled between the first look and the second, yet only one frame is drawn
    // there: the loop returns to drawing once the queue is empty again.
    EXPECT_EQ(framesAtLook, (std::vector<int>{0, 1, 2}));
    // Two frames were done by the third look; the close queued during it does not hold back that
    // look's own frame, which makes three.
    EXPECT_EQ(testplatform::buffersSwapped(), 3);
    // A windowed resize reaches the viewport; the configured size stays.
    EXPECT_EQ(application.width, 320);
    EXPECT_EQ(application.height, 240);
}

TEST_F(LoopTest, ResizeFollowsTheClientOnlyWhenWindowed) {
    for (const bool fullscreen : {false, true}) {
        SCOPED_TRACE(fullscreen ? "fullscreen" : "windowed");
        testplatform::reset();
        writeFile("options.txt", fullscreen ? "320 240 500 24 1" : "320 240 500 24 0");
        GLint viewport[4] = {};
        testplatform::setOnEmptyLook([&](int look) {
            if (look == 1) {
                // The height of 0 also exercises the smallest viewport: windowed it must come out
                // as 1, while fullscreen keeps 320x240 and ignores the message.
                testplatform::queueResize(200, 0);
            } else if (look == 2) {
                // Read at the second look, after the resize has been handled, and inside the hook
                // because the context is deleted before runViewer returns.
                glGetIntegerv(GL_VIEWPORT, viewport);
                testplatform::queueClose();
            }
        });
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        EXPECT_EQ(viewport[2], fullscreen ? 320 : 200);
        EXPECT_EQ(viewport[3], fullscreen ? 240 : 1);
    }
}

TEST_F(LoopTest, FrameDrawsTheGridInGreenFromTheStartCamera) {
    writeFile("options.txt", "160 120 500");
    std::vector<unsigned char> pixels(160 * 120 * 4);
    testplatform::setOnEmptyLook([&](int look) {
        // By the second look exactly one frame has been drawn.
        if (look == 2) {
            glReadPixels(0, 0, 160, 120, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    int green = 0, other = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] == 0 && pixels[i + 1] == 255 && pixels[i + 2] == 0) {
            ++green;
        } else if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0) {
            ++other;
        }
    }
    // A loose lower bound, as the exact number of lit pixels depends on how the lines are
    // rasterised. The other count is strict: one pixel that is neither black nor pure green fails
    // the test.
    EXPECT_GT(green, 500);
    EXPECT_EQ(other, 0);
}

TEST_F(LoopTest, DefaultFarPlaneLeavesTheGridBeyondIt) {
    // From (0, 255, 120) the grid's nearest point is about 260 units deep.
    writeFile("options.txt", "160 120 200");
    // Filled with 1 so that a read that did not happen fails below instead of passing as black.
    std::vector<unsigned char> pixels(160 * 120 * 4, 1);
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 2) {
            glReadPixels(0, 0, 160, 120, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The grid is pure green, so the green channel is enough to find it. The check is fatal so
        // that a visible grid reports one pixel and not thousands.
        ASSERT_EQ(pixels[i + 1], 0) << "pixel " << i / 4;
    }
}

TEST_F(LoopTest, HeldKeyAndParkedPointerAtStartUpKeepTheStartView) {
    // An hour up, the pointer where the user left it, W held before the window opened.
    writeFile("options.txt", "800 600 500");
    application.camera = Camera();
    testplatform::setMilliseconds(3600000);
    testplatform::setCursor(1500, 20);
    testplatform::setKeyHeld(0x57, true);
    std::vector<Vector3> positions, views;
    testplatform::setOnEmptyLook([&](int look) {
        // Recorded before the clock moves on, so entry 0 is the view before any tick, entry 1 the
        // view after the first tick, and so on.
        positions.push_back(application.camera.position);
        views.push_back(application.camera.view);
        // Each look advances the clock by 20 ms, which at a speed of 50 makes a step of 0.02 * 50
        // = 1 unit.
        testplatform::setMilliseconds(3600000 + 20 * static_cast<uint32_t>(look));
        if (look == 4) {
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    ASSERT_EQ(positions.size(), 4u);
    // After the first tick: the start view, not turned and not moved.
    for (const size_t i : {0u, 1u}) {
        EXPECT_EQ(positions[i].y, 255.0f);
        EXPECT_EQ(positions[i].z, 120.0f);
        EXPECT_EQ(views[i].x, 0.0f);
        EXPECT_EQ(views[i].y, 0.0f);
        EXPECT_EQ(views[i].z, 0.0f);
    }
    // Then one unit a tick (20 ms at 50 a second), not the hour since boot.
    const float stepY = static_cast<float>(255.0 / std::sqrt(255.0 * 255.0 + 120.0 * 120.0));
    // The view direction has length sqrt(255^2 + 120^2), about 281.8, so one unit forward lowers y
    // by about 0.905: from 255 to 254.095, then to 253.190.
    EXPECT_NEAR(positions[2].y, 255.0f - stepY, 1e-4);
    EXPECT_NEAR(positions[3].y, 255.0f - 2 * stepY, 1e-4);
    ASSERT_FALSE(testplatform::cursorWarps().empty());
    // The middle of the 800x600 window. The pointer was parked at (1500, 20), and the unchanged
    // views above show that this distance was not taken for a turn.
    EXPECT_EQ(testplatform::cursorWarps()[0].x, 400);
    EXPECT_EQ(testplatform::cursorWarps()[0].y, 300);
}

TEST_F(LoopTest, MinimisedWindowWaitsForMessagesInsteadOfDrawing) {
    writeFile("options.txt", "160 120 500");
    testplatform::setMinimized(true);
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 5) {
            testplatform::setMinimized(false);  // restored
        }
        if (look == 7) {
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    // Looks 1 to 4 find the window minimised and wait instead of drawing. The fifth restores it,
    // so looks 5, 6 and 7 draw the three frames counted next.
    EXPECT_EQ(testplatform::messageWaits(), (std::vector<int>{100, 100, 100, 100}));
    EXPECT_EQ(testplatform::buffersSwapped(), 3);
}

TEST_F(GlTest, MultitextureLookUp) {
    EXPECT_TRUE(queryMultitexture());
    // The answer is both returned and kept in this global, and the two have to agree.
    EXPECT_TRUE(multitextureSupported);
    EXPECT_TRUE(messageBoxes().empty());
}

// What a backend that cannot show a box writes instead: one line, caption first, with
// nothing of the text able to start a second line or drive the terminal.
TEST(MessageLineTest, OneLineOfCaptionAndPlainText) {
    struct Case {
        const char* text;
        const char* caption;
        const char* line;
    };
    // In the second row the newline, the carriage return, the escape and the delete character each
    // become one space, which leaves "[2J" as harmless plain text. Bytes from 0x80 up pass
    // through, so UTF-8 letters survive, and an empty text still gives a finished line.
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
        // A temporary file stands in for the terminal; it is removed by itself when closed.
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        writeMessageLine(stream, c.text, c.caption);
        // C requires a repositioning or a flush between writing to a stream and reading from it,
        // and the reading has to start at the first byte.
        std::rewind(stream);
        char written[256] = {};
        const size_t size = std::fread(written, 1, sizeof written - 1, stream);
        std::fclose(stream);
        // Built from the count that was read, not up to the first NUL, so a stray NUL or a second
        // line in the output would show as a difference.
        EXPECT_EQ(std::string(written, size), c.line);
    }
}

}  // namespace
