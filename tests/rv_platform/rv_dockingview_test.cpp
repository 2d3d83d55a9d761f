/*
 * Drives one docking palette through its three states, free, docked in a layer and floating in its
 * own window, and checks what each change leaves behind. The fixture builds an application, an
 * owner window and a recording layer in that order and takes the windows down before the
 * application. Place and size travel between states through the application's preferences, so the
 * tests seed or read those keys directly. Since closing can destroy a palette or its window, the
 * results are read from logs and window serials rather than through old pointers.
 */
#include "rv_platform/rv_dockingview.h"

#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingwnd.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// What happened to a palette, kept outside it: it may be destroyed.
struct PaletteLog {
    int closes = 0;
    int deaths = 0;
};

// A palette that counts its closes and its destruction.
class Palette : public RV_DockingView {
public:
    // The 5 comes back as the type of the floating window, and "LayerWnd" is the prefix of the
    // preference keys, as in LayerWnd_shape and LayerWnd_location.
    Palette(RV_Rect rect, bool resizable, RV_Wnd* owner, PaletteLog* log)
        : RV_DockingView("Layers", rect, resizable, 5, owner, "LayerWnd"), fLog(log)
    {}
    ~Palette() override
    {
        // Tests that count nothing pass a null log.
        if (fLog)
            ++fLog->deaths;
    }
    void OnClose() override
    {
        if (fLog)
            ++fLog->closes;
    }
    PaletteLog* fLog;  // borrows
};

// The main window's layer: records dock and undock notices and whether the view was still its child.
class DockLayer : public RV_Layer {
public:
    DockLayer() : RV_Layer(15) {}
    // Only records the call; the base version is not run, so the notice has no other effect here.
    void DockView(RV_DockingView* view) override { calls.push_back(Entry("dock", view)); }
    void UndockView(RV_DockingView* view) override { calls.push_back(Entry("undock", view)); }
    std::string Entry(const char* what, RV_DockingView* view)
    {
        // Looks at the last child only, which is enough for a view that was just added; a view
        // with later siblings would read as "gone". The count test keeps GetChild from being asked
        // for index -1.
        const bool child = CountChildren() > 0 && GetChild(CountChildren() - 1) == view;
        return std::string(what) + (child ? " child" : " gone");
    }
    std::vector<std::string> calls;
};

// The owner window: the codes that reach it.
class OwnerWnd : public RV_Wnd {
public:
    OwnerWnd() : RV_Wnd("Main", RV_Rect(0, 0, 639, 479), true, 0, nullptr) {}
    // Keeps the code and not the pointer, because a message sent by number is a temporary that
    // does not outlive the call.
    void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
    std::vector<int> codes;
};

}  // namespace

// Holds the window by serial as well as by pointer, so that teardown can tell whether it still
// exists.
class RV_DockingViewTest : public RV_PlatformTest {
protected:
    void SetUp() override
    {
        RV_PlatformTest::SetUp();
        fApp = std::make_unique<RV_App>("Velmora", "8.0.1", false);
        fOwner = new OwnerWnd;
        // Read while the window is certainly alive; teardown must not call through fOwner to find
        // out.
        fOwnerSerial = fOwner->Serial();
        fLayer = new DockLayer;
        // Same size as the owner's content: corners are inclusive, so 0 to 639 by 0 to 479 is 640
        // x 480.
        fLayer->SetShape(640, 480);
        fOwner->AddLayer(fLayer);
        fOwner->Show();
    }
    void TearDown() override
    {
        // FromSerial gives null for a window that is already gone, so nothing is deleted twice.
        if (RV_Wnd* wnd = RV_Wnd::FromSerial(fOwnerSerial))
            delete wnd;
        for (uint64_t serial : fFloating) {
            if (RV_Wnd* wnd = RV_Wnd::FromSerial(serial))
                delete wnd;
        }
        // The application goes after the windows, since a closing palette window writes its place
        // and size into the application's preferences.
        fApp.reset();
        RV_PlatformTest::TearDown();
    }
    RV_Message* Prefs() { return fApp->Prefs(); }
    // Registers the palette's window for teardown; does nothing when the palette is not floating.
    void Track(RV_DockingView* view)
    {
        if (view->FloatingWindow())
            fFloating.push_back(view->FloatingWindow()->Serial());
    }

    std::unique_ptr<RV_App> fApp;
    OwnerWnd* fOwner = nullptr;
    uint64_t fOwnerSerial = 0;
    DockLayer* fLayer = nullptr;
    std::vector<uint64_t> fFloating;
};

// The stored shape counts only for a resizable palette. Without it the inclusive rectangle
// decides: 229 - 50 + 1 = 180 wide and 359 - 60 + 1 = 300 high.
TEST_F(RV_DockingViewTest, AResizablePaletteTakesItsStoredShapeAndAFixedOneItsRectangle)
{
    struct Row {
        const char* name;
        bool resizable;
        bool stored;
        RV_Point expected;
    };
    const Row rows[] = {
        {"resizable with a stored shape", true, true, RV_Point(200, 400)},
        {"fixed with a stored shape", false, true, RV_Point(180, 300)},
        {"resizable without one", true, false, RV_Point(180, 300)},
    };
    for (const Row& row : rows) {
        // The preferences live as long as the test, so a shape stored by one row would otherwise
        // reach the next.
        Prefs()->ClearKeys();
        if (row.stored)
            Prefs()->Set("LayerWnd_shape", RV_Point(200, 400));
        Palette palette(RV_Rect(50, 60, 229, 359), row.resizable, fOwner, nullptr);
        EXPECT_EQ(palette.Shape(), row.expected) << row.name;
        // The rectangle's corner (50, 60) is not the view's location; it matters only as the place
        // where a floating window opens.
        EXPECT_EQ(palette.Location(), RV_Point(0, 0)) << row.name;
        EXPECT_FALSE(palette.IsDocked()) << row.name;
        EXPECT_FALSE(palette.IsFloating()) << row.name;
        EXPECT_EQ(palette.Flags() & 15u, 15u) << row.name;
    }
}

TEST_F(RV_DockingViewTest, ADockedPaletteStoresItsShapeOnlyWhenItHasOne)
{
    // A bottom of -1 makes the height -1 - 0 + 1 = 0, the empty shape that must not be stored.
    Palette* palette = new Palette(RV_Rect(0, 0, 179, -1), true, fOwner, nullptr);  // 180 x 0
    palette->Dock(fLayer, 3);
    palette->StoreWindowShape();
    RV_Point none;
    // Get returns false because the key was never written, not because a zero size was stored.
    EXPECT_FALSE(Prefs()->Get("LayerWnd_shape", &none));
    palette->SetShape(180, 90);
    palette->StoreWindowShape();
    RV_Point stored;
    ASSERT_TRUE(Prefs()->Get("LayerWnd_shape", &stored));
    EXPECT_EQ(stored, RV_Point(180, 90));
}

TEST_F(RV_DockingViewTest, FloatingUndocksFirstAndOpensAtTheStoredPlaceOrTheRectanglesCorner)
{
    struct Row {
        const char* name;
        bool stored;
        RV_Point corner;
    };
    const Row rows[] = {{"default corner", false, RV_Point(50, 60)},
                        {"stored place", true, RV_Point(700, 20)}};
    for (const Row& row : rows) {
        Prefs()->ClearKeys();
        if (row.stored)
            Prefs()->Set("LayerWnd_location", RV_Point(700, 20));
        fLayer->calls.clear();
        Palette* palette = new Palette(RV_Rect(50, 60, 229, 359), true, fOwner, nullptr);
        palette->Dock(fLayer, 3);
        EXPECT_EQ(fLayer->calls, std::vector<std::string>{"dock child"}) << row.name;
        EXPECT_TRUE(palette->IsDocked()) << row.name;
        EXPECT_EQ(palette->Flags() & 15u, 3u) << row.name;
        palette->Float();
        // Registered before the assertions below, so a failed ASSERT still leaves the window to
        // teardown.
        Track(palette);
        // "undock child" proves that the notice arrives while the palette is still in the layer;
        // the removal follows, as the child count shows. The extra parentheses keep the comma in
        // the braces from splitting the macro's arguments.
        EXPECT_EQ(fLayer->calls, (std::vector<std::string>{"dock child", "undock child"})) << row.name;
        EXPECT_EQ(fLayer->CountChildren(), 0) << row.name;
        ASSERT_TRUE(palette->IsFloating()) << row.name;
        RV_DockingWnd* wnd = palette->FloatingWindow();
        const RV_Rect content = wnd->GlobalContent();
        EXPECT_EQ(RV_Point(content.left, content.top), row.corner) << row.name;
        EXPECT_EQ(content.Width(), 180) << row.name;
        EXPECT_EQ(wnd->WindowType(), 5u) << row.name;
        EXPECT_EQ(wnd->Owner(), fOwner) << row.name;
        ASSERT_EQ(wnd->CountLayers(), 1) << row.name;
        // The floating window has a single layer of its own, with Tab moving the focus, and the
        // palette is placed in it.
        RV_Layer* tabbing = wnd->LayerAt(0);
        EXPECT_TRUE(tabbing->TabAdvance()) << row.name;
        EXPECT_EQ(palette->Layer(), tabbing) << row.name;
        // Docking had set the low four bits to 3; floating puts them back to 15, the value of a
        // free palette.
        EXPECT_EQ(palette->Flags() & 15u, 15u) << row.name;
        EXPECT_TRUE(RVi_HeadlessBackend::WindowOf(wnd)->IsVisible()) << row.name;
        // Destroys the palette with its window, so each row starts with no window left from the
        // one before.
        palette->CloseWindow();
    }
}

TEST_F(RV_DockingViewTest, DockingAFloatingPaletteClosesItsWindowWithoutOnClose)
{
    PaletteLog log;
    Palette* palette = new Palette(RV_Rect(50, 60, 229, 359), false, fOwner, &log);
    palette->Float();
    // Taken before Dock, because the window no longer exists afterwards and its pointer cannot be
    // asked.
    const uint64_t serial = palette->FloatingWindow()->Serial();
    palette->Dock(fLayer, 7);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    // Docking moves the palette out before the window goes: the same object lives on, and OnClose
    // is kept for a real close.
    EXPECT_EQ(log.closes, 0);
    EXPECT_EQ(log.deaths, 0);
    EXPECT_TRUE(palette->IsDocked());
    EXPECT_FALSE(palette->IsFloating());
    EXPECT_EQ(palette->Layer(), fLayer);
    EXPECT_EQ(palette->Flags() & 15u, 7u);
    // No "undock" entry: the palette came from a window, and this layer had never held it.
    EXPECT_EQ(fLayer->calls, std::vector<std::string>{"dock child"});
}

TEST_F(RV_DockingViewTest, ClosingAFloatingPaletteDestroysItAndADockedOneSurvivesUndocked)
{
    PaletteLog log;
    Palette* floating = new Palette(RV_Rect(50, 60, 229, 359), true, fOwner, &log);
    floating->Float();
    const uint64_t serial = floating->FloatingWindow()->Serial();
    // Differs from the opening 180 x 300, so the value read back can only come from the window's
    // size at closing.
    floating->FloatingWindow()->SetShape(210, 310);
    floating->CloseWindow();  // the palette is gone
    EXPECT_EQ(log.closes, 1);
    EXPECT_EQ(log.deaths, 1);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    // The window stored its place and size as it went.
    RV_Point shape;
    ASSERT_TRUE(Prefs()->Get("LayerWnd_shape", &shape));
    EXPECT_EQ(shape, RV_Point(210, 310));
    RV_Point place;
    EXPECT_TRUE(Prefs()->Get("LayerWnd_location", &place));

    PaletteLog dockedLog;
    // Can live on the stack because closing a docked palette only takes it out of the layer and
    // does not delete it.
    Palette docked(RV_Rect(50, 60, 229, 359), true, fOwner, &dockedLog);
    docked.Dock(fLayer, 3);
    docked.CloseWindow();
    EXPECT_EQ(fLayer->calls, (std::vector<std::string>{"dock child", "undock child"}));
    EXPECT_FALSE(docked.IsDocked());
    EXPECT_EQ(docked.Layer(), nullptr);
    // Closing while docked sends the layer its undock notice but does not call OnClose.
    EXPECT_EQ(dockedLog.closes, 0);
}

TEST_F(RV_DockingViewTest, TheCloseBoxOfAFloatingPaletteTellsThePaletteAndMessagesGoToTheOwner)
{
    PaletteLog log;
    Palette* palette = new Palette(RV_Rect(50, 60, 229, 359), true, fOwner, &log);
    // Neither docked nor floating yet, the palette still reaches the owner window it was
    // constructed with.
    palette->SendMessage(31);
    EXPECT_EQ(fOwner->codes, std::vector<int>{31});
    palette->Float();
    // Once floating, the message still goes to the owner and not to the palette's own window.
    palette->SendMessage(32);
    EXPECT_EQ(fOwner->codes, (std::vector<int>{31, 32}));
    const uint64_t serial = palette->FloatingWindow()->Serial();
    // The close box takes the backend's route instead of CloseWindow, yet must end the same way:
    // one OnClose, then the palette and the window are destroyed.
    fBackend.CloseBox(palette->FloatingWindow());
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    EXPECT_EQ(log.closes, 1);
    EXPECT_EQ(log.deaths, 1);
}
