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
    const char* sudo;     // the stand-in sudo's answer to -v (exit 0 or 1); null: no sudo on PATH
    const char* failing;  // a package apt-get fails to install, null: none
    int status;
    bool refused;           // one line saying what to do
    const char* aptCalls;   // the stand-in apt-get's record: its command and DEBIAN_FRONTEND
    const char* sudoCalls;  // the stand-in sudo's record: its first argument
    const char* lastLine;   // the output's last line, null: not checked
};

TEST(InstallDeps, InstallsAsRootOrThroughSudoAndOtherwiseSaysWhatToDo)
{
    const std::string bash = OnPath("bash");
    const std::string grep = OnPath("grep");
    const std::string env = OnPath("env");
    if (bash.empty() || grep.empty() || env.empty())
        GTEST_SKIP() << "bash, grep or env is not on PATH";
    const std::string script = std::string(treepaths::SourceDir()) + "/tools/install-deps";
    const char* const asked = "update noninteractive\ninstall noninteractive\n";
    const Case cases[] = {
        {"a plain user without sudo", "1000", true, nullptr, nullptr, 1, true, "", "", nullptr},
        {"a plain user whom sudo refuses", "1000", true, "exit 1", nullptr, 1, true, "", "-v\n", nullptr},
        // The settings reach apt-get through a sudo that resets the environment, as Debian's does.
        {"a plain user whom sudo lets in", "1000", true, "exit 0", nullptr, 0, false, asked, "-v\nenv\nenv\n",
         nullptr},
        {"root, with sudo there", "0", true, "exit 0", nullptr, 0, false, asked, "", nullptr},
        {"root", "0", true, nullptr, nullptr, 0, false, asked, "", nullptr},
        // Nothing to install: neither root nor sudo is needed.
        {"a plain user without sudo, nothing missing", "1000", false, nullptr, nullptr, 0, false, "", "",
         nullptr},
        {"a package that fails to install", "0", true, nullptr, "povray", 1, false, asked, "",
         "tools/install-deps: apt-get could not install povray (its message above says why)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_TRUE(folder.Made());
        const std::string calls = folder.File("apt-calls");
        const std::string sudoCalls = folder.File("sudo-calls");
        const std::string installed = folder.File("installed");
        folder.Mkdir("bin");
        for (const std::string& tool : {bash, grep, env})
            fs::create_symlink(tool, folder.File("bin/" + fs::path(tool).filename().string()));
        Script(folder, "id", std::string("[ \"$1\" = -un ] && { echo newbie; exit 0; }; echo ") + c.uid);
        // Its last argument is the package; installed once the stand-in apt-get has installed it.
        Script(folder, "dpkg-query",
               c.packagesMissing ? "for p; do :; done; grep -qx \"$p\" '" + installed +
                                       "' 2>/dev/null || exit 1; printf 'install ok installed'"
                                 : std::string("printf 'install ok installed'"));
        Script(folder, "locale", "echo C; echo de_DE.utf8");
        // Its first argument after the options, update or install, and the front end it was given;
        // the packages after install are recorded as installed, but the failing one.
        const std::string failing = c.failing ? c.failing : "";
        Script(folder, "apt-get",
               "command=; status=0\n"
               "for a; do\n"
               "  case \"$a\" in -*) continue ;; esac\n"
               "  if [ -z \"$command\" ]; then command=$a; echo \"$a ${DEBIAN_FRONTEND:-}\" >>'" +
                   calls +
                   "'\n"
                   "  elif [ \"$a\" = '" +
                   failing +
                   "' ]; then echo \"E: $a: the installation failed\" >&2; status=100\n"
                   "  else echo \"$a\" >>'" +
                   installed +
                   "'; fi\n"
                   "done\n"
                   "exit $status");
        // Debian's sudo keeps almost nothing of the caller's environment.
        if (c.sudo)
            Script(folder, "sudo",
                   "echo \"$1\" >>'" + sudoCalls + "'; [ \"$1\" = -v ] && " + c.sudo +
                       "; exec env -i PATH=\"$PATH\" \"$@\"");
        const testtools::ToolResult run =
            testtools::RunTool({"env", "-i", "PATH=" + folder.File("bin"), bash, script, "--no-npm"}, 60);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(TempFolder::Read(calls), c.aptCalls) << run.out;
        EXPECT_EQ(TempFolder::Read(sudoCalls), c.sudoCalls) << run.out;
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
        if (c.lastLine) {
            std::string last = run.out.substr(0, run.out.find_last_not_of('\n') + 1);
            last = last.substr(last.rfind('\n') + 1);
            EXPECT_EQ(last, c.lastLine) << run.out;
        }
    }
}

}  // namespace
