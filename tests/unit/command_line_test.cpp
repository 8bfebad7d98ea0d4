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
        // A folder is a path like any other here; the start-up opens its scene.txt.
        {{"my-scene"}, CommandRequest::view, "my-scene", nullptr},
        // The window choice comes before the path, in either form, and is no part of it.
        {{"--fullscreen", "scene.txt"}, CommandRequest::view, "scene.txt", nullptr},
        {{"--window", "800x600", "scene.txt"}, CommandRequest::view, "scene.txt", nullptr},
        {{"--window=1x32767", "my", "scene"}, CommandRequest::view, "my scene", nullptr},
        {{"--window", "800x600", "--", "-s.txt"}, CommandRequest::view, "-s.txt", nullptr},
        {{"--fullscreen", "--help"}, CommandRequest::help, nullptr, nullptr},
        {{"scene.txt", "--fullscreen"}, CommandRequest::view, "scene.txt --fullscreen", nullptr},
        {{"--fullscreen", "-x"}, CommandRequest::refuse, nullptr, "-x"},
        {{"--", "--fullscreen"}, CommandRequest::view, "--fullscreen", nullptr},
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

// What --fullscreen and --window ask for, on both programs' command lines, and the sizes and
// combinations refused. The Win32 line is read as the system hands it over: options only where
// it starts with "--", the rest as it stands.
TEST(CommandLineTest, WindowChoicesOnBothCommandLines) {
    using Mode = WindowChoice::Mode;
    struct Case {
        std::vector<const char*> arguments;  // Linux; the Win32 line joins them with blanks
        CommandRequest request;
        Mode mode;
        int width, height;
    };
    const std::vector<Case> cases = {
        {{"scene.txt"}, CommandRequest::view, Mode::asOptions, 0, 0},
        {{"--fullscreen", "scene.txt"}, CommandRequest::view, Mode::fullscreen, 0, 0},
        {{"--window", "800x600", "scene.txt"}, CommandRequest::view, Mode::window, 800, 600},
        {{"--window=32767x1", "scene.txt"}, CommandRequest::view, Mode::window, 32767, 1},
        {{"--window", "0800x0600", "s"}, CommandRequest::view, Mode::window, 800, 600},
        {{"--window", "800x600"}, CommandRequest::view, Mode::window, 800, 600},
        {{"--window", "0x600", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--window", "32768x600", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--window", "800X600", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--window", "800x", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--window", "-800x600", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--window", "8e2x600", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--window", "99999999999x600", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--window"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--window=", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
        {{"--fullscreen", "--window", "800x600", "s"}, CommandRequest::refuse, Mode::asOptions,
         0, 0},
        {{"--fullscreen", "--fullscreen", "s"}, CommandRequest::refuse, Mode::asOptions, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"tarvok"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const char* a : c.arguments) line += (line.empty() ? "" : " ") + std::string(a);
        SCOPED_TRACE(line);
        const CommandLine linux = readCommandLine(static_cast<int>(argv.size()), argv.data());
        const CommandLine windows = readWholeCommandLine(line.c_str());
        for (const CommandLine* command : {&linux, &windows}) {
            EXPECT_EQ(command->request, c.request);
            if (c.request == CommandRequest::view) {
                EXPECT_EQ(command->window.mode, c.mode);
            }
            if (c.mode == Mode::window) {
                EXPECT_EQ(command->window.width, c.width);
                EXPECT_EQ(command->window.height, c.height);
            }
            if (c.request == CommandRequest::refuse) {
                EXPECT_NE(command->problem.find(c.arguments[0]), std::string::npos)
                    << command->problem;
            }
        }
        EXPECT_EQ(linux.scenePath, windows.scenePath);
    }
}

// The Win32 command line stays the scene path as it stands unless it starts with "--": quotes,
// blanks and a leading single dash are kept; after the options, the blanks that end them go.
TEST(CommandLineTest, WholeCommandLineIsThePathAfterItsOptions) {
    struct Case {
        const char* line;
        CommandRequest request;
        const char* scenePath;  // view only
    };
    const Case cases[] = {
        {"", CommandRequest::view, ""},
        {"\"scene.txt\"", CommandRequest::view, "\"scene.txt\""},
        {" scene.txt ", CommandRequest::view, " scene.txt "},
        {"my scene.txt", CommandRequest::view, "my scene.txt"},
        {"-x.txt", CommandRequest::view, "-x.txt"},
        {"C:\\maps\\alps", CommandRequest::view, "C:\\maps\\alps"},
        {"--window 800x600 \t \"C:\\my maps\\scene.txt\" ", CommandRequest::view,
         "\"C:\\my maps\\scene.txt\" "},
        {"--fullscreen\tscene.txt", CommandRequest::view, "scene.txt"},
        {"-- --odd name.txt", CommandRequest::view, "--odd name.txt"},
        {"--fullscreen", CommandRequest::view, ""},
        // No console to answer on, and an unknown option is no path.
        {"--help", CommandRequest::refuse, nullptr},
        {"--version", CommandRequest::refuse, nullptr},
        {"--odd name.txt", CommandRequest::refuse, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandLine command = readWholeCommandLine(c.line);
        EXPECT_EQ(command.request, c.request);
        if (c.request == CommandRequest::view) {
            EXPECT_EQ(command.scenePath, c.scenePath);
        } else {
            // One line for a box, and no Linux --help to send the user to.
            EXPECT_EQ(command.problem.find('\n'), std::string::npos) << command.problem;
            EXPECT_EQ(command.problem.find("tarvok --help"), std::string::npos)
                << command.problem;
        }
    }
}

TEST(CommandLineTest, VersionAndUsageText) {
    EXPECT_EQ(viewerVersion(), std::string("tarvok ") + TARVOK_VERSION);

    const std::string usage = viewerUsage();
    // What a newcomer needs from it: how to start it, where its files are read, how to get
    // out and back.
    for (const char* expected :
         {"Usage: tarvok [--fullscreen | --window WxH] [--] SCENE_FILE", "SCENE_FOLDER",
          "options.txt", "else beside the scene file", fontImagePath, "Escape", "Alt+F4", "Home",
          "W, S, A, D", "--version", "--fullscreen", "--window WxH", "640 480 200 24 0",
          "Tarvok: CAPTION: TEXT", "SIGTERM"}) {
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
