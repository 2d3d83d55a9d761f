/*
 * Checks how paths are resolved against an application folder that is shared by the whole process.
 * A path takes its root when it is constructed, so SetAppFolder has to come before the paths that
 * should use it. The default folder can be seen only before any call has set one, which is why the
 * last test runs this program again as a child process.
 */
#include "Base/BKorvuPath.h"

#include "rv_base/rv_process.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

TEST(BKorvuPath, RelativePathsLiveInTheApplicationFolder)
{
    BKorvuPath::SetAppFolder("/Apps/Tool");
    BKorvuPath p("Runtime/x.txt", BPath::kPosixPath);
    EXPECT_STREQ(p.GetFullPath().c_str(), "/Apps/Tool/Runtime/x.txt");
    EXPECT_TRUE(p.IsRelative());
    BKorvuPath colon(":Runtime:x.txt", BPath::kMacPath);
    EXPECT_STREQ(colon.GetFullPath().c_str(), "/Apps/Tool/Runtime/x.txt");
    BKorvuPath abs("/Apps/Tool/Runtime/x.txt", BPath::kPosixPath);
    // The folder prefix is removed from the path itself; a path outside the folder, such as /tmp/a
    // below, is refused with false.
    EXPECT_TRUE(abs.MakeAppRelative());
    EXPECT_STREQ(abs.GetPath().c_str(), "Runtime/x.txt");
    BKorvuPath other("/tmp/a", BPath::kPosixPath);
    EXPECT_STREQ(other.GetFullPath().c_str(), "/tmp/a");
    EXPECT_FALSE(other.MakeAppRelative());
    BKorvuPath empty;
    EXPECT_STREQ(empty.GetFullPath().c_str(), "/Apps/Tool");
}

TEST(BKorvuPath, ExistingPathsKeepTheirRoot)
{
    BKorvuPath::SetAppFolder("/first");
    BKorvuPath p("x", BPath::kPosixPath);
    BKorvuPath::SetAppFolder("/second");
    EXPECT_STREQ(p.GetFullPath().c_str(), "/first/x");
    EXPECT_STREQ(BKorvuPath("x").GetFullPath().c_str(), "/second/x");
    // A null root is copied as null and not replaced by the application folder, so the full path
    // stays the bare "y".
    BPath noRoot("y", BPath::kPosixPath, nullptr);
    BKorvuPath copy(noRoot);
    EXPECT_EQ(copy.GetRootPath(), nullptr);
    EXPECT_STREQ(copy.GetFullPath().c_str(), "y");
}

TEST(BKorvuPath, LongFolderTextIsCut)
{
    // The folder is 2000 characters long, of which 1023 are kept.
    std::string longFolder = "/" + std::string(1999, 'f');
    BKorvuPath::SetAppFolder(longFolder.c_str());
    EXPECT_EQ(BKorvuPath::KorvuRootPathStr().Length(), 1023u);
    // The folder is shared state, so the overlong one must not remain for later tests.
    BKorvuPath::SetAppFolder("/Apps/Tool");
}

// Runs in a fresh copy of this test program, before anything has set the folder.
TEST(BKorvuPath, DefaultIsTheExecutablesFolder)
{
    // The same test body serves both processes; this variable marks the child, which does the real
    // check and returns before it could start another child.
    if (std::getenv("BKORVUPATH_CHILD")) {
        char exe[PATH_MAX];
        // readlink writes no terminating zero, so one byte is held back for it.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        ASSERT_GT(n, 0);
        exe[n] = '\0';
        std::string folder(exe);
        folder.erase(folder.rfind('/'));
        EXPECT_STREQ(BKorvuPath::KorvuRootPathStr().c_str(), folder.c_str());
        return;
    }
    // The parent's variables are passed along with the marker, so the child runs in the same
    // surroundings.
    std::vector<std::string> env = {"BKORVUPATH_CHILD=1"};
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    RV_ProcessOptions options;
    options.environment = env;
    options.output.kind = RV_ProcessOutput::kCapture;
    options.errors.kind = RV_ProcessOutput::kAsOutput;
    const RV_ProcessResult run = RV_Process::Run(
        {"/proc/self/exe", "--gtest_filter=BKorvuPath.DefaultIsTheExecutablesFolder"}, 60, options);
    EXPECT_TRUE(run.Succeeded()) << run.Describe("Base_tests") << "\n" << run.output;
}

}  // namespace
