// SmallDisk: a tmpfs of a few kilobytes mounted over a folder for the life of a test, so that
// writes run out of room as on a full disk. Mounting needs root; Mounted() says whether it worked.
// FillDisk leaves such a disk no byte free.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace testtools {

class SmallDisk {
public:
    // Makes folder (with its parents) and mounts a tmpfs of kilobytes over it.
    SmallDisk(const std::string& folder, int kilobytes) : fFolder(folder)
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string size = "size=" + std::to_string(kilobytes) + "k";
        fMounted = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
        if (!fMounted)
            fWhy = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (fMounted)
            umount2(fFolder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return fMounted; }
    // Why it is not mounted, for the skip message.
    const std::string& Why() const { return fWhy; }

private:
    std::string fFolder;
    bool fMounted = false;
    std::string fWhy;
};

// Fills the disk of path's folder to its last byte with the file path.
inline void FillDisk(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string block(65536, 'f');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {}
    while (std::fwrite(block.data(), 1, 1, file) == 1) {}
    std::fclose(file);
}

}  // namespace testtools
