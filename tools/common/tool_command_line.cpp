// tool_command_line.cpp - the tools' --help, --version and unknown options.
#include "tool_command_line.h"

#include <cstdio>
#include <cstring>

#include "app/build_info.h"

std::string toolName(const char* argv0) {
    std::string name = argv0 != nullptr ? argv0 : "";
    // Either separator counts, so "C:\bin/make_terrain.exe" leaves "make_terrain.exe"; a name
    // without one stays whole.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::string exe = ".exe";
    // The strict comparison keeps a file called just ".exe" from ending up with an empty name. The
    // match is case-sensitive: "TOOL.EXE" keeps its ending.
    if (name.size() > exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
        name.erase(name.size() - exe.size());
    }
    return name;
}

int answerToolOptions(int argc, char** argv, const char* synopsis, const char* description) {
    const std::string name = toolName(argc > 0 ? argv[0] : nullptr);
    // The first option decides and later ones go unread: "--version --bogus" returns 0, "--bogus
    // --version" 2. A negative number such as "-5" is refused too.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '-' || argument[1] == '\0') continue;
        std::string text;
        if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            text = "Usage: " + name + " " + synopsis + "\n\n" + description;
        } else if (std::strcmp(argument, "--version") == 0) {
            text = name + " " + TARVOK_VERSION + "\n";
        } else {
            std::fprintf(stderr, "%s: unknown option %s (%s --help tells the usage)\n",
                         name.c_str(), argument, name.c_str());
            return 2;
        }
        // Standard output may be buffered, so a full disk may show only at the flush.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: standard output cannot be written\n", name.c_str());
            return 1;
        }
        return 0;
    }
    return -1;
}
