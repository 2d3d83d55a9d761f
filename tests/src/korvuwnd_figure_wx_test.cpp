// The figure parameter panel on a real figure layer, on the wx backend: the example document's
// figure layer opened in the main window, the panel opened from the Window menu by a click, the
// chest picked in the view with the figure part tool, the timeline scrubbed, one of the chest's
// sliders dragged with synthetic pointer input, the view read back from the X server, then the
// document saved and rendered by the program.
#include "src/korvuwnd.h"

#include "lib_quro/animval.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/run_tool.h"
#include "tests/src/app_window_pointer_wx_fixture.h"
#include "tests/src/window_manager_wx.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class FigurePanelWxTest : public AppWindowPointerWxFixture {
protected:
    // The windows are placed and stacked by a window manager, as on a desktop.
    void SetUp() override
    {
        AppWindowPointerWxFixture::SetUp();
        if (IsSkipped())
            return;
        fWindowManager = std::make_unique<WindowManager>();
        if (!fWindowManager->Running())
            GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    }
    static bool Skin(const uint8_t* argb) { return argb[1] > 120 && argb[1] - argb[3] > 40; }
    // The view's pixels in the figure's skin tones: red well above blue.
    int SkinPixels() { return CountViewPixels(Skin); }
    // The window rectangle around the view's skin pixels; empty without any.
    RV_Rect SkinBox()
    {
        RV_Rect box(0, 0, -1, -1);
        QuroView* view = fWnd->GetMainLayer()->CurView();
        RV_BaseImage shot;
        if (!view || !Screenshot(&shot))
            return box;
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        bool any = false;
        for (int y = std::max(r.top, 0); y <= r.bottom && y < shot.Height(); ++y) {
            for (int x = std::max(r.left, 0); x <= r.right && x < shot.Width(); ++x) {
                if (!Skin(shot.Bits() + static_cast<ptrdiff_t>(y) * shot.RowBytes() + x * 4))
                    continue;
                box = any ? RV_Rect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                                    std::max(box.bottom, y))
                          : RV_Rect(x, y, x, y);
                any = true;
            }
        }
        return box;
    }
    // The value the panel's slider of the named parameter shows; -1 when there is no such row.
    static int SliderValue(KorvuLayer* panel, KorvuActorGroup* group, const char* name)
    {
        for (int i = 0; i < group->CountParameters(); ++i) {
            if (std::string(group->ParameterName(i)) == name && panel->Slider(i))
                return panel->Slider(i)->Value();
        }
        return -1;
    }
    // Types the frame into the main window's frame field and waits until the document shows it.
    bool GoToFrame(QuroDoc* doc, int frame)
    {
        RV_TextControl* field = fWnd->GetMainLayer()->FrameField();
        RV_Point p(field->Shape().x - 4, field->Shape().y / 2);
        field->ViewToWnd(p);
        ClickAt(ScreenPoint(p));
        fInput.Char(WXK_END);
        for (int i = 0; i < 6; ++i)
            fInput.Char(WXK_BACK);
        fInput.Text(std::to_string(frame).c_str());
        fInput.Char(WXK_RETURN);
        const bool reached = RunUntil([&] { return doc->CurFrame() == frame; }, 5);
        Settle(0.5);
        return reached;
    }
    // The view's pixels that differ between two screenshots of the window.
    int ChangedViewPixels(const RV_BaseImage& before, const RV_BaseImage& after)
    {
        QuroView* view = fWnd->GetMainLayer()->CurView();
        if (!view)
            return -1;
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        int changed = 0;
        for (int y = std::max(r.top, 0); y <= r.bottom && y < after.Height() && y < before.Height(); ++y) {
            for (int x = std::max(r.left, 0); x <= r.right && x < after.Width() && x < before.Width(); ++x) {
                const uint8_t* a = before.Bits() + static_cast<ptrdiff_t>(y) * before.RowBytes() + x * 4;
                const uint8_t* b = after.Bits() + static_cast<ptrdiff_t>(y) * after.RowBytes() + x * 4;
                changed += std::memcmp(a, b, 4) != 0 ? 1 : 0;
            }
        }
        return changed;
    }
    // The screen point of a slider's track at fraction t.
    RV_Point SliderScreenPoint(RV_Wnd* panelWnd, RV_Slider* slider, float t)
    {
        const int half = slider->ThumbSize() / 2;
        const int length = slider->Shape().x - 2 * half;
        RV_Point p(half + static_cast<int>(t * static_cast<float>(length)), slider->Shape().y / 2);
        slider->ViewToWnd(p);
        const RV_Rect content = panelWnd->GlobalContent();
        return RV_Point(content.left + p.x, content.top + p.y);
    }
    // Frame 1 of the document, rendered by the program into folder.
    std::string RenderFirstFrame(const std::string& document, const std::string& folder)
    {
        fs::create_directories(folder);
        const testtools::ToolResult r = testtools::RunTool(
            {VELMORA_EXE, "-r", document, "-f", "png", "-start", "1", "-end", "1", "-o", folder + "/f.png"},
            60);
        EXPECT_EQ(r.status, 0) << r.out;
        return folder + "/f00001.png";
    }

    std::unique_ptr<WindowManager> fWindowManager;
};

}  // namespace

TEST_F(FigurePanelWxTest, ASliderOfTheChestPosesTheFigureAndTheSaveKeepsIt)
{
    // The example and its scene side by side in a folder of the test's own: Save writes both.
    const std::string document = fFolder.File("figure.vlmr");
    fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/examples/figure.vlmr", document);
    fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/share/velmora/3d/Runtime/scenes/TestFigure.ws3",
                  fFolder.File("TestFigure.ws3"));
    fWnd = new QuroWnd(document.c_str());
    fSerial = fWnd->Serial();
    Settle(1.0);
    QuroDoc* doc = fWnd->Doc();
    ASSERT_NE(doc, nullptr);
    QuroLayer* selected = doc->SelLayer();
    ASSERT_NE(selected, nullptr);
    ASSERT_EQ(selected->LayerType(), QuroLayer::LT_3D);
    auto* layer = static_cast<Mesh3DLayer*>(selected);
    ASSERT_TRUE(layer->IsKorvuLayer()) << "the scene did not open";
    int chest = -1;
    for (int g = 0; g < layer->CountKorvuActorGroups(); ++g) {
        if (layer->GetKorvuActorGroup(g)->fInternalName == "chest:1")
            chest = g;
    }
    ASSERT_GE(chest, 0);
    const int skinBefore = SkinPixels();
    EXPECT_GT(skinBefore, 500) << "the view shows the figure";
    // The figure stands at frame 0: its chest is the upper half of what the view shows of it.
    const RV_Rect figure = SkinBox();
    ASSERT_GT(figure.bottom - figure.top, 40);

    // Window > 3D figure parameters, clicked: no actor yet.
    ClickAt(OpenMenuFor(kKorvuPaletteMsg));
    ASSERT_TRUE(RunUntil([&] { return fWnd->KorvuWindow() != nullptr; }, 5));
    RV_Wnd* panelWnd = fWnd->KorvuWindow();
    KorvuLayer* panel = static_cast<KorvuWnd*>(panelWnd)->GetLayer();
    ASSERT_NE(panel, nullptr);
    Settle(0.5);
    EXPECT_STREQ(panel->FigureText()->Value(), "(No Actor Selected)");
    EXPECT_EQ(panel->CountRows(), 0);

    // The figure part tool, and a click on the chest: the panel shows the chest's parameters.
    MainLayer* main = fWnd->GetMainLayer();
    main->ActivateToolByName("RV_SelectFigurePart");
    ASSERT_TRUE(
        RunUntil([&] { return main->CurTool() && main->CurTool()->fTableName == "RV_SelectFigurePart"; }));
    ClickAt(ScreenPoint(
        RV_Point((figure.left + figure.right) / 2, figure.top + (figure.bottom - figure.top) / 4)));
    ASSERT_TRUE(RunUntil([&] { return layer->SelectedKorvuActorGroup() == chest; }, 5))
        << layer->SelectedKorvuActorGroup();
    ASSERT_TRUE(RunUntil([&] { return panel->CountRows() > 0; }, 5));
    EXPECT_STREQ(panel->FigureText()->Value(), "Figure 1");
    KorvuActorGroup* group = layer->GetKorvuActorGroup(chest);
    EXPECT_EQ(SliderValue(panel, group, "Side-Side"), 0);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));

    // Scrubbing: at frame 12 the scene's keys lean the chest and the slider shows the scene's value
    // there (between its keys 0 and 40), back at frame 0 it stands again.
    ASSERT_TRUE(GoToFrame(doc, 12));
    RV_BaseImage leaning;
    ASSERT_TRUE(Screenshot(&leaning));
    EXPECT_GT(ChangedViewPixels(before, leaning), 300) << "the figure did not follow the timeline";
    EXPECT_EQ(layer->SceneFrame(), 15);
    const int leant = SliderValue(panel, group, "Side-Side");
    EXPECT_GT(leant, 0);
    EXPECT_LT(leant, 40000);
    ASSERT_TRUE(GoToFrame(doc, 0));
    EXPECT_EQ(SliderValue(panel, group, "Side-Side"), 0);
    ASSERT_TRUE(Screenshot(&before));
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 0) << "picking and scrubbing key nothing";

    const int count = group->CountParameters();
    ASSERT_GT(count, 0);
    int side = -1;
    for (int i = 0; i < count; ++i) {
        ASSERT_NE(panel->Slider(i), nullptr) << i;
        ASSERT_NE(panel->Label(i), nullptr) << i;
        if (std::string(group->ParameterName(i)) == "Side-Side")
            side = i;
    }
    EXPECT_EQ(panel->Slider(count), nullptr);
    ASSERT_GE(side, 0);

    // Drag the Side-Side slider from the middle of its track to three quarters, inside the part of
    // the row the panel shows.
    RV_Slider* slider = panel->Slider(side);
    const RV_Point from = SliderScreenPoint(panelWnd, slider, 0.5f);
    const RV_Point to = SliderScreenPoint(panelWnd, slider, 0.75f);
    fInput.MouseMove(from.x, from.y);
    Settle(0.2);
    fInput.MouseDown();
    for (int step = 1; step <= 6; ++step) {
        fInput.MouseMove(from.x + (to.x - from.x) * step / 6, from.y);
        Settle(0.1);
    }
    fInput.MouseUp();
    Settle(0.8);
    AnimVal* channel = group->Parameter(side, false);
    ASSERT_NE(channel, nullptr) << "the drag keyed no channel";
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 1);

    RV_BaseImage after;
    ASSERT_TRUE(Screenshot(&after));
    const int changed = ChangedViewPixels(before, after);
    EXPECT_GT(changed, 300) << "the view did not change where the chest moved";

    // Save: the override is in the document, and the program renders the changed pose.
    fWnd->OnFileSave();
    Settle(0.3);
    std::stringstream text;
    text << std::ifstream(document).rdbuf();
    EXPECT_NE(text.str().find("num_override_parms 1"), std::string::npos);
    EXPECT_NE(text.str().find("\"Figure 1\" \"chest:1\" \"Chest\" " + std::to_string(side)),
              std::string::npos);
    const std::string saved = RenderFirstFrame(document, fFolder.File("saved"));
    const std::string original =
        RenderFirstFrame(std::string(VELMORA_SOURCE_DIR) + "/examples/figure.vlmr", fFolder.File("original"));
    const testtools::ToolResult c =
        testtools::RunTool({"compare", "-metric", "AE", saved, original, "null:"});
    if (c.status != 0 && c.status != 1)
        GTEST_SKIP() << "ImageMagick's compare did not run: " << c.out;
    EXPECT_GT(std::stol(c.out), 300) << "the saved document renders the pose of the original";
}
