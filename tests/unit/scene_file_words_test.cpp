// scene_file_words_test.cpp - the optional words after a scene file's five values, and the
// scene writer read back by its reader.
#include <cmath>
#include <cstring>
#include <string>

#include "app/scene_file.h"
#include "test_support.h"

namespace {

class SceneWordsTest : public ScratchDirTest {
protected:
    // Reads `text` as scene.txt and returns what it wrote to standard error.
    std::string read(const std::string& text, SceneFile& scene) {
        writeFile("scene.txt", text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(readSceneFile("scene.txt", scene), SceneRead::complete) << text;
        return testing::internal::GetCapturedStderr();
    }
};

// The words' fields, for comparing a whole scene at once.
struct Words {
    int heightBits = defaultHeightBits;
    float vertical = defaultVertical;
    float start[6] = {0.0f, 255.0f, 120.0f, 0.0f, 0.0f, 0.0f};
    float speed = defaultSpeed;
    float lodPixels = 0.0f;
    std::string tiles;
    int cacheMegabytes = 0;
    float clearance = 0.0f;
    bool holes = false;
    bool hasMap = false;
    double map[5] = {0, 0, 0, 0, 0};
    int triangleBudget = 0;
};

void expectWords(const SceneFile& scene, const Words& words) {
    EXPECT_EQ(scene.heightBits, words.heightBits);
    EXPECT_EQ(scene.vertical, words.vertical);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(scene.start[k], words.start[k]) << "start " << k;
    EXPECT_EQ(scene.speed, words.speed);
    EXPECT_EQ(scene.lodPixels, words.lodPixels);
    EXPECT_EQ(scene.tilesPath, words.tiles);
    EXPECT_EQ(scene.cacheMegabytes, words.cacheMegabytes);
    EXPECT_EQ(scene.clearance, words.clearance);
    EXPECT_EQ(scene.holes, words.holes);
    EXPECT_EQ(scene.hasMap, words.hasMap);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(scene.map[k], words.map[k]) << "map " << k;
    EXPECT_EQ(scene.triangleBudget, words.triangleBudget);
}

int linesIn(const std::string& text) {
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

TEST_F(SceneWordsTest, EachWordSetsItsFieldAndAFiveValueFileKeepsEveryDefault) {
    struct Case {
        const char* words;
        Words expected;
    };
    Words sixteen;
    sixteen.heightBits = 16;
    Words eight;
    Words vertical;
    vertical.vertical = 0.25f;
    Words tiny;
    tiny.vertical = 1.5e-5f;
    Words start;
    const float eye[6] = {-10.5f, 300.0f, 2e3f, 512.0f, 0.0f, -512.0f};
    std::memcpy(start.start, eye, sizeof eye);
    Words speed;
    speed.speed = 1200.0f;
    Words lod;
    lod.lodPixels = 1.0f;
    Words tiles;
    tiles.tiles = "../big_tiles";
    Words address;
    address.tiles = "https://example.org/pyramid/";
    Words cache;
    cache.cacheMegabytes = 16;
    Words clearance;
    clearance.clearance = 2.5f;
    Words holes;
    holes.holes = true;
    // Map coordinates keep the digits a float would lose.
    Words map;
    map.hasMap = true;
    const double mapValues[5] = {512345.25, 4070000.5, 30.0, -12.5, 0.1};
    std::memcpy(map.map, mapValues, sizeof mapValues);
    Words triangles;
    triangles.triangleBudget = 1000;
    Words all = start;
    all.heightBits = 16;
    all.vertical = 0.03125f;
    all.speed = 7.5f;
    all.lodPixels = 2.0f;
    const Case cases[] = {
        {"", Words{}},
        {"heights=16", sixteen},
        {"heights=8", eight},
        {"vertical=0.25", vertical},
        {"vertical=15e-6", tiny},
        {"start=-10.5,300,2e3,512,0,-512", start},
        {"speed=+1200.", speed},
        {"lod=1", lod},
        {"tiles=../big_tiles", tiles},
        {"cache=16", cache},
        {"tiles=https://example.org/pyramid/", address},
        {"clearance=2.5", clearance},
        {"holes=1", holes},
        {"map=512345.25,4070000.5,30,-12.5,0.1", map},
        {"triangles=1000", triangles},
        {"\n  lod=2\theights=16 vertical=.03125\r\nspeed=7.5 start=-10.5,300,2E+3,512,0,-512\n", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        SceneFile scene{};
        EXPECT_EQ(read(std::string("terrain.raw 256 128 8 terrain.tga ") + c.words, scene), "");
        expectWords(scene, c.expected);
        EXPECT_EQ(std::string(scene.texturePath), "terrain.tga");
    }
}

TEST_F(SceneWordsTest, AWordThatCannotBeUsedIsNamedOnceAndTheRestOfTheSceneStands) {
    const char* const refused[] = {
        // out of range or malformed
        "heights=12", "heights=", "heights=16bit", "heights=016", "vertical=0", "vertical=-1",
        "vertical=-0", "vertical=abc", "vertical=1e39", "vertical=nan", "vertical=inf",
        "vertical=0x10", "vertical=1e", "vertical=1,5", "speed=0", "speed=.", "lod=-1",
        "lod=", "start=1,2,3", "start=1,2,3,4,5,6,7", "start=1,2,3,4,5,", "start=1,,3,4,5,6",
        "start=0,10,0,0,0,0", "start=5,1,5,5,-1,5", "start=1,2,3,4,5,1e40", "tiles=",
        "cache=15", "cache=0", "cache=-64", "cache=64.5", "cache=+64", "cache=4294967296",
        "cache=", "clearance=0", "clearance=-2", "holes=0", "holes=yes", "holes=",
        "map=1,2,3,4", "map=1,2,0,4,5", "map=1,2,3,4,-5", "map=1,2,3,4,5,6", "map=1,2,3,4,nan",
        "map=0x10,2,3,4,5", "map=1e400,2,3,4,5", "triangles=999", "triangles=1e4",
        "triangles=2147483648",
        // unknown
        "colour=red", "heights", "=16", "Heights=16", "lod",
    };
    for (const char* word : refused) {
        SCOPED_TRACE(word);
        // A good word after the bad one is still used: lod= after a bad speed=, else speed=.
        const bool speedWord = std::strncmp(word, "speed", 5) == 0;
        SceneFile scene{};
        const std::string said = read(std::string("terrain.raw 256 128 8 terrain.tga ") + word +
                                          (speedWord ? " lod=10" : " speed=10"),
                                      scene);
        EXPECT_EQ(linesIn(said), 1) << said;
        EXPECT_NE(said.find("scene file scene.txt"), std::string::npos) << said;
        EXPECT_NE(said.find(word), std::string::npos) << said;
        Words expected;
        (speedWord ? expected.lodPixels : expected.speed) = 10.0f;
        expectWords(scene, expected);
    }

    // Given again: the first stands, the repeat is named.
    SceneFile scene{};
    const std::string said = read("t.raw 4 4 2 t.tga speed=10 lod=1 speed=20", scene);
    EXPECT_EQ(linesIn(said), 1) << said;
    EXPECT_NE(said.find("speed=20"), std::string::npos) << said;
    EXPECT_EQ(scene.speed, 10.0f);
    EXPECT_EQ(scene.lodPixels, 1.0f);

    // A word longer than the reader holds is named by its start, and the next one is read.
    const std::string said2 =
        read("t.raw 4 4 2 t.tga vertical=" + std::string(5000, '1') + " heights=16", scene);
    EXPECT_EQ(linesIn(said2), 1) << said2;
    EXPECT_NE(said2.find("too long"), std::string::npos) << said2;
    EXPECT_EQ(scene.heightBits, 16);
    EXPECT_EQ(scene.vertical, defaultVertical);

    // A word's control characters never reach the terminal.
    const std::string said3 = read("t.raw 4 4 2 t.tga bad=\x1b[2J", scene);
    EXPECT_EQ(said3.find('\x1b'), std::string::npos);
}

TEST_F(SceneWordsTest, TheUnknownWordMessageListsTheWordsTheWriterWrites) {
    SceneFile scene{};
    std::strcpy(scene.heightmapPath, "t.raw");
    std::strcpy(scene.texturePath, "t.tga");
    scene.w = scene.h = 4;
    scene.s = 2;
    scene.heightBits = 16;
    scene.vertical = 2.0f;
    for (float& value : scene.start) value = 1.0f;
    scene.start[5] = 2.0f;
    scene.speed = 3.0f;
    scene.lodPixels = 1.0f;
    std::strcpy(scene.tilesPath, "tiles");
    scene.cacheMegabytes = 64;
    scene.clearance = 4.0f;
    scene.holes = true;
    scene.hasMap = true;
    scene.map[2] = scene.map[4] = 1.0;
    scene.triangleBudget = 5000;
    // Every word off its default: the writer writes each, one "name=value" a word.
    std::string names;
    const std::string text = sceneFileText(scene);
    for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
        const size_t equals = text.find('=', at);
        if (equals < text.find(' ', at + 1)) {
            names += (names.empty() ? "" : " ") + text.substr(at + 1, equals - at);
        }
    }
    ASSERT_FALSE(names.empty()) << text;
    SceneFile back{};
    const std::string said = read("t.raw 4 4 2 t.tga colour=red", back);
    const size_t list = said.find("the words are ");
    ASSERT_NE(list, std::string::npos) << said;
    std::string listed = said.substr(list + 14, said.find(')') - list - 14);
    for (const char* joint : {", ", " and "}) {
        for (size_t at; (at = listed.find(joint)) != std::string::npos;) {
            listed.replace(at, std::strlen(joint), " ");
        }
    }
    EXPECT_EQ(listed, names);
}

TEST_F(SceneWordsTest, EveryReadStartsFromTheDefaults) {
    SceneFile scene{};
    read("t.raw 4 4 2 t.tga heights=16 lod=3", scene);
    read("t.raw 4 4 2 t.tga", scene);
    expectWords(scene, Words{});
}

TEST_F(SceneWordsTest, WrittenScenesReadBackAsTheSameScene) {
    SceneFile plain{};
    std::strcpy(plain.heightmapPath, "terrain.raw");
    std::strcpy(plain.texturePath, "texture.tga");
    plain.w = 66;
    plain.h = 42;
    plain.s = 2;
    assignSceneDefaults(plain);
    // A scene with every word at its default is the five-value line, as before the words.
    EXPECT_EQ(sceneFileText(plain), "terrain.raw 66 42 2 texture.tga\n");

    SceneFile worded = plain;
    worded.heightBits = 16;
    worded.vertical = 0.1f;  // no short decimal form: the writer must not round it
    const float start[6] = {1024.5f, 3e-7f, -1.0f / 3.0f, 1024.0f, 0.0f, 512.0f};
    std::memcpy(worded.start, start, sizeof start);
    worded.speed = 51.2f;
    worded.lodPixels = 1.0f;
    std::strcpy(worded.tilesPath, "pyramid");
    worded.cacheMegabytes = 300;
    worded.clearance = 0.3f;
    worded.holes = true;
    worded.hasMap = true;
    const double map[5] = {-1234567.875, 6543210.0 / 7.0, 0.1, -420.0, 1.0 / 3.0};
    std::memcpy(worded.map, map, sizeof map);
    worded.triangleBudget = 250000;
    EXPECT_EQ(sceneFileText(worded).substr(0, 31), "terrain.raw 66 42 2 texture.tga");
    for (const SceneFile& scene : {plain, worded}) {
        ASSERT_TRUE(writeSceneFile("scene.txt", scene));
        SceneFile back{};
        testing::internal::CaptureStderr();
        ASSERT_EQ(readSceneFile("scene.txt", back), SceneRead::complete);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_STREQ(back.heightmapPath, scene.heightmapPath);
        EXPECT_EQ(back.w, scene.w);
        EXPECT_EQ(back.h, scene.h);
        EXPECT_EQ(back.s, scene.s);
        Words words;
        words.heightBits = scene.heightBits;
        words.vertical = scene.vertical;
        std::memcpy(words.start, scene.start, sizeof words.start);
        words.speed = scene.speed;
        words.lodPixels = scene.lodPixels;
        words.tiles = scene.tilesPath;
        words.cacheMegabytes = scene.cacheMegabytes;
        words.clearance = scene.clearance;
        words.holes = scene.holes;
        words.hasMap = scene.hasMap;
        std::memcpy(words.map, scene.map, sizeof words.map);
        words.triangleBudget = scene.triangleBudget;
        expectWords(back, words);
    }
    EXPECT_FALSE(writeSceneFile("no/such/folder/scene.txt", plain));
}

}  // namespace
