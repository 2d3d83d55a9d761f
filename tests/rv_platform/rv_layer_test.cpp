/*
 * Tests a layer as the holder of views: its image, its layout with and without a menu bar, and how
 * it routes keys, focus, mouse and dropped files. The plain tests use a layer without a window;
 * the others feed input through the headless backend and read the outcome from a shared call log.
 * Focus is kept in the view, in its layer and in a global pointer, and the tests check that these
 * agree.
 */
#include "rv_platform/rv_layer.h"

#include "rv_base/rv_colorops.h"
#include "tests/rv_platform/rv_window_fixture.h"

#include <gtest/gtest.h>

namespace rv_layer_test {

namespace {

bool SameRect(const RV_Rect& a, const RV_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A top-level text field stand-in: takes the focus.
RecordingView* Field(const char* name, CallLog* log, RV_Rect frame)
{
    RecordingView* view = new RecordingView(name, log, frame);
    view->fAcceptsFocus = true;
    return view;
}

}  // namespace

TEST(RV_LayerBasics, NewLayerHasABackgroundColouredImage)
{
    RV_Layer layer(3);
    EXPECT_TRUE(SameRect(layer.Frame(), RV_Rect(0, 0, 31, 31)));
    ASSERT_TRUE(layer.LayerImage()->IsValid());
    EXPECT_EQ(layer.LayerImage()->Width(), 32);
    // The far corner is sampled to show that the fill reaches the last pixel of the 32 x 32 image.
    // Red is at byte 1 and blue at byte 3.
    const uint8_t* p = layer.LayerImage()->PixelPtr(31, 31);
    EXPECT_EQ(p[1], RV_ColorOps::WindowBackground.r);
    EXPECT_EQ(p[3], RV_ColorOps::WindowBackground.b);
    EXPECT_TRUE(layer.IsModal());
    EXPECT_FALSE(layer.HasOwner());
    EXPECT_FALSE(layer.TabAdvance());
    // A layer that belongs to no window cannot be locked.
    EXPECT_FALSE(layer.Lock(0));
}

TEST_F(WindowTest, SetShapeWithTheCurrentSizeDoesNothing)
{
    RV_Wnd* wnd = NewWindow();
    CallLog log;
    RecordingLayer* layer = new RecordingLayer("layer", &log, RV_Rect(0, 0, 99, 49));
    RecordingView* view = new RecordingView("view", &log, RV_Rect(0, 0, 9, 9));
    layer->AddChild(view);
    wnd->AddLayer(layer);
    const uint8_t* pixels = layer->LayerImage()->Bits();
    // Counted after AddLayer, so that drawing caused by the setup does not matter.
    const int draws = view->fDraws;
    layer->SetShape(100, 50);
    EXPECT_EQ(view->fDraws, draws);
    // The same buffer address shows that the image was not made anew.
    EXPECT_EQ(layer->LayerImage()->Bits(), pixels);
    layer->SetShape(120, 50);
    // A real change of size redraws the view exactly once, even though the view's own frame stays
    // as it was.
    EXPECT_EQ(view->fDraws, draws + 1);
    EXPECT_EQ(layer->LayerImage()->Width(), 120);
}

TEST(RV_LayerLayout, MenuBarAndContentMakeTheLayer)
{
    RV_Layer layer(3);
    RV_View* bar = new RV_View(3);
    bar->SetShape(50, 20);
    RV_View* content = new RV_View(3);
    content->SetPreferredSize(300, 200);
    layer.AddChild(bar);
    layer.AddChild(content);
    // Also publishes the layer and the bar in the two menu globals.
    layer.AddMenuBar(bar);
    EXPECT_EQ(gMenuLayer, &layer);
    EXPECT_EQ(gMenuBar, bar);
    // A view without children lays itself out at its preferred size.
    layer.DoLayout();
    // The width is the content's 300, and the height is the bar's 20 plus the content's 200. The
    // bar keeps its height but is stretched from 50 to 300, and the content starts right below it
    // at 20.
    EXPECT_EQ(layer.Shape(), RV_Point(300, 220));
    EXPECT_EQ(content->Frame().top, 20);
    EXPECT_EQ(content->Shape(), RV_Point(300, 200));
    EXPECT_TRUE(SameRect(bar->Frame(), RV_Rect(0, 0, 299, 19)));
}

TEST(RV_LayerLayout, OneViewIsPlacedAtTheOriginAndFitted)
{
    RV_Layer layer(3);
    RV_View* only = new RV_View(3);
    // Layout must discard this offset: a lone view goes to the origin and the layer shrinks or
    // grows to fit it.
    only->SetLocation(9, 9);
    only->SetPreferredSize(120, 80);
    layer.AddChild(only);
    layer.DoLayout();
    EXPECT_TRUE(SameRect(only->Frame(), RV_Rect(0, 0, 119, 79)));
    EXPECT_EQ(layer.Shape(), RV_Point(120, 80));

    RV_View* second = new RV_View(3);
    layer.AddChild(second);
    layer.SetShape(10, 10);
    layer.DoLayout();  // two views without a menu bar: the layer keeps its size
    EXPECT_EQ(layer.Shape(), RV_Point(10, 10));
}

TEST(RV_LayerLayout, DeletingTheMenuLayerClearsTheMenuGlobals)
{
    RV_Layer* layer = new RV_Layer(3);
    RV_View* bar = new RV_View(3);
    layer->AddChild(bar);
    layer->AddMenuBar(bar);
    // The globals are plain pointers into this layer, so its destructor has to clear both or they
    // would dangle.
    delete layer;
    EXPECT_EQ(gMenuLayer, nullptr);
    EXPECT_EQ(gMenuBar, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Keys and focus
// ---------------------------------------------------------------------------------------------

class LayerKeyTest : public WindowTest {
protected:
    // Three focusable fields in one column of a shown window, with nothing focused at the start.
    void SetUp() override
    {
        WindowTest::SetUp();
        fWnd = NewWindow();
        fLayer = new RecordingLayer("layer", &fLog, RV_Rect(0, 0, 299, 299));
        for (int i = 0; i < 3; ++i) {
            const std::string name = "field" + std::to_string(i);
            // The fields cover x 10 to 109 and y 10 to 39, 50 to 79 and 90 to 119, which leaves
            // gaps of ten rows. The mouse and drop tests depend on these numbers.
            fFields[i] = Field(name.c_str(), &fLog, RV_Rect(10, 10 + 40 * i, 109, 39 + 40 * i));
            fLayer->AddChild(fFields[i]);
        }
        fWnd->AddLayer(fLayer);
        fWnd->Show();
    }

    // Asks the views themselves, so it can be checked against the layer's and the global record;
    // -1 means no field has the focus.
    int Focused() const
    {
        for (int i = 0; i < 3; ++i) {
            if (fFields[i]->IsFocused())
                return i;
        }
        return -1;
    }

    CallLog fLog;
    RV_Wnd* fWnd = nullptr;
    RecordingLayer* fLayer = nullptr;
    RecordingView* fFields[3] = {};
};

TEST_F(LayerKeyTest, TabAndShiftTabMoveTheFocusAroundTheFields)
{
    fLayer->fTabAdvance = true;
    struct Step {
        unsigned modifiers;
        int expected;
    };
    // From no focus the first Tab lands on field 0. Tab wraps from 2 to 0, and with modifier 1
    // (Shift) the focus goes back and wraps from 0 to 2.
    const Step steps[] = {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {1, 2}, {1, 1}, {1, 0}, {1, 2}};
    for (const Step& step : steps) {
        fBackend.KeyDown(fWnd, 9, step.modifiers);
        EXPECT_EQ(Focused(), step.expected) << "modifiers " << step.modifiers;
        EXPECT_EQ(fLayer->FocusView(), fFields[step.expected]);
        EXPECT_EQ(gGlobalFocusView, fFields[step.expected]);
    }
    for (const RecordedCall& call : fLog)
        EXPECT_NE(call.what, "key");  // Tab itself reaches no view
}

TEST_F(LayerKeyTest, TabSkipsADisabledField)
{
    fLayer->fTabAdvance = true;
    fFields[1]->Enable(false);
    fBackend.KeyDown(fWnd, 9);
    fBackend.KeyDown(fWnd, 9);
    // The first Tab gives field 0; the second passes over the disabled field 1 and lands on 2.
    EXPECT_EQ(Focused(), 2);
}

TEST_F(LayerKeyTest, WithoutTabAdvanceTabIsAnOrdinaryKey)
{
    fFields[1]->Focus(true);
    // Drops the calls logged during setup and focusing, so only the keys sent below are compared.
    fLog.clear();
    fBackend.KeyDown(fWnd, 9);
    fBackend.KeyDown(fWnd, 'q');
    fBackend.KeyUp(fWnd, 'q');
    EXPECT_EQ(Focused(), 1);
    std::vector<std::pair<std::string, int>> keys;
    for (const RecordedCall& call : fLog) {
        if (call.what == "key" || call.what == "keyup")
            keys.emplace_back(call.who + ":" + call.what, call.value);
    }
    // Tab goes in as 9 but reaches the view as -3, while 'q' arrives unchanged.
    const std::vector<std::pair<std::string, int>> expected = {
        {"field1:key", -3}, {"field1:key", 'q'}, {"field1:keyup", 'q'}};
    EXPECT_EQ(keys, expected);
}

TEST_F(LayerKeyTest, FocusMovesByPressAndLeavesTheOldView)
{
    fFields[0]->Focus(true);
    // Row 100 lies in the third field, which covers 90 to 119.
    fBackend.MouseDown(fWnd, RV_Point(20, 100));
    fBackend.MouseUp(fWnd, RV_Point(20, 100));
    EXPECT_EQ(Focused(), 2);
    EXPECT_FALSE(fFields[0]->IsFocused());
    // A press in the gap between the fields reaches nothing and keeps the focus.
    fLog.clear();
    // Row 45 lies between field 0, ending at 39, and field 1, starting at 50. Only the layer
    // itself may log this press.
    fBackend.MouseDown(fWnd, RV_Point(20, 45));
    fBackend.MouseUp(fWnd, RV_Point(20, 45));
    EXPECT_EQ(Focused(), 2);
    for (const RecordedCall& call : fLog)
        EXPECT_EQ(call.who, "layer");
}

TEST_F(LayerKeyTest, RemovingAnyViewClearsTheFocus)
{
    fFields[2]->Focus(true);
    // The removed view is not the focused one, yet the layer drops its focus altogether, so code
    // that removes a view must set the focus again if it is still wanted.
    fLayer->RemoveChild(fFields[0]);
    EXPECT_EQ(fLayer->FocusView(), nullptr);
    EXPECT_FALSE(fFields[2]->IsFocused());
    EXPECT_EQ(fLayer->CountChildren(), 2);
    EXPECT_EQ(fFields[0]->Layer(), nullptr);
    // RemoveChild hands the view back to the caller, and neither the layer nor the window will
    // delete it now.
    delete fFields[0];
}

TEST_F(LayerKeyTest, FocusInOneLayerLeavesAnother)
{
    RecordingLayer* other = new RecordingLayer("other", &fLog, RV_Rect(0, 0, 49, 49));
    RecordingView* field = Field("otherfield", &fLog, RV_Rect(0, 0, 9, 9));
    other->AddChild(field);
    fFields[0]->Focus(true);
    fWnd->AddLayer(other);
    field->Focus(true);
    // There is one focus across layers: focusing a view in the second layer takes it from the
    // field in the first.
    EXPECT_FALSE(fFields[0]->IsFocused());
    EXPECT_EQ(gGlobalFocusView, field);
    EXPECT_EQ(other->FocusView(), field);
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

TEST_F(LayerKeyTest, ASecondButtonKeepsTheCaptureView)
{
    fBackend.MouseDown(fWnd, RV_Point(20, 20), 1);
    // The first press makes the view under it the capture view, which then receives later presses
    // wherever the pointer is.
    ASSERT_EQ(fLayer->MouseView(), fFields[0]);
    fBackend.MouseDown(fWnd, RV_Point(20, 100), 2);  // over the third field
    EXPECT_EQ(fLayer->MouseView(), fFields[0]);
    fBackend.MouseUp(fWnd, RV_Point(20, 100), 2);
    EXPECT_EQ(fLayer->MouseView(), fFields[0]);
    fBackend.MouseUp(fWnd, RV_Point(20, 100), 1);
    // The capture outlasts the release of button 2 and ends when button 1, the last one held,
    // comes up.
    EXPECT_EQ(fLayer->MouseView(), nullptr);
    int downs = 0;
    for (const RecordedCall& call : fLog) {
        if (call.what == "down") {
            EXPECT_EQ(call.who, "field0");
            ++downs;
        }
    }
    // Both presses went to field 0, though the second was made over field 2.
    EXPECT_EQ(downs, 2);
}

TEST_F(LayerKeyTest, DropsGoToTheViewUnderThePoint)
{
    // DropFiles takes no point, so the drop lands at the window's current mouse position, which
    // must be set first.
    Headless(fWnd)->SetMousePosition(RV_Point(15, 55));
    fBackend.DropFiles(fWnd, {RV_String("/tmp/a.png"), RV_String("/tmp/b.png")});
    EXPECT_EQ(fFields[1]->fDrops, (std::vector<std::string>{"/tmp/a.png", "/tmp/b.png"}));
    for (const RecordedCall& call : fLog) {
        if (call.what == "drop") {
            // The point arrives in the view's own coordinates: field 1 starts at (10, 50), so (15,
            // 55) becomes (5, 5).
            EXPECT_EQ(call.where, RV_Point(5, 5));
            EXPECT_EQ(call.modifiers, 0u);
        }
    }
}

}  // namespace rv_layer_test
