// text_file.h - writing a small text file whole, for the writers beside our readers.
#pragma once

#include <string>

// Writes text to path, replacing what was there; false when the file cannot be opened or not
// all of it reaches the disk.
bool writeTextFile(const char* path, const std::string& text);
