// The build's switches, configured into a scratch folder as a packager would: without the tests
// nothing of theirs is asked for or built, the compiler cache and lld come only when asked, and the
// debug information is split out of the objects only when asked.
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(BuildOptions, WithoutTestsAndUnaskedTheBuildIsThePlainToolchains)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool tests, ccache, lld;
    };
    const Case cases[] = {
        {"the defaults", {}, true, false, false},
        {"without the tests", {"-DBUILD_TESTING=OFF"}, false, false, false},
        {"the cache and lld asked for",
         {"-DBUILD_TESTING=OFF", "-DVELMORA_CCACHE=ON", "-DVELMORA_LLD=ON"},
         false,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.ccache && !testtools::HaveTool("ccache")) || (c.lld && !testtools::HaveTool("ld.lld")))
            GTEST_SKIP() << "ccache or lld is not installed (tools/install-deps installs them)";
        TempFolder folder("velmora-configure");
        const std::string build = folder.File("build");
        std::vector<std::string> command = {"cmake", "-S",   treepaths::SourceDir(), "-B", build,
                                            "-G",    "Ninja"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const testtools::ToolResult configured = testtools::RunTool(command, 300);
        ASSERT_EQ(configured.status, 0) << configured.out;
        const std::string cache = ReadFile(build + "/CMakeCache.txt");
        const std::string rules = ReadFile(build + "/build.ninja");
        EXPECT_EQ(Contains(cache, "GTest_DIR:"), c.tests);
        EXPECT_EQ(Contains(cache, "CURL_DIR:") || Contains(cache, "CURL_LIBRARY"), c.tests);
        EXPECT_EQ(Contains(rules, "build bin/rv_base_tests"), c.tests);
        EXPECT_TRUE(Contains(rules, "build bin/velmora:"));
        EXPECT_EQ(Contains(ReadFile(build + "/CMakeFiles/rules.ninja"), "ccache"), c.ccache);
        EXPECT_EQ(Contains(rules, "-fuse-ld=lld"), c.lld);
    }
}

// A packager's -g build keeps its debug information in the ELF files, where the packaging tools
// strip it into a package of its own; a developer asks for it in .dwo files beside the objects,
// which only the build folder has. An object tells which: a split one holds a skeleton unit that
// names its .dwo file.
TEST(BuildOptions, DebugInformationStaysInTheObjectUnlessSplitIsAsked)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool split;
    };
    const Case cases[] = {
        {"a packager's flags", {}, false},
        {"split debug information asked for", {"-DVELMORA_SPLIT_DWARF=ON"}, true},
    };
    if (!testtools::HaveTool("readelf"))
        GTEST_SKIP() << "readelf is not installed (binutils)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("velmora-configure");
        const std::string build = folder.File("build");
        std::vector<std::string> command = {"cmake",
                                            "-S",
                                            treepaths::SourceDir(),
                                            "-B",
                                            build,
                                            "-G",
                                            "Ninja",
                                            "-DBUILD_TESTING=OFF",
                                            "-DCMAKE_BUILD_TYPE=None",
                                            "-DCMAKE_CXX_FLAGS=-g -O2"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const testtools::ToolResult configured = testtools::RunTool(command, 300);
        ASSERT_EQ(configured.status, 0) << configured.out;
        // An object of the program that needs nothing generated before it.
        const std::string object = "rv_base/CMakeFiles/rv_installdirs.dir/rv_installdirs.cpp.o";
        const testtools::ToolResult compiled =
            testtools::RunTool({"ninja", "-C", build, "-j", "2", object}, 600);
        ASSERT_EQ(compiled.status, 0) << compiled.out;
        const testtools::ToolResult info =
            testtools::RunTool({"readelf", "--debug-dump=info,no-follow-links", build + "/" + object}, 60);
        ASSERT_EQ(info.status, 0) << info.out;
        EXPECT_TRUE(Contains(info.out, "DW_TAG_compile_unit") || Contains(info.out, "DW_TAG_skeleton_unit"))
            << "no debug information at all";
        const bool skeleton = Contains(info.out, "DW_TAG_skeleton_unit") ||
                              Contains(info.out, "DW_AT_dwo_name") ||
                              Contains(info.out, "DW_AT_GNU_dwo_name");
        EXPECT_EQ(skeleton, c.split);
        // The unit's variables and types are in the object itself.
        EXPECT_EQ(Contains(info.out, "DW_TAG_subprogram"), !c.split);
        std::error_code ec;
        EXPECT_EQ(std::filesystem::exists(
                      build + "/rv_base/CMakeFiles/rv_installdirs.dir/rv_installdirs.cpp.dwo", ec),
                  c.split);
    }
}
