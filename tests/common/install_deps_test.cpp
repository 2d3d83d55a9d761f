// tools/install-deps as a newcomer meets it: run by a plain user, with or without a sudo that
// works, on a system that lacks packages or has them all. The package tools, id and sudo are
// stand-ins on a PATH of the test's own, so nothing is installed and no real sudo is asked.
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The real program of that name on PATH, empty when there is none.
std::string OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        std::error_code ec;
        if (!folder.empty() && fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

std::string Script(const TempFolder& folder, const std::string& name, const std::string& body)
{
    const std::string path = folder.Write("bin/" + name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    return path;
}

struct Case {
    const char* name;
    const char* uid;  // what id -u says
    bool packagesMissing;
    const char* sudo;  // the stand-in sudo's body; null: no sudo on PATH
    int status;
    bool refused;          // one line saying what to do
    const char* aptCalls;  // the stand-in apt-get's record of its calls
};

TEST(InstallDeps, InstallsAsRootOrThroughSudoAndOtherwiseSaysWhatToDo)
{
    const std::string bash = OnPath("bash");
    const std::string grep = OnPath("grep");
    if (bash.empty() || grep.empty())
        GTEST_SKIP() << "bash or grep is not on PATH";
    const std::string script = std::string(treepaths::SourceDir()) + "/tools/install-deps";
    const Case cases[] = {
        {"a plain user without sudo", "1000", true, nullptr, 1, true, ""},
        {"a plain user whom sudo refuses", "1000", true, "[ \"$1\" = -v ] && exit 1; exec \"$@\"", 1, true,
         ""},
        {"a plain user whom sudo lets in", "1000", true, "[ \"$1\" = -v ] && exit 0; exec \"$@\"", 0, false,
         "update\ninstall\n"},
        {"root", "0", true, nullptr, 0, false, "update\ninstall\n"},
        // Nothing to install: neither root nor sudo is needed.
        {"a plain user without sudo, nothing missing", "1000", false, nullptr, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_TRUE(folder.Made());
        const std::string calls = folder.File("apt-calls");
        folder.Mkdir("bin");
        fs::create_symlink(bash, folder.File("bin/bash"));
        fs::create_symlink(grep, folder.File("bin/grep"));
        Script(folder, "id", std::string("[ \"$1\" = -un ] && { echo newbie; exit 0; }; echo ") + c.uid);
        Script(folder, "dpkg-query", c.packagesMissing ? "exit 1" : "printf 'install ok installed'");
        Script(folder, "locale", "echo C; echo de_DE.utf8");
        // Its first argument after the options: update or install.
        Script(folder, "apt-get",
               "for a; do case \"$a\" in -*) ;; *) echo \"$a\" >>'" + calls + "'; exit 0 ;; esac; done");
        if (c.sudo)
            Script(folder, "sudo", c.sudo);
        const testtools::ToolResult run =
            testtools::RunTool({"env", "-i", "PATH=" + folder.File("bin"), bash, script, "--no-npm"}, 60);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(TempFolder::Read(calls), c.aptCalls) << run.out;
        if (c.refused) {
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
            EXPECT_EQ(run.out.rfind("tools/install-deps: installing Debian packages needs root", 0), 0)
                << run.out;
            for (const char* says : {"run this as root", "install sudo",
                                     "apt-get install --no-install-recommends", " libwxgtk3.2-dev "})
                EXPECT_NE(run.out.find(says), std::string::npos) << says << "\n" << run.out;
        } else if (c.status == 0 && !c.packagesMissing) {
            EXPECT_EQ(run.out, "");
        }
    }
}

}  // namespace
