// command_line.cpp - both programs' command lines, the usage text and the version.
#include "app/command_line.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/build_info.h"
#include "app/options.h"

namespace {

// W and H of "WxH", each a plain decimal from 1 to largestWindowSide.
bool readWindowSize(const std::string& text, int32_t& width, int32_t& height) {
    // The split is at the first x, so in 800x600x2 the height's text is 600x2, which its own x
    // then gets refused. A capital X does not count.
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    const auto side = [](const std::string& digits, int32_t& value) {
        // Five digits at most keep the sum below within 99999, far inside int32_t, before the
        // range is tested. Signs, blanks and an empty side fail here too; leading zeros pass while
        // they fit, so 00800 reads as 800.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        value = 0;
        for (const char digit : digits) value = value * 10 + (digit - '0');
        return value >= 1 && value <= largestWindowSide;
    };
    // On failure width or height may already hold a rejected number, so a caller must not use them
    // unless this returns true.
    return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

// Where the Linux program's refusals send the user; the Win32 program has no --help to name.
const char* const linuxUsageHint = "tarvok --help tells the usage";

// hint must not be null; an empty one leaves out the parentheses.
void refuse(CommandLine& command, const std::string& problem, const char* hint) {
    command.request = CommandRequest::refuse;
    command.problem = hint[0] != '\0' ? problem + " (" + hint + ")" : problem;
}

// Reads the options at the front of words into command; returns the index of the path's
// first word, or words.size() when the command line is answered or refused.
size_t readLeadingOptions(const std::vector<std::string>& words, const char* hint,
                          CommandLine& command) {
    size_t i = 0;
    // An empty word ends the options just as a word without a leading - does. A lone - counts as
    // an option and is refused as unknown.
    for (; i < words.size() && !words[i].empty() && words[i][0] == '-'; ++i) {
        const std::string& option = words[i];
        // Answered at once: the words after it are not checked, so --help --nonsense still gives
        // the help, while an error before it is refused first.
        if (option == "-h" || option == "--help") {
            command.request = CommandRequest::help;
            return words.size();
        }
        if (option == "--version") {
            command.request = CommandRequest::version;
            return words.size();
        }
        if (option == "--") {
            // This may equal words.size() when -- is the last word; the request then stays view,
            // with no path.
            return i + 1;
        }
        const bool fullscreen = option == "--fullscreen";
        const bool window = option == "--window" || option.rfind("--window=", 0) == 0;
        if (!fullscreen && !window) {
            // The hint is woven into the one parenthesis together with the advice on --, which is
            // why refuse gets an empty hint below.
            const std::string help = hint[0] != '\0' ? hint + std::string("; ") : "";
            refuse(command,
                   "unknown option " + option + " (" + help +
                       "a scene file whose name starts with - goes after --)",
                   "");
            return words.size();
        }
        // The mode leaves asOptions only once an option has been accepted, so this catches a
        // repeated option as well as the two mixed.
        if (command.window.mode != WindowChoice::Mode::asOptions) {
            refuse(command, "--fullscreen and --window WxH go once, and not together", hint);
            return words.size();
        }
        if (fullscreen) {
            command.window.mode = WindowChoice::Mode::fullscreen;
            continue;
        }
        std::string size;
        if (option == "--window") {
            if (i + 1 < words.size()) {
                // Takes the next word whatever it is and steps past it, so that the loop does not
                // read the size as the path. With no next word, size stays empty and is refused
                // below.
                size = words[++i];
            }
        } else {
            // 9 is the length of --window= with its equals sign.
            size = option.substr(9);
        }
        if (!readWindowSize(size, command.window.width, command.window.height)) {
            // The separate form is quoted back with its size; the = form already contains it.
            const std::string given = option == "--window" ? option + " " + size : option;
            refuse(command,
                   given + ": --window takes WIDTHxHEIGHT, each from 1 to " +
                       std::to_string(largestWindowSide) + ", e.g. --window 800x600",
                   hint);
            return words.size();
        }
        command.window.mode = WindowChoice::Mode::window;
    }
    return i;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv) {
    CommandLine command;
    // Skips the program's name. With argc 0 both ends are argv itself, giving no words instead of
    // a range that starts past its end.
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const size_t first = readLeadingOptions(words, linuxUsageHint, command);
    if (command.request != CommandRequest::view) {
        return command;
    }
    // Lets a path with blanks be typed unquoted: the words my and scene.txt become "my scene.txt".
    // Blanks inside one argument are kept as they are.
    for (size_t i = first; i < words.size(); ++i) {
        if (i > first) {
            command.scenePath += ' ';
        }
        command.scenePath += words[i];
    }
    return command;
}

CommandLine readWholeCommandLine(const char* commandLine) {
    CommandLine command;
    const std::string line = commandLine != nullptr ? commandLine : "";
    // Only a line that starts with -- at its very first character is searched for options; any
    // other is the path whole, even one that starts with a single - or a blank.
    if (line.rfind("--", 0) != 0) {
        command.scenePath = line;
        return command;
    }
    // The words, and where each begins, up to the path.
    std::vector<std::string> words;
    // Parallel to words: starts[i] is the offset in line of words[i].
    std::vector<size_t> starts;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && isBlank(line[at])) ++at;
        // Trailing blanks end here; without this an empty word would be recorded.
        if (at == line.size()) break;
        size_t end = at;
        while (end < line.size() && !isBlank(line[end])) ++end;
        starts.push_back(at);
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    const size_t first = readLeadingOptions(words, "", command);
    // The shared reader accepts these two, so its answer is turned into a refusal here.
    if (command.request == CommandRequest::help || command.request == CommandRequest::version) {
        command.request = CommandRequest::refuse;
        command.problem = "--help and --version are the Linux program's: the Windows program "
                          "has no console to answer on";
    }
    if (command.request == CommandRequest::view && first < words.size()) {
        // Cut from the line itself, not joined from words, so the path's own blanks survive: in
        // "--window 800x600 my  scene.txt" the path is word 2, starts at 17 and keeps its double
        // blank.
        command.scenePath = line.substr(starts[first]);
    }
    return command;
}

std::string viewerUsage() {
    const Options& d = defaultOptions;
    char options[256];
    // The numbers come from defaultOptions, so the text follows a change of the defaults. The
    // casts make each argument the int that %d requires.
    std::snprintf(options, sizeof options,
                  "                      (none: the viewer says so and runs with "
                  "%d %d %d %d %d)\n",
                  static_cast<int>(d.width), static_cast<int>(d.height),
                  static_cast<int>(d.viewDistance), static_cast<int>(d.colorBits),
                  d.fullscreen ? 1 : 0);
    std::string text =
        "Usage: tarvok [--fullscreen | --window WxH] [--] SCENE_FILE\n"
        "       tarvok [--fullscreen | --window WxH] [--] SCENE_FOLDER\n"
        "       tarvok -h | --help | --version\n"
        "\n"
        "Shows a heightmap landscape in a window and lets you fly over it.\n"
        "\n"
        "SCENE_FILE holds five values, HEIGHTMAP WIDTH DEPTH PATCH_SIZE TEXTURE: a raw\n"
        "heightmap of WIDTH x DEPTH 8-bit samples, the patch size the terrain is cut into\n"
        "and a 24- or 32-bit TGA texture, optionally followed by words like heights=16,\n"
        "start=X,Y,Z,TX,TY,TZ or speed=F. Every argument after the options, joined with\n"
        "single blanks, is the scene file's path; a folder stands for the scene.txt in it\n"
        "(tarvok my-scene opens my-scene/scene.txt). tarvok-demo starts the demo scene.\n"
        "\n"
        "Read from the working directory, else beside the scene file:\n"
        "  options.txt         window width and height, far plane distance, colour bits,\n"
        "                      1 for fullscreen, e.g. 800 600 500 24 0\n";
    text += options;
    text += "  ";
    text += fontImagePath;
    text +=
        "\n"
        "                      the font of the frame-rate text (else from the installed\n"
        "                      demo's folder, else beside the program)\n"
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
        "Options (before the scene's path; -- ends them, for a path that starts with -):\n"
        "  --fullscreen   full screen at options.txt's width and height, this run only\n"
        "  --window WxH   a window of W x H pixels (1 to 32767 each), this run only\n"
        "  -h, --help     this text\n"
        "  --version      the version\n"
        "\n"
        "Messages shown in a box are also written to standard error, one line each:\n"
        "  Tarvok: CAPTION: TEXT. Closing a box from the window manager, Ctrl+C or\n"
        "  SIGTERM while it is open ends the viewer (exit code 0).\n";
    return text;
}

std::string viewerVersion() {
    // One operand must be a std::string, since two string literals cannot be joined with +.
    return std::string("tarvok ") + TARVOK_VERSION;
}
