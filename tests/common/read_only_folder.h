// ReadOnlyFolder: a folder nobody may write into for the life of a test. As root, whom file modes
// do not stop, it is a read-only tmpfs mounted over the folder; else the folder's mode is 0555.
// Made() says whether it worked.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testtools {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder) : fFolder(folder)
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        if (geteuid() == 0) {
            fMounted =
                mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=16k") == 0;
            if (!fMounted)
                fWhy = std::string("a read-only tmpfs cannot be mounted here: ") + std::strerror(errno);
            fMade = fMounted;
        } else {
            fMade = chmod(folder.c_str(), 0555) == 0;
            if (!fMade)
                fWhy = std::string("the folder's mode cannot be set: ") + std::strerror(errno);
        }
    }
    ~ReadOnlyFolder()
    {
        if (fMounted)
            umount2(fFolder.c_str(), MNT_DETACH);
        else
            chmod(fFolder.c_str(), 0755);  // so that the test's folder can be removed
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Made() const { return fMade; }
    // Why it is not made, for the skip message.
    const std::string& Why() const { return fWhy; }

private:
    std::string fFolder;
    bool fMounted = false;
    bool fMade = false;
    std::string fWhy;
};

}  // namespace testtools
