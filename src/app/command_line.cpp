// command_line.cpp - the Linux program's arguments, its usage text and its version.
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/build_info.h"
#include "app/options.h"

CommandLine readCommandLine(int argc, const char* const* argv) {
    CommandLine command;
    int first = 1;
    if (argc > 1 && argv[1][0] == '-') {
        const char* option = argv[1];
        if (std::strcmp(option, "-h") == 0 || std::strcmp(option, "--help") == 0) {
            command.request = CommandRequest::help;
            return command;
        }
        if (std::strcmp(option, "--version") == 0) {
            command.request = CommandRequest::version;
            return command;
        }
        if (std::strcmp(option, "--") != 0) {
            command.request = CommandRequest::refuse;
            command.problem = std::string("unknown option ") + option +
                              " (tarvok --help tells the usage; a scene file whose name starts "
                              "with - goes after --)";
            return command;
        }
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        if (i > first) {
            command.scenePath += ' ';
        }
        command.scenePath += argv[i];
    }
    return command;
}

std::string viewerUsage() {
    const Options& d = defaultOptions;
    char options[256];
    std::snprintf(options, sizeof options,
                  "                      (none: the viewer says so and runs with "
                  "%d %d %d %d %d)\n",
                  static_cast<int>(d.width), static_cast<int>(d.height),
                  static_cast<int>(d.viewDistance), static_cast<int>(d.colorBits),
                  d.fullscreen ? 1 : 0);
    std::string text =
        "Usage: tarvok SCENE_FILE\n"
        "       tarvok -- SCENE_FILE     (a scene file whose name starts with -)\n"
        "       tarvok -h | --help | --version\n"
        "\n"
        "Shows a heightmap landscape in a window and lets you fly over it.\n"
        "\n"
        "SCENE_FILE holds five values, HEIGHTMAP WIDTH DEPTH PATCH_SIZE TEXTURE: a raw\n"
        "heightmap of WIDTH x DEPTH 8-bit samples, the patch size the terrain is cut into\n"
        "and a 24- or 32-bit TGA texture, optionally followed by words like heights=16,\n"
        "start=X,Y,Z,TX,TY,TZ or speed=F. Every argument after the program's name, joined\n"
        "with single blanks, is the scene file's path. tarvok-demo starts the demo scene.\n"
        "\n"
        "Read from the working directory:\n"
        "  options.txt         window width and height, far plane distance, colour bits,\n"
        "                      1 for fullscreen, e.g. 800 600 500 24 0\n";
    text += options;
    text += "  ";
    text += fontImagePath;
    text +=
        "\n"
        "                      the font of the frame-rate text\n"
        "\n"
        "Keys (while the window has the focus it holds the pointer; Alt+Tab frees it):\n"
        "  Up, Down, Left, Right or W, S, A, D   fly forwards, backwards, left, right\n"
        "  mouse                                 look around\n"
        "  Home                                  back to the start view\n"
        "  Page Up, Page Down                    the heights 1.25 times taller, flatter\n"
        "  H                                     hide or show the map read-out (map=)\n"
        "  F12                                   write the picture as a PNG file\n"
        "  Escape, Alt+F4 or the close box       quit\n"
        "\n"
        "Options:\n"
        "  -h, --help     this text\n"
        "  --version      the version\n";
    return text;
}

std::string viewerVersion() {
    return std::string("tarvok ") + TARVOK_VERSION;
}
