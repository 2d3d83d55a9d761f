#include "rv_platform/rv_filelister.h"

#include <cstring>

RV_FileLister::RV_FileLister(const char* folder)
    : fPath(folder), fIndex(1), fFolder(folder && *folder ? opendir(folder) : nullptr)
{
}

RV_FileLister::~RV_FileLister()
{
    if (fFolder)
        closedir(fFolder);
}

const char* RV_FileLister::GetNextFile()
{
    while (fFolder) {
        const dirent* entry = readdir(fFolder);
        if (!entry) {
            closedir(fFolder);
            fFolder = nullptr;
            break;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        ++fIndex;
        fName = entry->d_name;
        return fName;
    }
    return nullptr;
}
