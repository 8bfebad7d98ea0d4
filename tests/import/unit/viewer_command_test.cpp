// viewer_command_test.cpp - which viewer the importer's closing line names: the one a shell
// would run by name only when that is the one installed beside the importer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "viewer_command.h"

namespace {

class ViewerCommand : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/viewer-command-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        for (const char* folder : {"/bin", "/other", "/empty"}) {
            ASSERT_EQ(mkdir((root + folder).c_str(), 0755), 0);
        }
        program(root + "/bin/tarvok");
        program(root + "/other/tarvok");
        // Not executable: a shell passes it by.
        ASSERT_EQ(mkdir((root + "/plain").c_str(), 0755), 0);
        FILE* file = std::fopen((root + "/plain/tarvok").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    static void program(const std::string& path) {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("#!/bin/sh\n", file);
        std::fclose(file);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    std::string root;
};

TEST_F(ViewerCommand, NamesTheViewerBesideTheImporterUnlessPathFindsThatOne) {
    struct Case {
        const char* importer;  // the importer's folder under root
        const char* path;      // PATH, each "@" root; null for none
        bool byName;           // "tarvok", or the full path of the one beside the importer
    };
    const Case cases[] = {
        {"/bin", "/usr/bin:@/bin", true},          // installed: PATH finds ours
        {"/bin", "@/plain:@/bin", true},           // an unrunnable tarvok first is passed by
        {"/bin", "/usr/local/nothing", false},     // an unpacked archive's bin/: on no PATH
        {"/bin", nullptr, false},                  // no PATH at all
        {"/bin", "@/other:@/bin", false},          // another tarvok would run first
        {"/empty", "@/other", true},               // none beside it (a build folder)
    };
    for (const Case& c : cases) {
        std::string path;
        if (c.path != nullptr) {
            for (const char* p = c.path; *p != '\0'; ++p) {
                path += *p == '@' ? root : std::string(1, *p);
            }
        }
        const std::string importer = root + c.importer;
        const std::string expected = c.byName ? "tarvok" : importer + "/tarvok";
        EXPECT_EQ(viewerCommand(importer, c.path != nullptr ? path.c_str() : nullptr), expected)
            << c.importer << " with PATH " << (c.path != nullptr ? c.path : "(none)");
    }
}

}  // namespace
