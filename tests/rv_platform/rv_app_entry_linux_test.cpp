/*
 * Calls RVi_EntryPoint with hand-made argument lists and checks what reaches the application. The
 * entry point sets up FreeType, calls RV_Main and shuts FreeType down; RV_Main notes the state it
 * finds in gMainRecord, and EntryApp adds the startup file when it runs. The tests read the record
 * after the entry point returns, so each one clears it first.
 */
#include "rv_platform/rv_app.h"

#include "rv_platform/rv_app_fonts.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <gtest/gtest.h>

namespace {

struct MainRecord {
    int calls = 0;
    bool freeTypeReady = false;
    std::string startup;
    std::string arguments;
};
MainRecord gMainRecord;

class EntryApp : public RV_App {
public:
    EntryApp() : RV_App("Velmora", "8.0.1", false) {}
    void ReadyToRun(const char* startupFile) override
    {
        gMainRecord.startup = startupFile;
        // Ends Run, so that RV_Main and then the entry point can return to the test.
        Quit();
    }
};

using RVi_EntryPointTest = RV_PlatformTest;

}  // namespace

// The application's main hook, as the application shell defines it.
void RV_Main()
{
    ++gMainRecord.calls;
    // Noted here because gFTLibrary is null again once the entry point returns.
    gMainRecord.freeTypeReady = gFTLibrary != nullptr;
    gMainRecord.arguments = static_cast<const char*>(RV_App::fArguments);
    EntryApp app;
    app.Run();
}

TEST_F(RVi_EntryPointTest, CommandLineRenderJoinsTheArgumentsAndNamesNoDocument)
{
    gMainRecord = MainRecord();
    char program[] = "velmora";
    char render[] = "-r";
    char path[] = "/home/me/My Films/walk.vlmr";
    char* argv[] = {program, render, path, nullptr};
    EXPECT_EQ(RVi_EntryPoint(3, argv), 0);
    EXPECT_EQ(gMainRecord.calls, 1);
    EXPECT_TRUE(gMainRecord.freeTypeReady);
    EXPECT_EQ(gMainRecord.arguments, "\"-r\" \"/home/me/My Films/walk.vlmr\"");
    EXPECT_EQ(gMainRecord.startup, "");
    EXPECT_EQ(gFTLibrary, nullptr);  // shut down after the hook
}

TEST_F(RVi_EntryPointTest, DocumentsFromTheDesktopNameTheStartupDocumentLastOneWins)
{
    gMainRecord = MainRecord();
    char program[] = "velmora";
    char first[] = "/docs/first.vlmr";
    char second[] = "/docs/second one.vlmr";
    char* argv[] = {program, first, second, nullptr};
    EXPECT_EQ(RVi_EntryPoint(3, argv), 0);
    EXPECT_EQ(gMainRecord.startup, "/docs/second one.vlmr");
    // The path is a global that outlives the test; a later test must not start with it.
    gStartupFilePath = "";
}

TEST_F(RVi_EntryPointTest, ARelativeDocumentIsTakenFromTheFolderTheProgramStartedIn)
{
    gMainRecord = MainRecord();
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(fRoot);
    char program[] = "velmora";
    char document[] = "walk.vlmr";
    char* argv[] = {program, document, nullptr};
    RVi_EntryPoint(2, argv);
    // The working folder belongs to the whole process, so it is put back before the check.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(gMainRecord.startup, fRoot + "/walk.vlmr");
    gStartupFilePath = "";
}
