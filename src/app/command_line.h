// command_line.h - what the Linux program's arguments ask for: a scene to view, the usage
// text or the version. The Win32 program has no console to answer on; it keeps taking its
// command line whole as the scene path and never comes here.
#pragma once

#include <string>

enum class CommandRequest { view, help, version, refuse };

struct CommandLine {
    CommandRequest request = CommandRequest::view;
    // view: the arguments after the program's name (after a leading "--"), joined with single
    // blanks, so that an unquoted path with blanks still names its file.
    std::string scenePath;
    // refuse: what was wrong, for one line on standard error.
    std::string problem;
};

// Exit code of a command line that is refused: the usual one of a usage error.
inline constexpr int usageErrorExitCode = 2;

// Only the first argument can be an option: "-h" or "--help", "--version", or "--", after
// which the rest is the scene path even when it starts with "-". Any other first argument
// that starts with "-" is refused rather than opened as a file. Later arguments are always
// part of the path.
CommandLine readCommandLine(int argc, const char* const* argv);

// The text --help prints: what the scene file is, the keys, where options.txt and the font
// are read from.
std::string viewerUsage();

// The line --version prints, without its newline: "tarvok 0.1".
std::string viewerVersion();
