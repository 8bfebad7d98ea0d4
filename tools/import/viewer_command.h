// viewer_command.h - the viewer as the importer's closing line names it.
#pragma once

#include <string>

// "tarvok" where the shell's PATH (pathVariable, its value; null for none) finds the viewer
// beside the importer in importerFolder, or where no viewer is beside it (a build folder);
// otherwise the full path of the one beside it: an unpacked archive's bin/ is on no PATH,
// and a PATH that finds another tarvok first would show the scene in that one.
std::string viewerCommand(const std::string& importerFolder, const char* pathVariable);

// The running program's folder, "" where the system does not tell it.
std::string programFolder();
