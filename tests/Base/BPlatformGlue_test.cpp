/*
 * Checks file operations and the launching of a separate program against the real system. Copying
 * and moving take whole folder trees and refuse to overwrite. Launching reports a program that
 * could not be started, leaves no child behind for the caller to reap, and passes the argument on
 * without a shell.
 */
#include "Base/BPlatformGlue.h"

#include "tests/common/temp_folder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(BPlatformGlue, CopyMoveAndLink)
{
    TempFolder tmp;
    std::string a = tmp.Write("a", "one");
    std::string tree = tmp.Write("tree/inner/leaf", "two");
    EXPECT_FALSE(copyFile((tmp / "missing").c_str(), (tmp / "dest").c_str()));
    EXPECT_FALSE(TempFolder::Exists(tmp / "dest"));
    EXPECT_TRUE(copyFile(a.c_str(), (tmp / "b").c_str()));
    EXPECT_EQ(TempFolder::Read(tmp / "b"), "one");
    EXPECT_FALSE(copyFile(a.c_str(), (tmp / "b").c_str()));  // the destination exists
    EXPECT_TRUE(copyFile((tmp / "tree").c_str(), (tmp / "tree2").c_str()));
    EXPECT_EQ(TempFolder::Read(tmp / "tree2/inner/leaf"), "two");
    EXPECT_TRUE(moveFile((tmp / "tree2").c_str(), (tmp / "tree3").c_str()));
    EXPECT_FALSE(TempFolder::Exists(tmp / "tree2"));
    EXPECT_EQ(TempFolder::Read(tmp / "tree3/inner/leaf"), "two");
    // The refused move must leave its source in place.
    EXPECT_FALSE(moveFile(a.c_str(), (tmp / "b").c_str()));
    EXPECT_EQ(TempFolder::Read(a), "one");
    // The link comes first and its target second, unlike copyFile, which takes the source first.
    EXPECT_TRUE(createFileSystemLink((tmp / "link").c_str(), a.c_str()));
    EXPECT_EQ(TempFolder::Read(tmp / "link"), "one");
    EXPECT_FALSE(createFileSystemLink((tmp / "link").c_str(), a.c_str()));
    EXPECT_FALSE(copyFile(nullptr, a.c_str()));
}

TEST(BPlatformGlue, LaunchingReportsAMissingProgram)
{
    struct Row {
        const char* program;
        const char* argument;
        int expected;
    };
    const Row rows[] = {
        {"true", "an argument; with $(shell) characters", 0},
        {"/bin/true", "", 0},
        {"velmora-no-such-program", "x", -1},
        {"/nonexistent/program", "x", -1},
        {nullptr, "x", -1},
        {"", "x", -1},
        {"true", nullptr, -1},
    };
    // A bare name such as "true" is found without a folder. An empty argument is allowed, but a
    // null one is refused like a null or empty program.
    for (const Row& row : rows)
        EXPECT_EQ(BLaunchDetached(row.program, row.argument), row.expected)
            << (row.program ? row.program : "null");
    // The launcher's own child is reaped before it returns; nothing is left for us.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    // A positive result would be the id of a finished child still to be reaped. Zero or -1 means
    // that there is none.
    EXPECT_LE(waitpid(-1, &status, WNOHANG), 0);
}

TEST(BPlatformGlue, ALaunchedProgramRunsInASessionOfItsOwnWithItsArgumentAsItIs)
{
    TempFolder tmp;
    // The script reads the stat line of its own shell. It writes to a .part file and renames it,
    // so the loop below never sees the report half written.
    const std::string script =
        tmp.Write("report",
                  "#!/bin/sh\nread -r line < /proc/$$/stat\necho \"$line\" > \"$1.part\"\n"
                  "mv \"$1.part\" \"$1\"\n");
    chmod(script.c_str(), 0755);
    // A shell would expand these characters and the report would get another name, so finding this
    // exact file shows that the argument came through unchanged.
    const std::string out = tmp / "out $(echo x) *.txt";
    ASSERT_EQ(BLaunchDetached(script.c_str(), out.c_str()), 0);
    for (int i = 0; i < 1500 && !TempFolder::Exists(out); ++i)  // up to 30 s, for a loaded machine
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(TempFolder::Exists(out));
    // "pid (name) state ppid pgrp session ..."
    const std::string line = TempFolder::Read(out);
    // The name field may itself hold spaces or brackets, so reading starts after the last closing
    // bracket.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    char state = 0;
    long parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    EXPECT_NE(session, long(getsid(0)));
    EXPECT_NE(group, long(getpgrp()));
}

}  // namespace
