/*
 * Sends simulated input and commands through the headless backend and checks what arrives at
 * views, layers and windows. EventTest ties this together: a backend call enters a window, the
 * window picks the layer and view, and these append to one shared log that the test reads back.
 * The key code and modifier tests call the translation functions directly, without a window. Time
 * comes from a clock the tests move themselves, so click timing is exact. The palette tests add a
 * second window owned by the fixture's window and check what crosses between the two.
 */
#include "rv_platform/rv_wnd.h"

#include "rv_platform/rv_backend_window.h"
#include "tests/rv_platform/rv_window_fixture.h"

#include <gtest/gtest.h>

namespace {

// A window with one full-size layer holding one view that records everything.
class EventTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fWnd = NewWindow(RV_Rect(0, 0, 199, 199));
        fLayer = new RecordingLayer("layer", &fLog, RV_Rect(0, 0, 199, 199));
        fView = new RecordingView("view", &fLog, RV_Rect(0, 0, 199, 199));
        fView->fAcceptsFocus = true;
        fLayer->AddChild(fView);
        fWnd->AddLayer(fLayer);
        fWnd->Show();
        // fAcceptsFocus has been set by now, so the view can take the focus. The log is cleared
        // last, so that entries from showing and focusing are not counted by the tests.
        fView->Focus(true);
        fLog.clear();
    }

    // Picks out one recorder's calls of one kind, in the order they arrived. The result is a copy,
    // so it stays valid after fLog is cleared or grows.
    std::vector<RecordedCall> Calls(const char* who, const char* what)
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall& call : fLog) {
            if (call.who == who && call.what == what)
                out.push_back(call);
        }
        return out;
    }

    // Press and release at the same point with the same button and modifiers. The clock does not
    // move in between; tests advance it themselves between clicks.
    void Click(RV_Point where, unsigned button = 1, unsigned modifiers = 0)
    {
        fBackend.MouseDown(fWnd, where, button, modifiers);
        fBackend.MouseUp(fWnd, where, button, modifiers);
    }

    CallLog fLog;
    RV_Wnd* fWnd = nullptr;
    RecordingLayer* fLayer = nullptr;
    // Set to null by tests that remove and delete the view, so that the fixture holds no dangling
    // pointer.
    RecordingView* fView = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Key codes and modifiers
// ---------------------------------------------------------------------------------------------

TEST(RVi_TranslateKeyCode, NamedKeysBecomeNegativeCodes)
{
    struct Case {
        const char* name;
        unsigned long character;
        // Bit n stands for F(n + 1), so F5 is 1u << 4. It matters for character 16, which the
        // function keys share.
        unsigned functionKeys;
        int code;
    };
    const Case cases[] = {
        {"return", 13, 0, -1},        {"enter", 3, 0, -1},
        {"escape", 27, 0, -2},        {"tab", 9, 0, -3},
        {"backspace", 8, 0, -4},      {"delete", 127, 0, -5},
        {"home", 1, 0, -6},           {"end", 4, 0, -7},
        {"page up", 11, 0, -8},       {"page down", 12, 0, -9},
        {"left", 28, 0, -10},         {"up", 30, 0, -11},
        {"right", 29, 0, -12},        {"down", 31, 0, -13},
        {"F1", 16, 1u << 0, -20},     {"F5", 16, 1u << 4, -24},
        {"F12", 16, 1u << 11, -31},   {"F1 and F5", 16, 0x11, -20},
        {"no F-key held", 16, 0, 16}, {"letter", 'a', 0, 'a'},
        {"Latin-1", 0xE9, 0, 0xE9},   {"space", ' ', 0, ' '},
    };
    // Function keys come out as -20 minus the bit number: F5 is bit 4 and gives -24, F12 is bit 11
    // and gives -31. With 0x11, bits 0 and 4 are both set and the lowest wins, giving -20.
    // Character 16 with no bit set passes through as 16, like other characters that have no name
    // here.
    for (const Case& c : cases)
        EXPECT_EQ(RVi_TranslateKeyCode(c.character, c.functionKeys), c.code) << c.name;
}

// Each argument has its own bit, so combinations add up: 1 + 2 + 4 = 7. The tables further down
// use the same values, with 2 for ctrl or command, 3 for ctrl and shift together and 4 for option.
TEST(RVi_ModifierBits, CtrlIsTheCommandKey)
{
    EXPECT_EQ(RVi_ModifierBits(true, false, false), 1u);
    EXPECT_EQ(RVi_ModifierBits(false, true, false), 2u);
    EXPECT_EQ(RVi_ModifierBits(false, false, true), 4u);
    EXPECT_EQ(RVi_ModifierBits(true, true, true), 7u);
}

TEST_F(EventTest, KeysReachTheFocusViewAsCodes)
{
    // Character 16 with bit 4 held is F5, so the view should get the translated -24 and not the
    // raw 16.
    fBackend.KeyDown(fWnd, 16, 0, 1u << 4);
    fBackend.KeyDown(fWnd, 'a', 3);
    fBackend.KeyUp(fWnd, 'a', 3);
    RVi_WindowEvent missing(RVi_WindowEvent::kKeyDown);  // no character: nothing is delivered
    fBackend.SendEvent(fWnd, &missing);
    const auto keys = Calls("view", "key");
    // Two entries from three key-down events: the one without a character was dropped before it
    // reached the view.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].value, -24);
    EXPECT_EQ(keys[1].value, 'a');
    EXPECT_EQ(keys[1].modifiers, 3u);
    EXPECT_EQ(Calls("view", "keyup").size(), 1u);
    // The window keeps the modifiers of the last key event that carried some, and the event
    // without a character has not reset them.
    EXPECT_EQ(fWnd->Modifiers(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

TEST_F(EventTest, DoubleClicksNeedHalfASecondAndTwoPixels)
{
    struct Case {
        const char* name;
        double seconds;
        RV_Point second;
        // What the second press should report; the first press of a case must report false.
        bool doubleClick;
    };
    const Case cases[] = {
        {"0.4 s, 2 px", 0.4, RV_Point(52, 48), true},
        {"0.4 s, 3 px", 0.4, RV_Point(53, 50), false},
        {"0.5 s, 0 px", 0.5, RV_Point(50, 50), false},
        {"0.1 s, 2 px up", 0.1, RV_Point(50, 52), true},
    };
    for (const Case& c : cases) {
        // Five seconds is well past the half-second limit, so the first click of a case cannot
        // pair up with the last click of the case before.
        fBackend.AdvanceClock(5);  // far from any earlier click
        fView->fDoubleClicks.clear();
        Click(RV_Point(50, 50));
        fBackend.AdvanceClock(c.seconds);
        Click(c.second, 2);  // the button does not matter
        ASSERT_EQ(fView->fDoubleClicks.size(), 2u) << c.name;
        EXPECT_FALSE(fView->fDoubleClicks[0]) << c.name;
        // The limits differ at their ends: 2 pixels still counts, but exactly 0.5 seconds does
        // not. Each axis is judged by itself, since (52, 48) is 2 away in both x and y, about 2.8
        // in a straight line, and still makes a double click.
        EXPECT_EQ(fView->fDoubleClicks[1], c.doubleClick) << c.name;
    }
}

TEST_F(EventTest, ButtonsKeepTheirCodesAndCtrlClickStaysALeftClick)
{
    struct Case {
        const char* name;
        // Number as the toolkit gives it. The code handed to views differs for the middle button,
        // where 3 becomes 4, and an unknown number such as 7 counts as the left button, 1.
        unsigned toolkitButton;
        unsigned modifiers;
        int button;
    };
    const Case cases[] = {
        {"left", 1, 0, 1},    {"right", 2, 0, 2},      {"middle", 3, 0, 4},
        {"unknown", 7, 0, 1}, {"ctrl-click", 1, 2, 1}, {"ctrl-shift-click", 1, 3, 1},
    };
    for (const Case& c : cases) {
        fLog.clear();
        fBackend.MouseDown(fWnd, RV_Point(10, 10), c.toolkitButton, c.modifiers);
        // A press with no movement already counts as dragging, and it is looked up by the
        // translated code, not the toolkit's number.
        EXPECT_TRUE(fWnd->IsMouseDragging(static_cast<unsigned>(c.button))) << c.name;
        fBackend.MouseUp(fWnd, RV_Point(10, 10), c.toolkitButton, c.modifiers);
        EXPECT_FALSE(fWnd->IsMouseDragging(0)) << c.name;
        const auto downs = Calls("view", "down");
        ASSERT_EQ(downs.size(), 1u) << c.name;
        EXPECT_EQ(downs[0].value, c.button) << c.name;
        EXPECT_EQ(downs[0].modifiers, c.modifiers) << c.name;
    }
}

TEST_F(EventTest, WheelEventsCarryTheirSign)
{
    // The size of the delta is dropped and its sign kept: -3 arrives as -1 and 2 as 1. The
    // handler's argument and the message's wheelDistance must agree on this.
    fBackend.MouseWheel(fWnd, RV_Point(10, 10), -3);
    fBackend.MouseWheel(fWnd, RV_Point(10, 10), 2, 0);  // no axis counts as vertical
    fBackend.MouseWheel(fWnd, RV_Point(10, 10), 1, 2);  // horizontal: ignored
    fBackend.MouseWheel(fWnd, RV_Point(10, 10), 0);     // no delta: ignored
    const auto wheels = Calls("view", "wheel");
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].value, -1);
    EXPECT_EQ(wheels[1].value, 1);
    EXPECT_EQ(fView->fWheelMessages, (std::vector<float>{-1.0f, 1.0f}));
}

TEST_F(EventTest, MouseEventsOfAnInactiveWindowAreDropped)
{
    // The whole log has to stay empty, so deactivating the window must not add an entry of its own
    // either.
    Headless(fWnd)->SetActive(false);
    Click(RV_Point(10, 10));
    EXPECT_TRUE(fLog.empty());
}

TEST_F(EventTest, PressureIsScaledIntoItsRange)
{
    struct Probe : RV_View {
        Probe() : RV_View(3) { SetShape(200, 200); }
        void OnMouseDown(RV_Point, unsigned, unsigned, RV_Message* message) override
        {
            // Assigned on each press, so an event without pressure turns has back to false even
            // after earlier presses that had it.
            has = message->Get("pressure", &pressure);
        }
        float pressure = -1;
        bool has = false;
    };
    Probe* probe = new Probe;
    fLayer->AddChild(probe);  // on top of the list order: the first view wins
    fLayer->RemoveChild(fView);
    // RemoveChild hands the view back to the test, which then has to delete it.
    delete fView;
    fView = nullptr;
    // Pairs of the value sent and the value expected. 32768 / 65535 is about 0.500008, within the
    // tolerance of 0.5, while 3 and -1 lie outside 0 to 1 and are clamped to the nearer end.
    const float cases[][2] = {{1.0f, 1.0f}, {32768.0f / 65535.0f, 0.5f}, {3.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& c : cases) {
        // Built by hand because the plain MouseDown call supplies no pressure. The has... flags
        // mark which fields are filled in, so each must be set along with its value.
        RVi_WindowEvent down(RVi_WindowEvent::kMouseDown);
        down.hasWhere = true;
        down.where = RV_Point(5, 5);
        down.hasPressure = true;
        down.pressure = c[0];
        fBackend.SendEvent(fWnd, &down);
        // Releases the button so that the next case starts with a fresh press.
        fBackend.MouseUp(fWnd, RV_Point(5, 5));
        EXPECT_TRUE(probe->has);
        EXPECT_NEAR(probe->pressure, c[1], 1e-4);
    }
    fBackend.MouseDown(fWnd, RV_Point(5, 5));
    EXPECT_FALSE(probe->has);  // a mouse without a tablet gives none
    fBackend.MouseUp(fWnd, RV_Point(5, 5));
}

TEST_F(EventTest, AMouseUpFollowsAtOnceWhenAViewAsksForIt)
{
    struct Asking : RecordingView {
        using RecordingView::RecordingView;
        void OnMouseDown(RV_Point where, unsigned button, unsigned modifiers, RV_Message* m) override
        {
            RecordingView::OnMouseDown(where, button, modifiers, m);
            // The request is made while the window is still handling the press. The base handler
            // has run by then, so the press is logged before the release that follows.
            if (Window()->CurrentlyProcessingMouseDownEvent())
                Window()->SendMouseUpAfterMouseDown(true);
        }
    };
    Asking* view = new Asking("asking", &fLog, RV_Rect(0, 0, 199, 199));
    fLayer->RemoveChild(fView);
    delete fView;
    fView = nullptr;
    fLayer->AddChild(view);
    // No MouseUp is sent in this test, so the logged release can come only from the window itself.
    // Afterwards neither a drag nor a pending release may be left over.
    fBackend.MouseDown(fWnd, RV_Point(7, 8));
    EXPECT_EQ(Calls("asking", "up").size(), 1u);
    EXPECT_FALSE(fWnd->IsMouseDragging(0));
    EXPECT_FALSE(fWnd->IsMouseUpPending());
}

TEST_F(EventTest, AMessageDragDropsOnTheTopLayerAtTheMouseUp)
{
    RV_Message dragged(77);
    fBackend.MouseDown(fWnd, RV_Point(10, 10));
    // The drag starts while the button is held, and the release is what ends it and delivers the
    // message.
    fWnd->BeginDrag(&dragged);
    fBackend.MouseUp(fWnd, RV_Point(30, 40));
    const auto drops = Calls("view", "msgdrop");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].value, 77);
    // Layer and view both sit at (0, 0), so the view's coordinates equal the window's here.
    EXPECT_EQ(drops[0].where, RV_Point(30, 40));
}

// ---------------------------------------------------------------------------------------------
// Layers: capture, outside clicks, owners and palettes
// ---------------------------------------------------------------------------------------------

TEST_F(EventTest, AClickOutsideAPopUpReachesTheLayerBelow)
{
    RecordingLayer* popup = new RecordingLayer("popup", &fLog, RV_Rect(100, 100, 149, 149));
    popup->fRemoveOnOutside = true;
    fWnd->AddLayer(popup);
    // Lies outside the pop-up, which covers (100, 100) to (149, 149), but inside the full-size
    // layer beneath it.
    fBackend.MouseDown(fWnd, RV_Point(20, 30));
    ASSERT_GE(fLog.size(), 2u);
    EXPECT_EQ(fLog[0].who, "popup");
    EXPECT_EQ(fLog[0].what, "outside");
    // Window point minus the pop-up's corner: 20 - 100 = -80 and 30 - 100 = -70.
    EXPECT_EQ(fLog[0].where, RV_Point(-80, -70));
    // The pop-up was asked first but does not capture the mouse; the layer below takes the press
    // and holds the capture until the release.
    EXPECT_EQ(fWnd->MouseLayer(), fLayer);
    EXPECT_EQ(Calls("layer", "layerdown").size(), 1u);
    EXPECT_EQ(fWnd->CountLayers(), 1);  // the pop-up took itself away
    fBackend.MouseUp(fWnd, RV_Point(20, 30));
    EXPECT_EQ(fWnd->MouseLayer(), nullptr);
    // The pop-up removed itself from the window, which therefore no longer owns it.
    delete popup;
}

TEST_F(EventTest, TheCaptureLayerGetsTheMovesAndTheRelease)
{
    RecordingLayer* upper = new RecordingLayer("upper", &fLog, RV_Rect(100, 0, 199, 99));
    RecordingView* upperView = new RecordingView("upperview", &fLog, RV_Rect(0, 0, 99, 99));
    upper->AddChild(upperView);
    fWnd->AddLayer(upper);
    // The upper layer covers x from 100 and y up to 99, so this press misses it and the lower
    // layer gets the capture.
    fBackend.MouseDown(fWnd, RV_Point(10, 150));  // lower layer
    fBackend.MouseMove(fWnd, RV_Point(150, 50));  // over the upper layer
    fBackend.MouseUp(fWnd, RV_Point(150, 50));
    const auto moves = Calls("view", "move");
    ASSERT_EQ(moves.size(), 1u);
    // The point lies over the upper layer, yet it goes to the view where the press began.
    EXPECT_EQ(moves[0].where, RV_Point(150, 50));
    EXPECT_EQ(Calls("view", "up").size(), 1u);
    EXPECT_TRUE(Calls("upperview", "up").empty());
    // Without a press the upper layer hears of moves over it and stops the search.
    fLog.clear();
    fBackend.MouseMove(fWnd, RV_Point(150, 50));
    EXPECT_EQ(Calls("upperview", "move").size(), 1u);
    EXPECT_TRUE(Calls("view", "move").empty());
}

// A press in the palette is also reported to its owner, at a point outside all of the owner's
// layers, so that things there can react to an outside click.
TEST_F(EventTest, APaletteClickFirstClicksOutsideEverythingOfItsOwner)
{
    RV_Wnd* palette = NewWindow(RV_Rect(300, 0, 399, 99), 5, fWnd);
    RV_Layer* layer = new RV_Layer(3);
    layer->SetShape(100, 100);
    palette->AddLayer(layer);
    palette->Show();
    fBackend.MouseDown(palette, RV_Point(5, 5));
    fBackend.MouseUp(palette, RV_Point(5, 5));
    const auto owner = Calls("layer", "layerdown");
    ASSERT_TRUE(owner.empty());  // (-100, -100) lies in no layer
    // With no layer hit, the mouse position is the evidence that the owner got the click. The
    // check after it shows that the owner is not left with a button held down.
    EXPECT_EQ(fWnd->MousePt(), RV_Point(-100, -100));
    EXPECT_FALSE(fWnd->IsMouseDragging(0));
}

TEST_F(EventTest, PalettesPassShortcutsAndUnfocusedKeysToTheirOwner)
{
    RV_Wnd* palette = NewWindow(RV_Rect(300, 0, 399, 99), 5, fWnd);
    // Kept apart from fLog so that keys seen by the palette's field are not mixed with those seen
    // by the owner.
    CallLog paletteLog;
    RV_Layer* layer = new RV_Layer(3);
    layer->SetShape(100, 100);
    RecordingView* field = new RecordingView("field", &paletteLog, RV_Rect(0, 0, 99, 19));
    field->fAcceptsFocus = true;
    layer->AddChild(field);
    palette->AddLayer(layer);
    // Takes the focus away from the owner's view, as there is one focus across both windows. That
    // is why the owner's side is measured at its layer.
    field->Focus(true);

    struct Case {
        const char* name;
        unsigned character;
        unsigned modifiers;
        bool reachesOwner;
    };
    const Case cases[] = {
        {"command-C stays in the field", 'c', 2, false},
        {"command-S goes on", 's', 2, true},
        {"option-V stays", 'V', 4, false},
        {"plain typing stays", 'q', 0, false},
    };
    for (const Case& c : cases) {
        fLog.clear();
        paletteLog.clear();
        fBackend.KeyDown(palette, c.character, c.modifiers);
        // The field hears the key in all four cases, including the one that goes on to the owner
        // as well.
        EXPECT_EQ(paletteLog.size(), 1u) << c.name;
        // The owner's top layer hears of it (its view lost the one focus to the palette's field).
        EXPECT_EQ(Calls("layer", "layerkey").size(), c.reachesOwner ? 1u : 0u) << c.name;
    }
    EXPECT_FALSE(fView->IsFocused());
    field->Focus(false);
    fLog.clear();
    // The same plain key stayed in the field in the last case above; with nothing focused in the
    // palette it now goes to the owner.
    fBackend.KeyDown(palette, 'q');
    EXPECT_EQ(Calls("layer", "layerkey").size(), 1u);  // no focus view in the palette
}

TEST_F(EventTest, AKeyThatRemovesTheTopLayerIsNotForwarded)
{
    RV_Wnd* palette = NewWindow(RV_Rect(300, 0, 399, 99), 6, fWnd);
    // A plain layer beneath the pop-up, so the palette still has a layer once the pop-up has
    // removed itself.
    palette->AddLayer(new RV_Layer(3));
    RecordingLayer* popup = new RecordingLayer("popup", &fLog, RV_Rect(0, 0, 49, 49));
    popup->fRemoveOnKey = true;
    palette->AddLayer(popup);
    fBackend.KeyDown(palette, 27);
    EXPECT_EQ(palette->CountLayers(), 1);
    // The palette has no focus view, so an unhandled key would go on to the owner. Because the top
    // layer went away while handling it, the key counts as used up and stops there.
    EXPECT_TRUE(Calls("view", "key").empty());
    delete popup;
}

// ---------------------------------------------------------------------------------------------
// Commands, drops and the minimum size
// ---------------------------------------------------------------------------------------------

TEST_F(EventTest, ApplicationCommandsBecomeFrameworkCodes)
{
    struct Codes : RV_Wnd {
        Codes() : RV_Wnd("c", RV_Rect(0, 0, 99, 99), false, 0, nullptr) {}
        // Records the code without calling RV_Wnd, so the commands, quit among them, have no
        // further effect on the test.
        void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
        std::vector<int> codes;
    };
    Codes* wnd = new Codes;
    // This window is not made by NewWindow, so the test enters it in the fixture's list itself, by
    // serial and not by pointer.
    fWindows.push_back(wnd->Serial());
    EXPECT_EQ(fBackend.Command(wnd, 0x61626F75) /* 'abou' */, 0);
    EXPECT_EQ(fBackend.Command(wnd, 0x70726566) /* 'pref' */, 0);
    EXPECT_EQ(fBackend.Command(wnd, 0x71756974) /* 'quit' */, 0);
    // Three commands give three messages in the order sent. Each also returned 0, the answer for a
    // handled command, unlike the unknown one below.
    EXPECT_EQ(wnd->codes, (std::vector<int>{-1009, -1010, -1008}));

    // The bar becomes a child of the layer first and is then named as its menu bar.
    RV_View* bar = new RV_View(3);
    fLayer->AddChild(bar);
    fLayer->AddMenuBar(bar);
    // Other commands go to the menu layer, and on from there (not handled by the toolkit's rules).
    EXPECT_EQ(fBackend.Command(wnd, 4242), RVi_kEventNotHandled);
}

TEST_F(EventTest, TheMinimumSizeComesFromTheWindow)
{
    // A query, not a notification: the answer is written back into the event, so the test reads it
    // from there after sending.
    RVi_WindowEvent query(RVi_WindowEvent::kMinimumSize);
    EXPECT_EQ(fBackend.SendEvent(fWnd, &query), 0);
    EXPECT_EQ(query.minimumSize, RV_Point(64, 8));
}

TEST_F(EventTest, DroppedFilesArriveInOrderAtTheMouse)
{
    // DropFiles takes no position, so the drop point comes from the backend's current mouse
    // position and has to be set first.
    Headless(fWnd)->SetMousePosition(RV_Point(12, 34));
    fBackend.DropFiles(fWnd, {RV_String("/a"), RV_String("/b"), RV_String("/c")});
    EXPECT_EQ(fView->fDrops, (std::vector<std::string>{"/a", "/b", "/c"}));
    const auto drops = Calls("view", "drop");
    // One call per file, not one for the whole group. The last is checked for its position to show
    // that later files get the mouse point too.
    ASSERT_EQ(drops.size(), 3u);
    EXPECT_EQ(drops[2].where, RV_Point(12, 34));
}
