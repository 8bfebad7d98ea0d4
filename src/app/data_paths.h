// data_paths.h - the paths the viewer opens its data files by: the scene's heightmap and
// texture, and the font image, looked up from wherever the viewer was started.
#pragma once

#include "base/file_look_up.h"

// A heightmap or texture path from the scene file at scenePath: from the working directory,
// else beside the scene file. Returns path or `found`.
const char* sceneDataPath(const char* path, const char* scenePath,
                          char (&found)[lookedUpPathSize]);

// The folder of a tile pyramid named by the scene file at scenePath, looked up as
// sceneDataPath does: the first place where it holds an index. Returns path or `found`.
const char* pyramidFolderPath(const char* path, const char* scenePath,
                              char (&found)[lookedUpPathSize]);

// The font image (fontImagePath): from the working directory, else beside the scene file, in
// the installed data folder, beside the program. Returns fontImagePath or `found`.
const char* fontPath(const char* scenePath, char (&found)[lookedUpPathSize]);
