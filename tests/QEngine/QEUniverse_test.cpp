#include "QEngine/QEUniverse.h"

#include "Base/BKorvuPath.h"
#include "QEngine/QEGlobals.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : mName(name)
    {
        const char* old = getenv(name);
        mHad = old != nullptr;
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
    bool mHad = false;
};

// The folder that holds the running test program.
std::string ExeFolder()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    return fs::path(exe).parent_path().string();
}

TEST(QEUniverse, ConstructionMakesItCurrentOnlyWhenThereIsNone)
{
    ASSERT_EQ(QEUniverse::TheUniverse(), nullptr);
    {
        QEUniverse first(BPath(), kInstancedByApplication, nullptr);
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
        QEUniverse::InitLibraries();
    }
    EXPECT_EQ(QEUniverse::TheUniverse(), nullptr);
}

TEST(QEUniverse, TheFirstUniverseFillsTheNameSlotsAndLaterOnesKeepThem)
{
    ASSERT_EQ(QEUniverse::TheUniverse(), nullptr);
    std::memset(gStrArray, 0, sizeof gStrArray);
    WrittenStringTables files({{"Testish", TestLanguage()}, {"Other", TestLanguage("Ø")}});
    InstalledStringTable table(files.Path(), "Testish", false);
    ASSERT_TRUE(table.Ready());
    {
        QEUniverse first(BPath(), kInstancedByApplication, nullptr);
        EXPECT_EQ(std::string(gStrArray[72]), TestText({1024, 19}));
        EXPECT_EQ(std::string(gK4StrArray[543]), TestText({3025, 544}));
        table.Table().SetLang("Other");
        QEUniverse second(BPath(), kInstancedByApplication, nullptr);
        EXPECT_EQ(std::string(gStrArray[72]), TestText({1024, 19}));
    }
    QEUniverse third(BPath(), kInstancedByApplication, nullptr);
    EXPECT_EQ(std::string(gStrArray[72]), TestText({1024, 19}, "Ø"));
}

TEST(QEUniverse, TempPathIsAPrivateFolderUnderTmpdirUntilOneIsSet)
{
    const char* tmp = getenv("TMPDIR");
    const fs::path base = fs::canonical(tmp && *tmp ? tmp : "/tmp");
    BPath made = QEUniverse::KorvuTempPath();
    const fs::path folder(made.GetFullPath().c_str());
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(fs::canonical(folder).parent_path(), base);
    EXPECT_EQ(folder.filename().string().rfind("velmora-3d-", 0), 0u);
    struct stat info = {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(std::string(QEUniverse::KorvuTempPath().GetFullPath().c_str()), folder.string());

    TempFolder other;
    QEUniverse::SetKorvuTempPath(BPath(other.Path().c_str()));
    EXPECT_EQ(std::string(QEUniverse::KorvuTempPath().GetFullPath().c_str()), other.Path());
    QEUniverse::SetKorvuTempPath(BPath());
    EXPECT_EQ(std::string(QEUniverse::KorvuTempPath().GetFullPath().c_str()), folder.string());
}

TEST(QEUniverse, ContentRootDefaultsToTheInstalledShareFolder)
{
    Restore<QEKorvuPrefs> keep(gKorvuPrefs);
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
    const std::string appFolder = BKorvuPath::KorvuRootPathStr().c_str();
    std::snprintf(gKorvuPrefs.contentRoot, sizeof gKorvuPrefs.contentRoot, "%s", "/opt/content/");
    EXPECT_STREQ(KorvuContentRootPath().c_str(), "/opt/content/");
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

struct PrefsCase {
    const char* name;
    const char* flavour;
    const char* version;
    const char* tail;
};

TEST(QEUniverse, UserPrefsFolderIsMadeUnderTheConfigHome)
{
    TempFolder config;
    EnvVar xdg("XDG_CONFIG_HOME", config.Path().c_str());
    EXPECT_EQ(std::string(KorvuUserPrefsPath().GetFullPath().c_str()), config / "velmora/3d");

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
        EXPECT_TRUE(fs::is_directory(path)) << c.name;
    }
}

TEST(QEUniverse, UserPrefsFolderFallsBackToHomeConfig)
{
    TempFolder home;
    EnvVar homeVar("HOME", home.Path().c_str());
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        EnvVar xdgVar("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(std::string(KorvuUserPrefsPath().GetFullPath().c_str()), home / ".config/velmora/3d");
    }
    EXPECT_TRUE(fs::is_directory(home / ".config/velmora/3d"));
    EnvVar noHome("HOME", nullptr);
    EnvVar noXdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_TRUE(KorvuUserPrefsPath().GetFullPath().IsEmpty());
}

TEST(QEUniverse, TheUndoCacheLiesInTheTemporaryFolder)
{
    TempFolder folder;
    QEUniverse::SetKorvuTempPath(BPath(folder.Path().c_str()));
    EXPECT_EQ(std::string(UndoCacheDir().c_str()), folder / "UndoCache/");
    EXPECT_FALSE(std::filesystem::exists(folder / "UndoCache")) << "the writers make it";
    QEUniverse::SetKorvuTempPath(BPath());
    const std::string own = QEUniverse::KorvuTempPath().GetFullPath().c_str();
    EXPECT_EQ(std::string(UndoCacheDir().c_str()), own + "/UndoCache/");
}

}  // namespace
