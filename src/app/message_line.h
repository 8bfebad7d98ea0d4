// message_line.h - a message box's caption and text as one line of plain text, for a backend
// that cannot show the box (no display, no fonts) and must not lose the message.
#pragma once

#include <cstdio>

// Writes "CAPTION: TEXT" and a newline to `stream`. Control characters (a path can hold a
// newline or a terminal escape) become spaces, so the message stays one line and cannot
// reach the terminal as a command.
void writeMessageLine(std::FILE* stream, const char* text, const char* caption);
