// file_look_up_test.cpp - the order a data file is looked for in (working directory, beside the
// scene, the installed folder, beside the program), absolute paths, the folder of a path under
// both systems' rules, and joins that do not fit.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/file_look_up.h"

namespace {

// The files that "exist" for the row being checked: lookUpFile asks only through this.
std::set<std::string> existing;
std::vector<std::string> asked;

bool exists(const char* path) {
    asked.push_back(path);
    return existing.count(path) != 0;
}

const LookUpFolders linuxPlaces{"maps/alps/", "/usr/bin/../share/tarvok/demo/", "/usr/bin/"};
const LookUpFolders nowhere{nullptr, nullptr, nullptr};
const char* const font = "Data/Font/baseFont.tga";

TEST(FileLookUpTest, EachPlaceInTurnAndThePathAsGivenWhenNoneHoldsIt) {
    struct Case {
        const char* name;
        const char* path;
        LookUpFolders folders;
        std::set<std::string> files;
        std::string opened;
        std::vector<std::string> asked;  // in order; the look-up stops at the first found
    };
    const std::string scene = std::string("maps/alps/") + font;
    const std::string installed = std::string("/usr/bin/../share/tarvok/demo/") + font;
    const std::string program = std::string("/usr/bin/") + font;
    const Case cases[] = {
        {"working directory first, even with every place holding it", font, linuxPlaces,
         {font, scene, installed, program}, font, {font}},
        {"beside the scene", font, linuxPlaces, {scene, installed, program}, scene, {font, scene}},
        {"the installed folder", font, linuxPlaces, {installed, program}, installed,
         {font, scene, installed}},
        {"beside the program", font, linuxPlaces, {program}, program,
         {font, scene, installed, program}},
        {"nowhere: the path as given, for the messages to name", font, linuxPlaces, {}, font,
         {font, scene, installed, program}},
        {"a heightmap looks beside the scene only", "terrain.raw",
         {"maps/alps/", nullptr, nullptr}, {"/usr/bin/terrain.raw"}, "terrain.raw",
         {"terrain.raw", "maps/alps/terrain.raw"}},
        {"a five-value scene in the working directory: no folder of its own", "terrain.raw",
         {"", nullptr, nullptr}, {"terrain.raw"}, "terrain.raw", {"terrain.raw"}},
        {"a path with folders of its own joins the scene's", "sub/t.tga",
         {"../maps/", nullptr, nullptr}, {"../maps/sub/t.tga"}, "../maps/sub/t.tga",
         {"sub/t.tga", "../maps/sub/t.tga"}},
        {"absolute: unchanged, and never asked after", "/srv/maps/terrain.raw", linuxPlaces,
         {"maps/alps//srv/maps/terrain.raw"}, "/srv/maps/terrain.raw", {}},
        {"no places at all", "terrain.raw", nowhere, {}, "terrain.raw", {"terrain.raw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        existing = c.files;
        asked.clear();
        char found[lookedUpPathSize];
        const char* opened = lookUpFile(c.path, c.folders, PathRules::posix, exists, found);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(asked, c.asked);
        // The path as given is handed back itself, not a copy that could have been cut.
        EXPECT_EQ(opened == c.path, c.opened == c.path);
    }
}

TEST(FileLookUpTest, WindowsPathsAreAbsoluteByDriveOrLeadingSeparator) {
    struct Case {
        const char* path;
        bool windows;
        bool posix;
        size_t folder;  // under Windows' rules
        size_t posixFolder;
    };
    const Case cases[] = {
        {"scene.txt", false, false, 0, 0},
        {"maps\\alps\\scene.txt", false, false, 10, 0},
        {"maps/alps\\scene.txt", false, false, 10, 5},
        {"C:\\maps\\scene.txt", true, false, 8, 0},
        {"c:scene.txt", true, false, 2, 0},
        {"\\\\server\\share\\scene.txt", true, false, 15, 0},
        {"/tmp/scene.txt", true, true, 5, 5},
        {"maps/", false, false, 5, 5},
        {"", false, false, 0, 0},
        {"1:scene.txt", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isAbsolutePath(c.path, PathRules::windows), c.windows);
        EXPECT_EQ(isAbsolutePath(c.path, PathRules::posix), c.posix);
        EXPECT_EQ(folderLength(c.path, PathRules::windows), c.folder);
        EXPECT_EQ(folderLength(c.path, PathRules::posix), c.posixFolder);
    }
    // A Windows scene folder takes a Windows heightmap path; a drive's path is left alone.
    existing = {"D:\\maps\\terrain.raw"};
    asked.clear();
    char found[lookedUpPathSize];
    EXPECT_STREQ(lookUpFile("terrain.raw", {"D:\\maps\\", nullptr, nullptr}, PathRules::windows,
                            exists, found),
                 "D:\\maps\\terrain.raw");
    EXPECT_STREQ(lookUpFile("E:terrain.raw", {"D:\\maps\\", nullptr, nullptr},
                            PathRules::windows, exists, found),
                 "E:terrain.raw");
}

TEST(FileLookUpTest, AJoinLongerThanItsBufferIsRefusedNotCut) {
    // A 254-character scene path beside a folder: joins up to the last byte fit, one more does
    // not, and the place is passed over for the next one.
    const std::string name(254, 'h');
    char out[lookedUpPathSize];
    const std::string fits(lookedUpPathSize - 1 - name.size(), 'f');
    EXPECT_TRUE(joinPath(fits.c_str(), name.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), fits + name);
    const std::string tooLong = fits + "/";
    EXPECT_FALSE(joinPath(tooLong.c_str(), name.c_str(), out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(joinPath(std::string(lookedUpPathSize, 'f').c_str(), "", out, sizeof out));
    EXPECT_FALSE(joinPath("", "x", out, 0));
    EXPECT_TRUE(joinPath("", "", out, 1));

    existing = {tooLong + name, std::string("/usr/bin/") + name};
    asked.clear();
    EXPECT_EQ(std::string(lookUpFile(name.c_str(), {tooLong.c_str(), nullptr, "/usr/bin/"},
                                     PathRules::posix, exists, out)),
              "/usr/bin/" + name);
    // The too long join was never asked for: no cut path was looked at.
    EXPECT_EQ(asked, (std::vector<std::string>{name, "/usr/bin/" + name}));
}

}  // namespace
