// The main layer's tools and keys with the fixture tools on the headless backend: shortcuts, the
// space bar's tap and hold, Delete away from frame 0, the keys the layer keeps, the view keys, the
// options bar with its Reset Tool menu, the current tool list at frame 0, beginner mode, the script
// reload, and files dropped on the window.
#include "src/mainlayer.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quroglobals.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_toolbar.h"
#include "src/ctrlview.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/statusbar.h"
#include "src/toolwnd.h"
#include "tests/src/tool_window_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// A docked palette stand-in that records the codes it is sent.
class RecordingPalette : public RV_DockingView {
public:
    explicit RecordingPalette(RV_Wnd* owner)
        : RV_DockingView("Timeline", RV_Rect(0, 0, 399, 99), true, 5, owner, "TimelineWnd")
    {}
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
        CloseTools();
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
    // A Tools palette docked at the left, as the window makes it.
    ToolWnd* DockTools()
    {
        fTools = new ToolWnd(fWnd, Doc());
        fWnd->SetTools(fTools);
        fTools->Dock(fMain, 3);
        return fTools;
    }
    void CloseTools()
    {
        if (!fTools)
            return;
        fWnd->SetTools(nullptr);
        fTools->CloseWindow();
        delete fTools;
        fTools = nullptr;
    }
    int CountSeen(int code) const
    {
        return static_cast<int>(std::count_if(fWnd->fSeen.begin(), fWnd->fSeen.end(),
                                              [code](const auto& seen) { return seen.first == code; }));
    }

    ToolWnd* fTools = nullptr;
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

// A shortcut of a tool refused at this frame leaves the current tool and says why in the status
// bar, only when the frame-0 drawing lock is the reason.
TEST_F(MainLayerToolsTest, ARefusedShortcutSaysWhyOnlyWhenTheFrameZeroLockRefusesIt)
{
    struct Case {
        int frame;
        bool locked;
        bool explained;
    };
    const Case cases[] = {{3, true, true}, {0, true, false}, {3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + (c.locked ? " locked" : " unlocked"));
        fMain->OnKeyDown('t', 0);
        ASSERT_EQ(fMain->CurTool(), Tool("RV_TranslatePoints"));
        Doc()->SetCurFrame(c.frame);
        QuroGlobals::DisableDrawingToolsNonZero = c.locked;
        Lua("ADD_ENABLED = false");
        fMain->OnKeyDown('a', 0);
        EXPECT_EQ(fMain->CurTool(), Tool("RV_TranslatePoints"));
        const std::string status = static_cast<const char*>(fMain->GetStatusBar()->TextLeft());
        EXPECT_EQ(status.find("frame 0") != std::string::npos, c.explained) << status;
        Lua("ADD_ENABLED = true");
    }
}

TEST_F(MainLayerToolsTest, ASpaceTapPlaysExceptForTheDrawingToolsAtFrameZero)
{
    struct Case {
        const char* tool;
        int frame;
        bool plays;
    };
    const Case cases[] = {{"RV_AddPoint", 0, false},
                          {"RV_AddPoint", 3, true},
                          {"RV_BindPoints", 0, false},
                          {"RV_VideoTracking", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.frame));
        fMain->ActivateTool(Tool(c.tool));
        Doc()->SetCurFrame(c.frame);
        Space(0.3);
        EXPECT_EQ(fMain->IsPlaying(), c.plays);
        fMain->SendMessage(kStopPlaybackMsg);
        EXPECT_FALSE(fMain->IsPlaying());
        EXPECT_FALSE(fMain->SpaceTap());
        EXPECT_FALSE(fMain->SpaceWatch().IsRunning());
    }
    EXPECT_EQ(Global("KEYS"), "");
}

TEST_F(MainLayerToolsTest, ASpaceHeldOverASecondGivesTheToolOneSpaceKey)
{
    fMain->ActivateTool(Tool("RV_TranslatePoints"));
    Doc()->SetCurFrame(3);
    Space(1.5);
    EXPECT_FALSE(fMain->IsPlaying());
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
    // The arrows step the frame (one, to either end, or to a key, which needs the Timeline
    // palette and so stays here); the other keys leave it. None reaches the tool.
    const int end = Doc()->EndFrame();
    struct Case {
        int key;
        unsigned modifiers;
        int frame;  // after the key, from frame 3
    };
    const Case cases[] = {{']', 0, 3}, {'[', 0, 3},   {-3, 0, 3},  {-3, 1, 3},  {-1, 0, 3},
                          {-12, 0, 4}, {-12, 1, end}, {-12, 6, 3}, {-10, 0, 2}, {-10, 1, 0},
                          {-10, 6, 3}, {-24, 0, 3},   {-24, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.modifiers));
        Doc()->SetCurFrame(3);
        fMain->OnKeyDown(c.key, c.modifiers);
        EXPECT_EQ(Doc()->CurFrame(), c.frame);
    }
    // F5 rendered the preview movie into the temporary folder and handed it to the desktop, which
    // here plays nothing: the test removes it.
    ASSERT_EQ(fBackend.LaunchedFiles().Count(), 1);
    EXPECT_TRUE(std::filesystem::remove(static_cast<const char*>(fBackend.LaunchedFiles()[0])));
    EXPECT_EQ(Global("KEYS"), "");
    // Alt+Right is no playback key: it reaches the tool.
    fMain->OnKeyDown(-12, 4);
    EXPECT_EQ(Global("KEYS"), "RV_BindPoints:-12;");
}

// A tool's drag in the view may add channels or keys: at the release the timeline rebuilds its
// rows (keeping its key selection), without the layer being selected again.
TEST_F(MainLayerToolsTest, AToolReleaseInTheViewHasTheTimelineRebuildItsRows)
{
    fMain->ActivateTool(Tool("RV_AddPoint"));
    RecordingPalette* timeline = new RecordingPalette(fWnd);
    fWnd->SetTimeline(timeline);
    QuroView* view = fMain->CurView();
    ASSERT_NE(view, nullptr);
    RV_Rect r = view->Bounds();
    view->ViewToWnd(r);
    const RV_Point middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    fBackend.MouseDown(fWnd, middle, 1, 0);
    EXPECT_TRUE(timeline->fCodes.empty());
    fBackend.MouseUp(fWnd, middle, 1, 0);
    EXPECT_EQ(timeline->fCodes, std::vector<int>{1007});
    fWnd->SetTimeline(nullptr);
    delete timeline;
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
    fMain->SendMessage(kResetToolMsg);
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
    fMain->SendMessage(kFrameChangedMsg);
    struct Case {
        int from;
        int to;
        int recomputed;
    };
    const Case cases[] = {{1, 0, 1}, {0, 1, 1}, {3, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Doc()->SetCurFrame(c.from);
        fMain->SendMessage(kFrameChangedMsg);
        Lua("RELEVANT_CALLS = 0");
        Doc()->SetCurFrame(c.to);
        fMain->SendMessage(kFrameChangedMsg);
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
        int code;  // 0: none, an alert names the file instead
    };
    const Case cases[] = {{"scene.wsz", 3133}, {"model.obj", 3133},  {"song.mp3", 3132},
                          {"clip.mov", 3128},  {"other.vlmr", 3126}, {"notes.xyz", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fFolder.File(c.name);
        std::ofstream(path) << "x";
        fWnd->fSeen.clear();
        // The window reads the document to insert from, and the Layers palette the sound and the
        // movie to make a layer of: each reports that this one is none.
        if (c.code == 3126 || c.code == 3132 || c.code == 3128 || c.code == 0)
            AnswerNextAlert(13);
        fAlerts.clear();
        fMain->OnFileDrop(path.c_str(), RV_Point(0, 0), 0);
        bool found = false;
        for (const auto& seen : fWnd->fSeen)
            found = found || (seen.first == c.code && seen.second == path);
        EXPECT_EQ(found, c.code != 0);
        if (c.code == 0) {
            EXPECT_TRUE(AlertSaid(0, "This kind of file cannot be opened."));
            EXPECT_TRUE(AlertSaid(0, c.name));
        }
    }
    // Without a document the drop opens the file.
    fWnd->Doc()->SetDirty(false);
    fWnd->OnFileClose();
    ASSERT_EQ(fWnd->Doc(), nullptr);
    fWnd->fSeen.clear();
    fAlerts.clear();
    const std::string scene = fFolder.File("scene.wsz");
    AnswerNextAlert(13);  // Return: the window opens it, and this one is no document
    fMain->OnFileDrop(scene.c_str(), RV_Point(0, 0), 0);
    ASSERT_FALSE(fWnd->fSeen.empty());
    EXPECT_EQ(fWnd->fSeen.front().first, 3111);
    EXPECT_EQ(fWnd->fSeen.front().second, scene);
    EXPECT_TRUE(AlertSaid(0, "Could not open file."));
}

TEST_F(MainLayerToolsTest, HomeEscapeAndCtrlPlusMinusFitAndZoomTheCurrentView)
{
    // A layer of its own (no transform) with three points: bounds x 0.2 .. 0.6, y 0.1 .. 0.5;
    // points 0 and 2 selected: x 0.2 .. 0.4, y 0.1 .. 0.3.
    Doc()->SetCurFrame(0);
    MeshLayer* layer = new MeshLayer;
    Doc()->AddLayer(layer, true);
    Doc()->SetSelLayer(layer);
    M_Mesh* mesh = layer->Mesh();
    mesh->AddLonePoint(RV_Vector2(0.2f, 0.1f), 0);
    mesh->AppendPoint(RV_Vector2(0.6f, 0.5f), 0);
    mesh->AppendPoint(RV_Vector2(0.4f, 0.3f), 0);
    ASSERT_EQ(mesh->GetNumPoints(), 3);
    mesh->SelectNone();
    mesh->GetPoint(0)->fSelected = true;
    mesh->GetPoint(2)->fSelected = true;
    fMain->ActivateTool(Tool("RV_BindPoints"));

    QuroView* view = fMain->CurView();
    ASSERT_NE(view, nullptr);
    const float viewAspect = static_cast<float>(view->Shape().x) / static_cast<float>(view->Shape().y);
    // Fitting a box of half sizes (hx, hy) leaves a tenth of the view free.
    auto fit = [viewAspect](float hx, float hy) { return 0.9f * std::min(viewAspect / hx, 1.0f / hy); };
    struct Case {
        const char* name;
        int key;
        unsigned modifiers;
        RV_Vector2 offset;
        float zoom;
        float rotation;
    };
    const Case cases[] = {
        {"Home", -6, 0, {0.0f, 0.0f}, fit(Doc()->AspectRatio(), 1.0f), 0.0f},
        {"Escape", -2, 0, {-0.4f, -0.3f}, fit(0.2f, 0.2f), 0.0f},
        {"Shift+Escape", -2, 1, {-0.3f, -0.2f}, fit(0.1f, 0.1f), 0.0f},
        {"Ctrl+=", '=', 2, {1.0f, 1.0f}, 4.0f, 0.5f},
        {"Ctrl+-", '-', 2, {1.0f, 1.0f}, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetViewOffset(1.0f, 1.0f);
        view->SetViewZoom(2.0f);
        view->SetViewRotation(0.5f);
        fMain->OnKeyDown(c.key, c.modifiers);
        // The layer's transform is applied in floats.
        EXPECT_NEAR(view->ViewOffset().x, c.offset.x, 1e-4f);
        EXPECT_NEAR(view->ViewOffset().y, c.offset.y, 1e-4f);
        EXPECT_NEAR(view->ViewZoom(), c.zoom, c.zoom * 1e-4f);
        EXPECT_NEAR(view->ViewRotation(), c.rotation, 1e-6f);
    }
    // The view keys are consumed; without Ctrl, = goes to the tool.
    EXPECT_EQ(Global("KEYS"), "");
    fMain->OnKeyDown('=', 0);
    EXPECT_EQ(Global("KEYS"), "RV_BindPoints:61;");
    EXPECT_FLOAT_EQ(view->ViewZoom(), 1.0f);
}

TEST_F(MainLayerToolsTest, BeginnerModeTogglesWithoutAPaletteAndRebuildsADockedOne)
{
    Lua("function RV_DeletePoint:IsRelevant(si) return false end");
    fMain->UpdateRelevantTools();
    ASSERT_EQ(fManager->fRelevantTools.Count(), 6);
    fMain->ActivateTool(Tool("RV_BindPoints"));

    // Without the palette: the toggle and the tool list only; in beginner mode the list is the
    // full one.
    fMain->SendMessage(kBeginnerModeMsg);
    EXPECT_TRUE(QuroGlobals::BeginnerMode);
    EXPECT_EQ(fManager->fRelevantTools.Count(), 7);
    EXPECT_EQ(fMain->CurTool(), Tool("RV_BindPoints"));
    fMain->SendMessage(kBeginnerModeMsg);
    EXPECT_FALSE(QuroGlobals::BeginnerMode);
    EXPECT_EQ(fManager->fRelevantTools.Count(), 6);

    // With the palette docked: rebuilt in the mode, docked again, and the layer tool current.
    ToolWnd* tools = DockTools();
    struct Case {
        bool beginner;
        int cell;
        const char* title;
    };
    for (const Case& c : {Case{true, 49, "Beginner's Mode Tools"}, Case{false, 25, "Tools"}}) {
        SCOPED_TRACE(c.title);
        fMain->SendMessage(kBeginnerModeMsg);
        EXPECT_EQ(QuroGlobals::BeginnerMode, c.beginner);
        EXPECT_TRUE(tools->IsDocked());
        EXPECT_EQ(tools->CellWidth(), c.cell);
        EXPECT_STREQ(tools->Title(), c.title);
        EXPECT_EQ(fMain->CurTool(), Tool("RV_TranslateLayer"));
    }
}

TEST_F(MainLayerToolsTest, AltF5ReloadsTheScriptsAndRebuildsThePalette)
{
    fMain->ActivateTool(Tool("RV_BindPoints"));
    Lua("function RV_BindPoints:OnKeyDown(si, e) KEYS = 'patched' end\n"
        "function RV_DeletePoint:IsRelevant(si) return false end");
    ToolWnd* tools = DockTools();
    fMain->UpdateRelevantTools();
    EXPECT_FALSE(tools->Bar(0)->HasButton(3604));
    QuroView* view = fMain->CurView();
    ASSERT_NE(view, nullptr);
    QuroGlobals::QualityFlags |= 0x600;
    view->SetQualityFlags(view->QualityFlags() | 0x600);
    fWnd->fSeen.clear();

    fMain->OnKeyDown(-24, 4);
    EXPECT_EQ(QuroGlobals::QualityFlags & 0x600, 0);
    EXPECT_EQ(view->QualityFlags() & 0x600, 0x400);  // the views lose the brushes bit only
    EXPECT_EQ(CountSeen(3250), 2);
    EXPECT_FALSE(fWnd->Saw(3135));
    EXPECT_TRUE(tools->IsDocked());
    ASSERT_EQ(fManager->fTools.Count(), 7);
    // The scripts ran again, which drops the patches, and the palette shows the new list. The
    // tool went with the old scripts; the palette presses its first enabled tool.
    EXPECT_EQ(fManager->fRelevantTools.Count(), 7);
    EXPECT_STREQ(tools->Bar(0)->ButtonTip(3604), "RV_DeletePoint label (E)");
    EXPECT_EQ(fMain->CurTool(), Tool("RV_AddPoint"));
    EXPECT_TRUE(tools->Bar(0)->IsButtonOn(3600));
    fMain->ActivateTool(Tool("RV_BindPoints"));
    fMain->OnKeyDown('x', 0);
    EXPECT_EQ(Global("KEYS"), "RV_BindPoints:120;");
}
