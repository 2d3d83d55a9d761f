/*
 * Records the working folder on construction and returns to it on destruction; a further SaveDir
 * call moves the point of return.
 */
#include "Base/BFilePicker.h"

#include "Base/BKorvuPath.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

BFilePicker::BFilePicker()
{
    SaveDir();
}

BFilePicker::~BFilePicker()
{
    RestoreDir();
}

void BFilePicker::SaveDir()
{
    char* cwd = getcwd(nullptr, 0);
    mSavedDir = cwd ? cwd : "";
    std::free(cwd);
}

int BFilePicker::RestoreDir()
{
    if (mSavedDir.empty())
        return -1;
    return chdir(mSavedDir.c_str());
}

int BFilePicker::SetRelativeAppFolder(const char* folder)
{
    BKorvuPath path;
    if (folder && *folder) {
        // The search skips the first character, so '/Shapes' counts as a single name and is
        // appended, while 'Shapes/Sub' goes through SetPath.
        if (std::strchr(folder + 1, '/')) {
            path.SetPath(folder, BPath::kPosixPath);
        } else {
            path.AppendPath(folder, BPath::kPosixPath, true);
        }
    }
    return chdir(path.GetFullPath().c_str());
}
