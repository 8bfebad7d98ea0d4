// data_paths_test.cpp - the start-up started from another folder: the scene's heightmap and
// texture beside the scene file, the font beside it, in the installed data folder or beside the
// program; the working directory first, and absolute paths as they are.
#include <string>
#include <vector>

#include "app/application.h"
#include "app/build_info.h"
#include "app/installed_data.h"
#include "app/start_up.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "texture/texture.h"

namespace {

using testplatform::messageBoxes;

// A black TGA of width x 2 pixels: its width tells which file was read.
std::string blackTga(int width) {
    return tgafixtures::header(2, width, 2, 24) + std::string(size_t(width) * 2 * 3, '\0');
}

class DataPathsTest : public StartUpTest {
protected:
    void SetUp() override {
        StartUpTest::SetUp();
        writeFile("options.txt", "640 480 500 24 0");
        ASSERT_EQ(mkdir("maps", 0755), 0);
    }

    // Runs the viewer on scenePath to its first frame; the start-up's lines on standard error
    // come back.
    std::string run(const std::string& scenePath) {
        testplatform::setOnEmptyLook([](int) { testplatform::queueClose(); });
        testing::internal::CaptureStderr();
        EXPECT_EQ(runViewer(scenePath.c_str(), nullptr), 0);
        return testing::internal::GetCapturedStderr();
    }

    // The height every vertex stands at, or -1 when the terrain has none or they differ.
    static float terrainHeight() {
        if (terrain.vertexCount <= 0) {
            return -1.0f;
        }
        const float y = terrain.vertices[1];
        for (int32_t i = 0; i < terrain.vertexCount; ++i) {
            if (terrain.vertices[3 * size_t(i) + 1] != y) {
                return -1.0f;
            }
        }
        return y;
    }

    static int terrainTextureWidth() {
        return terrain.textured && terrain.texture != nullptr ? terrain.texture->width : 0;
    }

    static int fontWidth() {
        const Texture* texture = application.font.texture;
        return texture != nullptr && texture->loaded ? texture->width : 0;
    }

    void mkdirs(const std::string& path) {
        std::error_code error;
        std::filesystem::create_directories(path, error);
        ASSERT_FALSE(error) << path;
    }
};

TEST_F(DataPathsTest, HeightmapAndTextureBesideTheSceneUnlessTheWorkingDirectoryHasThem) {
    writeFile("maps/scene.txt", "h.raw 8 8 2 t.tga");
    writeFile("maps/h.raw", std::string(64, '\x09'));
    writeFile("maps/t.tga", blackTga(2));
    struct Case {
        const char* name;
        std::string scene;
        float height;
        int textureWidth;
    };
    const std::string absolute = dir + "/maps/scene.txt";
    const Case cases[] = {
        {"relative scene path", "maps/scene.txt", 9, 2},
        {"absolute scene path", absolute, 9, 2},
        {"through a folder that goes back up", "maps/../maps/scene.txt", 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        EXPECT_EQ(run(c.scene), "");
        EXPECT_TRUE(messageBoxes().empty());
        EXPECT_EQ(terrainHeight(), c.height);
        EXPECT_EQ(terrainTextureWidth(), c.textureWidth);
    }

    // The working directory's own files come first, as for a scene run where it lies.
    writeFile("h.raw", std::string(64, '\x05'));
    writeFile("t.tga", blackTga(4));
    testplatform::reset();
    EXPECT_EQ(run("maps/scene.txt"), "");
    EXPECT_EQ(terrainHeight(), 5);
    EXPECT_EQ(terrainTextureWidth(), 4);

    // Absolute paths in the scene are used as they are.
    mkdirs("elsewhere");
    writeFile("elsewhere/h.raw", std::string(64, '\x07'));
    writeFile("elsewhere/t.tga", blackTga(8));
    writeFile("maps/scene.txt", dir + "/elsewhere/h.raw 8 8 2 " + dir + "/elsewhere/t.tga");
    testplatform::reset();
    EXPECT_EQ(run("maps/scene.txt"), "");
    EXPECT_EQ(terrainHeight(), 7);
    EXPECT_EQ(terrainTextureWidth(), 8);
}

TEST_F(DataPathsTest, FilesFoundNowhereAreNamedAsTheSceneGaveThem) {
    writeFile("maps/scene.txt", "h.raw 8 8 2 t.tga");
    const std::string said = run("maps/scene.txt");
    EXPECT_NE(said.find("Tarvok: heightmap h.raw cannot be opened"), std::string::npos) << said;
    bool textureNamed = false;
    for (const auto& box : messageBoxes()) {
        textureNamed = textureNamed || box.text == "t.tga";
    }
    EXPECT_TRUE(textureNamed);
}

TEST_F(DataPathsTest, TheFontBesideTheSceneThenInstalledThenBesideTheProgram) {
    writeFile("maps/scene.txt", "h.raw 8 8 2 t.tga");
    writeFile("maps/h.raw", std::string(64, '\x09'));
    writeFile("maps/t.tga", blackTga(2));
    const std::string program = dir + "/prefix/bin/";
    // Each place's font has a width of its own: 16 in the working directory (the fixture's),
    // then 32, 64 and 128.
    const std::string places[] = {
        "maps/",
        program + installedDataFromProgram,
        program,
    };
    int width = 32;
    for (const std::string& place : places) {
        mkdirs(place + "Data/Font");
        writeFile(place + fontImagePath, blackTga(width));
        width *= 2;
    }
    struct Step {
        const char* name;
        std::string removed;  // before this run
        int fontWidth;
    };
    const Step steps[] = {
        {"the working directory's", "", 16},
        {"beside the scene", fontImagePath, 32},
        {"in the installed data folder", places[0] + fontImagePath, 64},
        {"beside the program", places[1] + fontImagePath, 128},
        {"nowhere: the reader's boxes name the path as it is", places[2] + fontImagePath, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.removed.empty()) {
            ASSERT_EQ(std::remove(step.removed.c_str()), 0) << step.removed;
        }
        testplatform::reset();
        testplatform::setProgramFolder(program);
        run("maps/scene.txt");
        EXPECT_EQ(fontWidth(), step.fontWidth);
        if (step.fontWidth == 0) {
            ASSERT_FALSE(messageBoxes().empty());
            EXPECT_EQ(messageBoxes().back().text, fontImagePath);
        } else {
            EXPECT_TRUE(messageBoxes().empty());
        }
    }
    // A system that cannot name the program's folder has only the first two places.
    writeFile(places[2] + fontImagePath, blackTga(128));
    testplatform::reset();
    run("maps/scene.txt");
    EXPECT_EQ(fontWidth(), 0);
}

// options.txt from the working directory first, as every set-up before had it, then beside the
// scene file; the box only when neither place has one.
TEST_F(DataPathsTest, OptionsFromTheWorkingDirectoryThenBesideTheScene) {
    writeFile("maps/scene.txt", "h.raw 8 8 2 t.tga");
    writeFile("maps/h.raw", std::string(64, '\x09'));
    writeFile("maps/t.tga", blackTga(2));
    const char* const cantOpen = "Can't Open Options file, reverting to defaults.";
    struct Case {
        const char* name;
        const char* here;    // options.txt in the working directory; null: none, "/": a folder
        const char* beside;  // maps/options.txt; null: none
        std::string scene;
        int width;
        const char* box;
        std::string standardError;
    };
    const Case cases[] = {
        {"the working directory's first", "320 240 500", "800 600 500", "maps/scene.txt", 320,
         nullptr, ""},
        {"beside the scene", nullptr, "800 600 500", "maps/scene.txt", 800, nullptr, ""},
        {"beside the scene, absolute path", nullptr, "800 600 500", dir + "/maps/scene.txt",
         800, nullptr, ""},
        {"neither", nullptr, nullptr, "maps/scene.txt", 640, cantOpen, ""},
        {"a folder in the working directory counts as none", "/", "800 600 500",
         "maps/scene.txt", 800, nullptr, ""},
        {"beside the scene and unreadable", nullptr, "wide 600", "maps/scene.txt", 640,
         "Can't Read Options File, reverting to defaults.", ""},
        {"its messages name it by its path", nullptr, "800 600 1", "maps/scene.txt", 800,
         nullptr,
         "Tarvok: maps/options.txt: far plane distance 1 is not beyond the near plane (1); "
         "using 200\n"},
        {"a scene in the working directory has no other place", nullptr, "800 600 500",
         "scene.txt", 640, cantOpen, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("options.txt");
        std::remove("maps/options.txt");
        if (c.here != nullptr && std::string(c.here) == "/") {
            ASSERT_EQ(mkdir("options.txt", 0755), 0);
        } else if (c.here != nullptr) {
            writeFile("options.txt", c.here);
        }
        if (c.beside != nullptr) {
            writeFile("maps/options.txt", c.beside);
        }
        resetCoreGlobals();
        testplatform::reset();
        const std::string said = run(c.scene);
        EXPECT_EQ(application.width, c.width);
        std::vector<std::string> boxes;
        for (const auto& box : messageBoxes()) boxes.push_back(box.text);
        if (c.box != nullptr) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes[0], c.box);
        }
        // The scene in the working directory does not exist: its own box follows.
        EXPECT_EQ(boxes.size(), (c.box != nullptr ? 1u : 0u) + (c.scene == "scene.txt"));
        if (c.scene != "scene.txt") {
            EXPECT_EQ(terrainHeight(), 9);
            EXPECT_EQ(said, c.standardError);
        }
    }
}

// A folder on the command line stands for the scene.txt in it, its options.txt and data
// beside it; any other path is the scene file's, and is named as given when it cannot be read.
TEST_F(DataPathsTest, AFolderOpensItsSceneFile) {
    std::remove("options.txt");
    writeFile("maps/scene.txt", "h.raw 8 8 2 t.tga");
    writeFile("maps/h.raw", std::string(64, '\x09'));
    writeFile("maps/t.tga", blackTga(2));
    writeFile("maps/options.txt", "800 600 500");
    mkdirs("empty");
    writeFile("plain", "maps/h.raw 8 8 2 maps/t.tga");
    const std::string cantOpen = "Can't Open Options file, reverting to defaults.";
    struct Case {
        std::string path;
        std::vector<std::string> boxes;
        float height;  // -1: no terrain
        int width;
    };
    const Case cases[] = {
        {"maps", {}, 9, 800},
        {"maps/", {}, 9, 800},
        {dir + "/maps", {}, 9, 800},
        {"maps/../maps", {}, 9, 800},
        {"plain", {cantOpen}, 9, 640},
        {"empty", {cantOpen, "Can't read scene file empty"}, -1, 640},
        {"/", {cantOpen, "Can't read scene file /"}, -1, 640},
        {"no-such-folder", {cantOpen, "Can't read scene file no-such-folder"}, -1, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        resetCoreGlobals();
        testplatform::reset();
        run(c.path);
        EXPECT_EQ(terrainHeight(), c.height);
        EXPECT_EQ(application.width, c.width);
        std::vector<std::string> boxes;
        for (const auto& box : messageBoxes()) boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes);
    }
}

}  // namespace
