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
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/document_section.h"
#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/file_dialog_typer_wx.h"
#include "tests/src/managed_window_wx_fixture.h"
#include "tests/src/window_manager_wx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The texts of the static text views under a view, in order.
void CollectFigureTexts(RV_View* view, std::vector<std::string>* texts)
{
    if (auto* text = dynamic_cast<RV_StaticText*>(view))
        texts->push_back(static_cast<const char*>(text->Text()));
    for (int i = 0; i < view->CountChildren(); ++i)
        CollectFigureTexts(view->GetChild(i), texts);
}

// Every alert box that shows while it lives, told apart by its window, looked for ten times a second.
class AlertWatch {
public:
    explicit AlertWatch(uint64_t firstSerial) : fFirst(firstSerial)
    {
        fTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (uint64_t s = fFirst; s < fFirst + 400; ++s) {
                RV_Wnd* wnd = RV_Wnd::FromSerial(s);
                for (int i = 0; wnd && i < wnd->CountLayers(); ++i) {
                    if (dynamic_cast<AlertLayer*>(wnd->LayerAt(i)))
                        fSeen.insert(s);
                }
            }
        });
        fTimer.Start(100);
    }
    size_t Count() const { return fSeen.size(); }

private:
    uint64_t fFirst;
    std::set<uint64_t> fSeen;
    wxTimer fTimer;
};

class FigurePanelWxTest : public ManagedWindowWxFixture {
protected:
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
    // The example beside its scene in the test's folder, opened in the main window: its figure
    // layer with the scene open, or null after a failure.
    Mesh3DLayer* OpenFigureDocument(const std::string& document)
    {
        // The example with the test scene beside it, recorded as the document's own scene (as a save
        // that made it records it), so that a save keys into the scene where it lies.
        std::stringstream shipped;
        shipped << std::ifstream(std::string(treepaths::SourceDir()) + "/examples/figure.vlmr").rdbuf();
        std::string text = shipped.str();
        const std::string reference = "\":Runtime:scenes:TestFigure.ws3\"";
        if (const size_t at = text.find(reference); at != std::string::npos)
            text.insert(at + reference.size(),
                        "\n\tscene_owner \"" + fs::path(document).filename().string() + "\"");
        std::ofstream(document, std::ios::binary) << text;
        fs::copy_file(std::string(treepaths::SourceDir()) + "/share/velmora/3d/Runtime/scenes/TestFigure.ws3",
                      fFolder.File("TestFigure.ws3"));
        fWnd = new QuroWnd(document.c_str());
        fSerial = fWnd->Serial();
        Settle(1.0);
        QuroDoc* doc = fWnd->Doc();
        QuroLayer* selected = doc ? doc->SelLayer() : nullptr;
        if (!selected || selected->LayerType() != QuroLayer::LT_3D) {
            ADD_FAILURE() << "the document has no selected 3D layer";
            return nullptr;
        }
        auto* layer = static_cast<Mesh3DLayer*>(selected);
        if (!layer->IsKorvuLayer()) {
            ADD_FAILURE() << "the scene did not open";
            return nullptr;
        }
        return layer;
    }
    // The steps that read an alert's texts into `said`, then click its first button.
    static std::vector<DialogDriver<AlertLayer>::Step> ReadThenOk(std::vector<std::string>* said)
    {
        return {[said](AlertLayer* alert, RV_Wnd*, wxUIActionSimulator&) {
                    for (int i = 0; i < alert->CountChildren(); ++i)
                        CollectFigureTexts(alert->GetChild(i), said);
                },
                [](AlertLayer* alert, RV_Wnd* wnd, wxUIActionSimulator& input) {
                    Click(wnd, alert, alert->Button(0), input);
                }};
    }
    // The index of the chest's actor group; -1 when the scene has none.
    static int ChestGroup(Mesh3DLayer* layer)
    {
        for (int g = 0; g < layer->CountKorvuActorGroups(); ++g) {
            if (layer->GetKorvuActorGroup(g)->fInternalName == "chest:1")
                return g;
        }
        return -1;
    }
    // Window > 3D figure parameters, clicked: the panel's content, or null.
    KorvuLayer* OpenPanel()
    {
        ClickAt(OpenMenuFor(kKorvuPaletteMsg));
        if (!RunUntil([&] { return fWnd->KorvuWindow() != nullptr; }, 5)) {
            ADD_FAILURE() << "the panel did not open";
            return nullptr;
        }
        Settle(0.5);
        return static_cast<KorvuWnd*>(fWnd->KorvuWindow())->GetLayer();
    }
    // The figure part tool, and a click on the chest (the upper quarter of the figure's box at
    // frame 0); true once the panel shows the chest's rows.
    bool PickChest(Mesh3DLayer* layer, KorvuLayer* panel, const RV_Rect& figure)
    {
        MainLayer* main = fWnd->GetMainLayer();
        main->ActivateToolByName("RV_SelectFigurePart");
        if (!RunUntil(
                [&] { return main->CurTool() && main->CurTool()->fTableName == "RV_SelectFigurePart"; }))
            return false;
        ClickAt(ScreenPoint(
            RV_Point((figure.left + figure.right) / 2, figure.top + (figure.bottom - figure.top) / 4)));
        const int chest = ChestGroup(layer);
        return RunUntil([&] { return layer->SelectedKorvuActorGroup() == chest; }, 5) &&
               RunUntil([&] { return panel->CountRows() > 0; }, 5);
    }
    // The row of the named parameter in the panel; -1 when there is none.
    static int Row(KorvuActorGroup* group, const char* name)
    {
        for (int i = 0; i < group->CountParameters(); ++i) {
            if (std::string(group->ParameterName(i)) == name)
                return i;
        }
        return -1;
    }
    // Drags a slider from the middle of its track to three quarters with the pointer.
    void DragSlider(RV_Wnd* panelWnd, RV_Slider* slider)
    {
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
    }
    // The pixels of a panel label that the X server shows in the mark's red; -1 without a picture.
    static int MarkPixels(RV_Wnd* panelWnd, RV_DynamicText* label)
    {
        RV_Rect r = label->Bounds();
        label->ViewToWnd(r);
        const RV_Rect content = panelWnd->GlobalContent();
        r.OffsetBy(content.left, content.top);
        RV_BaseImage shot;
        if (!ReadScreen(r, &shot))
            return -1;
        int count = 0;
        for (int y = 0; y < shot.Height(); ++y) {
            for (int x = 0; x < shot.Width(); ++x) {
                const uint8_t* argb = shot.Bits() + static_cast<ptrdiff_t>(y) * shot.RowBytes() + x * 4;
                count += argb[1] > 120 && argb[2] < 90 && argb[3] < 90 ? 1 : 0;
            }
        }
        return count;
    }
    // Frame 1 of the document, rendered by the program into folder.
    std::string RenderFirstFrame(const std::string& document, const std::string& folder)
    {
        fs::create_directories(folder);
        const testtools::ToolResult r =
            testtools::RunTool({treepaths::VelmoraExe(), "-r", document, "-f", "png", "-start", "1", "-end",
                                "1", "-o", folder + "/f.png"},
                               60);
        EXPECT_EQ(r.status, 0) << r.out;
        return folder + "/f00001.png";
    }
};

}  // namespace

TEST_F(FigurePanelWxTest, ASliderOfTheChestPosesTheFigureAndTheSaveKeepsIt)
{
    // The example and its scene side by side in a folder of the test's own: Save writes both.
    const std::string document = fFolder.File("figure.vlmr");
    Mesh3DLayer* layer = OpenFigureDocument(document);
    ASSERT_NE(layer, nullptr);
    QuroDoc* doc = fWnd->Doc();
    const int chest = ChestGroup(layer);
    ASSERT_GE(chest, 0);
    const int skinBefore = SkinPixels();
    EXPECT_GT(skinBefore, 500) << "the view shows the figure";
    // The figure stands at frame 0: its chest is the upper half of what the view shows of it.
    const RV_Rect figure = SkinBox();
    ASSERT_GT(figure.bottom - figure.top, 40);

    // Window > 3D figure parameters, clicked: no actor yet.
    KorvuLayer* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    RV_Wnd* panelWnd = fWnd->KorvuWindow();
    EXPECT_STREQ(panel->FigureText()->Value(), "(No Actor Selected)");
    EXPECT_EQ(panel->CountRows(), 0);

    // The figure part tool, and a click on the chest: the panel shows the chest's parameters.
    ASSERT_TRUE(PickChest(layer, panel, figure)) << layer->SelectedKorvuActorGroup();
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
    DragSlider(panelWnd, panel->Slider(side));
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
    const std::string original = RenderFirstFrame(
        std::string(treepaths::SourceDir()) + "/examples/figure.vlmr", fFolder.File("original"));
    const testtools::ToolResult c =
        testtools::RunTool({"compare", "-metric", "AE", saved, original, "null:"});
    if (c.status != 0 && c.status != 1)
        GTEST_SKIP() << "ImageMagick's compare did not run: " << c.out;
    EXPECT_GT(std::stol(c.out), 300) << "the saved document renders the pose of the original";
}

// The example's last frames in the main window's view (about twice the document's size here), read
// back from the X server: where the leaning box's sides are squashed, wherever the skin meets the
// document's white an outline lies between them, so no pixel of the skin's colour has a pixel of
// the white beside it, and the lower box's top edge stays hidden behind the leaning box.
TEST_F(FigurePanelWxTest, TheViewShowsNoSkinPastTheOutlineAsTheBoxLeans)
{
    ASSERT_NE(OpenFigureDocument(fFolder.File("figure.vlmr")), nullptr);
    QuroDoc* doc = fWnd->Doc();
    QuroView* view = fWnd->GetMainLayer()->CurView();
    ASSERT_NE(view, nullptr);
    const RV_Rect standing = SkinBox();
    // The document is 240 pixels high; the figure is about half of it.
    EXPECT_GT(standing.bottom - standing.top, 180) << "the view shows the document at about 2 x";
    auto skin = [](const uint8_t* argb) {
        return std::abs(argb[1] - 230) <= 20 && std::abs(argb[2] - 184) <= 20 &&
               std::abs(argb[3] - 153) <= 20;
    };
    // At the view's own scale and one, two and three wheel steps out (0.8, 0.64 and 0.51 of it), as a
    // user zooms: the lower box's top face is filled at some scales and not at others, and from 0.64
    // on the outline is two pixels wide, a width with no middle pixel, on faces a few pixels wide.
    int out = 0;  // wheel steps out from the view's own scale
    for (int steps : {0, 1, 2, 3}) {
        for (; out != steps; out += out < steps ? 1 : -1) {
            RV_Rect r = view->Bounds();
            view->ViewToWnd(r);
            const RV_Point centre = ScreenPoint(RV_Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            fInput.MouseMove(centre.x, centre.y);
            Settle(0.2);
            const float zoom = view->ViewZoom();
            ASSERT_TRUE(WheelStep(out < steps));
            ASSERT_TRUE(RunUntil([&] { return view->ViewZoom() != zoom; }));
            Settle(0.3);
        }
        for (int frame = 18; frame <= 24; ++frame) {
            SCOPED_TRACE(testing::Message() << steps << " wheel steps out, frame " << frame);
            ASSERT_TRUE(GoToFrame(doc, frame));
            RV_BaseImage shot;
            ASSERT_TRUE(Screenshot(&shot));
            const RV_Rect figure = SkinBox();
            ASSERT_GT(figure.right - figure.left, 100);
            auto pixel = [&](int x, int y) {
                return shot.Bits() + static_cast<ptrdiff_t>(y) * shot.RowBytes() + x * 4;
            };
            // The document's background, just above and left of the figure.
            const uint8_t* background = pixel(figure.left - 6, figure.top - 6);
            ASSERT_GT(background[1] + background[2] + background[3], 3 * 230)
                << "the document is white there";
            auto white = [&](const uint8_t* argb) { return std::memcmp(argb + 1, background + 1, 3) == 0; };
            RV_Rect r = view->Bounds();
            view->ViewToWnd(r);
            std::string bare;
            int count = 0;
            for (int y = std::max(r.top, 0) + 1; y < r.bottom && y + 1 < shot.Height(); ++y) {
                for (int x = std::max(r.left, 0) + 1; x < r.right && x + 1 < shot.Width(); ++x) {
                    if (!skin(pixel(x, y)) || !(white(pixel(x - 1, y)) || white(pixel(x + 1, y)) ||
                                                white(pixel(x, y - 1)) || white(pixel(x, y + 1))))
                        continue;
                    if (++count <= 20)
                        bare += " " + std::to_string(x) + "," + std::to_string(y);
                }
            }
            EXPECT_EQ(count, 0) << "skin beside the white with no outline between:" << bare;
            if (frame > 23)
                continue;
            // Up to frame 23 the leaning box hangs in front of the lower box's top edge, which stays
            // hidden: in the rows of that top (found from the lower box's right side, in a row above its
            // bottom), only the leaning box's own lower edge, crossing them, is dark with skin above and
            // below it; the hidden edge would run across most of the lower box.
            auto dark = [](const uint8_t* argb) { return (argb[1] + argb[2] + argb[3]) / 3 < 160; };
            const int below = figure.bottom - 8;
            int left = -1, right = -1;
            for (int x = figure.left; x <= figure.right + 4 && x < shot.Width(); ++x) {
                if (dark(pixel(x, below))) {
                    left = left < 0 ? x : left;
                    right = x;
                }
            }
            ASSERT_GT(right - left, 80) << "the lower box's sides";
            int top = below;
            while (top > figure.top && skin(pixel(right - 6, top)))
                --top;
            ASSERT_LT(top, below - 40);
            int most = 0;
            for (int y = top - 4; y <= top + 4; ++y) {
                int run = 0;
                for (int x = left + 6; x < right - 4; ++x)
                    run += dark(pixel(x, y)) && skin(pixel(x, y - 8)) && skin(pixel(x, y + 8)) ? 1 : 0;
                most = std::max(most, run);
            }
            EXPECT_LT(most, (right - left) / 4)
                << "dark pixels inside the skin in the rows of the lower box's top, row " << top;
        }
    }
}

// The shipped humanoid in a figure layer: every body part offers its three turns, the panel lists
// the left forearm's when it is picked, and dragging its side-side slider (up and down) keys it and
// bends the arm in the view at once.
TEST_F(FigurePanelWxTest, TheHumanoidsForearmBendsFromItsSlider)
{
    // The figure example's layer, put on the humanoid's scene beside the document.
    std::stringstream example;
    example << std::ifstream(std::string(treepaths::SourceDir()) + "/examples/figure.vlmr").rdbuf();
    std::string text = example.str();
    const std::string was = "\":Runtime:scenes:TestFigure.ws3\"";
    ASSERT_NE(text.find(was), std::string::npos);
    text.replace(text.find(was), was.size(), "\"Humanoid.ws3\"");
    const std::string document = fFolder.File("humanoid.vlmr");
    std::ofstream(document) << text;
    fs::copy_file(std::string(treepaths::SourceDir()) + "/share/velmora/3d/Runtime/scenes/Humanoid.ws3",
                  fFolder.File("Humanoid.ws3"));
    fWnd = new QuroWnd(document.c_str());
    fSerial = fWnd->Serial();
    Settle(1.0);
    QuroDoc* doc = fWnd->Doc();
    ASSERT_NE(doc, nullptr);
    auto* layer = dynamic_cast<Mesh3DLayer*>(doc->SelLayer());
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->IsKorvuLayer());

    // Every part with a mesh turns three ways: twist and two bends.
    int forearm = -1, parts = 0;
    for (int g = 0; g < layer->CountKorvuActorGroups(); ++g) {
        KorvuActorGroup* group = layer->GetKorvuActorGroup(g);
        const std::string name = static_cast<const char*>(group->fInternalName);
        if (name == "lForeArm:1")
            forearm = g;
        if (name.rfind("BODY", 0) == 0 || name.rfind("CenterOfMass", 0) == 0 ||
            name.find(':') == std::string::npos)
            continue;
        std::set<std::string> turns;
        for (int i = 0; i < group->CountParameters(); ++i)
            turns.insert(group->ParameterName(i));
        const bool arm =
            name[0] != 'h' &&
            (name.find("Collar") != std::string::npos || name.find("Shldr") != std::string::npos ||
             name.find("Fore") != std::string::npos || name.find("Hand") != std::string::npos);
        for (const char* turn : arm ? std::vector<const char*>{"Twist", "Side-Side", "Front-Back"}
                                    : std::vector<const char*>{"Twist", "Side-Side", "Bend"})
            EXPECT_TRUE(turns.count(turn)) << name << " has no " << turn << ": " << [&] {
                std::string all;
                for (const std::string& t : turns)
                    all += "|" + t;
                return all;
            }();
        ++parts;
    }
    EXPECT_GE(parts, 19);
    ASSERT_GE(forearm, 0);

    // In the T pose the skin shows at the hands, forearms and head: the box around them spans the
    // arms, the figure's left hand on the right of the view.
    const RV_Rect figure = SkinBox();
    ASSERT_GT(figure.right - figure.left, 60);
    KorvuLayer* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    RV_Wnd* panelWnd = fWnd->KorvuWindow();
    MainLayer* main = fWnd->GetMainLayer();
    main->ActivateToolByName("RV_SelectFigurePart");
    ASSERT_TRUE(
        RunUntil([&] { return main->CurTool() && main->CurTool()->fTableName == "RV_SelectFigurePart"; }));
    // The left forearm: 0.26 of the 0.37 half span out, 0.025 above the arm's underside.
    const int width = figure.right - figure.left, height = figure.bottom - figure.top;
    ClickAt(ScreenPoint(RV_Point(figure.right - width * 15 / 100, figure.bottom - height * 12 / 100)));
    ASSERT_TRUE(RunUntil([&] { return layer->SelectedKorvuActorGroup() == forearm; }, 5))
        << layer->SelectedKorvuActorGroup();
    ASSERT_TRUE(RunUntil([&] { return panel->CountRows() > 0; }, 5));
    KorvuActorGroup* group = layer->GetKorvuActorGroup(forearm);
    const int raise = Row(group, "Side-Side");
    ASSERT_GE(raise, 0);
    ASSERT_NE(panel->Slider(raise), nullptr);
    ASSERT_NE(panel->Label(raise), nullptr);
    EXPECT_EQ(SliderValue(panel, group, "Side-Side"), 0);

    RV_BaseImage before, after;
    ASSERT_TRUE(Screenshot(&before));
    DragSlider(panelWnd, panel->Slider(raise));
    ASSERT_NE(group->Parameter(raise, false), nullptr) << "the drag keyed no channel";
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 1);
    EXPECT_GT(SliderValue(panel, group, "Side-Side"), 0);
    ASSERT_TRUE(Screenshot(&after));
    EXPECT_GT(ChangedViewPixels(before, after), 100) << "the forearm did not bend in the view";

    // Saved, the document keeps the key (and the window closes without asking).
    fWnd->OnFileSave();
    Settle(0.3);
    std::stringstream saved;
    saved << std::ifstream(document).rdbuf();
    EXPECT_NE(saved.str().find("num_override_parms 1"), std::string::npos);
    EXPECT_NE(saved.str().find("\"lForeArm:1\""), std::string::npos);
}

TEST_F(FigurePanelWxTest, UndoAndRedoOfANewOverrideShowInThePanelAtOnce)
{
    Mesh3DLayer* layer = OpenFigureDocument(fFolder.File("figure.vlmr"));
    ASSERT_NE(layer, nullptr);
    QuroDoc* doc = fWnd->Doc();
    const RV_Rect figure = SkinBox();
    ASSERT_GT(figure.bottom - figure.top, 40);
    KorvuLayer* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    RV_Wnd* panelWnd = fWnd->KorvuWindow();
    ASSERT_TRUE(PickChest(layer, panel, figure));
    KorvuActorGroup* group = layer->GetKorvuActorGroup(ChestGroup(layer));
    const int side = Row(group, "Side-Side");
    ASSERT_GE(side, 0);
    ASSERT_NE(panel->Label(side), nullptr);
    EXPECT_EQ(MarkPixels(panelWnd, panel->Label(side)), 0) << "nothing is marked before the drag";
    const int frame = doc->CurFrame();

    DragSlider(panelWnd, panel->Slider(side));
    ASSERT_EQ(layer->CountOverrideKorvuParms(), 1);
    const int dragged = SliderValue(panel, group, "Side-Side");
    EXPECT_NE(dragged, 0);
    EXPECT_GT(MarkPixels(panelWnd, panel->Label(side)), 20) << "the dragged parameter's label is marked";

    // Edit > Undo, clicked, with the frame left as it is: the override goes and the panel shows the
    // scene's own value with no label marked; Edit > Redo brings both back.
    struct Step {
        int command;
        int overrides;
        bool marked;
    };
    for (const Step& step : {Step{kUndoMsg, 0, false}, Step{kRedoMsg, 1, true}}) {
        SCOPED_TRACE(step.command == kUndoMsg ? "undo" : "redo");
        ClickAt(OpenMenuFor(step.command));
        ASSERT_TRUE(RunUntil([&] { return layer->CountOverrideKorvuParms() == step.overrides; }, 5));
        Settle(0.5);
        EXPECT_EQ(doc->CurFrame(), frame);
        ASSERT_NE(panel->Label(side), nullptr);
        const int mark = MarkPixels(panelWnd, panel->Label(side));
        if (step.marked)
            EXPECT_GT(mark, 20);
        else
            EXPECT_EQ(mark, 0);
        EXPECT_EQ(SliderValue(panel, group, "Side-Side"), step.marked ? dragged : 0);
    }
}

// Ctrl+S where the scene file cannot be written: a figure document saves as one unit, so the save
// fails, the document on disk stays as it was, and the alert names the scene.
TEST_F(FigurePanelWxTest, ASceneThatCannotBeWrittenFailsTheSaveAndIsNamedAfterCtrlS)
{
    const std::string document = fFolder.File("figure.vlmr");
    Mesh3DLayer* layer = OpenFigureDocument(document);
    ASSERT_NE(layer, nullptr);
    const std::string scene = fs::path(layer->SourceMesh()).lexically_normal().string();
    // A folder where the scene was: nothing can write there, whoever runs the test.
    fs::rename(scene, scene + ".kept");
    fs::create_directory(scene);
    const auto bytes = [](const std::string& path) {
        std::stringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    };
    const std::string before = bytes(document);
    ASSERT_FALSE(before.empty());
    QuroDoc* doc = fWnd->Doc();
    doc->SetDirty(true);
    ClickAt(ScreenPoint(RV_Point(200, 300)));
    Settle(0.3);
    std::vector<std::string> said;
    {
        DialogDriver<AlertLayer> ok(fWnd->Serial(), ReadThenOk(&said));
        fInput.Char('s', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return ok.Done(); }, 10)) << "no alert after the save";
        EXPECT_FALSE(ok.GaveUp());
    }
    EXPECT_TRUE(doc->IsDirty()) << "a save that failed left the document clean";
    EXPECT_EQ(bytes(document), before) << "the document changed although its scene did not";
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0], "The document wasn't saved properly.");
    EXPECT_NE(said[1].find(scene), std::string::npos) << said[1];
    fs::remove(scene);
    fs::rename(scene + ".kept", scene);
}

// The example copied away from its scene, opened with File > Open: one alert names the scene file
// the layer looked for; the layer stays empty, and Ctrl+S writes its section as it was.
TEST_F(FigurePanelWxTest, AMissingSceneIsNamedOnceAndTheSaveKeepsTheLayer)
{
    const std::string example = fFolder.File("example.vlmr");
    {
        // The figure example naming its scene beside it, where there is none.
        std::stringstream shipped;
        shipped << std::ifstream(std::string(treepaths::SourceDir()) + "/examples/figure.vlmr").rdbuf();
        std::string text = shipped.str();
        const std::string was = "\":Runtime:scenes:TestFigure.ws3\"";
        ASSERT_NE(text.find(was), std::string::npos);
        text.replace(text.find(was), was.size(), "\"TestFigure.ws3\"");
        std::ofstream(example) << text;
    }
    fs::create_directories(fFolder.File("away"));
    const std::string document = fFolder.File("away/figure.vlmr");
    fs::copy_file(example, document);
    const std::string looked = fFolder.File("away/TestFigure.ws3");
    OpenWindow();
    fInput.MouseMove(ScreenPoint(RV_Point(200, 300)).x, ScreenPoint(RV_Point(200, 300)).y);
    Settle(0.2);

    std::vector<std::string> said;
    AlertWatch alerts(fWnd->Serial());
    {
        DialogDriver<AlertLayer> ok(fWnd->Serial(), ReadThenOk(&said));
        FileDialogTyper typer(document, 'l');
        fInput.Char('o', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return typer.Answered() && ok.Done() && fWnd->Doc(); }, 20))
            << "answered " << typer.Answered() << ", alert " << ok.Done();
        Settle(1.5);
        EXPECT_FALSE(ok.GaveUp());
    }
    EXPECT_EQ(alerts.Count(), 1u);
    // The layer, the file looked for, and what to do, each sentence on a line of its own.
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0], "The scene file of the 3D layer \"Figure\" could not be found: " + looked + ".");
    EXPECT_EQ(said[1],
              "Put the scene file there, or beside the document, and open the document again; until "
              "then the layer shows no figure.");

    QuroDoc* doc = fWnd->Doc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(std::string(doc->Path()), document);
    ASSERT_EQ(doc->CountLayers(), 1);
    ASSERT_EQ(doc->Layer(0)->LayerType(), QuroLayer::LT_3D);
    EXPECT_FALSE(static_cast<Mesh3DLayer*>(doc->Layer(0))->IsKorvuLayer());
    EXPECT_EQ(SkinPixels(), 0) << "no figure without its scene";

    // File > Save, clicked: the document is written again, the layer's section as the example has it.
    doc->SetDirty(true);
    const auto before = fs::last_write_time(document);
    ClickAt(OpenMenuFor(kFileSaveMsg));
    ASSERT_TRUE(RunUntil([&] { return !doc->IsDirty(); }, 10));
    Settle(0.5);
    EXPECT_NE(fs::last_write_time(document), before);
    const std::string section = testdoc::SectionWords(document, "### mesh3d layer values");
    EXPECT_NE(section.find("external_model\n\"TestFigure.ws3\""), std::string::npos) << section;
    EXPECT_EQ(section, testdoc::SectionWords(example, "### mesh3d layer values"));
    EXPECT_EQ(alerts.Count(), 1u) << "the save says nothing more";
}
