// Helpers of the image library's tests: ImageMagick run from an argument vector (its own decode is
// the reference for files FreeImage reads) and files written from bytes. Header only.
#pragma once

#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qfimage_test {

constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kIdentify = "/usr/bin/identify";

inline bool HaveMagick()
{
    return access(kConvert, X_OK) == 0 && access(kIdentify, X_OK) == 0;
}

// Runs convert with the arguments; true when it exits with 0. Its messages go to *output.
inline bool Convert(std::vector<std::string> args, std::string* output = nullptr)
{
    args.insert(args.begin(), kConvert);
    const testtools::ToolResult result = testtools::RunTool(args);
    if (output)
        *output = result.out;
    return result.status == 0;
}

// Standard output of identify with the arguments; empty when it fails.
inline std::string Identify(std::vector<std::string> args)
{
    args.insert(args.begin(), kIdentify);
    const testtools::ToolResult result = testtools::RunTool(args);
    return result.status == 0 ? result.out : std::string();
}

inline void WriteFile(const std::string& path, const void* bytes, size_t size)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(size));
}

// ImageMagick's own decode of a file as 8-bit red, green, blue, alpha; empty when it fails.
inline std::vector<uint8_t> MagickRgba(const TempFolder& folder, const std::string& path)
{
    const std::string raw = folder.File("reference.rgba");
    if (!Convert({path, "-depth", "8", "rgba:" + raw}))
        return {};
    const std::string bytes = TempFolder::Read(raw);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A fixture with a private folder, skipped without ImageMagick.
class MagickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveMagick())
            GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps installs it)";
        ASSERT_TRUE(mFolder.Made());
    }
    std::string File(const std::string& name) const { return mFolder.File(name); }

    // An 8-bit RGBA file of width x height pixels from raw bytes, converted to `name` (extension,
    // convert options and a format prefix such as "PNG24:" decide its format); returns its path.
    std::string FromRgba(const std::vector<uint8_t>& rgba, int width, int height, const std::string& name,
                         std::vector<std::string> options = {}, const std::string& prefix = "")
    {
        const std::string raw = File(name + ".in.rgba");
        WriteFile(raw, rgba.data(), rgba.size());
        std::vector<std::string> args = {"-size", std::to_string(width) + "x" + std::to_string(height),
                                         "-depth", "8", "rgba:" + raw};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(prefix + File(name));
        std::string output;
        EXPECT_TRUE(Convert(args, &output)) << output;
        return File(name);
    }

    TempFolder mFolder{"qfimage-test"};
};

}  // namespace qfimage_test
