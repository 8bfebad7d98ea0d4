// options_file.cpp - options.txt as the programs and tools that make scenes write it; apart
// from its reader, which shows its problems through the platform, so that a tool links the
// writer alone.
#include "app/options.h"

#include "base/text_file.h"

std::string optionsFileText(const Options& options) {
    return std::to_string(options.width) + " " + std::to_string(options.height) + " " +
           std::to_string(options.viewDistance) + " " + std::to_string(options.colorBits) + " " +
           (options.fullscreen ? "1" : "0") + "\n";
}

bool writeOptionsFile(const char* path, const Options& options) {
    return writeTextFile(path, optionsFileText(options));
}
