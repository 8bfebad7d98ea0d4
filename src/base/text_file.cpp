// text_file.cpp - one write and a checked close: a full disk shows only at the close.
#include "base/text_file.h"

#include <cstdio>

bool writeTextFile(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}
