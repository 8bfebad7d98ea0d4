// tga_reader.h - loads a true-colour TGA file (type 2 or 10, 24 or 32 bits) into a Texture.
#pragma once

#include <cstdio>

class Texture;

// Fills pixels (from malloc, rows in file order, RGB or RGBA), bitsPerPixel, width, height and
// pixelFormat of texture. Every refusal shows its own message box and leaves pixels null; a
// path that is not a regular file (a FIFO, a device, a directory) is one that cannot be opened.
bool loadTga(const char* path, Texture* texture);

// Called by loadTga with the file positioned just after the 12-byte header; they take the file
// over and always close it.
bool readUncompressedTga(FILE* file, Texture* texture);
bool readCompressedTga(FILE* file, Texture* texture);
