/*
 * Checks views from plain geometry up to input in a headless window. Frames include their right
 * and bottom edges, so a width of 100 from 0 ends at 99. Children are made with new and handed
 * over by AddChild; a test deletes only those it has taken out again with RemoveChild. The routing
 * cases send window points through the backend and then read a shared log, to which the recording
 * views add the calls they receive in their own coordinates.
 */
#include "rv_platform/rv_view.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_layer.h"
#include "tests/rv_platform/rv_window_fixture.h"

#include <gtest/gtest.h>

namespace rv_view_test {

namespace {

// A view that records the sizes OnResize receives.
class ResizeRecorder : public RV_View {
public:
    explicit ResizeRecorder(unsigned flags = 3) : RV_View(flags) {}
    void OnResize(RV_Point oldSize, RV_Point newSize) override
    {
        // Records the call first and then passes it on, so the view still reacts to the new size
        // as a plain RV_View does.
        calls.emplace_back(oldSize, newSize);
        RV_View::OnResize(oldSize, newSize);
    }
    // Pairs of old and new size, in the order the notices came.
    std::vector<std::pair<RV_Point, RV_Point>> calls;
};

bool SameRect(const RV_Rect& a, const RV_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shaping and resizing
// ---------------------------------------------------------------------------------------------

TEST(RV_ViewShape, NewViewIs32By32AtTheOrigin)
{
    RV_View view(3);
    // Both edges count, so 0 to 31 makes 32 pixels.
    EXPECT_TRUE(SameRect(view.Frame(), RV_Rect(0, 0, 31, 31)));
    EXPECT_EQ(view.PreferredSize(), RV_Point(-1, -1));
    EXPECT_EQ(view.Alignment(), 1u);
    EXPECT_EQ(view.Indent(), 0);
    EXPECT_TRUE(view.IsEnabled());
    EXPECT_EQ(view.MinSize(), RV_Point(1, 1));
    EXPECT_EQ(view.MaxSize(), RV_Point(64000, 64000));
}

// The preferred size starts as (-1, -1), and only the first SetShape fills it in. SetShapeForced
// overwrites it later on, and SetShapeEventless changes the shape without a notice. The notices
// add up to 1 for the first shape, 3 after the two calls with (50, 40) and 4 after the forced one.
TEST(RV_ViewShape, FirstShapeBecomesThePreferredSize)
{
    ResizeRecorder view;
    view.SetShape(100, 40);
    EXPECT_TRUE(SameRect(view.Frame(), RV_Rect(0, 0, 99, 39)));
    EXPECT_EQ(view.PreferredSize(), RV_Point(100, 40));
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].first, RV_Point(32, 32));
    EXPECT_EQ(view.calls[0].second, RV_Point(100, 40));

    view.SetShape(50, 40);
    EXPECT_EQ(view.PreferredSize(), RV_Point(100, 40));
    view.SetShape(50, 40);  // the notice comes also when nothing changes
    EXPECT_EQ(view.calls.size(), 3u);

    view.SetShapeForced(50, 40);
    EXPECT_EQ(view.PreferredSize(), RV_Point(50, 40));

    view.SetShapeEventless(70, 20);
    EXPECT_EQ(view.calls.size(), 4u);
    EXPECT_EQ(view.Shape(), RV_Point(70, 20));
}

TEST(RV_ViewShape, ShapeKeepsTheTopLeft)
{
    RV_View view(3);
    view.SetLocation(10, 20);
    view.SetShape(5, 6);
    // The right edge is 10 + 5 - 1 = 14 and the bottom edge 20 + 6 - 1 = 25. Bounds has the same
    // size but starts at the view's own origin.
    EXPECT_TRUE(SameRect(view.Frame(), RV_Rect(10, 20, 14, 25)));
    EXPECT_TRUE(SameRect(view.Bounds(), RV_Rect(0, 0, 4, 5)));
    EXPECT_EQ(view.Location(), RV_Point(10, 20));
}

// The child starts at (10, 10, 49, 29). With FOLLOW_RIGHT alone both side edges move by 60, giving
// 70 and 109. With left and right only the right edge moves, so the width goes from 40 to 100. An
// axis without a flag in the row stays as it was.
TEST(RV_ViewShape, ChildrenFollowTheEdgesTheirFlagsName)
{
    struct Case {
        const char* name;
        unsigned flags;
        RV_Rect expected;  // the child's frame after the parent grows by (60, 30)
    };
    const Case cases[] = {
        {"left", FOLLOW_LEFT, RV_Rect(10, 10, 49, 29)},
        {"right moves", FOLLOW_RIGHT, RV_Rect(70, 10, 109, 29)},
        {"left and right stretch", FOLLOW_LEFT | FOLLOW_RIGHT, RV_Rect(10, 10, 109, 29)},
        {"bottom moves", FOLLOW_BOTTOM, RV_Rect(10, 40, 49, 59)},
        {"top and bottom stretch", FOLLOW_TOP | FOLLOW_BOTTOM, RV_Rect(10, 10, 49, 59)},
        {"all four", 15, RV_Rect(10, 10, 109, 59)},
    };
    for (const Case& c : cases) {
        RV_View parent(3);
        // The parent gets its first size before the child is added. Only the later change from 200
        // by 100 to 260 by 130 may move the child.
        parent.SetShape(200, 100);
        RV_View* child = new RV_View(c.flags);
        child->SetLocation(10, 10);
        child->SetShape(40, 20);
        parent.AddChild(child);
        parent.SetShape(260, 130);
        EXPECT_TRUE(SameRect(child->Frame(), c.expected)) << c.name;
    }
}

TEST(RV_ViewShape, ResizingTravelsDownTheTree)
{
    RV_View parent(3);
    parent.SetShape(100, 100);
    RV_View* middle = new RV_View(15);
    middle->SetShape(100, 100);
    parent.AddChild(middle);
    RV_View* inner = new RV_View(FOLLOW_RIGHT | FOLLOW_BOTTOM);
    inner->SetLocation(80, 80);
    inner->SetShape(10, 10);
    middle->AddChild(inner);
    // The parent grows by (50, 20). The middle view follows all four edges and grows by the same
    // amount, which in turn moves the inner view from (80, 80) to (130, 100) without changing its
    // size.
    parent.SetShape(150, 120);
    EXPECT_TRUE(SameRect(inner->Frame(), RV_Rect(130, 100, 139, 109)));
}

TEST(RV_ViewLayout, NoChildTakesThePreferredSizeOneChildIsWrapped)
{
    RV_View empty(3);
    empty.SetPreferredSize(70, 30);
    empty.DoLayout();
    EXPECT_EQ(empty.Shape(), RV_Point(70, 30));

    RV_View wrapper(3);
    RV_View* child = new RV_View(3);
    // This location is expected to be lost: the layout puts a single child at the origin in its
    // preferred size, and the wrapper then takes that size as its own.
    child->SetLocation(5, 5);
    child->SetPreferredSize(40, 12);
    wrapper.AddChild(child);
    wrapper.DoLayout();
    EXPECT_TRUE(SameRect(child->Frame(), RV_Rect(0, 0, 39, 11)));
    EXPECT_EQ(wrapper.Shape(), RV_Point(40, 12));
}

// ---------------------------------------------------------------------------------------------
// Tree
// ---------------------------------------------------------------------------------------------

TEST(RV_ViewTree, ChildrenGrowPastTheirFirstCapacity)
{
    RV_View parent(3);
    std::vector<RV_View*> children;
    for (int i = 0; i < 9; ++i) {
        children.push_back(new RV_View(3));
        parent.AddChild(children.back());
    }
    ASSERT_EQ(parent.CountChildren(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(parent.GetChild(i), children[i]);
        EXPECT_EQ(children[i]->Parent(), &parent);
    }
    // The later children move up by one, so index 3 now gives children[4].
    parent.RemoveChild(children[3]);
    EXPECT_EQ(parent.CountChildren(), 8);
    EXPECT_EQ(parent.GetChild(3), children[4]);
    EXPECT_EQ(children[3]->Parent(), nullptr);
    // The removed view no longer belongs to the parent, so the test has to delete it.
    delete children[3];
}

// The argument is the possible ancestor: b->IsAncestorView(a) asks whether a lies above b. The
// tree is root, then a, then b.
TEST(RV_ViewTree, AncestorsExcludeTheViewItself)
{
    RV_View root(3);
    RV_View* a = new RV_View(3);
    RV_View* b = new RV_View(3);
    root.AddChild(a);
    a->AddChild(b);
    EXPECT_TRUE(b->IsAncestorView(a));
    EXPECT_TRUE(b->IsAncestorView(&root));
    EXPECT_FALSE(b->IsAncestorView(b));
    EXPECT_FALSE(a->IsAncestorView(b));
}

TEST(RV_ViewTree, ConversionsWithoutALayerChangeNothing)
{
    RV_View view(3);
    view.SetLocation(10, 10);
    RV_Point p(3, 4);
    // Without a layer not even the view's own location is subtracted: the point stays (3, 4) and
    // does not become (-7, -6).
    view.LayerToView(p);
    view.ViewToWnd(p);
    EXPECT_EQ(p, RV_Point(3, 4));
    EXPECT_EQ(view.ViewImage(), nullptr);
    EXPECT_EQ(view.ViewGraphics(), nullptr);
    // Lock fails without a layer, so no Unlock follows here.
    EXPECT_FALSE(view.Lock(0));
    view.Refresh();  // nothing to refresh into
}

TEST_F(WindowTest, ConversionsGoThroughTheLayerAndTheWindow)
{
    RV_Layer* layer = new RV_Layer(3);
    layer->SetLocation(20, 30);
    layer->SetShape(200, 200);
    RV_View* top = new RV_View(3);
    top->SetLocation(5, 6);
    top->SetShape(100, 100);
    layer->AddChild(top);
    RV_View* inner = new RV_View(3);
    inner->SetLocation(7, 8);
    inner->SetShape(10, 10);
    top->AddChild(inner);

    // Adds the locations up to the layer: 5 + 7 = 12 and 6 + 8 = 14. The layer's own location (20,
    // 30) plays no part until window points are asked for.
    EXPECT_TRUE(SameRect(inner->LayerFrame(), RV_Rect(12, 14, 21, 23)));
    RV_Point p(1, 1);
    inner->ViewToLayer(p);
    EXPECT_EQ(p, RV_Point(13, 15));
    inner->LayerToView(p);
    EXPECT_EQ(p, RV_Point(1, 1));

    RV_Wnd* wnd = NewWindow();
    wnd->AddLayer(layer);
    EXPECT_EQ(inner->Window(), wnd);
    EXPECT_EQ(inner->Layer(), layer);
    inner->ViewToWnd(p);
    // From view to window, (1, 1) gains the layer offset (12, 14) and the layer's location (20,
    // 30), which makes (33, 45).
    EXPECT_EQ(p, RV_Point(33, 45));
    inner->WndToView(p);
    EXPECT_EQ(p, RV_Point(1, 1));
    RV_Rect r(0, 0, 1, 1);
    inner->ViewToWnd(r);
    // Both corners move by the same (32, 44), so the size of the rectangle stays.
    EXPECT_TRUE(SameRect(r, RV_Rect(32, 44, 33, 45)));
    // Now that the view has a layer in a window, Lock succeeds and has to be matched by an Unlock.
    EXPECT_TRUE(inner->Lock(0));
    inner->Unlock();
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

TEST(RV_ViewDrawing, ClipToLayerCutsAtEveryAncestor)
{
    RV_Layer layer(3);
    layer.SetShape(100, 100);
    RV_View* top = new RV_View(3);
    top->SetLocation(50, 50);
    top->SetShape(100, 100);  // reaches out of the layer
    layer.AddChild(top);
    RV_View* inner = new RV_View(3);
    inner->SetLocation(-10, 40);
    inner->SetShape(30, 30);
    top->AddChild(inner);

    // The rectangle goes in with view coordinates and comes out in layer coordinates. The inner
    // view spans x 40 to 69 and y 90 to 119 there. Its parent cuts the left side at 50 and the
    // layer cuts the bottom at 99, which leaves (50, 90, 69, 99).
    RV_Rect r = inner->Bounds();
    ASSERT_TRUE(inner->ClipToLayer(r));
    EXPECT_TRUE(SameRect(r, RV_Rect(50, 90, 69, 99)));

    RV_View* hidden = new RV_View(3);
    hidden->SetLocation(60, 0);  // inside top, outside the layer
    hidden->SetShape(10, 10);
    top->AddChild(hidden);
    // In the layer this view begins at x = 50 + 60 = 110, past the last column 99. Nothing is
    // left, so the clip returns false and the view gets neither image nor graphics.
    RV_Rect h = hidden->Bounds();
    EXPECT_FALSE(hidden->ClipToLayer(h));
    EXPECT_EQ(hidden->ViewImage(), nullptr);
    EXPECT_EQ(hidden->ViewGraphics(), nullptr);
}

TEST(RV_ViewDrawing, GraphicsDrawInViewCoordinatesAtTheFirstVisibleColumn)
{
    RV_Layer layer(3);
    layer.SetShape(64, 32);
    RV_View* parent = new RV_View(3);
    parent->SetLocation(4, 2);
    parent->SetShape(40, 20);
    layer.AddChild(parent);
    RV_View* view = new RV_View(3);
    view->SetLocation(-10, 3);  // its left 10 pixels lie outside the parent
    view->SetShape(30, 10);
    parent->AddChild(view);

    // The image covers just the visible part: 30 columns less the 10 cut off by the parent make
    // 20, while all 10 rows remain.
    RV_image* image = view->ViewImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 20);
    EXPECT_EQ(image->height, 10);

    RV_Graphics* g = view->ViewGraphics();
    ASSERT_NE(g, nullptr);
    g->SetColor(RV_ColorOps::Red);
    // The rectangle covers one pixel, as both edges count. Drawing uses view coordinates, so
    // column 10 of the view has to land in column 0 of the image.
    g->FillRect(RV_Rect(10, 0, 10, 0));  // view point (10, 0)
    g->EndDraw();

    // View (10, 0) is layer (4 - 10 + 10, 2 + 3) = (4, 5): the first visible column.
    const RV_PlatformImage* backing = layer.LayerImage();
    const uint8_t* p = backing->PixelPtr(4, 5);
    // Byte 1 of a pixel holds red here, as the comparison with the r of the background below also
    // shows.
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    const uint8_t* left = backing->PixelPtr(3, 5);  // outside the parent: untouched
    EXPECT_EQ(left[1], RV_ColorOps::WindowBackground.r);
}

// ---------------------------------------------------------------------------------------------
// Mouse routing
// ---------------------------------------------------------------------------------------------

class ViewRoutingTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Window and layer have the same origin, so window points are layer points too. The
        // container covers (10, 10) to (209, 109), and the button inside it covers (30, 30) to
        // (79, 49) in the window.
        fWnd = NewWindow(RV_Rect(0, 0, 299, 199));
        fLayer = new RecordingLayer("layer", &fLog, RV_Rect(0, 0, 299, 199));
        fContainer = new RecordingView("container", &fLog, RV_Rect(10, 10, 209, 109));
        fContainer->fHandlesMouse = false;
        fButton = new RecordingView("button", &fLog, RV_Rect(20, 20, 69, 39));
        fContainer->AddChild(fButton);
        fLayer->AddChild(fContainer);
        fWnd->AddLayer(fLayer);
        fWnd->Show();
    }

    // Returns copies in the order of the log, so a result taken once doesn't change when more
    // input follows.
    std::vector<RecordedCall> Calls(const char* who)
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall& call : fLog) {
            if (call.who == who)
                out.push_back(call);
        }
        return out;
    }

    CallLog fLog;
    RV_Wnd* fWnd = nullptr;
    RecordingLayer* fLayer = nullptr;
    RecordingView* fContainer = nullptr;
    RecordingView* fButton = nullptr;
};

// A press is remembered as a chain: the layer points to the container and the container to the
// button. Moves and the release follow that chain wherever the mouse is, so (250, 150) reaches the
// button as (250 - 30, 150 - 30) = (220, 120). The release clears the chain, and the container
// records none of the three calls for itself.
TEST_F(ViewRoutingTest, APressFollowsTheButtonUntilRelease)
{
    fBackend.MouseDown(fWnd, RV_Point(35, 35));  // button point (5, 5)
    EXPECT_EQ(fContainer->MouseChild(), fButton);
    EXPECT_EQ(fLayer->MouseView(), fContainer);
    fBackend.MouseMove(fWnd, RV_Point(250, 150));  // far outside the button
    fBackend.MouseUp(fWnd, RV_Point(260, 160));
    const auto button = Calls("button");
    ASSERT_EQ(button.size(), 3u);
    EXPECT_EQ(button[0].what, "down");
    EXPECT_EQ(button[0].where, RV_Point(5, 5));
    EXPECT_EQ(button[1].what, "move");
    EXPECT_EQ(button[1].where, RV_Point(220, 120));
    EXPECT_EQ(button[2].what, "up");
    EXPECT_EQ(fContainer->MouseChild(), nullptr);
    EXPECT_EQ(fButton->MouseChild(), nullptr);
    EXPECT_EQ(fLayer->MouseView(), nullptr);
    EXPECT_TRUE(Calls("container").empty());
}

TEST_F(ViewRoutingTest, AClickBesideTheChildrenReachesTheContainerAndClimbs)
{
    fBackend.MouseDown(fWnd, RV_Point(150, 80));
    const auto container = Calls("container");
    ASSERT_EQ(container.size(), 1u);
    EXPECT_EQ(container[0].where, RV_Point(140, 70));
    // The container names itself as the target, which tells a press on its own area apart from no
    // press at all (null).
    EXPECT_EQ(fContainer->MouseChild(), fContainer);
    EXPECT_TRUE(Calls("button").empty());
    fBackend.MouseUp(fWnd, RV_Point(150, 80));
    EXPECT_EQ(fContainer->MouseChild(), nullptr);
}

// The first move outside is still sent to the view that was under the mouse; the second is not, so
// the button has two calls and not three. The last position lies outside its bounds, and by that a
// view can tell that the mouse has left.
TEST_F(ViewRoutingTest, TheHoverViewGetsOneLastMoveWhenTheMouseLeaves)
{
    fBackend.MouseMove(fWnd, RV_Point(30, 30));
    EXPECT_EQ(fLayer->MouseMovedView(), fButton);
    fBackend.MouseMove(fWnd, RV_Point(290, 190));  // empty area of the layer
    fBackend.MouseMove(fWnd, RV_Point(291, 191));
    const auto button = Calls("button");
    ASSERT_EQ(button.size(), 2u);
    EXPECT_EQ(button[1].what, "move");
    EXPECT_FALSE(fButton->Bounds().Contains(button[1].where));
    EXPECT_EQ(fLayer->MouseMovedView(), nullptr);
}

TEST_F(ViewRoutingTest, TheWheelReachesTheInnerViewThenItsContainer)
{
    fBackend.MouseWheel(fWnd, RV_Point(30, 30), -3);
    ASSERT_EQ(fLog.size(), 2u);
    EXPECT_EQ(fLog[0].who, "button");
    // The backend was given -3, but the views receive -1. The container gets its turn after the
    // button, for the same turn of the wheel.
    EXPECT_EQ(fLog[0].value, -1);
    EXPECT_EQ(fLog[1].who, "container");
    EXPECT_EQ(fButton->fWheelMessages, std::vector<float>{-1.0f});
}

TEST_F(ViewRoutingTest, ACursorShowsWhileTheMouseIsOverItsView)
{
    RV_Cursor* cursor = reinterpret_cast<RV_Cursor*>(&fLog);  // only compared, never read
    fButton->SetCursor(cursor);
    fBackend.MouseMove(fWnd, RV_Point(30, 30));
    EXPECT_EQ(Headless(fWnd)->ShownCursor(), cursor);
    fBackend.MouseMove(fWnd, RV_Point(150, 80));
    // The point (150, 80) is over the container, which has no cursor, so the button's cursor must
    // go.
    EXPECT_EQ(Headless(fWnd)->ShownCursor(), nullptr);
    // The cursor of a view is shown without being stored as the window's own.
    EXPECT_EQ(fWnd->Cursor(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Focus and enabling
// ---------------------------------------------------------------------------------------------

TEST_F(ViewRoutingTest, APressFocusesTheDeepestViewThatAcceptsIt)
{
    fButton->fAcceptsFocus = true;
    fBackend.MouseDown(fWnd, RV_Point(30, 30));
    fBackend.MouseUp(fWnd, RV_Point(30, 30));
    // Focus is kept in three places that have to agree: the view itself, its layer, and
    // gGlobalFocusView.
    EXPECT_TRUE(fButton->IsFocused());
    EXPECT_EQ(fLayer->FocusView(), fButton);
    EXPECT_EQ(gGlobalFocusView, fButton);
    // A press on the container (which takes no focus) leaves the focus where it is.
    fBackend.MouseDown(fWnd, RV_Point(150, 80));
    fBackend.MouseUp(fWnd, RV_Point(150, 80));
    EXPECT_TRUE(fButton->IsFocused());
}

TEST_F(ViewRoutingTest, FocusIsIgnoredByViewsThatDoNotAcceptIt)
{
    fButton->Focus(true);
    EXPECT_FALSE(fButton->IsFocused());
    // Recording views log their calls, so an empty list shows that the refused focus caused no
    // notice.
    EXPECT_TRUE(Calls("button").empty());  // no OnFocus either
}

TEST_F(ViewRoutingTest, DisablingAContainerTakesTheFocusFromInside)
{
    fButton->fAcceptsFocus = true;
    fButton->Focus(true);
    ASSERT_EQ(fLayer->FocusView(), fButton);
    fContainer->Enable(false);
    // The button was not disabled itself; IsEnabled also takes the views above it into account.
    // The layer must let go of the button as well, or a disabled view would keep the focus.
    EXPECT_FALSE(fButton->IsEnabled());
    EXPECT_FALSE(fContainer->IsEnabled());
    EXPECT_FALSE(fButton->IsFocused());
    EXPECT_EQ(fLayer->FocusView(), nullptr);
}

// The focused field is a child of the removed button, so RemoveChild has to look through the whole
// branch and not only at the view it is given.
TEST_F(ViewRoutingTest, RemovingAViewDropsAFocusDeepInside)
{
    RecordingView* field = new RecordingView("field", &fLog, RV_Rect(1, 1, 5, 5));
    field->fAcceptsFocus = true;
    fButton->AddChild(field);
    field->Focus(true);
    ASSERT_EQ(fLayer->FocusView(), field);
    fContainer->RemoveChild(fButton);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(fLayer->FocusView(), nullptr);
    // Deletes the field along with the button. Neither pointer may be used after this, and the
    // global focus must not refer to the field any more.
    delete fButton;
    EXPECT_EQ(gGlobalFocusView, nullptr);
}

// The search starts from the view that has the focus, or at the beginning if none has. From a it
// passes over the disabled b to c, and after c it returns null instead of starting again at a.
// With true it runs backwards, from c over b to a.
TEST(RV_ViewFocus, AdvanceSkipsDisabledViewsAndEndsWithNull)
{
    struct Field : RV_View {
        Field() : RV_View(3) {}
        bool AcceptsFocus() override { return true; }
    };
    RV_Layer layer(3);
    RV_View* box = new RV_View(3);
    layer.AddChild(box);
    Field* a = new Field;
    Field* b = new Field;
    Field* c = new Field;
    box->AddChild(a);
    box->AddChild(b);
    box->AddChild(c);
    b->Enable(false);
    EXPECT_EQ(box->AdvanceFocus(false), a);
    a->Focus(true);
    EXPECT_EQ(box->AdvanceFocus(false), c);  // b is disabled
    c->Focus(true);
    // Giving c the focus takes it from a, so there is one starting point for the next search.
    EXPECT_FALSE(a->IsFocused());
    EXPECT_EQ(box->AdvanceFocus(false), nullptr);
    EXPECT_EQ(box->AdvanceFocus(true), a);
}

}  // namespace rv_view_test
