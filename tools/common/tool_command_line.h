// tool_command_line.h - what every tool answers the same way on its command line: -h and
// --help, --version, and any other option refused rather than taken for a file name.
#pragma once

#include <string>

// The name the tool was started by, without its folder or ".exe": make_terrain in a build,
// tarvok-make-terrain where a package installed it. The tools' messages begin with it.
std::string toolName(const char* argv0);

// Where an argument is -h or --help, prints "Usage: NAME SYNOPSIS", a blank line and the
// description to standard output; where it is --version, "NAME VERSION". Another argument
// that starts with "-" (a lone "-" is no option: the tools take it as "none") is refused with
// one line on standard error. Returns the exit code then (0 after the text, 1 when standard
// output could not take it, 2 after a refusal), or -1 when the tool should go on with its
// arguments.
int answerToolOptions(int argc, char** argv, const char* synopsis, const char* description);
