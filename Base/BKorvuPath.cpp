#include "Base/BKorvuPath.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const size_t kAppFolderSize = 1024;

}  // namespace

char* BKorvuPath::mAppFolder = nullptr;

BKorvuPath::BKorvuPath() : BPath("", BPath::kPosixPath, KorvuRootPathStr().c_str()) {}

BKorvuPath::BKorvuPath(const char* text, BPath::ePathType form)
    : BPath(text, form, KorvuRootPathStr().c_str())
{}

BKorvuPath::BKorvuPath(const unsigned char* text, BPath::ePathType form)
    : BPath(text, form, KorvuRootPathStr().c_str())
{}

BKorvuPath::BKorvuPath(BString* text, BPath::ePathType form) : BPath(text, form, KorvuRootPathStr().c_str())
{}

BKorvuPath::BKorvuPath(const BPath& other) : BPath(other) {}

BKorvuPath::~BKorvuPath() = default;

BString BKorvuPath::KorvuRootPathStr()
{
    if (!mAppFolder) {
        // The folder that holds the running executable.
        char exe[kAppFolderSize];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = '\0';
            char* slash = std::strrchr(exe, '/');
            if (slash) {
                *(slash == exe ? slash + 1 : slash) = '\0';
                char* folder = static_cast<char*>(std::calloc(kAppFolderSize, 1));
                if (folder) {
                    std::memcpy(folder, exe, std::strlen(exe) + 1);  // exe holds fewer than kAppFolderSize
                    mAppFolder = folder;
                }
            }
        }
    }
    BPath app(mAppFolder ? mAppFolder : "", BPath::kPosixPath, nullptr);
    return app.GetFullPath();
}

void BKorvuPath::SetAppFolder(const char* folder)
{
    if (!mAppFolder) {
        mAppFolder = static_cast<char*>(std::calloc(kAppFolderSize, 1));
        if (!mAppFolder)
            return;
    }
    std::strncpy(mAppFolder, folder ? folder : "", kAppFolderSize - 1);
    mAppFolder[kAppFolderSize - 1] = '\0';
}
