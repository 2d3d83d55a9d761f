// TempFolder: a private folder for one test, made with mkdtemp under $TMPDIR (else /tmp), its path
// with links resolved; it is removed with everything in it, read-only parts too, when the test ends.
// A $TMPDIR too long to leave room for the Unix sockets tests and the programs they start make in
// such a folder (a runtime folder's channel socket, 107 bytes at most) gives way to /tmp, as the
// program's own sockets do.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

class TempFolder {
public:
    explicit TempFolder(const char* prefix = "velmora-test")
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        std::error_code ec;
        if (!std::filesystem::is_directory(base, ec) || base.size() > kLongestBase)
            base = "/tmp";
        std::string pattern = base + "/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data())) {
            char* real = realpath(pattern.c_str(), nullptr);
            mPath = real ? real : pattern;
            std::free(real);
        }
    }
    // The longest $TMPDIR a folder is made in: it, a folder's name of a short prefix and the deepest
    // socket path a test makes below it ("/run/velmora/display-host_x:10.0.sock") fit the 107 bytes
    // of a socket's path. tools/test's passes have at most this long a TMPDIR.
    static constexpr size_t kLongestBase = 50;

    ~TempFolder()
    {
        if (mPath.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code ec;
        // A test may have taken away write or search rights to check a failure: give them back first.
        fs::permissions(mPath, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it =
                 fs::recursive_directory_iterator(mPath, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        // A program the test started may still be ending and write one last file while the folder
        // goes (an export's worker, a second instance): try again for a while, until it is gone.
        for (int tries = 0; tries < 40; ++tries) {
            fs::remove_all(mPath, ec);
            if (!fs::exists(mPath, ec))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return mPath; }
    bool Made() const { return !mPath.empty(); }

    // The path of `rel` inside the folder; nothing is made.
    std::string File(const std::string& rel) const { return mPath + "/" + rel; }
    std::string operator/(const std::string& rel) const { return File(rel); }

    // Writes `bytes` to `rel`, making its folders; returns the full path.
    std::string Write(const std::string& rel, const std::string& bytes = "x") const
    {
        const std::string full = File(rel);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }

    // Makes the folder `rel` with its parents; returns the full path.
    std::string Mkdir(const std::string& rel) const
    {
        const std::string full = File(rel);
        std::error_code ec;
        std::filesystem::create_directories(full, ec);
        return full;
    }

    // The bytes of the file at a full path, empty when it cannot be read.
    static std::string Read(const std::string& full)
    {
        std::ifstream in(full, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Whether anything, a dangling link too, is at a full path.
    static bool Exists(const std::string& full)
    {
        std::error_code ec;
        return std::filesystem::symlink_status(full, ec).type() != std::filesystem::file_type::not_found &&
               !ec;
    }

    // Names directly inside the folder, sorted.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(mPath, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string mPath;
};
