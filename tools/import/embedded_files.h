// embedded_files.h - the font image and its licence, built into the importer, so that every
// scene folder it writes has its font however the importer was installed.
#pragma once

#include <cstddef>

struct EmbeddedFile {
    const char* path;  // relative to the scene folder
    const unsigned char* bytes;
    size_t size;
};

extern const EmbeddedFile fontFiles[2];
