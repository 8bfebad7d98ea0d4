// command_line_test.cpp - the Linux program's arguments: which ask for the usage text or the
// version, which are refused, and the scene path the others make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/build_info.h"
#include "app/command_line.h"

namespace {

struct CommandCase {
    std::vector<const char*> arguments;  // after the program's name
    CommandRequest request;
    const char* scenePath;  // view only
    const char* problemNames;  // refuse only: the problem must name this
};

TEST(CommandLineTest, ArgumentTable) {
    const std::vector<CommandCase> cases = {
        {{}, CommandRequest::view, "", nullptr},
        {{"scene.txt"}, CommandRequest::view, "scene.txt", nullptr},
        // An unquoted path with blanks, as before options were read.
        {{"my", "scene.txt"}, CommandRequest::view, "my scene.txt", nullptr},
        {{"../demo/scene.txt"}, CommandRequest::view, "../demo/scene.txt", nullptr},
        {{"-h"}, CommandRequest::help, nullptr, nullptr},
        {{"--help"}, CommandRequest::help, nullptr, nullptr},
        {{"--version"}, CommandRequest::version, nullptr, nullptr},
        // The first argument decides; what follows an option does not turn it into a path.
        {{"--help", "scene.txt"}, CommandRequest::help, nullptr, nullptr},
        // Only the first argument is an option: later ones belong to the path.
        {{"scene", "--help"}, CommandRequest::view, "scene --help", nullptr},
        {{"my", "-x.txt"}, CommandRequest::view, "my -x.txt", nullptr},
        // Never opened as files.
        {{"-x"}, CommandRequest::refuse, nullptr, "-x"},
        {{"--verbose", "scene.txt"}, CommandRequest::refuse, nullptr, "--verbose"},
        {{"-"}, CommandRequest::refuse, nullptr, "-"},
        {{"--Help"}, CommandRequest::refuse, nullptr, "--Help"},
        {{"-help"}, CommandRequest::refuse, nullptr, "-help"},
        {{"-hx"}, CommandRequest::refuse, nullptr, "-hx"},
        // "--" ends the options: the rest is the path, whatever it starts with.
        {{"--", "-scene.txt"}, CommandRequest::view, "-scene.txt", nullptr},
        {{"--", "--help"}, CommandRequest::view, "--help", nullptr},
        {{"--", "-a", "b"}, CommandRequest::view, "-a b", nullptr},
        {{"--", "--"}, CommandRequest::view, "--", nullptr},
        {{"--"}, CommandRequest::view, "", nullptr},
    };
    for (const CommandCase& c : cases) {
        std::vector<const char*> argv = {"tarvok"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        for (const char* a : c.arguments) shown += std::string(" [") + a + "]";
        SCOPED_TRACE("tarvok" + shown);
        const CommandLine command = readCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(command.request, c.request);
        if (c.request == CommandRequest::view) {
            EXPECT_EQ(command.scenePath, c.scenePath);
        }
        if (c.request == CommandRequest::refuse) {
            EXPECT_NE(command.problem.find(std::string("unknown option ") + c.problemNames),
                      std::string::npos)
                << command.problem;
            EXPECT_NE(command.problem.find("--help"), std::string::npos) << command.problem;
            EXPECT_EQ(command.problem.find('\n'), std::string::npos) << command.problem;
        } else {
            EXPECT_EQ(command.problem, "");
        }
    }
}

TEST(CommandLineTest, VersionAndUsageText) {
    EXPECT_EQ(viewerVersion(), std::string("tarvok ") + TARVOK_VERSION);

    const std::string usage = viewerUsage();
    // What a newcomer needs from it: how to start it, where its files are read, how to get
    // out and back.
    for (const char* expected : {"Usage: tarvok SCENE_FILE", "options.txt", fontImagePath,
                                 "Escape", "Alt+F4", "Home", "W, S, A, D", "--version",
                                 "640 480 200 24 0"}) {
        EXPECT_NE(usage.find(expected), std::string::npos) << expected;
    }
    // A terminal's width: no line past 80 columns, and a text that ends its last line.
    size_t start = 0;
    while (start < usage.size()) {
        const size_t end = usage.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line has no newline";
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

}  // namespace
