/*
 * Turns the two folder settings compiled into the program into folders for a given program
 * location, working on path text alone, so a returned folder need not exist.
 */
#include "rv_base/rv_installdirs.h"

#include <filesystem>

// CMakeLists.txt defines both from the configured install folders for this file alone.
#ifndef VELMORA_DATA_FROM_PROGRAM
#error VELMORA_DATA_FROM_PROGRAM is defined by CMakeLists.txt
#endif
#ifndef VELMORA_MODULES_FROM_PROGRAM
#error VELMORA_MODULES_FROM_PROGRAM is defined by CMakeLists.txt
#endif

namespace {

std::string Join(const std::string& programFolder, const char* fromProgram)
{
    namespace fs = std::filesystem;
    const fs::path relative(fromProgram);
    // Both cases return the configured text unnormalised, so a final '/' in it stays.
    if (relative.is_absolute() || programFolder.empty())
        return relative.string();
    // "/opt/v/bin" with "../share/velmora" gives "/opt/v/share/velmora"; ".." cancels the name
    // before it without following symbolic links.
    std::string folder = (fs::path(programFolder) / relative).lexically_normal().string();
    // Stopping at one character keeps the root "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

const char* RV_DataFromProgram()
{
    return VELMORA_DATA_FROM_PROGRAM;
}

const char* RV_ModulesFromProgram()
{
    return VELMORA_MODULES_FROM_PROGRAM;
}

std::string RV_DataFolderFor(const std::string& programFolder)
{
    return Join(programFolder, RV_DataFromProgram());
}

std::string RV_ModulesFolderFor(const std::string& programFolder)
{
    return Join(programFolder, RV_ModulesFromProgram());
}
