// new_file.h - a file made for writing only where none was: nothing is ever overwritten.
#pragma once

#include <cstdio>

// Creates path and opens it for binary writing, in one step that fails when the name already
// exists (so that two writers racing for a name cannot both get it). Null when it is not
// made; `exists` then says whether that was because the name was taken.
std::FILE* createNewFile(const char* path, bool& exists);
