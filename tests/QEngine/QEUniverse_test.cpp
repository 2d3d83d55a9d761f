/*
 * Checks the process-wide side of the engine: which universe is current, the names it loads, and
 * where temporary, content and preference folders lie. Much of this is global state, so the tests
 * save and restore environment variables, preferences and paths, and some first assert that no
 * universe exists. The temporary folder tests use real child processes, because a folder is swept
 * depending on whether the process that made it still runs. A child reports its folder through one
 * pipe and waits on another, which lets a test kill or end it at a chosen moment.
 */
#include "QEngine/QEUniverse.h"

#include "Base/BKorvuPath.h"
#include "QEngine/QEGlobals.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/saved_environment.h"
#include "tests/common/silent_alert.h"
#include "tests/common/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    // A null value removes the variable for the test, which is not the same as setting it to an
    // empty text.
    EnvVar(const char* name, const char* value) : mName(name)
    {
        const char* old = getenv(name);
        mHad = old != nullptr;
        // The old text is copied before the environment changes, since the pointer from getenv may
        // no longer be valid after setenv or unsetenv.
        if (old)
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (mHad)
            setenv(mName.c_str(), mOld.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::string mOld;
    // Keeps a variable that was unset apart from one that was empty: mOld is empty in both cases,
    // and the destructor must unset the first and set the second.
    bool mHad = false;
};

// The folder that holds the running test program.
std::string ExeFolder()
{
    char exe[4096];
    // readlink writes no terminator, so one byte is held back for it. On failure it returns -1 and
    // the text becomes empty, which gives an empty folder.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    return fs::path(exe).parent_path().string();
}

TEST(QEUniverse, ConstructionMakesItCurrentOnlyWhenThereIsNone)
{
    ASSERT_EQ(QEUniverse::TheUniverse(), nullptr);
    {
        QEUniverse first(BPath(), kInstancedByApplication, nullptr);
        // The second universe is built while the first is alive, so it must not replace it. Its
        // odd instancing value is stored as given.
        QEUniverse second(BPath(), static_cast<EInstancedBy>(9), nullptr);
        EXPECT_EQ(QEUniverse::TheUniverse(), &first);
        EXPECT_EQ(QEUniverse::msTheUniverse, &first);
        EXPECT_EQ(second.mInstancedBy, 9);
        EXPECT_TRUE(first.mProductFlavour.IsEmpty());
        EXPECT_TRUE(first.mProductVersion.IsEmpty());
        // The library manager reads the user's preferences folder: a private one here.
        TempFolder config;
        SavedEnvironment environment{"XDG_CONFIG_HOME"};
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        QEUniverse::InitLibraries();
        // The repeated call checks that the libraries can be initialised again while they are
        // already set up.
        QEUniverse::InitLibraries();
    }
    // The universes are destroyed in reverse order, the second before the first. Once both are
    // gone the global pointer must be null again, which the next test asserts at its start.
    EXPECT_EQ(QEUniverse::TheUniverse(), nullptr);
}

TEST(QEUniverse, TheFirstUniverseFillsTheNameSlotsAndLaterOnesKeepThem)
{
    ASSERT_EQ(QEUniverse::TheUniverse(), nullptr);
    // The name slots are global and keep what earlier tests in the process put there, so they are
    // cleared to show that the first universe fills them.
    std::memset(gStrArray, 0, sizeof gStrArray);
    WrittenStringTables files({{"Testish", TestLanguage()}, {"Other", TestLanguage("Ø")}});
    InstalledStringTable table(files.Path(), "Testish", false);
    ASSERT_TRUE(table.Ready());
    {
        QEUniverse first(BPath(), kInstancedByApplication, nullptr);
        EXPECT_EQ(std::string(gStrArray[72]), TestText({1024, 19}));
        // In this table the slot is one below the entry number: entry 544 lies in slot 543.
        EXPECT_EQ(std::string(gK4StrArray[543]), TestText({3025, 544}));
        // The language changes while the first universe lives, so the second has other texts at
        // hand and must still leave the slots alone.
        table.Table().SetLang("Other");
        QEUniverse second(BPath(), kInstancedByApplication, nullptr);
        EXPECT_EQ(std::string(gStrArray[72]), TestText({1024, 19}));
    }
    // With both earlier universes gone, this one counts as a first again and fills the slots anew,
    // now with the texts of "Other".
    QEUniverse third(BPath(), kInstancedByApplication, nullptr);
    EXPECT_EQ(std::string(gStrArray[72]), TestText({1024, 19}, "Ø"));
}

TEST(QEUniverse, TempPathIsAPrivateFolderUnderTmpdirUntilOneIsSet)
{
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The base is made canonical because it may itself be a link,
    // and the parent it is compared with is canonical too.
    const fs::path base = fs::canonical(tmp && *tmp ? tmp : "/tmp");
    BPath made = QEUniverse::KorvuTempPath();
    const fs::path folder(made.GetFullPath().c_str());
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    const fs::path parent = fs::canonical(folder).parent_path();
    // The parent carries the user ID, so each user has one of their own: for user 1000 under /tmp
    // it is /tmp/velmora-3d-1000.
    EXPECT_EQ(parent, base / ("velmora-3d-" + std::to_string(getuid())));
    for (const fs::path& f : {folder, parent}) {
        struct stat info = {};
        ASSERT_EQ(stat(f.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << f;
    }
    // The folder is made once and then reused: a second call returns the same path.
    EXPECT_EQ(std::string(QEUniverse::KorvuTempPath().GetFullPath().c_str()), folder.string());

    TempFolder other;
    QEUniverse::SetKorvuTempPath(BPath(other.Path().c_str()));
    EXPECT_EQ(std::string(QEUniverse::KorvuTempPath().GetFullPath().c_str()), other.Path());
    // An empty path withdraws the setting, and the folder made earlier comes back rather than a
    // new one.
    QEUniverse::SetKorvuTempPath(BPath());
    EXPECT_EQ(std::string(QEUniverse::KorvuTempPath().GetFullPath().c_str()), folder.string());
}

// An engine making its private folder in a forked child, which says where and then waits on a pipe
// until it is told to end (or is killed).
struct Engine {
    pid_t pid = -1;
    std::string folder;
    // The write end of the pipe the child waits on, held by the parent until End.
    int hold = -1;

    explicit Engine(const std::string& base)
    {
        int said[2], wait[2];
        if (pipe(said) != 0 || pipe(wait) != 0)
            return;
        pid = fork();
        if (pid < 0) {
            for (const int fd : {said[0], said[1], wait[0], wait[1]})
                close(fd);
            return;
        }
        if (pid == 0) {
            close(said[0]);
            close(wait[1]);
            // The child keeps this descriptor open while it waits. The system closes it when the
            // child ends, by a kill as well, so the hold on the folder lasts exactly as long as
            // the process.
            int lock = -1;
            const std::string made = QEUniverse::MakePrivateFolder(base, &lock);
            // Without an owner file the child exits before it writes anything. The parent then
            // reads an empty folder name, which the tests check first.
            if (lock < 0 || write(said[1], made.data(), made.size()) != static_cast<ssize_t>(made.size()))
                _exit(1);
            close(said[1]);
            char c = 0;
            // _exit leaves without running exit handlers or destructors of the copied test
            // program, so the folder stays behind even when the child was told to end.
            _exit(read(wait[0], &c, 1) >= 0 ? 0 : 1);
        }
        // The parent has to close its copy of the write end; otherwise the read loop below would
        // never see the end of the data and would hang.
        close(said[1]);
        close(wait[0]);
        hold = wait[1];
        char text[4096];
        // Reading to the end of the data means the constructor returns only after the child has
        // made its folder, so engines built one after another start in that order.
        for (ssize_t n; (n = read(said[0], text, sizeof text)) > 0;)
            folder.append(text, static_cast<size_t>(n));
        close(said[0]);
    }
    // Ends the child: by a kill, or told to end without removing its folder (a byte, as children
    // forked later hold the pipe open too).
    void End(bool kill)
    {
        if (pid <= 0)
            return;
        // The parameter hides the system call of the same name, hence the leading colons below. If
        // the byte cannot be written the child is killed too, so waitpid cannot block for ever.
        if (kill)
            ::kill(pid, SIGKILL);
        else if (write(hold, "x", 1) != 1)
            ::kill(pid, SIGKILL);
        close(hold);
        int status = 0;
        // Waiting for the child makes sure it is really gone before the test goes on; otherwise
        // the next start might still find its owner alive.
        waitpid(pid, &status, 0);
    }
};

// A killed render left its private folder for good (ten kills, ten folders). The next engine to
// start now removes the folders whose owner is dead, never a running engine's, nor anything else
// in the parent: folders without an owner file, files, and links (not followed).
TEST(QEUniverse, TheNextStartRemovesTheFoldersOfDeadEnginesAndNothingElse)
{
    TempFolder base;
    Engine killed(base.Path()), running(base.Path());
    ASSERT_FALSE(killed.folder.empty());
    ASSERT_FALSE(running.folder.empty());
    const fs::path parent = fs::path(killed.folder).parent_path();
    EXPECT_EQ(parent, fs::path(running.folder).parent_path());
    // A file inside makes the sweep deal with a folder that is not empty.
    std::ofstream(killed.folder + "/left.obj") << "v 0 0 0\n";
    killed.End(true);
    ASSERT_TRUE(fs::exists(killed.folder + "/left.obj"));

    fs::create_directory(parent / "ABCDEF");  // no owner file: not an engine's
    std::ofstream(parent / "notes") << "mine\n";
    const fs::path outside = fs::path(base.Path()) / "outside";
    fs::create_directory(outside);
    // The link's target gets an owner file that no process holds. A sweep that followed the link
    // would take it for a dead engine's folder and delete "keep".
    std::ofstream(outside / ".owner") << "";
    std::ofstream(outside / "keep") << "keep\n";
    fs::create_directory_symlink(outside, parent / "LINKED");

    Engine next(base.Path());
    EXPECT_FALSE(fs::exists(killed.folder));
    EXPECT_TRUE(fs::is_directory(running.folder));
    EXPECT_TRUE(fs::is_directory(next.folder));
    EXPECT_TRUE(fs::is_directory(parent / "ABCDEF"));
    EXPECT_TRUE(fs::exists(parent / "notes"));
    EXPECT_TRUE(fs::is_symlink(parent / "LINKED"));
    EXPECT_TRUE(fs::exists(outside / "keep"));

    // One engine ends by itself and the other is killed. Both leave their folders, and the last
    // start must remove the two alike.
    running.End(false);
    next.End(true);
    Engine last(base.Path());
    EXPECT_FALSE(fs::exists(running.folder));
    EXPECT_FALSE(fs::exists(next.folder));
    EXPECT_TRUE(fs::is_directory(last.folder));
    last.End(false);
}

// A parent that is not a plain folder of ours only we can open is not swept or used: the folder
// goes beside it, as before.
TEST(QEUniverse, AParentNotOursIsLeftAlone)
{
    TempFolder base, elsewhere;
    const fs::path parent = fs::path(base.Path()) / ("velmora-3d-" + std::to_string(getuid()));
    fs::create_directory_symlink(elsewhere.Path(), parent);
    int lock = 0;
    const std::string made = QEUniverse::MakePrivateFolder(base.Path(), &lock);
    EXPECT_GE(lock, 0);  // its owner file, as in the parent
    if (lock >= 0)
        close(lock);
    EXPECT_EQ(fs::path(made).parent_path(), fs::path(base.Path()));
    // rfind with position 0 looks only at the start of the text, so a result of 0 means the name
    // begins with this prefix.
    EXPECT_EQ(fs::path(made).filename().string().rfind("velmora-3d-", 0), 0u);
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
    // This removes the link and not the folder it points to, which frees the name for a real
    // folder with the wrong mode.
    fs::remove(parent);
    fs::create_directory(parent);
    // The mode becomes 0720: the group's write bit alone is enough for the parent to be refused.
    fs::permissions(parent, fs::perms::owner_all | fs::perms::group_write);
    const std::string open = QEUniverse::MakePrivateFolder(base.Path(), &lock);
    EXPECT_EQ(fs::path(open).parent_path(), fs::path(base.Path()));
    if (lock >= 0)
        close(lock);
}

// Beside a refused parent the folders once had no owner file: every killed render left one that
// no later start removed, and nothing said why the parent was not used. They now carry an owner
// file as the parent's do: the next start removes a killed engine's, never a running one's, and
// says once which parent it refused and why; the parent itself is never followed nor changed.
TEST(QEUniverse, FoldersBesideARefusedParentAreSweptAndTheRefusalIsTold)
{
    const struct {
        const char* name;
        const char* why;
        bool asRoot;  // chown needs root
    } cases[] = {
        {"a link", "it is a symbolic link", false},
        {"mode 0777", "others may open it (mode 0777)", false},
        {"another owner", "another user owns it", true},
        {"a plain file", "it is not a folder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && geteuid() != 0) {
            std::printf("%s: skipped, not root\n", c.name);
            continue;
        }
        TempFolder base, elsewhere;
        const fs::path parent = fs::path(base.Path()) / ("velmora-3d-" + std::to_string(getuid()));
        if (std::string(c.name) == "a link") {
            fs::create_directory_symlink(elsewhere.Path(), parent);
        } else if (std::string(c.name) == "a plain file") {
            std::ofstream(parent) << "mine\n";
        } else {
            fs::create_directory(parent);
            // The folder for another owner gets mode 0700, so the owner is the one thing wrong
            // with it and the warning must name that reason.
            fs::permissions(parent, c.asRoot ? fs::perms::owner_all : fs::perms::all);
            if (c.asRoot) {
                ASSERT_EQ(chown(parent.c_str(), 12345, 12346), 0) << std::strerror(errno);
            }
        }
        Engine killed(base.Path()), running(base.Path());
        ASSERT_FALSE(killed.folder.empty()) << "no owner file beside the parent";
        ASSERT_FALSE(running.folder.empty());
        EXPECT_EQ(fs::path(killed.folder).parent_path(), fs::path(base.Path()));
        EXPECT_EQ(fs::path(killed.folder).filename().string().rfind("velmora-3d-", 0), 0u);
        killed.End(true);
        ASSERT_TRUE(fs::is_directory(killed.folder));

        // The collector is set up after both engines, whose own refusals happen in the child
        // processes. So the single text expected below comes from the call that follows.
        WarningTexts told;
        int lock = -1;
        const std::string next = QEUniverse::MakePrivateFolder(base.Path(), &lock);
        EXPECT_GE(lock, 0);
        EXPECT_FALSE(fs::exists(killed.folder));
        EXPECT_TRUE(fs::is_directory(running.folder));
        ASSERT_EQ(told.texts.size(), 1u);
        EXPECT_NE(told.texts[0].find(parent.string() + ": " + c.why), std::string::npos) << told.texts[0];
        EXPECT_NE(told.texts[0].find("It uses " + next + " instead."), std::string::npos) << told.texts[0];
        if (lock >= 0)
            close(lock);
        running.End(false);
        EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
        // The file must keep its content. In the other cases the parent is an empty folder or a
        // link to one, and must still be empty.
        if (std::string(c.name) == "a plain file")
            EXPECT_EQ(TempFolder::Read(parent.string()), "mine\n");
        else
            EXPECT_TRUE(fs::is_empty(parent));
    }
}

TEST(QEUniverse, ContentRootDefaultsToTheInstalledShareFolder)
{
    Restore<QEKorvuPrefs> keep(gKorvuPrefs);
    // An empty preference selects the default, which is worked out from the folder of the running
    // program: bin/../share/velmora/3d.
    gKorvuPrefs.contentRoot[0] = '\0';
    const std::string root = KorvuContentRootPath().c_str();
    const fs::path expected = fs::weakly_canonical(fs::path(ExeFolder()) / ".." / "share" / "velmora" / "3d");
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.back(), '/');
    EXPECT_EQ(fs::weakly_canonical(root), expected);
    EXPECT_TRUE(fs::exists(fs::path(root) / "StringTables.xml")) << root;
    EXPECT_EQ(std::string(KorvuContentCurrentPath().c_str()), root);
}

TEST(QEUniverse, ContentRootFromThePreferencesOrTheUniverseFolder)
{
    Restore<QEKorvuPrefs> keep(gKorvuPrefs);
    // Building a universe with a folder changes the application folder for the whole process, so
    // the present one is noted here and set again at the end.
    const std::string appFolder = BKorvuPath::KorvuRootPathStr().c_str();
    std::snprintf(gKorvuPrefs.contentRoot, sizeof gKorvuPrefs.contentRoot, "%s", "/opt/content/");
    EXPECT_STREQ(KorvuContentRootPath().c_str(), "/opt/content/");
    // Without a final slash in the preference the result is still "/opt/content/", so callers can
    // append a file name directly.
    std::snprintf(gKorvuPrefs.contentRoot, sizeof gKorvuPrefs.contentRoot, "%s", "/opt/content");
    EXPECT_STREQ(KorvuContentRootPath().c_str(), "/opt/content/");

    gKorvuPrefs.contentRoot[0] = '\0';
    TempFolder folder;
    const std::string bin = folder.Mkdir("prefix/bin");
    {
        QEUniverse universe(BPath(bin.c_str()), kInstancedByApplication, nullptr);
        EXPECT_EQ(std::string(KorvuContentRootPath().c_str()), folder / "prefix/share/velmora/3d/");
    }
    BKorvuPath::SetAppFolder(appFolder.c_str());
}

// The tail is the expected path relative to the configuration home.
struct PrefsCase {
    const char* name;
    const char* flavour;
    const char* version;
    const char* tail;
};

// The folder is only read from (its LibraryPrefs.xml, render presets): naming it makes nothing.
TEST(QEUniverse, UserPrefsFolderLiesUnderTheConfigHomeAndIsNotMade)
{
    TempFolder config;
    EnvVar xdg("XDG_CONFIG_HOME", config.Path().c_str());
    EXPECT_EQ(std::string(KorvuUserPrefsPath().GetFullPath().c_str()), config / "velmora/3d");

    // An empty part is left out, with no empty level in the path. A slash becomes an underscore,
    // so "a/b" gives "a_b", and a part that is just "." or ".." becomes "_". Each part thus stays
    // a single folder level below velmora/3d.
    const PrefsCase cases[] = {
        {"both", "Pro", "7.2", "velmora/3d/Pro/7.2"}, {"no version", "Pro", "", "velmora/3d/Pro"},
        {"no flavour", "", "7", "velmora/3d/7"},      {"slashes", "a/b", "../x", "velmora/3d/a_b/.._x"},
        {"dots", "..", ".", "velmora/3d/_/_"},
    };
    QEUniverse universe(BPath(), kInstancedByApplication, nullptr);
    for (const PrefsCase& c : cases) {
        universe.mProductFlavour = c.flavour;
        universe.mProductVersion = c.version;
        const std::string path = KorvuUserPrefsPath().GetFullPath().c_str();
        EXPECT_EQ(path, config / c.tail) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(config.Path())) << "a folder was made";
}

TEST(QEUniverse, UserPrefsFolderFallsBackToHomeConfig)
{
    TempFolder home;
    EnvVar homeVar("HOME", home.Path().c_str());
    const std::string config = home.Mkdir(".config");
    // Unset, empty and relative values are all passed over in favour of .config in the home
    // folder. The cast gives the list's elements one common type, which a bare nullptr would
    // prevent.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        EnvVar xdgVar("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(std::string(KorvuUserPrefsPath().GetFullPath().c_str()), home / ".config/velmora/3d");
    }
    EXPECT_TRUE(fs::is_empty(config)) << "a folder was made";
}

// Without a place for the user's settings the folder is empty, and no home is made for it.
TEST(QEUniverse, UserPrefsFolderMakesNoHome)
{
    TempFolder root;
    const std::string missing = root / "missing";
    const std::string missingConfig = missing + "/.config";
    struct Case {
        const char* name;
        const char* home;  // null: unset
        const char* xdg;
    };
    // In the last case the variable is set and absolute, but it points into a home that does not
    // exist, and the result must be empty there too.
    const Case cases[] = {
        {"HOME unset", nullptr, nullptr},
        {"HOME missing", missing.c_str(), nullptr},
        {"the config folder in a missing home", missing.c_str(), missingConfig.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar homeVar("HOME", c.home);
        EnvVar xdgVar("XDG_CONFIG_HOME", c.xdg);
        EXPECT_TRUE(KorvuUserPrefsPath().GetFullPath().IsEmpty());
        EXPECT_FALSE(fs::exists(missing));
    }
}

TEST(QEUniverse, TheUndoCacheLiesInTheTemporaryFolder)
{
    TempFolder folder;
    // The cache folder is derived from the temporary path at each call, so it follows this setting
    // and later the return to the process's own folder.
    QEUniverse::SetKorvuTempPath(BPath(folder.Path().c_str()));
    EXPECT_EQ(std::string(UndoCacheDir().c_str()), folder / "UndoCache/");
    EXPECT_FALSE(std::filesystem::exists(folder / "UndoCache")) << "the writers make it";
    QEUniverse::SetKorvuTempPath(BPath());
    const std::string own = QEUniverse::KorvuTempPath().GetFullPath().c_str();
    EXPECT_EQ(std::string(UndoCacheDir().c_str()), own + "/UndoCache/");
}

}  // namespace
