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

}  // namespace
