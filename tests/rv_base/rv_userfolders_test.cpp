/*
 * Checks where the user's folders are looked up, which of them may be created, and how a private
 * home stands in when there is no usable place. The fixture works in a scratch root and unsets the
 * folder variables, so results depend on what a test sets through Apply. In the tables "@" stands
 * for that root, both in the variables and in the expected paths. Looking up a path and making a
 * folder are tested apart, since a lookup may name a folder that does not exist. Cases of one test
 * share the same tree, so folders made by an earlier case are still there for later ones.
 */
#include "rv_base/rv_userfolders.h"

#include "tests/common/read_only_folder.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// SetUp and Apply both walk this list. A variable missing here would keep the value of the machine
// running the test and could change the results.
constexpr const char* kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                      "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};

// Every variable the resolver reads, unset for the test and put back after it.
class RV_UserFoldersTest : public ::testing::Test {
protected:
    // Saving comes before unsetting, or the saved state would already be the empty one. The check
    // on the root stops the test early: with an empty root, "@/home" would turn into "/home" on
    // the real system.
    void SetUp() override
    {
        ASSERT_FALSE(fRoot.Path().empty());
        for (const char* name : kVariables) {
            fSaved.Save({name});
            unsetenv(name);
        }
    }
    // "NAME=VALUE" sets, with "@" in VALUE standing for the scratch root; "NAME" unsets.
    void Apply(const std::vector<std::string>& changes)
    {
        for (const char* name : kVariables)
            unsetenv(name);
        for (std::string change : changes) {
            const size_t equals = change.find('=');
            if (equals == std::string::npos) {
                unsetenv(change.c_str());
                continue;
            }
            std::string value = change.substr(equals + 1);
            if (const size_t at = value.find('@'); at != std::string::npos)
                value.replace(at, 1, fRoot.Path());
            setenv(change.substr(0, equals).c_str(), value.c_str(), 1);
        }
    }
    // Every path below the scratch root, sorted.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(fRoot.Path()))
            paths.push_back(entry.path().string());
        // Directory iteration has no fixed order, so without sorting two listings of the same tree
        // could differ.
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Members are destroyed in reverse order, so the saved environment goes before the scratch
    // root that the variables may point into.
    TempFolder fRoot{"velmora-userfolders"};
    SavedEnvironment fSaved;
};

struct PathCase {
    const char* name;
    // In the form Apply takes; an empty list leaves all the variables unset.
    std::vector<std::string> changes;
    RV_UserFolder kind;
    const char* expected;  // "@" is the scratch root; "" none
};

TEST_F(RV_UserFoldersTest, EachFolderFollowsItsVariableElseTheUsableHome)
{
    fs::create_directories(fRoot.Path() + "/home");
    // Gives the "HOME a file" case a path that exists but is no folder. The temporary stream
    // closes at the end of the statement, so the file is complete before any lookup.
    std::ofstream(fRoot.Path() + "/file") << "not a folder\n";
    // The folders named by variables, such as "@/c" and "@/d", are never created: an absolute
    // value is enough for a lookup. A home must exist as a folder to count. Trailing slashes are
    // dropped, so "@/c/" gives "@/c" and "@/home/" does not lead to a double slash.
    const PathCase cases[] = {
        {"config from its variable", {"XDG_CONFIG_HOME=@/c/", "HOME=@/home"}, RV_UserFolder::kConfig, "@/c"},
        {"data under the home", {"HOME=@/home"}, RV_UserFolder::kData, "@/home/.local/share"},
        {"cache under the home", {"HOME=@/home/"}, RV_UserFolder::kCache, "@/home/.cache"},
        {"state under the home", {"HOME=@/home"}, RV_UserFolder::kState, "@/home/.local/state"},
        {"state from its variable", {"XDG_STATE_HOME=@/s"}, RV_UserFolder::kState, "@/s"},
        {"a relative variable is ignored",
         {"XDG_CACHE_HOME=rel", "HOME=@/home"},
         RV_UserFolder::kCache,
         "@/home/.cache"},
        {"runtime from its variable",
         {"XDG_RUNTIME_DIR=@/run", "HOME=@/home"},
         RV_UserFolder::kRuntime,
         "@/run"},
        {"runtime has no fallback", {"HOME=@/home"}, RV_UserFolder::kRuntime, ""},
        {"documents under the home", {"HOME=@/home"}, RV_UserFolder::kDocuments, "@/home/Documents"},
        {"HOME unset", {}, RV_UserFolder::kConfig, ""},
        {"HOME missing", {"HOME=@/missing"}, RV_UserFolder::kData, ""},
        {"HOME a file", {"HOME=@/file"}, RV_UserFolder::kCache, ""},
        {"HOME relative", {"HOME=home"}, RV_UserFolder::kConfig, ""},
        {"HOME missing, the variable set",
         {"HOME=@/missing", "XDG_DATA_HOME=@/d"},
         RV_UserFolder::kData,
         "@/d"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c.changes);
        std::string expected = c.expected;
        if (const size_t at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, fRoot.Path());
        EXPECT_EQ(RV_UserFolderPath(c.kind), expected);
    }
}

TEST_F(RV_UserFoldersTest, TheDocumentsFolderComesFromTheUserDirsList)
{
    const std::string home = fRoot.Path() + "/home";
    fs::create_directories(home + "/.config");
    struct Case {
        const char* name;
        const char* line;
        std::string expected;
    };
    // The value must be a closed quoted string that is absolute or starts with $HOME; otherwise
    // the answer is Documents below the home. Blanks before the name are accepted, a backslash
    // escape is resolved and a trailing slash dropped, so the second line yields /srv/my "docs".
    // The folder named need not exist.
    const Case cases[] = {
        {"below the home", "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"", home + "/Papiers"},
        {"absolute, escaped", "  XDG_DOCUMENTS_DIR=\"/srv/my \\\"docs\\\"/\"", "/srv/my \"docs\""},
        {"the home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"", home},
        {"relative: ignored", "XDG_DOCUMENTS_DIR=\"docs\"", home + "/Documents"},
        {"unclosed: ignored", "XDG_DOCUMENTS_DIR=\"$HOME/x", home + "/Documents"},
        {"another entry", "XDG_MUSIC_DIR=\"$HOME/Music\"", home + "/Documents"},
    };
    // XDG_CONFIG_HOME stays unset, so the list is looked for in .config below this home.
    Apply({"HOME=" + home});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the stream truncates the file, so each case sees its own line alone. The stream
        // is closed before the lookup reads the file.
        std::ofstream(home + "/.config/user-dirs.dirs") << "# written by a test\n" << c.line << "\n";
        EXPECT_EQ(RV_UserFolderPath(RV_UserFolder::kDocuments), c.expected);
    }
}

// A folder is made below its base, and the base where its parent exists or lies below the home;
// never a home, nor a folder above one, nor the runtime folder, nor anything above the base.
TEST_F(RV_UserFoldersTest, MakingAFolderNeverMakesAHome)
{
    fs::create_directories(fRoot.Path() + "/home");
    struct Case {
        const char* name;
        std::vector<std::string> changes;
        RV_UserFolder kind;
        const char* below;
        const char* expected;  // "" when nothing may be made
    };
    // The order matters: no case before the third one makes .local, so that case has to create
    // both .local and share. The path with ".." would end at "@/home/escape", inside the home but
    // above the base, and is refused all the same.
    const Case cases[] = {
        {"below the home's config",
         {"HOME=@/home"},
         RV_UserFolder::kConfig,
         "velmora/3d",
         "@/home/.config/velmora/3d"},
        {"the variable's folder, its parent there",
         {"XDG_CACHE_HOME=@/cache"},
         RV_UserFolder::kCache,
         "x",
         "@/cache/x"},
        {"below a fresh home, whose .local is missing too",
         {"HOME=@/home"},
         RV_UserFolder::kData,
         "velmora/Library",
         "@/home/.local/share/velmora/Library"},
        {"the variable's folder, its parent missing outside the home",
         {"HOME=@/home", "XDG_CACHE_HOME=@/nowhere/cache"},
         RV_UserFolder::kCache,
         "x",
         ""},
        {"HOME missing", {"HOME=@/missing"}, RV_UserFolder::kConfig, "velmora/3d", ""},
        {"HOME unset", {}, RV_UserFolder::kData, "", ""},
        {"the variable inside a missing home",
         {"HOME=@/gone", "XDG_CONFIG_HOME=@/gone/.config"},
         RV_UserFolder::kConfig,
         "velmora",
         ""},
        {"the variable is the missing home",
         {"HOME=@/gone", "XDG_STATE_HOME=@/gone"},
         RV_UserFolder::kState,
         "",
         ""},
        {"the runtime folder is never made",
         {"XDG_RUNTIME_DIR=@/run"},
         RV_UserFolder::kRuntime,
         "velmora",
         ""},
        {"never above the base", {"HOME=@/home"}, RV_UserFolder::kData, "../../escape", ""},
        {"never an absolute path", {"HOME=@/home"}, RV_UserFolder::kData, "/tmp", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c.changes);
        std::string expected = c.expected;
        if (const size_t at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, fRoot.Path());
        // Taken before the call, so that a refused request can be shown to leave nothing behind,
        // not even a parent folder made on the way to the failure.
        const std::vector<std::string> before = Tree();
        EXPECT_EQ(RV_MakeUserFolder(c.kind, c.below), expected);
        if (expected.empty()) {
            EXPECT_EQ(Tree(), before);
        } else {
            EXPECT_TRUE(fs::is_directory(expected));
        }
    }
    // These checks rely on folders made in the loop: "@/cache" by the second case, .local and
    // share by the third. The mask 0777 strips the file type and leaves the permission bits. Each
    // stat call must succeed first, or info would still describe the previous folder.
    struct stat info = {};
    ASSERT_EQ(stat((fRoot.Path() + "/cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a base folder the resolver makes is the user's alone";
    for (const char* made : {"/home/.local", "/home/.local/share"}) {
        ASSERT_EQ(stat((fRoot.Path() + made).c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
}

TEST_F(RV_UserFoldersTest, AReadOnlyHomeGivesNoFolder)
{
    testtools::ReadOnlyFolder locked(fRoot.Path() + "/locked");
    // Without a folder that refuses writing, the expectations below would prove nothing, so the
    // test is skipped with the helper's reason.
    if (!locked.Made())
        GTEST_SKIP() << locked.Why();
    Apply({"HOME=@/locked"});
    // The folder exists, so being usable takes more than being there. With no home to fall back
    // on, even the plain lookup gives an empty path.
    EXPECT_EQ(RV_UsableHome(), "");
    EXPECT_EQ(RV_UserFolderPath(RV_UserFolder::kConfig), "");
    EXPECT_EQ(RV_MakeUserFolder(RV_UserFolder::kConfig, "velmora"), "");
}

// What has no place goes into the private home, made at once (a library that finds its variable's
// folder missing falls back on the password entry's home); what has a place stays.
TEST_F(RV_UserFoldersTest, ThePrivateHomeCoversWhatHasNoPlace)
{
    const std::string home = fRoot.Path() + "/private";
    fs::create_directories(home);
    // Config has a place through its variable, while data, cache and state have none because the
    // home is missing. That mix is enough to need a cover.
    Apply({"HOME=@/missing", "XDG_CONFIG_HOME=@/config"});
    EXPECT_TRUE(RV_UserFoldersNeedCover());
    RV_CoverUserFolders(home);
    EXPECT_FALSE(RV_UserFoldersNeedCover());
    EXPECT_EQ(std::string(getenv("HOME")), home);
    EXPECT_EQ(RV_UserFolderPath(RV_UserFolder::kConfig), fRoot.Path() + "/config");
    // Covering neither moves nor creates a folder that already had a place, and it does not make
    // the missing home either.
    EXPECT_FALSE(fs::exists(fRoot.Path() + "/config"));
    EXPECT_FALSE(fs::exists(fRoot.Path() + "/missing"));
    for (const auto& [kind, below] :
         {std::pair{RV_UserFolder::kData, ".local/share"}, std::pair{RV_UserFolder::kCache, ".cache"},
          std::pair{RV_UserFolder::kState, ".local/state"}}) {
        SCOPED_TRACE(below);
        EXPECT_EQ(RV_UserFolderPath(kind), home + "/" + below);
        EXPECT_TRUE(fs::is_directory(home + "/" + below));
    }

    // A usable home with every variable set needs nothing.
    fs::create_directories(fRoot.Path() + "/home");
    // Apply first clears whatever the cover left in the environment. A usable home is then enough
    // by itself, with the folder variables unset.
    Apply({"HOME=@/home"});
    EXPECT_FALSE(RV_UserFoldersNeedCover());
    // The reverse case: HOME is unset, but config, data, cache and state each have a variable.
    // XDG_RUNTIME_DIR is unset too, so a missing runtime folder does not call for a cover.
    Apply({"XDG_CONFIG_HOME=@/c", "XDG_DATA_HOME=@/d", "XDG_CACHE_HOME=@/k", "XDG_STATE_HOME=@/s"});
    EXPECT_FALSE(RV_UserFoldersNeedCover());
}

}  // namespace
