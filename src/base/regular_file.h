// regular_file.h - opening an input file only when it is a plain file on disk.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens path for reading ("r" or "rb") when it names a regular file, and returns null, as for
// a file that does not exist, for anything else: a FIFO, a device, a socket or a directory.
// Never blocks: a FIFO with no writer would hold fopen for good, and a directory or a device
// would read as an empty or endless file. Every reader of outside input opens through here.
std::FILE* openRegularFile(const char* path, const char* mode);

// The size in bytes of an open file, or -1 when the system cannot say; 64-bit on every system.
int64_t openFileSize(std::FILE* file);
// Moves an open file to byte `offset` from its start (64-bit on every system); false when the
// system refuses.
bool seekOpenFile(std::FILE* file, int64_t offset);
