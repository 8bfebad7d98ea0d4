// command_line.h - what the programs' command lines ask for: a scene to view, perhaps in a
// window or full screen other than options.txt says, the usage text or the version. The Linux
// program reads its arguments; the Win32 program, which has no console to answer on, reads
// its command line as the system hands it over: the scene path, taken whole, after the same
// leading options.
#pragma once

#include <string>

#include "app/options.h"

enum class CommandRequest { view, help, version, refuse };

struct CommandLine {
    CommandRequest request = CommandRequest::view;
    // view: the scene file's (or its folder's) path. Linux: the arguments after the options
    // (after a "--"), joined with single blanks, so that an unquoted path with blanks still
    // names its file. Win32: the rest of the command line as it stands.
    std::string scenePath;
    // view: --fullscreen or --window WxH, for this run only.
    WindowChoice window;
    // refuse: what was wrong, for one line on standard error (or a box).
    std::string problem;
};

// Exit code of a command line that is refused: the usual one of a usage error.
inline constexpr int usageErrorExitCode = 2;

// The options come first, each once at most: "-h" or "--help" and "--version" (which answer
// at once, whatever else is given), "--fullscreen", "--window WxH" (or "--window=WxH", W and H
// from 1 to largestWindowSide) and "--", after which the rest is the scene path even when it
// starts with "-". Any other argument before the path that starts with "-" is refused rather
// than opened as a file, as are --fullscreen and --window together. Later arguments are
// always part of the path.
CommandLine readCommandLine(int argc, const char* const* argv);

// The Win32 program's command line: the same options, words before the path separated by
// blanks or tabs, but only where the line starts with "--" (a path never does there); the
// rest, after the blanks that end the options, is the scene path exactly as it stands.
// --help and --version are refused: there is no console to print on.
CommandLine readWholeCommandLine(const char* commandLine);

// The largest side --window takes: what X11 can make.
inline constexpr int largestWindowSide = 32767;

// The text --help prints: what the scene file is, the keys, where options.txt and the font
// are read from.
std::string viewerUsage();

// The line --version prints, without its newline: "tarvok 0.1".
std::string viewerVersion();
