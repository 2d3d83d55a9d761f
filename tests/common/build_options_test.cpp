// The build's switches, configured into a scratch folder as a packager would: without the tests
// nothing of theirs is asked for or built, and the compiler cache and lld come only when asked.
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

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
