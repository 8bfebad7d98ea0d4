// options.h - options.txt, the viewer's only configuration.
#pragma once

#include <cstdint>
#include <string>

class Application;

// The five values of options.txt, in the file's order.
struct Options {
    int32_t width;
    int32_t height;
    int32_t viewDistance;  // the far plane
    int32_t colorBits;
    bool fullscreen;
};

// What the viewer runs with when options.txt does not say otherwise.
inline constexpr Options defaultOptions{640, 480, 200, 24, false};

// Copies the options into the application record's fields.
void assignOptions(Application& app, const Options& options);

// What the command line's --fullscreen or --window WxH asks of one run, over options.txt.
struct WindowChoice {
    enum class Mode { asOptions, fullscreen, window };
    Mode mode = Mode::asOptions;
    int32_t width = 0;  // window only
    int32_t height = 0;
};

// fullscreen: fullscreen at the size the record holds; window: windowed at the choice's size.
void applyWindowChoice(Application& app, const WindowChoice& choice);

// Reads the options file at path (options.txt in the working directory unless the caller
// looked it up elsewhere: data_paths.h) over the defaults already in the record; a missing or
// unreadable file (or one that is not a regular file) leaves every default and says so in an
// "Error" box. A far plane not beyond the near plane, and a scan that stops at something
// other than a 32-bit whole number, keep their defaults and say so on standard error, naming
// the file by path.
void readOptions(Application& app, const char* path = "options.txt");

// The file's text, "W H FAR BITS FULL" and a newline, which readOptions reads back as options.
std::string optionsFileText(const Options& options);
// Writes optionsFileText to path; false when the file cannot be written whole.
bool writeOptionsFile(const char* path, const Options& options);
