/*
 * Checks the life of a plug-in module: LoadLib opens the library, InitLib then runs its entry
 * function, and plug-ins can be fetched once that entry has succeeded. The test module counts the
 * plug-ins it deletes. Because that counter lives inside the library, a second handle keeps the
 * library in memory after the loader under test has been destroyed.
 */
#include "Base/BLibraryModule.h"

#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

typedef int* (*CounterFunc)();

// Keeps the module loaded past the BLibraryModule under test, to read its deletion counter.
class ModuleWatch {
public:
    // dlopen counts references and returns the same loaded library for the same file, so this
    // handle sees the very counter that the tested loader changes.
    explicit ModuleWatch(const char* path) : mHandle(dlopen(path, RTLD_NOW)) {}
    ~ModuleWatch()
    {
        if (mHandle)
            dlclose(mHandle);
    }
    int Deleted() const
    {
        CounterFunc f =
            mHandle ? reinterpret_cast<CounterFunc>(dlsym(mHandle, "testModuleDeletedCount")) : nullptr;
        // A missing library or symbol gives -1, which no real count can be; the caller's check for
        // before >= 0 catches it.
        return f ? *f() : -1;
    }

private:
    void* mHandle;
};

TEST(BLibraryModule, LoadsInitialisesAndOwnsFlaggedPlugins)
{
    ModuleWatch watch(treepaths::BaseTestModule());
    // The count is compared as a difference, so earlier deletions in this process do not matter.
    int before = watch.Deleted();
    ASSERT_GE(before, 0);
    {
        // The module lives in an inner block so that its destructor has run before the counter is
        // read again.
        BLibraryModule module(treepaths::BaseTestModule());
        EXPECT_EQ(module.InitLib(), -1);  // not loaded yet
        EXPECT_EQ(module.LoadLib(), 0);
        // Loading alone registers nothing: the entry function has not run yet.
        EXPECT_EQ(module.Plugin(0), nullptr);
        EXPECT_EQ(module.InitLib(), 0);
        EXPECT_TRUE(module.IsReady());
        ASSERT_EQ(module.PluginCount(), 2);
        ASSERT_NE(module.Plugin(0), nullptr);
        EXPECT_STREQ(module.Plugin(0)->mText1, "owned");
        EXPECT_STREQ(module.Plugin(0)->mText2, "shader");
        EXPECT_EQ(module.Plugin(0)->mNumber3, 4);
        EXPECT_EQ(module.Plugin(0)->mReserved1, 0);
        EXPECT_STREQ(module.Plugin(1)->mText1, "kept");
        EXPECT_EQ(module.Plugin(-1), nullptr);
        EXPECT_EQ(module.Plugin(2), nullptr);
        EXPECT_STREQ(module.InfoText1(), "Test module");
        EXPECT_STREQ(module.InfoText3(), "A module for tests");
        EXPECT_EQ(module.InfoNumber2(), 8);
    }
    EXPECT_EQ(watch.Deleted(), before + 1);  // the flagged plug-in only
}

TEST(BLibraryModule, EntryFailuresAndMissingEntries)
{
    {
        BLibraryModule failing(treepaths::BaseTestModuleFailing());
        EXPECT_EQ(failing.LoadLib(), 0);
        // The entry's own return value is handed on, here 3. Negative codes come from the loader:
        // -1 for no loaded library, -2 for a library without an entry.
        EXPECT_EQ(failing.InitLib(), 3);
        EXPECT_FALSE(failing.IsReady());
        EXPECT_EQ(failing.PluginCount(), 2);
        EXPECT_EQ(failing.Plugin(0), nullptr);  // registered, but the module is not ready
    }
    BLibraryModule noEntry(treepaths::BaseTestModuleNoEntry());
    EXPECT_EQ(noEntry.LoadLib(), 0);
    EXPECT_EQ(noEntry.InitLib(), -2);
}

TEST(BLibraryModule, MissingAndBrokenFiles)
{
    TempFolder tmp;
    BLibraryModule missing((tmp / "none.so").c_str());
    // A file that does not exist is no load error, but InitLib then finds nothing loaded. A file
    // that exists and cannot be opened, as below, makes LoadLib itself fail and report on stderr.
    EXPECT_EQ(missing.LoadLib(), 0);
    EXPECT_EQ(missing.InitLib(), -1);
    std::string junk = tmp.Write("junk.so", "not a shared library");
    BLibraryModule broken(junk.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(broken.LoadLib(), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error -1 loading " + junk), std::string::npos);
    EXPECT_EQ(broken.InitLib(), -1);
}

}  // namespace
