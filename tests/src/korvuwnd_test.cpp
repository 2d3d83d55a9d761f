// The 3D figure parameter panel on the headless backend: the slider ranges in thousandths, the
// rows a figure gives, one undo step per drag, the marked parameter, the frame a refresh shows,
// and the panel of the main window's Window menu, which without a figure layer shows
// "(No Actor Selected)".
#include "src/korvuwnd.h"

#include "lib_quro/animval.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_scrollingview.h"
#include "rv_widgets/rv_slider.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "tests/common/tree_paths.h"
#include "tests/src/app_window_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A figure of a few parameters over a real layer of the document; a parameter's channel exists
// only once asked for with create.
class FakeFigure : public KorvuFigure {
public:
    struct Parm {
        std::string name;
        float lo, hi, scene;
    };
    FakeFigure(QuroLayer* layer, std::vector<Parm> parms) : fLayer(layer), fParms(std::move(parms))
    {
        fChannels.resize(fParms.size());
    }
    QuroLayer* Layer() override { return fLayer; }
    const char* FigureName() override { return "Figure 1"; }
    const char* PartName() override { return "Left Hand"; }
    int CountParameters() override { return static_cast<int>(fParms.size()); }
    const char* ParameterName(int i) override { return fParms[i].name.c_str(); }
    float ParameterMinVal(int i) override { return fParms[i].lo; }
    float ParameterMaxVal(int i) override { return fParms[i].hi; }
    AnimVal* Parameter(int i, bool create) override
    {
        if (!fChannels[i] && create)
            fChannels[i] = std::make_unique<AnimVal>();
        return fChannels[i].get();
    }
    float SceneValue(int i, int) override { return fParms[i].scene; }
    int MarkedParameter() override { return fMarked; }
    void SetMarkedParameter(int i) override { fMarked = i; }
    void PushParameters() override { ++fPushes; }

    QuroLayer* fLayer;
    std::vector<Parm> fParms;
    std::vector<std::unique_ptr<AnimVal>> fChannels;
    int fMarked = -1;
    int fPushes = 0;
};

// The panel's layer with a figure of the test's in place of the figure condition (null: none).
class TestKorvuLayer : public KorvuLayer {
public:
    FakeFigure* fFigure = nullptr;

protected:
    KorvuFigure* Figure() override { return fFigure; }
};

// Same codes as the production numbers: 9510 + i for sliders, 9550 + i for labels.
constexpr int kSlider = 9510;
constexpr int kLabel = 9550;

bool Checked(MainLayer* main, int code)
{
    main->UpdateMenus();
    bool checked = false;
    for (int m = 0; m < main->GetMenuBar()->CountMenus(); ++m)
        checked = checked || main->GetMenuBar()->Menu(m)->IsChecked(code);
    return checked;
}

}  // namespace

TEST(KorvuSliderRangeTest, LimitsBecomeThousandthsAroundTheValue)
{
    struct Case {
        float lo, hi, v;
        int min, max, value;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.25f, 0, 1000, 250},              // plain limits
        {-20000.0f, 20000.0f, 3.0f, 1000, 5000, 3000},  // a span above 10,000: value +- 2
        {0.0f, 1.0f, 2.0f, 0, 2000, 2000},              // a value outside widens the range
        {0.0f, 1.0f, -0.5f, -500, 1000, -500},
        {1.0f, 0.0f, 0.5f, 0, 1000, 500},  // limits in the wrong order, value inside
        {1.0f, 0.0f, 2.0f, 0, 2000, 2000},
        {0.3f, 0.3f, 0.3f, 200, 400, 300},           // no span: +- 0.1
        {-1.0f, 1.0f, -0.2506f, -1000, 1000, -251},  // half away from zero
        {-1.0f, 1.0f, 0.0625f, -1000, 1000, 63},     // exactly half a thousandth
        {-1.0f, 1.0f, -0.0625f, -1000, 1000, -63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + " at " + std::to_string(c.v));
        const KorvuSliderRange r = KorvuLayer::SliderRange(c.lo, c.hi, c.v);
        EXPECT_EQ(r.min, c.min);
        EXPECT_EQ(r.max, c.max);
        EXPECT_EQ(r.value, c.value);
    }
}

class KorvuPanelTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fMainWnd = OpenWindow();
        ASSERT_NE(Doc(), nullptr);
        fLayerOfDoc = Doc()->SelLayer();
        ASSERT_NE(fLayerOfDoc, nullptr);
        fFigure = std::make_unique<FakeFigure>(
            fLayerOfDoc, std::vector<FakeFigure::Parm>{{"Bend", 0.0f, 1.0f, 0.25f},
                                                       {"Twist", -20000.0f, 20000.0f, 3.0f},
                                                       {"Side", -1.0f, 1.0f, -0.2506f}});
        // The panel's own window, owned by the main window so its codes climb there.
        fPanelWnd = new RV_Wnd("korvu", RV_Rect(50, 50, 749, 649), true, 5, fMainWnd);
        fWindows.push_back(fPanelWnd->Serial());
        fPanel = new TestKorvuLayer();
        fPanel->SetShape(700, 600);
        fPanelWnd->AddLayer(fPanel);
        fPanelWnd->Show();
        fPanel->SetDoc(Doc());
        fPanel->fFigure = fFigure.get();
        fPanel->UpdateParms();
    }
    QuroDoc* Doc() const { return fMainWnd->Doc(); }
    // A point of the slider's track at fraction t, in the panel window's coordinates.
    RV_Point SliderPoint(int row, float t) const
    {
        RV_Slider* slider = fPanel->Slider(row);
        const int half = slider->ThumbSize() / 2;
        const int length = slider->Shape().x - 2 * half;
        RV_Point p(half + static_cast<int>(t * static_cast<float>(length)), slider->Shape().y / 2);
        slider->ViewToWnd(p);
        return p;
    }

    TestQuroWnd* fMainWnd = nullptr;
    QuroLayer* fLayerOfDoc = nullptr;
    std::unique_ptr<FakeFigure> fFigure;
    RV_Wnd* fPanelWnd = nullptr;
    TestKorvuLayer* fPanel = nullptr;
};

TEST_F(KorvuPanelTest, RowsShowTheFigureAndTheirRanges)
{
    EXPECT_STREQ(fPanel->FigureText()->Value(), "Figure 1");
    EXPECT_STREQ(fPanel->PartText()->Value(), "Left Hand");
    ASSERT_NE(fPanel->Scroller(), nullptr);
    ASSERT_EQ(fPanel->CountRows(), 3);
    EXPECT_STREQ(fPanel->Label(1)->Value(), "Twist");
    const KorvuSliderRange expected[] = {{0, 1000, 250}, {1000, 5000, 3000}, {-1000, 1000, -251}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fPanel->Slider(i)->Min(), expected[i].min);
        EXPECT_EQ(fPanel->Slider(i)->Max(), expected[i].max);
        EXPECT_EQ(fPanel->Slider(i)->Value(), expected[i].value);
    }
    // Without a figure: the notice and no rows.
    fPanel->fFigure = nullptr;
    fPanel->UpdateParms();
    EXPECT_STREQ(fPanel->FigureText()->Value(), "(No Actor Selected)");
    EXPECT_STREQ(fPanel->PartText()->Value(), "");
    EXPECT_EQ(fPanel->Scroller(), nullptr);
    EXPECT_EQ(fPanel->CountRows(), 0);
    fMainWnd->fSeen.clear();
    fPanel->SendMessage(kSlider);
    fPanel->SendMessage(kLabel);
    EXPECT_FALSE(Doc()->IsUndoable());
}

TEST_F(KorvuPanelTest, OneDragLeavesOneUndoStepAndKeysTheLayerFrame)
{
    fLayerOfDoc->SetTimingOffset(4);
    Doc()->SetCurFrame(6);
    fPanel->UpdateParms();
    const int steps = Doc()->CountUndoSteps();
    fMainWnd->fSeen.clear();
    fBackend.MouseDown(fPanelWnd, SliderPoint(0, 0.1f));
    for (float t : {0.2f, 0.4f, 0.6f, 0.8f})
        fBackend.MouseMove(fPanelWnd, SliderPoint(0, t));
    EXPECT_FALSE(fMainWnd->Saw(1000));  // the palettes wait for the release
    EXPECT_TRUE(fMainWnd->Saw(1001));
    fBackend.MouseUp(fPanelWnd, SliderPoint(0, 0.8f));
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 1);
    EXPECT_TRUE(Doc()->IsDirty());
    EXPECT_TRUE(fMainWnd->Saw(1000));
    AnimVal* channel = fFigure->fChannels[0].get();
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->HasKey(10));  // document frame 6 + offset 4
    EXPECT_NEAR(channel->GetValue(10), fPanel->Slider(0)->Value() / 1000.0f, 1e-6f);
    EXPECT_NEAR(channel->GetValue(10), 0.8f, 0.02f);
    EXPECT_GT(fFigure->fPushes, 0);
    EXPECT_EQ(fFigure->fMarked, 0);

    // A second drag is a second step.
    fBackend.MouseDown(fPanelWnd, SliderPoint(2, 0.5f));
    fBackend.MouseMove(fPanelWnd, SliderPoint(2, 0.7f));
    fBackend.MouseUp(fPanelWnd, SliderPoint(2, 0.7f));
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 2);
    EXPECT_EQ(fFigure->fMarked, 2);
}

TEST_F(KorvuPanelTest, APressThatChangesNothingLeavesNoStep)
{
    const int steps = Doc()->CountUndoSteps();
    fMainWnd->fSeen.clear();
    // Beside the rows: nothing is hit.
    fBackend.MouseDown(fPanelWnd, RV_Point(690, 590));
    fBackend.MouseUp(fPanelWnd, RV_Point(690, 590));
    EXPECT_EQ(Doc()->CountUndoSteps(), steps);
    EXPECT_FALSE(fMainWnd->Saw(1000));
    EXPECT_FALSE(fMainWnd->Saw(1001));
    EXPECT_TRUE(fPanel->UndoArmed());
}

TEST_F(KorvuPanelTest, ClickingALabelMarksItsParameter)
{
    fMainWnd->fSeen.clear();
    RV_Point p(2, fPanel->Label(1)->Shape().y / 2);
    fPanel->Label(1)->ViewToWnd(p);
    fBackend.MouseDown(fPanelWnd, p);
    fBackend.MouseUp(fPanelWnd, p);
    EXPECT_EQ(fFigure->fMarked, 1);
    EXPECT_TRUE(fMainWnd->Saw(1000));
    EXPECT_FALSE(Doc()->IsUndoable());
    // Codes past the rows are ignored.
    fPanel->SendMessage(kLabel + 7);
    EXPECT_EQ(fFigure->fMarked, 1);
}

TEST_F(KorvuPanelTest, ARefreshShowsTheChannelAtTheCurrentFrame)
{
    AnimVal* channel = fFigure->Parameter(0, true);
    channel->SetValue(0, 0.1f);
    channel->SetValue(20, 0.9f);
    Doc()->SetCurFrame(20);
    fMainWnd->SendMessage(kRedrawPalettesMsg);  // not the panel's window: the test's own host
    fPanel->UpdateParms();
    EXPECT_EQ(fPanel->Slider(0)->Value(), 900);
    Doc()->SetCurFrame(0);
    fPanel->UpdateParms();
    EXPECT_EQ(fPanel->Slider(0)->Value(), 100);
}

TEST_F(KorvuPanelTest, RowsFromTheFortiethOnSendNoSliderCode)
{
    std::vector<FakeFigure::Parm> many;
    for (int i = 0; i < 45; ++i)
        many.push_back({"P" + std::to_string(i), 0.0f, 1.0f, 0.0f});
    FakeFigure big(fLayerOfDoc, many);
    fPanel->fFigure = &big;
    fPanel->UpdateParms();
    ASSERT_EQ(fPanel->CountRows(), 45);
    // Row 39 (the 40th) is dragged: no key, no step.
    const int steps = Doc()->CountUndoSteps();
    fPanel->Slider(39)->SetValue(500);
    fPanel->SendMessage(kSlider + 39);  // 9549: no row's code
    EXPECT_EQ(big.fChannels[39], nullptr);
    EXPECT_EQ(Doc()->CountUndoSteps(), steps);
    // Row 38 still works.
    fPanel->Slider(38)->SetValue(400);
    fPanel->SendMessage(kSlider + 38);
    ASSERT_NE(big.fChannels[38], nullptr);
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 1);
    fPanel->fFigure = fFigure.get();
}

TEST_F(KorvuPanelTest, TheWindowMenuOpensAndClosesThePanelWithoutAFigure)
{
    MainLayer* main = fMainWnd->GetMainLayer();
    ASSERT_EQ(fMainWnd->KorvuWindow(), nullptr);
    fMainWnd->SendMessage(kKorvuPaletteMsg);
    auto* korvu = dynamic_cast<KorvuWnd*>(fMainWnd->KorvuWindow());
    ASSERT_NE(korvu, nullptr);
    fWindows.push_back(korvu->Serial());
    ASSERT_NE(korvu->GetLayer(), nullptr);
    EXPECT_STREQ(korvu->GetLayer()->FigureText()->Value(), "(No Actor Selected)");
    EXPECT_EQ(korvu->GetLayer()->CountRows(), 0);
    RV_Point minSize, maxSize;
    korvu->GetMinMaxSize(&minSize, &maxSize);
    EXPECT_EQ(minSize.x, 256);
    EXPECT_EQ(maxSize.y, 8192);
    EXPECT_TRUE(Checked(main, 3257));
    // A 3D layer that is no figure layer is still "no actor".
    auto* mesh3D = new Mesh3DLayer();
    mesh3D->SetDoc(Doc());
    Doc()->AddLayer(mesh3D, true);
    Doc()->SetSelLayer(mesh3D);
    korvu->SendMessage(kRedrawPalettesMsg);
    EXPECT_STREQ(korvu->GetLayer()->FigureText()->Value(), "(No Actor Selected)");
    // Closing the document hands the panel none.
    fMainWnd->OnFileClose();
    EXPECT_EQ(korvu->GetLayer()->Doc(), nullptr);
    fMainWnd->SendMessage(kKorvuPaletteMsg);
    EXPECT_EQ(fMainWnd->KorvuWindow(), nullptr);
    EXPECT_FALSE(Checked(main, 3257));
}

// The panel on the example's figure layer with its chest selected: without channels of the layer
// the sliders show the scene's own values (Side-Side keyed 0 at scene frame 0 and 40 at 29, Bend
// 30 at 29), and a change of the current frame shows them at the new frame.
TEST_F(AppWindowTest, TheFigurePanelShowsTheScenesValuesAtTheCurrentFrame)
{
    const std::string document = fFolder.File("figure.vlmr");
    std::filesystem::copy_file(std::string(treepaths::SourceDir()) + "/examples/figure.vlmr", document);
    std::filesystem::copy_file(
        std::string(treepaths::SourceDir()) + "/share/velmora/3d/Runtime/scenes/TestFigure.ws3",
        fFolder.File("TestFigure.ws3"));
    TestQuroWnd* wnd = OpenWindow(document.c_str());
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    auto* layer = dynamic_cast<Mesh3DLayer*>(doc->SelLayer());
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->IsKorvuLayer());
    for (int g = 0; g < layer->CountKorvuActorGroups(); ++g) {
        if (layer->GetKorvuActorGroup(g)->fInternalName == "chest:1")
            layer->SetSelectedKorvuActorGroup(g);
    }
    ASSERT_GE(layer->SelectedKorvuActorGroup(), 0);
    wnd->SendMessage(kKorvuPaletteMsg);
    auto* korvu = dynamic_cast<KorvuWnd*>(wnd->KorvuWindow());
    ASSERT_NE(korvu, nullptr);
    fWindows.push_back(korvu->Serial());
    KorvuLayer* panel = korvu->GetLayer();
    EXPECT_STREQ(panel->FigureText()->Value(), "Figure 1");
    ASSERT_EQ(panel->CountRows(), 7);
    auto valueOf = [&](const char* name) {
        for (int i = 0; i < panel->CountRows(); ++i) {
            if (std::string(panel->Label(i)->Value()) == name)
                return panel->Slider(i)->Value();
        }
        ADD_FAILURE() << name;
        return -1;
    };
    EXPECT_EQ(valueOf("Side-Side"), 0);
    EXPECT_EQ(valueOf("Bend"), 0);
    // Frame 23 of the 24 fps document is scene frame 29 of 30 fps.
    doc->SetCurFrame(23);
    wnd->SendMessage(kFrameChangedMsg);
    EXPECT_EQ(valueOf("Side-Side"), 40000);
    EXPECT_EQ(valueOf("Bend"), 30000);
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 0) << "showing the values makes no channel";
}
