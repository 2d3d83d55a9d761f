/*
 * Drives windows, layers, drawing contexts and modal loops through a headless backend and checks
 * their geometry, surface pixels, locking and lifetimes. Tests reach a window's platform side
 * through Headless and feed it events, posted work and screen layouts through fBackend. Window and
 * layer rectangles include their right and bottom edges, so a width is right - left + 1. A window
 * that may have been destroyed is looked up by its serial, because the old pointer must not be
 * followed then.
 */
#include "rv_platform/rv_wnd.h"

#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dc.h"
#include "rv_platform/rv_screen.h"
#include "tests/rv_platform/rv_window_fixture.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace rv_wnd_test {

namespace {

// Compares the four edges. Used inside EXPECT_TRUE, a failure reports just false and not the
// edges, so tests that loop over cases add their own text.
bool SameRect(const RV_Rect& a, const RV_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The surface word of an opaque colour (bytes A, R, G, B).
uint32_t Word(uint8_t r, uint8_t g, uint8_t b)
{
    // Alpha sits in the lowest byte, which a little-endian machine stores first, giving the byte
    // order A, R, G, B. Word(10, 20, 30) is 0x1E140AFF.
    return 0xFFu | uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
}

// Writes straight into the layer's image, so the layer must have its shape before this call. The
// window isn't told of the change: if the layer is already attached, the surface shows the new
// colour after a Refresh.
void FillLayer(RV_Layer* layer, uint8_t r, uint8_t g, uint8_t b)
{
    RV_PlatformImage* image = layer->LayerImage();
    const uint32_t word = Word(r, g, b);
    for (int y = 0; y < image->Height(); ++y) {
        for (int x = 0; x < image->Width(); ++x)
            memcpy(image->PixelPtr(x, y), &word, 4);
    }
}

// The application is a local of the test that needs it, so it dies at the end of the test body.
// The tests using it delete or close their windows before that point.
class TestApp : public RV_App {
public:
    TestApp() : RV_App("WndTest", "1.0", false) {}
};

// A view that closes its own window when pressed.
class ClosingView : public RV_View {
public:
    // The shape is 50 by 50, so a press at (10, 10) lands inside it.
    explicit ClosingView(bool* destroyed) : RV_View(3), fDestroyed(destroyed) { SetShape(50, 50); }
    ~ClosingView() override { *fDestroyed = true; }
    void OnMouseDown(RV_Point, unsigned, unsigned, RV_Message*) override
    {
        RV_Wnd* wnd = Window();
        // The serial is copied to a local first, because CloseWindow deletes this view. After that
        // call the method may touch its locals and static members, but no longer any field of the
        // view.
        const uint64_t serial = wnd->Serial();
        wnd->CloseWindow();
        // Inside the event: the layers (this view too) are gone, the window object is not.
        aliveAfterClose = RV_Wnd::FromSerial(serial) != nullptr;
    }
    // Static because it is written after the view itself has been deleted.
    static bool aliveAfterClose;
    // Points to a variable of the test, which must outlive the view since the destructor writes
    // through it.
    bool* fDestroyed;
};
bool ClosingView::aliveAfterClose = false;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and geometry
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, AWindowIsMadeInvisibleAtItsContentRectangle)
{
    RV_Wnd* wnd = NewWindow(RV_Rect(100, 50, 499, 349));
    RVi_HeadlessWindow* platform = Headless(wnd);
    ASSERT_NE(platform, nullptr);
    EXPECT_FALSE(platform->IsVisible());
    // Bounds is the content rectangle moved to the origin: 499 - 100 = 399 and 349 - 50 = 299.
    // GlobalContent keeps the screen position.
    EXPECT_TRUE(SameRect(wnd->Bounds(), RV_Rect(0, 0, 399, 299)));
    EXPECT_TRUE(SameRect(wnd->GlobalContent(), RV_Rect(100, 50, 499, 349)));
    EXPECT_EQ(platform->Title(), "test");
    wnd->Show();
    EXPECT_TRUE(platform->IsVisible());
    EXPECT_TRUE(wnd->HasFocus());
    wnd->SetTitle("Other");
    EXPECT_EQ(platform->Title(), "Other");
    wnd->Hide();
    EXPECT_FALSE(platform->IsVisible());
}

TEST_F(WindowTest, TypeOneBecomesZeroOnceTheApplicationExists)
{
    // Made before the application, so the requested type 1 is kept. The same request below, with
    // an application alive, gives 0.
    RV_Wnd* before = NewWindow(RV_Rect(0, 0, 99, 99), 1);
    EXPECT_EQ(before->WindowType(), 1u);
    TestApp app;
    RV_Wnd* after = NewWindow(RV_Rect(0, 0, 99, 99), 1);
    EXPECT_EQ(after->WindowType(), 0u);
    // The platform window is created with the replaced type as well, not with the one the caller
    // asked for.
    EXPECT_EQ(Headless(after)->Params().type, 0u);
    delete after;
    delete before;
}

TEST_F(WindowTest, CenterOnScreenUsesTheMainScreenBelowItsMenuRoom)
{
    RV_Wnd* wnd = NewWindow(RV_Rect(0, 0, 100, 60));  // 101 x 61
    // The right and bottom edges of screen bounds lie one past the last pixel (1280, 1024), unlike
    // those of window rectangles. The top of 48 leaves out the menu room.
    EXPECT_TRUE(SameRect(RV_Screen::MainScreenBounds(), RV_Rect(0, 48, 1280, 1024)));
    wnd->CenterOnScreen();
    const RV_Rect content = wnd->GlobalContent();
    // Half the width is rounded down: 101 / 2 = 50, so the left edge is 590. The top is 48 + 488 -
    // 30 = 506.
    EXPECT_EQ(content.left, 640 - 50);
    EXPECT_EQ(content.top, 48 + (1024 - 48) / 2 - 61 / 2);
    EXPECT_EQ(content.Width(), 101);
}

TEST_F(WindowTest, FillMainScreenCoversItExactly)
{
    RV_Wnd* wnd = NewWindow();
    wnd->FillMainScreen();
    // The open edges 1280 and 1024 turn into the inclusive edges 1279 and 1023.
    EXPECT_TRUE(SameRect(wnd->GlobalContent(), RV_Rect(0, 48, 1279, 1023)));
}

TEST_F(WindowTest, ScreenBoundsAreTheUnionOfTheScreens)
{
    // The second screen lies left of the first and so has negative coordinates. The union takes
    // the outermost edge on each side and then the open right and bottom form: 1279 + 1 and 1023 +
    // 1. Its top is 0, so the menu room is not taken off here.
    fBackend.SetScreens({RV_Rect(0, 0, 1279, 1023), RV_Rect(-1024, 100, -1, 867)});
    EXPECT_TRUE(SameRect(RV_Screen::Bounds(), RV_Rect(-1024, 0, 1280, 1024)));
    EXPECT_EQ(RV_Screen::BytesPerPixel(), 4);
}

TEST_F(WindowTest, StoredPlacesOffEveryScreenArePulledBack)
{
    TestApp app;
    // Both points are top left corners. Each axis is limited by itself: the largest left is 1280 -
    // 200 = 1080 and the largest top is 1024 - 100 = 924. The menu room doesn't count, since a
    // stored top of -40 becomes 0 and not 48.
    struct Case {
        RV_Point stored;
        RV_Point shown;
    };
    // The window (200 x 100) opens wholly on the 1280 x 1024 screen.
    const Case cases[] = {
        {RV_Point(-500, 300), RV_Point(0, 300)},
        {RV_Point(5000, 300), RV_Point(1280 - 200, 300)},
        {RV_Point(300, -40), RV_Point(300, 0)},
        {RV_Point(200, 5000), RV_Point(200, 1024 - 100)},
        {RV_Point(1200, 1000), RV_Point(1280 - 200, 1024 - 100)},  // its corner alone on the screen
        {RV_Point(400, 500), RV_Point(400, 500)},                  // wholly on it: kept
    };
    for (const Case& c : cases) {
        // The key is the stem given to RestoreLocation followed by "_location". Each round
        // overwrites the value of the round before.
        app.Prefs()->Set("Doc_location", c.stored);
        RV_Wnd* wnd = NewWindow(RV_Rect(10, 10, 209, 109));
        wnd->RestoreLocation("Doc");
        wnd->Show();
        const RV_Rect content = wnd->GlobalContent();
        EXPECT_EQ(RV_Point(content.left, content.top), c.shown) << c.stored.x << "," << c.stored.y;
        delete wnd;
    }
}

TEST_F(WindowTest, PositionAndSizeAreRestoredAndStored)
{
    TestApp app;
    app.Prefs()->Set("Console_location", RV_Point(300, 200));
    // A stored shape is a width and a height, not a corner.
    app.Prefs()->Set("Console_shape", RV_Point(320, 240));
    RV_Wnd* wnd = NewWindow(RV_Rect(10, 10, 109, 109));
    wnd->RestoreLocation("Console");
    wnd->RestoreShape("Console");
    wnd->Show();
    // The right edge is 300 + 320 - 1 = 619 and the bottom edge is 200 + 240 - 1 = 439.
    EXPECT_TRUE(SameRect(wnd->GlobalContent(), RV_Rect(300, 200, 619, 439)));
    wnd->SetLocation(400, 250);
    wnd->SetShape(500, 300);
    // Closing writes the current place and size back under the stems used for restoring. The
    // window must not be used after this, so the checks below read the preferences.
    wnd->CloseWindow();
    RV_Point location, shape;
    EXPECT_TRUE(app.Prefs()->Get("Console_location", &location));
    EXPECT_TRUE(app.Prefs()->Get("Console_shape", &shape));
    EXPECT_EQ(location, RV_Point(400, 250));
    EXPECT_EQ(shape, RV_Point(500, 300));
}

TEST_F(WindowTest, AWindowWithoutStemsLeavesThePreferencesAlone)
{
    TestApp app;
    RV_Wnd* wnd = NewWindow();
    wnd->Show();
    wnd->CloseWindow();
    // Neither Restore call was made, so the window has no stem to store under and closing it
    // writes no key.
    EXPECT_EQ(app.Prefs()->CountKeys(), 0);
}

TEST_F(WindowTest, OnCreateRunsOnceAtTheFirstShowUnderTheLock)
{
    struct Counting : RV_Wnd {
        Counting() : RV_Wnd("c", RV_Rect(0, 0, 99, 99), false, 0, nullptr) {}
        // OnCreate is overridden here, and a call from the base constructor would not reach this
        // override. Running it at the first Show lets a derived class take part.
        void OnCreate() override
        {
            ++creates;
            // The lock is recursive, so a try on this thread would succeed anyway and prove
            // nothing. A second thread tries without waiting and must fail while Show holds the
            // lock.
            std::atomic<bool> taken{true};
            std::thread([&] { taken = Lock(0); }).join();
            lockedDuringCreate = !taken;
        }
        int creates = 0;
        bool lockedDuringCreate = false;
    };
    Counting* wnd = new Counting;
    // This window is not made by NewWindow, so the test enters its serial itself.
    fWindows.push_back(wnd->Serial());
    wnd->Show();
    wnd->Show();
    EXPECT_EQ(wnd->creates, 1);
    EXPECT_TRUE(wnd->lockedDuringCreate);
}

TEST_F(WindowTest, TheLockIsRecursiveAndTimesOutForOtherThreads)
{
    RV_Wnd* wnd = NewWindow();
    ASSERT_TRUE(wnd->Lock(-1));
    ASSERT_TRUE(wnd->Lock(0));
    // Starts as true, so that the false expected below can come only from the Lock call.
    bool other = true;
    std::thread([&] { other = wnd->Lock(60); }).join();
    EXPECT_FALSE(other);
    // Two successful Locks need two Unlocks. After a single one the window would still be held by
    // this thread.
    wnd->Unlock();
    wnd->Unlock();
    std::thread([&] {
        other = wnd->Lock(0);
        // The lock belongs to the thread that took it, so this thread has to give it back before
        // it ends.
        if (other)
            wnd->Unlock();
    }).join();
    EXPECT_TRUE(other);
}

// ---------------------------------------------------------------------------------------------
// Layers and drawing
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, TheSeventeenthLayerIsIgnored)
{
    RV_Wnd* wnd = NewWindow();
    for (int i = 0; i < 16; ++i)
        wnd->AddLayer(new RV_Layer(3));
    // Lives on the stack because a refused layer stays with the caller. Had the window accepted
    // it, destroying the window's layers would delete an object that never came from new.
    RV_Layer extra(3);
    wnd->AddLayer(&extra);
    EXPECT_EQ(wnd->CountLayers(), 16);
    EXPECT_EQ(extra.Window(), nullptr);
    EXPECT_FALSE(extra.IsAttached());
}

TEST_F(WindowTest, DestroyLayersSparesLayersWithAnOwner)
{
    CallLog log;
    RV_Wnd* wnd = NewWindow();
    RecordingLayer* owned = new RecordingLayer("menu", &log, RV_Rect(0, 0, 9, 9));
    // Marks the layer as belonging to somebody else. DestroyLayers then detaches it without
    // deleting it, while the plain layer added before it is deleted.
    owned->fHasOwner = true;
    wnd->AddLayer(new RV_Layer(3));
    wnd->AddLayer(owned);
    wnd->DestroyLayers();
    EXPECT_EQ(wnd->CountLayers(), 0);
    // The survivor lets go of the window, which may be deleted next.
    EXPECT_FALSE(owned->IsAttached());
    EXPECT_EQ(owned->Window(), nullptr);
    // The window goes first and the surviving layer after it, which works because the layer no
    // longer refers to the window.
    delete wnd;
    delete owned;
}

TEST_F(WindowTest, LayersPaintTheSurfaceBottomToTop)
{
    RV_Wnd* wnd = NewWindow(RV_Rect(0, 0, 99, 99));
    RV_Layer* bottom = new RV_Layer(3);
    bottom->SetShape(100, 100);
    FillLayer(bottom, 255, 0, 0);
    RV_Layer* top = new RV_Layer(3);
    // Covers the pixels 20 to 49 both ways, so (49, 49) is its last pixel and (50, 50) belongs to
    // the bottom layer again.
    top->SetLocation(20, 20);
    top->SetShape(30, 30);
    FillLayer(top, 0, 0, 255);
    // AddLayer by itself brings the layer's pixels to the surface; the test calls neither Show nor
    // Refresh before reading them.
    wnd->AddLayer(bottom);
    wnd->AddLayer(top);
    RVi_HeadlessWindow* platform = Headless(wnd);
    EXPECT_EQ(platform->Pixel(5, 5), Word(255, 0, 0));
    EXPECT_EQ(platform->Pixel(20, 20), Word(0, 0, 255));
    EXPECT_EQ(platform->Pixel(49, 49), Word(0, 0, 255));
    EXPECT_EQ(platform->Pixel(50, 50), Word(255, 0, 0));

    // The bottom layer's refresh never paints over the layer above it.
    FillLayer(bottom, 0, 255, 0);
    bottom->Refresh();
    EXPECT_EQ(platform->Pixel(5, 5), Word(0, 255, 0));
    EXPECT_EQ(platform->Pixel(30, 30), Word(0, 0, 255));

    // Taking the top layer away shows the bottom layer there again.
    wnd->RemoveLayer(top);
    EXPECT_EQ(platform->Pixel(30, 30), Word(0, 255, 0));
    // Removing a layer hands it back to the caller, who has to delete it.
    EXPECT_EQ(top->Window(), nullptr);
    delete top;
}

TEST_F(WindowTest, AViewThatDrawsItselfIsLeftAlone)
{
    CallLog log;
    RV_Wnd* wnd = NewWindow(RV_Rect(0, 0, 99, 99));
    RV_Layer* layer = new RV_Layer(3);
    layer->SetShape(100, 100);
    RecordingView* editor = new RecordingView("editor", &log, RV_Rect(10, 10, 19, 19));
    // Makes the layer's painting leave out this view's rectangle, 10 to 19 both ways, so that the
    // view can draw there itself.
    editor->fBlitMyself = true;
    layer->AddChild(editor);
    // Fills the whole image, the part under the editor too. A different colour at (15, 15)
    // therefore shows that the layer's pixels were not copied there.
    FillLayer(layer, 10, 20, 30);
    wnd->AddLayer(layer);
    RVi_HeadlessWindow* platform = Headless(wnd);
    EXPECT_EQ(platform->Pixel(0, 0), Word(10, 20, 30));
    EXPECT_NE(platform->Pixel(15, 15), Word(10, 20, 30));
}

TEST_F(WindowTest, SetLocationRedrawsTheOldAndTheNewPlace)
{
    RV_Wnd* wnd = NewWindow(RV_Rect(0, 0, 99, 99));
    RV_Layer* bottom = new RV_Layer(3);
    bottom->SetShape(100, 100);
    FillLayer(bottom, 255, 0, 0);
    RV_Layer* pop = new RV_Layer(3);
    pop->SetShape(10, 10);
    FillLayer(pop, 0, 0, 255);
    wnd->AddLayer(bottom);
    wnd->AddLayer(pop);
    // The layer was added at the origin and covers (5, 5) until now. The move has to paint the
    // bottom layer's red there again as well as blue at the new place, without any Refresh by the
    // test.
    pop->SetLocation(50, 50);
    RVi_HeadlessWindow* platform = Headless(wnd);
    EXPECT_EQ(platform->Pixel(5, 5), Word(255, 0, 0));
    EXPECT_EQ(platform->Pixel(55, 55), Word(0, 0, 255));
}

TEST_F(WindowTest, DoLayoutFitsTheWindowToItsOnlyLayer)
{
    RV_Wnd* wnd = NewWindow();
    RV_Layer* layer = new RV_Layer(3);
    RV_View* content = new RV_View(3);
    // The size travels upwards from the view's preferred size through the layer to the window: 320
    // by 180 gives the edges 319 and 179.
    content->SetPreferredSize(320, 180);
    layer->AddChild(content);
    wnd->AddLayer(layer);
    wnd->DoLayout();
    EXPECT_TRUE(SameRect(wnd->Bounds(), RV_Rect(0, 0, 319, 179)));
}

TEST_F(WindowTest, ResizingMovesAndStretchesTheLayersByTheirFlags)
{
    RV_Wnd* wnd = NewWindow(RV_Rect(0, 0, 199, 99));
    struct Case {
        unsigned flags;
        RV_Rect expected;  // after the window grows by (40, 20)
    };
    // Bits 1 and 2 together hold the left and top edges in place; 4 and 8 together tie the right
    // and bottom edges to those of the window. With 4 | 8 alone the layer moves by (40, 20): 20 +
    // 40 = 60. With all four it stretches: the right edge goes from 29 to 69 while the left stays
    // at 20. With 1 | 2 nothing changes.
    const Case cases[] = {
        {4 | 8, RV_Rect(60, 30, 69, 39)},
        {1 | 2 | 4 | 8, RV_Rect(20, 10, 69, 39)},
        {1 | 2, RV_Rect(20, 10, 29, 19)},
    };
    std::vector<RV_Layer*> layers;
    for (const Case& c : cases) {
        RV_Layer* layer = new RV_Layer(c.flags);
        layer->SetLocation(20, 10);
        layer->SetShape(10, 10);
        wnd->AddLayer(layer);
        // Kept in the order of the cases, since the check below uses one index for both.
        layers.push_back(layer);
    }
    wnd->SetShape(240, 120);
    for (size_t i = 0; i < layers.size(); ++i) {
        EXPECT_TRUE(SameRect(layers[i]->Frame(), cases[i].expected)) << "flags " << cases[i].flags;
        // The image has to follow the frame, or a stretched layer would have no pixels for its new
        // part. In the second case the width grows from 10 to 50.
        EXPECT_EQ(layers[i]->LayerImage()->Width(), cases[i].expected.Width());
    }
}

TEST_F(WindowTest, AContextClipsOutTheLayersAbove)
{
    RV_Wnd* wnd = NewWindow(RV_Rect(0, 0, 99, 99));
    RV_Layer* layers[3];
    for (int i = 0; i < 3; ++i) {
        layers[i] = new RV_Layer(3);
        // The layers lie at 0, 10 and 20 on both axes, each 20 pixels wide and high. Each overlaps
        // the next one by 10 by 10, while the first and the third do not touch.
        layers[i]->SetLocation(10 * i, 10 * i);
        layers[i]->SetShape(20, 20);
        wnd->AddLayer(layers[i]);
    }
    RV_DC* top = wnd->DC(layers[2]);
    // Nothing lies above the last layer, so its clip stays one uncut rectangle.
    ASSERT_EQ(top->ClipRects().size(), 1u);
    wnd->ReleaseDC(top);

    RV_DC* dc = wnd->DC(layers[0]);
    // The total area is checked instead of the single rectangles, which leaves open how the
    // remaining region is cut into pieces.
    int area = 0;
    for (const RV_Rect& r : dc->ClipRects())
        area += r.Width() * r.Height();
    EXPECT_EQ(area, 20 * 20 - 10 * 10);  // the second layer covers its lower right quarter
    // A new clip replaces the old one instead of cutting it further.
    dc->SetClipRect(RV_Rect(50, 50, 59, 59));
    ASSERT_EQ(dc->ClipRects().size(), 1u);
    // The new clip lies outside the first layer's frame of 0 to 19 and still comes back whole, so
    // it is not intersected with what was there before.
    EXPECT_TRUE(SameRect(dc->ClipRects()[0], RV_Rect(50, 50, 59, 59)));
    wnd->ReleaseDC(dc);

    // A context without a clip has an empty region, and excluding from it must not create one.
    RV_DC loose;
    loose.ExcludeClipRect(RV_Rect(0, 0, 5, 5));
    EXPECT_TRUE(loose.ClipRects().empty());
}

TEST(RV_DCClip, ExcludingARectangleLeavesTheRestOfTheClip)
{
    RV_DC dc;
    dc.SetClipRect(RV_Rect(0, 0, 9, 9));
    // The hole lies in the middle of the clip, so parts must be left on all four sides. It takes 3
    // * 3 = 9 of the 100 pixels.
    dc.ExcludeClipRect(RV_Rect(3, 3, 5, 5));
    int area = 0;
    for (const RV_Rect& r : dc.ClipRects()) {
        // The sum finds lost or overlapping pieces, and the loops below find pieces that reach
        // into the hole.
        area += r.Width() * r.Height();
        for (int y = r.top; y <= r.bottom; ++y) {
            for (int x = r.left; x <= r.right; ++x)
                EXPECT_FALSE(x >= 3 && x <= 5 && y >= 3 && y <= 5);
        }
    }
    EXPECT_EQ(area, 100 - 9);
    // A rectangle larger than the whole clip leaves nothing behind, not even empty pieces.
    dc.ExcludeClipRect(RV_Rect(-5, -5, 20, 20));
    EXPECT_TRUE(dc.ClipRects().empty());
}

TEST_F(WindowTest, InvalidateDrawsEverythingAgainLater)
{
    CallLog log;
    RV_Wnd* wnd = NewWindow();
    RV_Layer* layer = new RV_Layer(3);
    RecordingView* view = new RecordingView("v", &log, RV_Rect(0, 0, 9, 9));
    layer->AddChild(view);
    wnd->AddLayer(layer);
    // The count so far is the base, because attaching the layer may already have drawn the view.
    const int draws = view->fDraws;
    wnd->Invalidate();
    // Invalidate just queues the drawing, so the count changes once RunPending has run the queue.
    EXPECT_EQ(view->fDraws, draws);
    fBackend.RunPending();
    EXPECT_EQ(view->fDraws, draws + 1);
}

// ---------------------------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, ACloseInsideAnEventWaitsForItsEnd)
{
    bool destroyed = false;
    RV_Wnd* wnd = NewWindow();
    const uint64_t serial = wnd->Serial();
    RV_Layer* layer = new RV_Layer(3);
    layer->SetShape(100, 100);
    layer->AddChild(new ClosingView(&destroyed));
    wnd->AddLayer(layer);
    wnd->Show();
    // The flag is static and keeps its value between runs, so it is reset before the press.
    ClosingView::aliveAfterClose = false;
    // The press reaches the view, which closes the window from inside its handler. The layers go
    // at once, the window object when the event ends, so wnd is dangling after this line.
    fBackend.MouseDown(wnd, RV_Point(10, 10));
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(ClosingView::aliveAfterClose);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
}

TEST_F(WindowTest, TheCloseBoxIsRefusedWhileAModalLayerIsAbove)
{
    CallLog log;
    RV_Wnd* wnd = NewWindow();
    const uint64_t serial = wnd->Serial();
    wnd->AddLayer(new RV_Layer(3));
    RecordingLayer* dialog = new RecordingLayer("dialog", &log, RV_Rect(0, 0, 9, 9));
    wnd->AddLayer(dialog);
    EXPECT_FALSE(wnd->CloseOK());
    // A refused close counts as a handled event and returns 0. An accepted one returns
    // RVi_kEventNotHandled, although the window is gone afterwards.
    EXPECT_EQ(fBackend.CloseBox(wnd), 0);
    // An assertion that stops the test, because the lines below still use the dialog and the
    // window.
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
    dialog->fModal = false;
    EXPECT_EQ(fBackend.CloseBox(wnd), RVi_kEventNotHandled);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
}

TEST_F(WindowTest, AWindowWithOneLayerAlwaysCloses)
{
    RV_Wnd* wnd = NewWindow();
    wnd->AddLayer(new RV_Layer(3));  // the bottom layer is never asked
    const uint64_t serial = wnd->Serial();
    fBackend.CloseBox(wnd);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Modal loop
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, EndModalWithoutCloseKeepsTheWindow)
{
    RV_Wnd* owner = NewWindow();
    RV_Wnd* dialog = NewWindow(RV_Rect(0, 0, 99, 99), 2, owner);
    owner->Lock(-1);  // DoModal runs inside an event of the owner, which holds its lock
    int ownerLocks = -1;
    bool ownerFree = false;
    // Posted before DoModal and run by its loop, so the lambda sees the state in the middle of the
    // modal run.
    fBackend.Post([&] {
        // DoModal sets the owner's lock aside and remembers how often it was held, here once.
        // Otherwise another thread would have to wait for the owner until the dialog ended.
        ownerLocks = owner->ModalLockCount();
        std::thread([&] {
            ownerFree = owner->Lock(0);
            if (ownerFree)
                owner->Unlock();
        }).join();
        // The first argument becomes the result of DoModal; false keeps the window open.
        dialog->EndModal(7, false);
    });
    EXPECT_EQ(dialog->DoModal(false), 7);
    // DoModal has taken the owner's lock again before returning, so this Unlock matches the Lock
    // above.
    owner->Unlock();
    EXPECT_EQ(ownerLocks, 1);
    EXPECT_TRUE(ownerFree);
    EXPECT_EQ(owner->ModalLockCount(), 0);
    EXPECT_EQ(RV_Wnd::FromSerial(dialog->Serial()), dialog);
    // The test never calls Show: DoModal shows the window, and ending without a close leaves it
    // visible.
    EXPECT_TRUE(Headless(dialog)->IsVisible());
    EXPECT_FALSE(dialog->IsRunningModal());
    EXPECT_EQ(Headless(dialog)->ModalDepth(), 0);
}

TEST_F(WindowTest, TheOwnerIgnoresClicksWhileItsModalChildRuns)
{
    CallLog log;
    RV_Wnd* owner = NewWindow(RV_Rect(0, 0, 99, 99));
    RV_Layer* layer = new RV_Layer(3);
    layer->SetShape(100, 100);
    // The view fills the whole owner, so a click that got through would certainly be logged.
    layer->AddChild(new RecordingView("doc", &log, RV_Rect(0, 0, 99, 99)));
    owner->AddLayer(layer);
    owner->Show();
    RV_Wnd* dialog = NewWindow(RV_Rect(0, 0, 49, 49), 2, owner);
    const uint64_t serial = dialog->Serial();
    // The clicks are sent from inside the dialog's loop, while the owner is blocked. EndModal
    // comes last, since it lets the loop finish.
    fBackend.Post([&] {
        fBackend.MouseDown(owner, RV_Point(5, 5));
        fBackend.MouseUp(owner, RV_Point(5, 5));
        dialog->EndModal(1, true);
    });
    owner->Lock(-1);
    EXPECT_EQ(dialog->DoModal(true), 1);
    owner->Unlock();
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);  // closed at the end
    // Counts the presses alone, as the log may hold other calls to the view.
    int downs = 0;
    for (const RecordedCall& call : log)
        downs += call.what == "down";
    EXPECT_EQ(downs, 0);
}

TEST_F(WindowTest, AnOuterModalLoopEndedDuringAnInnerOneEndsToo)
{
    RV_Wnd* outer = NewWindow();
    RV_Wnd* inner = NewWindow();
    int innerResult = -1;
    // The outer loop runs this lambda, which starts the inner loop on top of it. The inner loop
    // runs the second lambda, which ends the outer one first. The outer DoModal can't return
    // before the inner one has, so its result 1 must be kept until then.
    fBackend.Post([&] {
        fBackend.Post([&] {
            outer->EndModal(1, false);
            inner->EndModal(2, false);
        });
        innerResult = inner->DoModal(false);
    });
    EXPECT_EQ(outer->DoModal(false), 1);
    EXPECT_EQ(innerResult, 2);
}

// ---------------------------------------------------------------------------------------------
// Messages climb to the owner and the application
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, MessagesClimbFromAViewToTheApplication)
{
    struct App : RV_App {
        App() : RV_App("WndTest", "1.0", false) {}
        // Records the code and passes nothing on, so this is the end of the climb.
        void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
        std::vector<int> codes;
    } app;
    CallLog log;
    RV_Wnd* owner = NewWindow();
    RV_Wnd* palette = NewWindow(RV_Rect(0, 0, 99, 99), 5, owner);
    RV_Layer* layer = new RV_Layer(3);
    RecordingView* view = new RecordingView("v", &log, RV_Rect(0, 0, 9, 9));
    layer->AddChild(view);
    palette->AddLayer(layer);
    // The view logs the message and passes it on through its window, the palette, and the
    // palette's owner to the application. Code 42 must arrive there exactly once.
    view->SendMessage(42);
    EXPECT_EQ(app.codes, std::vector<int>{42});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].what, "message");
}

}  // namespace rv_wnd_test
