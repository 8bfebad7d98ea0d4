// data_paths.h - the paths the viewer opens its files by: the scene file, options.txt, the
// scene's heightmap and texture, and the font image, looked up from wherever the viewer was
// started.
#pragma once

#include <string>

#include "base/file_look_up.h"

// The scene file a command line names: a folder (one that is no regular file and holds a
// readable scene.txt) stands for its scene.txt, and any other path for itself, unchanged.
std::string sceneFileOf(const char* path);

// options.txt: from the working directory, else beside the scene file at scenePath. Returns
// "options.txt" (to be opened, and to fail, as it always was) or `found`.
const char* optionsPath(const char* scenePath, char (&found)[lookedUpPathSize]);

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
