// TempFolder: a folder made with mkdtemp for one test, its path with links resolved, removed
// with everything in it when the test ends.
#ifndef TESTS_BASE_TEMPFOLDER_H
#define TESTS_BASE_TEMPFOLDER_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <system_error>

class TempFolder {
public:
    TempFolder()
    {
        // An unset and an empty TMPDIR both lead to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-base-XXXXXX";
        // mkdtemp writes the final name over the six X's in place, so it needs the string's own
        // writable buffer.
        if (mkdtemp(pattern.data())) {
            // Links are resolved so that the path equals what code under test reports after
            // resolving it. realpath allocates its result, hence the free.
            char* real = realpath(pattern.c_str(), nullptr);
            mPath = real ? real : pattern;
            std::free(real);
        }
    }
    ~TempFolder()
    {
        // With an error code, a failed removal is passed over instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ec);
    }
    // A copy would remove the same folder a second time, while the other object might still be
    // using it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& rel) const { return mPath + "/" + rel; }

    // Writes `content` to the file at the relative path, making its folders.
    std::string Write(const std::string& rel, const std::string& content = "x") const
    {
        std::string full = *this / rel;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
        std::ofstream out(full, std::ios::binary);
        out << content;
        return full;
    }
    std::string Mkdir(const std::string& rel) const
    {
        std::string full = *this / rel;
        std::error_code ec;
        std::filesystem::create_directories(full, ec);
        return full;
    }
    static std::string Read(const std::string& full)
    {
        std::ifstream in(full, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& full)
    {
        std::error_code ec;
        // The status of the link itself is asked for, so a link whose target is gone still counts
        // as existing.
        return std::filesystem::symlink_status(full, ec).type() != std::filesystem::file_type::not_found &&
               !ec;
    }

private:
    std::string mPath;
};

#endif
