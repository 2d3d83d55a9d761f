// The tests' main fails a suite that leaves the process changed for a later suite of the same
// process, and only then: alone, or last, it may leave what it likes.
#include "tests/common/self_copy.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kProbe[] = "VELMORA_GUARD_PROBE";

// Where the probe moves the working folder: "/", or "/tmp" for a program started in "/" itself.
std::string OtherFolder()
{
    char here[4096];
    const bool atRoot = getcwd(here, sizeof here) && std::string(here) == "/";
    return atRoot ? "/tmp" : "/";
}

// In a copy of this program started below: the first suite leaves a variable set, or the working
// folder moved; the second does nothing. Outside such a copy neither does anything.
TEST(GuardProbeFirst, LeavesTheProcessChanged)
{
    const char* what = std::getenv(kProbe);
    if (what && std::string(what) == "environment")
        setenv("VELMORA_GUARD_LEFT", "1", 1);
    if (what && std::string(what) == "folder") {
        ASSERT_EQ(chdir(OtherFolder().c_str()), 0);
    }
}

TEST(GuardProbeSecond, RunsAfterIt)
{
    SUCCEED();
}

testtools::SelfCopyRun RunCopy(const std::string& what, const std::string& filter)
{
    return testtools::RunSelfCopy(kProbe, what, filter);
}

TEST(ProcessStateGuard, ASuiteThatChangesTheProcessFailsWhereAnotherFollows)
{
    for (const char* what : {"environment", "folder"}) {
        const testtools::SelfCopyRun both = RunCopy(what, "GuardProbeFirst.*:GuardProbeSecond.*");
        EXPECT_FALSE(both.succeeded) << what << "\n" << both.output;
        EXPECT_NE(both.output.find("the suite GuardProbeFirst changed the process"), std::string::npos)
            << both.output;
        const std::string now = std::string(what) == "folder"
                                    ? "and has:\n  working folder " + OtherFolder() + "\n"
                                    : "and has:\n  environment VELMORA_GUARD_LEFT=1";
        EXPECT_NE(both.output.find(now), std::string::npos) << both.output;
        // Alone it ends the process: nothing after it sees the change.
        const testtools::SelfCopyRun alone = RunCopy(what, "GuardProbeFirst.*");
        EXPECT_TRUE(alone.succeeded) << what << "\n" << alone.output;
    }
    // Unchanged, both pass together.
    const testtools::SelfCopyRun clean = RunCopy("nothing", "GuardProbeFirst.*:GuardProbeSecond.*");
    EXPECT_TRUE(clean.succeeded) << clean.output;
}

}  // namespace
