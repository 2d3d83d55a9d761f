// Where the installed program finds its parts, as the build was configured (the GNU install
// folders: CMAKE_INSTALL_BINDIR, DATADIR, LIBDIR). Each is relative to the program's own folder, so
// that a prefix can be moved whole; a folder configured as an absolute path is given as it is.
// The build folder lays its copies out the same way beside build/bin. Owns nothing.
#pragma once

#include <string>

// "../share/velmora" by default: the scripts, brushes, library and 3D content.
const char* RV_DataFromProgram();
// "../lib/velmora" by default: the window module's folder.
const char* RV_ModulesFromProgram();

// The data folder (RV_DataFromProgram) for a program in programFolder, normalised without a
// final '/'; the relative path alone when programFolder is empty.
std::string RV_DataFolderFor(const std::string& programFolder);
// The window module's folder (RV_ModulesFromProgram) for a program in programFolder, likewise.
std::string RV_ModulesFolderFor(const std::string& programFolder);
