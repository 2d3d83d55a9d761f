// The main window's recent files and autosave on the headless backend: the five entries and their
// keys, the Open Recent items, the ticks that write and the ones held back, the file's end at a
// normal close, its recovery after a killed run and the lock that keeps a second window off it.
#include "src/qurownd.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_widgets/rv_menu.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "tests/common/failing_calls.h"
#include "tests/src/shell_command_fixture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadRecentFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RecentKey(RV_App* app, int n)
{
    RV_String value;
    if (!app->Prefs()->Get(("RecentFile" + std::to_string(n)).c_str(), &value))
        return "<none>";
    return static_cast<const char*>(value);
}

}  // namespace

class QuroWndRecentTest : public ShellCommandTest {
protected:
    std::vector<std::string> Entries(QuroWnd* wnd) const
    {
        std::vector<std::string> entries;
        for (int i = 0; i < 5; ++i)
            entries.push_back(static_cast<const char*>(wnd->RecentFile(i)));
        return entries;
    }
    // A saved document of its own at the path.
    std::string SavedDocument(const std::string& name, int layers = 1)
    {
        const std::string path = fFolder.File(name);
        QuroDoc doc;
        for (int i = 0; i < layers; ++i)
            doc.AddLayer(new MeshLayer);
        doc.SetPath(path.c_str());
        EXPECT_EQ(doc.Save(QuroWnd::kSaveComment), 0);
        return path;
    }
    std::string AutosaveFile() const
    {
        return static_cast<const char*>(fApp->PrefsDir()) + std::string("/Autosave.vlmr");
    }
    // A window started over an autosave of three layers cut inside the third, recovered with
    // Yes and the incompleteness warning answered with the key; its document.
    QuroDoc* OpenIncompleteAutosave(unsigned key)
    {
        const std::string whole = ReadRecentFile(SavedDocument("left.vlmr", 3));
        const size_t third = whole.rfind("layer_type");
        fs::create_directories(fs::path(AutosaveFile()).parent_path());
        std::ofstream(AutosaveFile(), std::ios::binary)
            << whole.substr(0, third + (whole.size() - third) / 2);
        fAlerts.clear();
        AnswerAlertWhenShown(kReturn);
        QuroWnd* wnd = nullptr;
        auto second = std::make_shared<unsigned>(0);
        // The warning comes only after the first alert is answered.
        *second = fBackend.AddTimer(0.01, [this, key, second] {
            if (fAlerts.size() != 1)
                return;
            fBackend.RemoveTimer(*second);
            AnswerAlertWhenShown(key);
        });
        wnd = OpenWindow();
        return wnd->Doc();
    }
};

// ---------------------------------------------------------------------------------------------
// Recent files
// ---------------------------------------------------------------------------------------------

TEST_F(QuroWndRecentTest, ASixthDocumentDropsTheOldestAndAReopenedOneMovesToTheTop)
{
    QuroWnd* wnd = OpenWindow();
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        wnd->AddToRecentFiles(fFolder.File(name).c_str());
    const std::vector<std::string> six = {fFolder.File("f"), fFolder.File("e"), fFolder.File("d"),
                                          fFolder.File("c"), fFolder.File("b")};
    EXPECT_EQ(Entries(wnd), six);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RecentKey(fApp.get(), i + 1), six[i]) << i;

    wnd->AddToRecentFiles(fFolder.File("c").c_str());
    const std::vector<std::string> moved = {fFolder.File("c"), fFolder.File("f"), fFolder.File("e"),
                                            fFolder.File("d"), fFolder.File("b")};
    EXPECT_EQ(Entries(wnd), moved);
    EXPECT_EQ(RecentKey(fApp.get(), 1), fFolder.File("c"));
    EXPECT_EQ(RecentKey(fApp.get(), 5), fFolder.File("b"));
}

TEST_F(QuroWndRecentTest, TheStartupDocumentNeverEntersTheList)
{
    QuroWnd* wnd = OpenWindow();
    RV_Path startup = RV_App::AppDir();
    startup.Append("Startup");
    startup.Append("StartupFile.vlmr");
    ASSERT_TRUE(startup.FileExists());
    wnd->AddToRecentFiles(startup);
    wnd->OnFileOpen(startup);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(Entries(wnd), std::vector<std::string>(5, ""));
    EXPECT_EQ(RecentKey(fApp.get(), 1), "<none>");
}

TEST_F(QuroWndRecentTest, SavingToTheTopPathOnlyRewritesTheKeys)
{
    QuroWnd* wnd = OpenWindow();
    wnd->AddToRecentFiles(fFolder.File("old.vlmr").c_str());
    const std::string path = fFolder.File("top.vlmr");
    wnd->Doc()->SetPath(path.c_str());
    wnd->OnFileSave();
    const std::vector<std::string> before = Entries(wnd);
    fApp->Prefs()->Set("RecentFile2", "changed elsewhere");
    wnd->OnFileSave();
    EXPECT_EQ(Entries(wnd), before);
    EXPECT_EQ(RecentKey(fApp.get(), 1), path);
    EXPECT_EQ(RecentKey(fApp.get(), 2), fFolder.File("old.vlmr"));
    EXPECT_EQ(RecentKey(fApp.get(), 3), "<none>");
}

TEST_F(QuroWndRecentTest, OpenRecentNamesTheFilesAndOpensThem)
{
    QuroWnd* wnd = OpenWindow();
    const std::string first = SavedDocument("first.vlmr");
    const std::string second = SavedDocument("second.vlmr");
    wnd->OnFileOpen(first.c_str());
    wnd->OnFileOpen(second.c_str());
    RV_Menu* recent = wnd->GetMainLayer()->RecentMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_STREQ(recent->ItemLabel(3300), "second.vlmr");
    EXPECT_STREQ(recent->ItemLabel(3301), "first.vlmr");
    EXPECT_STREQ(recent->ItemLabel(3302), "-");
    EXPECT_TRUE(recent->IsEnabled(3301));
    EXPECT_FALSE(recent->IsEnabled(3302));

    wnd->SendMessage(3301);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_STREQ(wnd->Doc()->Path(), first.c_str());
    EXPECT_EQ(Entries(wnd)[0], first);
    EXPECT_STREQ(recent->ItemLabel(3300), "first.vlmr");
    wnd->SendMessage(kLastRecentFileMsg);  // an empty entry does nothing
    EXPECT_STREQ(wnd->Doc()->Path(), first.c_str());
}

TEST_F(QuroWndRecentTest, ARecentFileThatIsGoneSaysSoAndKeepsTheList)
{
    QuroWnd* wnd = OpenWindow();
    const std::string gone = SavedDocument("gone.vlmr");
    wnd->OnFileOpen(gone.c_str());
    fs::remove(gone);
    wnd->AddToRecentFiles(fFolder.File("other.vlmr").c_str());
    const std::vector<std::string> before = Entries(wnd);
    AnswerNextAlert(kReturn);
    wnd->SendMessage(3301);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The file does not exist."));
    EXPECT_EQ(Entries(wnd), before);
    EXPECT_NE(wnd->Doc(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Autosave
// ---------------------------------------------------------------------------------------------

TEST_F(QuroWndRecentTest, TheBoneToolsAtFrameZeroHoldTheTickBackAndFrameOneWrites)
{
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    ASSERT_TRUE(wnd->OwnsAutosave());
    const std::string autosave = AutosaveFile();
    for (const char* tool : {"RV_ManipulateBones", "RV_BoneStrength"}) {
        SCOPED_TRACE(tool);
        doc->SetCurrentTool(tool);
        doc->SetCurFrame(0);
        wnd->AutosaveTick();
        EXPECT_FALSE(fs::exists(autosave));
    }
    doc->SetCurFrame(1);
    wnd->AutosaveTick();
    ASSERT_TRUE(fs::exists(autosave));
    const std::string text = ReadRecentFile(autosave);
    EXPECT_EQ(text.rfind(gProjMimeType, 0), 0u);
    EXPECT_NE(text.find("Autosave"), std::string::npos);
    // Another tool writes at frame 0 too.
    fs::remove(autosave);
    doc->SetCurrentTool("RV_AddPoint");
    doc->SetCurFrame(0);
    wnd->AutosaveTick();
    EXPECT_TRUE(fs::exists(autosave));
}

TEST_F(QuroWndRecentTest, TheTickLeavesTheDocumentAndIsHeldBackWithoutAutosaveOrDocument)
{
    QuroWnd* wnd = OpenWindow();
    QuroDoc* doc = wnd->Doc();
    const std::string autosave = AutosaveFile();
    doc->SetCurFrame(3);
    doc->SetDirty(true);
    QuroGlobals::AutoSave = false;
    wnd->AutosaveTick();
    EXPECT_FALSE(fs::exists(autosave));
    QuroGlobals::AutoSave = true;
    wnd->AutosaveTick();
    ASSERT_TRUE(fs::exists(autosave));
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_FALSE(doc->HasPath());
    EXPECT_EQ(doc->CurFrame(), 3);
    EXPECT_TRUE(wnd->RecentFile(0).IsEmpty());
    // Turning the autosave off keeps the file it wrote.
    QuroGlobals::AutoSave = false;
    wnd->AutosaveTick();
    EXPECT_TRUE(fs::exists(autosave));
    QuroGlobals::AutoSave = true;

    fs::remove(autosave);
    doc->SetDirty(false);
    wnd->OnFileClose();
    wnd->AutosaveTick();
    EXPECT_FALSE(fs::exists(autosave));
    // No temporary file is left beside it either.
    for (const auto& entry : fs::directory_iterator(fs::path(autosave).parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "Autosave.vlmr.lock" || name.rfind("Autosave.vlmr", 0) != 0) << name;
    }
}

TEST_F(QuroWndRecentTest, TheWindowsTimerWritesEveryThirtySecondsAndANormalCloseDeletesTheFile)
{
    QuroWnd* wnd = OpenWindow();
    const std::string autosave = AutosaveFile();
    fBackend.AdvanceClock(29);
    EXPECT_FALSE(fs::exists(autosave));
    fBackend.AdvanceClock(1.5);
    EXPECT_TRUE(fs::exists(autosave));
    EXPECT_TRUE(fs::exists(autosave + ".lock"));
    wnd->CloseWindow();
    EXPECT_FALSE(fs::exists(autosave));
    // Nor the lock file that made it this window's.
    EXPECT_FALSE(fs::exists(autosave + ".lock"));
}

TEST_F(QuroWndRecentTest, AfterAKilledRunTheStartOffersTheFileAndYesRecoversIt)
{
    const std::string left = SavedDocument("left.vlmr", 3);
    fs::create_directories(fs::path(AutosaveFile()).parent_path());
    fs::copy_file(left, AutosaveFile());
    // The killed run's lock file stays too, held by nobody.
    std::ofstream(AutosaveFile() + ".lock");
    AnswerAlertWhenShown(kReturn);  // Return is Yes
    QuroWnd* wnd = OpenWindow();
    EXPECT_TRUE(wnd->OwnsAutosave());
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "It appears that a file was not properly saved last time."));
    EXPECT_TRUE(AlertSaid(0, "Would you like to recover it?"));
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->CountLayers(), 3);
    EXPECT_STREQ(doc->Name(), "Recovered File.vlmr");
    EXPECT_FALSE(doc->HasPath());
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(wnd->Title(), "Recovered File.vlmr - Velmora Pro");
    EXPECT_TRUE(wnd->RecentFile(0).IsEmpty());
}

// After a killed run the offer names the document the autosave kept (its file and folder, or that
// it was never saved) and where the recovered copy lies; an autosave written before its header
// named the document still says where the copy is.
TEST_F(QuroWndRecentTest, TheRecoveryOfferNamesTheDocumentAndWhereItsCopyIs)
{
    const std::string walk = SavedDocument("walk.vlmr", 2);
    const std::string copy = "its recovered copy is " + AutosaveFile() + ".";
    struct Row {
        const char* name;
        std::string open;  // empty: the untitled document
        bool oldHeader;
        std::string said;
    };
    const Row rows[] = {
        {"a saved document", walk, false, "\"walk.vlmr\" in " + fFolder.Path() + "; " + copy},
        {"a document never saved", "", false, "\"Untitled.vlmr\" (never saved); " + copy},
        {"an autosave without the header line", walk, true, copy},
    };
    QuroGlobals::AutoSave = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuroWnd* wnd = OpenWindow();
        if (!row.open.empty())
            wnd->OnFileOpen(row.open.c_str());
        wnd->AutosaveTick();
        std::string kept = ReadRecentFile(AutosaveFile());
        ASSERT_NE(kept.find("layer_type"), std::string::npos);
        if (row.oldHeader) {
            const size_t at = kept.find("### Autosave of: ");
            ASSERT_NE(at, std::string::npos);
            kept.replace(at, kept.find('\n', at) - at, "### Autosave");
        }
        wnd->CloseWindow();
        // As a killed run leaves it.
        std::ofstream(AutosaveFile(), std::ios::binary) << kept;
        fAlerts.clear();
        AnswerAlertWhenShown('n');
        QuroWnd* next = OpenWindow();
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, "It appears that a file was not properly saved last time."));
        EXPECT_TRUE(AlertSaid(0, row.said)) << (fAlerts[0].texts.size() > 1 ? fAlerts[0].texts[1] : "");
        EXPECT_TRUE(AlertSaid(0, "Would you like to recover it?"));
        next->CloseWindow();
    }
}

// An autosave cut off mid-way holds the layers before the cut: offered with a warning, opened
// without a path (so it cannot overwrite the original); Cancel leaves the start-up document.
TEST_F(QuroWndRecentTest, AnIncompleteAutosaveIsOfferedWithAWarningAndNeverGetsAPath)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "Open" : "Cancel");
        QuroDoc* doc = OpenIncompleteAutosave(open ? kReturn : 'c');
        ASSERT_EQ(fAlerts.size(), 2u);
        EXPECT_TRUE(AlertSaid(1, "The recovered file is incomplete: only part of it could be read."));
        ASSERT_NE(doc, nullptr);
        if (open) {
            EXPECT_EQ(doc->CountLayers(), 2);
            EXPECT_STREQ(doc->Name(), "Recovered File.vlmr");
            EXPECT_FALSE(doc->HasPath());
            EXPECT_TRUE(doc->IsDirty());
        } else {
            EXPECT_STREQ(doc->Name(), "Untitled.vlmr");
        }
        CloseWindows();
    }
}

// An autosave that cannot be written (a read-only preferences folder, a full disk) is reported
// once a session, not every 30 seconds.
TEST_F(QuroWndRecentTest, AFailingAutosaveIsReportedOnce)
{
    QuroWnd* wnd = OpenWindow();
    ASSERT_TRUE(wnd->OwnsAutosave());
    // The folder taken away under the running window: no file can be made there, even by root.
    const std::string folder = fs::path(AutosaveFile()).parent_path();
    const std::string aside = folder + ".aside";
    fs::rename(folder, aside);
    fAlerts.clear();
    AnswerAlertWhenShown(kReturn);
    wnd->Doc()->SetDirty(true);
    for (int i = 0; i < 3; ++i)
        wnd->AutosaveTick();
    fs::rename(aside, folder);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The open document could not be kept aside for recovery."));
    EXPECT_FALSE(fs::exists(AutosaveFile()));
}

// Each failed call of an autosave is told with its own reason, the older autosave kept: a close
// that fails is no success either.
TEST_F(QuroWndRecentTest, AFailingAutosaveIsToldWithTheFailedCallsReason)
{
    using testtools::FailingCall;
    struct Case {
        const char* name;
        FailingCall which;
        int error;
        const char* call;
    };
    const Case cases[] = {
        {"the first write", FailingCall::kWrite, ENOSPC, "write"},
        {"the close", FailingCall::kClose, EIO, "close"},
        {"the sync", FailingCall::kFsync, EIO, "fsync"},
        {"the rename", FailingCall::kRename, EROFS, "rename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuroWnd* wnd = OpenWindow();
        ASSERT_TRUE(wnd->OwnsAutosave());
        wnd->AutosaveTick();
        const std::string older = ReadRecentFile(AutosaveFile());
        ASSERT_FALSE(older.empty());
        wnd->Doc()->AddLayer(new MeshLayer);
        fAlerts.clear();
        AnswerAlertWhenShown(kReturn);
        if (c.which == FailingCall::kWrite)
            testtools::ArmFailingWrite("Autosave.vlmr.", 1, c.error);
        else if (c.which == FailingCall::kClose)
            testtools::ArmFailingClose("Autosave.vlmr.", 1, c.error);
        else
            testtools::ArmFailingCall(c.which, 1, c.error);
        wnd->AutosaveTick();
        testtools::DisarmFailingCalls();
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, "The open document could not be kept aside for recovery."));
        const std::string said = AutosaveFile() + " (" + std::strerror(c.error) + "; it failed at " + c.call +
                                 " of " + AutosaveFile() + ".";
        ASSERT_GE(fAlerts[0].texts.size(), 2u);
        EXPECT_EQ(fAlerts[0].texts[1].rfind(said, 0), 0u) << fAlerts[0].texts[1];
        EXPECT_EQ(ReadRecentFile(AutosaveFile()), older);
        CloseWindows();
    }
}

TEST_F(QuroWndRecentTest, NoKeepsTheStartupDocumentAndTheFileUntilTheNextTick)
{
    const std::string left = SavedDocument("left.vlmr", 3);
    fs::create_directories(fs::path(AutosaveFile()).parent_path());
    fs::copy_file(left, AutosaveFile());
    AnswerAlertWhenShown('n');
    QuroWnd* wnd = OpenWindow();
    ASSERT_EQ(fAlerts.size(), 1u);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_STREQ(wnd->Doc()->Name(), "Untitled.vlmr");
    EXPECT_EQ(wnd->Doc()->CountLayers(), 1);
    EXPECT_EQ(ReadRecentFile(AutosaveFile()), ReadRecentFile(left));
    wnd->AutosaveTick();
    EXPECT_NE(ReadRecentFile(AutosaveFile()), ReadRecentFile(left));
}

// A second window on the same preferences folder stands for a second instance: it does not get the
// lock, so it neither offers the first one's file, nor writes it, nor deletes it at its end.
TEST_F(QuroWndRecentTest, ASecondInstanceLeavesTheLockedAutosaveAlone)
{
    QuroWnd* first = OpenWindow();
    ASSERT_TRUE(first->OwnsAutosave());
    first->AutosaveTick();
    const std::string autosave = AutosaveFile();
    const std::string written = ReadRecentFile(autosave);
    ASSERT_FALSE(written.empty());

    QuroWnd* second = OpenWindow();
    EXPECT_FALSE(second->OwnsAutosave());
    EXPECT_TRUE(fAlerts.empty());
    ASSERT_NE(second->Doc(), nullptr);
    second->Doc()->AddLayer(new MeshLayer);
    second->AutosaveTick();
    EXPECT_EQ(ReadRecentFile(autosave), written);
    second->CloseWindow();
    EXPECT_TRUE(fs::exists(autosave));

    first->CloseWindow();
    EXPECT_FALSE(fs::exists(autosave));
}
