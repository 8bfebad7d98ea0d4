// message_line.h - a message box's caption and text as one line of plain text, for a backend
// that cannot show the box (no display, no fonts) and must not lose the message, and for the
// failures the viewer lives through without a box.
#pragma once

#include <cstdio>

// Writes "CAPTION: TEXT" and a newline to `stream`, in one piece. Control characters (a path
// can hold a newline or a terminal escape) become spaces, so the message stays one line and
// cannot reach the terminal as a command.
void writeMessageLine(std::FILE* stream, const char* text, const char* caption);

// The line a message box is also told in on a terminal: "Tarvok: CAPTION: TEXT" and a
// newline, in one piece, plain as writeMessageLine's.
void writeBoxLine(std::FILE* stream, const char* text, const char* caption);

// One line "Tarvok: TEXT" on standard error, for a failure that shows no box but leaves part
// of the scene out or a setting unused (a heightmap that cannot be loaded, a far plane that
// cannot work): without it the user would see a wrong picture and no reason. TEXT is formatted
// with vsnprintf from our own format into a fixed buffer; what does not fit is cut.
void reportProblem(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
