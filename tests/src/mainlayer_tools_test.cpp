// The main layer's tools and keys with the fixture tools on the headless backend: shortcuts, the
// space bar's tap and hold, Delete away from frame 0, the keys the layer keeps, the options bar
// with its Reset Tool menu, the current tool list at frame 0, and files dropped on the window.
#include "src/mainlayer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib_quro/quroglobals.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_widgets/rv_menu.h"
#include "src/ctrlview.h"
#include "src/quroview.h"
#include "src/statusbar.h"
#include "tests/src/tool_window_fixture.h"

namespace {

// A docked palette stand-in that records the codes it is sent.
class RecordingPalette : public RV_DockingView {
public:
    explicit RecordingPalette(RV_Wnd* owner)
        : RV_DockingView("Timeline", RV_Rect(0, 0, 399, 99), true, 5, owner, "TimelineWnd")
    {
    }
    void HandleMessage(RV_Message* message) override { fCodes.push_back(message->what); }
    std::vector<int> fCodes;
};

}  // namespace

class MainLayerToolsTest : public ToolWindowTest {
protected:
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        fBackend.UseManualClock(10);
    }
    void TearDown() override
    {
        QuroGlobals::DisableDrawingToolsNonZero = false;
        QuroGlobals::BeginnerMode = false;
        ToolWindowTest::TearDown();
    }
    void Space(double held)
    {
        fMain->OnKeyDown(' ', 0);
        fBackend.AdvanceClock(held);
        fMain->OnKeyUp(' ', 0);
    }
};

TEST_F(MainLayerToolsTest, AShortcutSelectsTheToolAndPassesItTheSameKey)
{
    fMain->OnKeyDown('a', 0);
    ASSERT_EQ(fMain->CurTool(), Tool("RV_AddPoint"));
    EXPECT_EQ(Global("KEYS"), "RV_AddPoint:97;");
    EXPECT_STREQ(Doc()->CurrentTool(), "RV_AddPoint");
    EXPECT_EQ(fMain->GetStatusBar()->TextLeft(), "RV_AddPoint description");
    // With Ctrl the key is no shortcut.
    fMain->OnKeyDown('t', 2);
    EXPECT_EQ(fMain->CurTool(), Tool("RV_AddPoint"));
}

TEST_F(MainLayerToolsTest, ASpaceTapPlaysExceptForTheDrawingToolsAtFrameZero)
{
    struct Case {
        const char* tool;
        int frame;
        bool plays;
    };
    const Case cases[] = {{"RV_AddPoint", 0, false}, {"RV_AddPoint", 3, true}, {"RV_BindPoints", 0, false},
                          {"RV_VideoTracking", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.frame));
        fMain->ActivateTool(Tool(c.tool));
        Doc()->SetCurFrame(c.frame);
        fWnd->fSeen.clear();
        Space(0.3);
        EXPECT_EQ(fWnd->Saw(1104), c.plays);
        EXPECT_FALSE(fMain->SpaceTap());
        EXPECT_FALSE(fMain->SpaceWatch().IsRunning());
    }
    EXPECT_EQ(Global("KEYS"), "");
}

TEST_F(MainLayerToolsTest, ASpaceHeldOverASecondGivesTheToolOneSpaceKey)
{
    fMain->ActivateTool(Tool("RV_TranslatePoints"));
    Doc()->SetCurFrame(3);
    fWnd->fSeen.clear();
    Space(1.5);
    EXPECT_FALSE(fWnd->Saw(1104));
    EXPECT_EQ(Global("KEYS"), "RV_TranslatePoints:32;");
}

TEST_F(MainLayerToolsTest, DeleteAwayFromFrameZeroReachesOnlyTheVideoTracker)
{
    QuroGlobals::DisableDrawingToolsNonZero = true;
    Doc()->SetCurFrame(5);
    fMain->ActivateTool(Tool("RV_TranslatePoints"));
    fMain->OnKeyDown(-5, 0);
    EXPECT_EQ(Global("KEYS"), "");
    fMain->ActivateTool(Tool("RV_VideoTracking"));
    fMain->OnKeyDown(-5, 0);
    EXPECT_EQ(Global("KEYS"), "RV_VideoTracking:-5;");
    // At frame 0 the drawing tool has it.
    Doc()->SetCurFrame(0);
    Lua("KEYS = ''");
    fMain->ActivateTool(Tool("RV_TranslatePoints"));
    fMain->OnKeyDown(-5, 0);
    EXPECT_EQ(Global("KEYS"), "RV_TranslatePoints:-5;");
}

TEST_F(MainLayerToolsTest, TheLayerKeepsItsOwnKeysFromTheTool)
{
    fMain->ActivateTool(Tool("RV_BindPoints"));
    fWnd->fSeen.clear();
    // Codes the window sees: the playback steps but for 1105, which the main layer keeps (the
    // window hands it back), and none of the codes the main layer handles itself.
    struct Case {
        int key;
        unsigned modifiers;
        int toWindow;   // 0: none
    };
    const Case cases[] = {{']', 0, 0},      {'[', 0, 0},      {-3, 0, 0},       {-3, 1, 0},       {-1, 0, 0},
                          {-12, 0, 0},      {-12, 1, 1106},   {-12, 6, 1107},   {-10, 0, 1102},   {-10, 1, 1101},
                          {-10, 6, 1100},   {-24, 0, 0},      {-24, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.modifiers));
        fWnd->fSeen.clear();
        fMain->OnKeyDown(c.key, c.modifiers);
        if (c.toWindow)
            EXPECT_TRUE(fWnd->Saw(c.toWindow));
    }
    EXPECT_EQ(Global("KEYS"), "");
    // Alt+Right is no playback key: it reaches the tool.
    fMain->OnKeyDown(-12, 4);
    EXPECT_EQ(Global("KEYS"), "RV_BindPoints:-12;");
}

TEST_F(MainLayerToolsTest, AltCGoesToTheTimelineOnlyWhenItExists)
{
    fMain->ActivateTool(Tool("RV_BindPoints"));
    fMain->OnKeyDown('c', 4);
    EXPECT_EQ(Global("KEYS"), "RV_BindPoints:99;");

    RecordingPalette* timeline = new RecordingPalette(fWnd);
    fWnd->SetTimeline(timeline);
    Lua("KEYS = ''");
    for (int key : {int('c'), 0xC3A7, int('v'), 0xE2889A, -5, -4})
        fMain->OnKeyDown(key, 4);
    EXPECT_EQ(timeline->fCodes, (std::vector<int>{3139, 3139, 3140, 3140, 3141, 3141}));
    EXPECT_EQ(Global("KEYS"), "");
    fWnd->SetTimeline(nullptr);
    delete timeline;
}

TEST_F(MainLayerToolsTest, TheOptionsBarHoldsTheToolsLayoutAndOffersTheResetMenu)
{
    Lua("function RV_BindPoints:DoLayout(si, layout) LAYOUT = tostring(layout ~= nil) end\n"
        "function RV_BindPoints:UpdateWidgets(si) UPDATED = (UPDATED or 0) + 1 end\n"
        "function RV_BindPoints:ResetPrefs() RESET = (RESET or 0) + 1 end");
    fMain->ActivateTool(Tool("RV_BindPoints"));
    CtrlView* bar = fMain->ToolOptionsBar();
    ASSERT_EQ(bar->CountChildren(), 3);
    EXPECT_EQ(Global("LAYOUT"), "true");
    EXPECT_EQ(bar->GetChild(2)->Frame().left, 8);
    // With an icon, the picture comes first and the options start 8 pixels right of it.
    ToolScript* tool = Tool("RV_BindPoints");
    ASSERT_EQ(tool->fIcon.Initialize(16, 16, 32), 0);
    fMain->ActivateTool(tool);
    ASSERT_EQ(bar->CountChildren(), 4);
    const RV_Rect icon = bar->GetChild(2)->Frame();
    const int m = bar->Shape().y / 2 - 8;
    EXPECT_EQ(icon.left, m);
    EXPECT_EQ(icon.top, m);
    EXPECT_EQ(bar->GetChild(3)->Frame().left, icon.right + 1 + 8);
    EXPECT_NE(Global("UPDATED"), "");

    // A press on the icon opens the menu; its first item resets the tool.
    const RV_Rect picture = bar->GetChild(2)->LayerFrame();
    const RV_Point at(picture.left + 4, picture.top + 4);
    fBackend.MouseDown(fWnd, at);
    fBackend.MouseUp(fWnd, at);
    RV_Menu* menu = bar->ResetToolMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_EQ(menu->ItemMessage(0), 3008);
    EXPECT_EQ(menu->ItemMessage(1), 3009);
    menu->RemoveMe();
    Lua("UPDATED = 0");
    fMain->SendMessage(3008);
    EXPECT_EQ(Global("UPDATED"), "1");
    EXPECT_EQ(Global("RESET"), "1");

    // Deactivating empties the bar but for its two buttons.
    fMain->ActivateTool(nullptr);
    EXPECT_EQ(bar->CountChildren(), 2);
    EXPECT_EQ(fMain->GetStatusBar()->TextLeft(), "");
}

TEST_F(MainLayerToolsTest, CrossingFrameZeroRecomputesTheToolListOnce)
{
    Doc()->SetCurFrame(1);
    fMain->SendMessage(1004);
    struct Case {
        int from;
        int to;
        int recomputed;
    };
    const Case cases[] = {{1, 0, 1}, {0, 1, 1}, {3, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Doc()->SetCurFrame(c.from);
        fMain->SendMessage(1004);
        Lua("RELEVANT_CALLS = 0");
        Doc()->SetCurFrame(c.to);
        fMain->SendMessage(1004);
        EXPECT_EQ(Global("RELEVANT_CALLS"), std::to_string(c.recomputed));
    }
}

TEST_F(MainLayerToolsTest, ByNameAButtonToolRunsAndBeginnerModeRefusesOthers)
{
    fMain->ActivateTool(Tool("RV_BindPoints"));
    fMain->ActivateToolByName("RV_CreateShape");
    EXPECT_EQ(Global("RUNS"), "1");
    EXPECT_EQ(fMain->CurTool(), Tool("RV_BindPoints"));
    fMain->ActivateToolByName("RV_NoSuchTool");
    EXPECT_EQ(fMain->CurTool(), Tool("RV_BindPoints"));

    QuroGlobals::BeginnerMode = true;
    fMain->ActivateTool(Tool("RV_DeletePoint"));
    EXPECT_EQ(fMain->CurTool(), Tool("RV_BindPoints"));
    fMain->ActivateTool(Tool("RV_AddPoint"));
    EXPECT_EQ(fMain->CurTool(), Tool("RV_AddPoint"));
}

TEST_F(MainLayerToolsTest, DroppedFilesOpenOrImportByTheirKind)
{
    struct Case {
        const char* name;
        int code;   // 0: ignored
    };
    const Case cases[] = {{"scene.wsz", 3133}, {"model.obj", 3133}, {"song.mp3", 3132},
                          {"clip.mov", 3128},  {"other.vlmr", 3126}, {"notes.xyz", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fFolder.File(c.name);
        std::ofstream(path) << "x";
        fWnd->fSeen.clear();
        fMain->OnFileDrop(path.c_str(), RV_Point(0, 0), 0);
        bool found = false;
        for (const auto& seen : fWnd->fSeen)
            found = found || (seen.first == c.code && seen.second == path);
        EXPECT_EQ(found, c.code != 0);
    }
    // Without a document the drop opens the file.
    fWnd->OnFileClose();
    ASSERT_EQ(fWnd->Doc(), nullptr);
    fWnd->fSeen.clear();
    const std::string scene = fFolder.File("scene.wsz");
    AnswerNextAlert(13);   // Return: the window opens it, and this one is no document
    fMain->OnFileDrop(scene.c_str(), RV_Point(0, 0), 0);
    ASSERT_FALSE(fWnd->fSeen.empty());
    EXPECT_EQ(fWnd->fSeen.front().first, 3111);
    EXPECT_EQ(fWnd->fSeen.front().second, scene);
    EXPECT_TRUE(AlertSaid(0, "Could not open file."));
}
