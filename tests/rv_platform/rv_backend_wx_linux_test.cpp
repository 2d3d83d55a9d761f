// The wx backend on a real X server (run under xvfb-run): pixels read back from the server, posting
// from a worker, timers and modal loops, synthetic input and the X clipboard.
#include "rv_platform/rv_backend_wx.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_thread.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <wx/uiaction.h>
#include <wx/wx.h>

// Last: its Xlib macros (None, AnyButton, ...) would hide names of the headers above.
#include "tests/rv_platform/rv_wx_fixture.h"

#include <X11/Xatom.h>

namespace {

// The call runs while globals are being initialised, ahead of the tests; GoogleTest then owns the
// environment and deletes it. The constant exists to hold the result of that call.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "rv_platform_gui_tests", [] { RV_ImageIo::InitImageLoader(); }, [] { RV_ImageIo::ExitImageLoader(); }));

// A view that fills itself with one colour and records what reaches it.
class Swatch : public SolidView {
public:
    Swatch(RV_Rect frame, rgb_color colour) : SolidView(3, colour)
    {
        SetLocation(frame.left, frame.top);
        // A frame includes its last row and column: from 20 to 119 is a width of 100.
        SetShape(frame.Width(), frame.Height());
    }
    void OnMouseDown(RV_Point where, unsigned button, unsigned, RV_Message*) override
    {
        // Recorded in the view's own coordinates, which lets a test check the way from screen to
        // window to view.
        downs.push_back(where);
        buttons.push_back(button);
    }
    void OnMouseUp(RV_Point, unsigned, unsigned, RV_Message*) override { ++ups; }
    void OnKeyDown(int key, unsigned modifiers) override
    {
        keys.push_back(key);
        keyModifiers.push_back(modifiers);
    }
    // Lets a click or Focus give this view the keyboard, which the key tests depend on.
    bool AcceptsFocus() override { return true; }

    std::vector<RV_Point> downs;
    std::vector<unsigned> buttons;
    int ups = 0;
    std::vector<int> keys;
    std::vector<unsigned> keyModifiers;
};

// The window's test scene: a grey layer with three coloured views.
struct Scene {
    RV_Wnd* wnd = nullptr;
    Swatch* red = nullptr;
    Swatch* green = nullptr;
    Swatch* blue = nullptr;

    explicit Scene(RV_Rect content)
    {
        wnd = new RV_Wnd("Velmora test window", content, false, 0, nullptr);
        RV_Layer* layer = new RV_Layer(15);
        // The layer has the size of the content but the origin (0, 0), so the children are placed
        // relative to the window and not to the screen.
        layer->SetShape(content.Width(), content.Height());
        red = new Swatch(RV_Rect(20, 20, 119, 99), RV_ColorOps::RgbColor(220, 40, 40, 255));
        green = new Swatch(RV_Rect(140, 20, 239, 99), RV_ColorOps::RgbColor(40, 180, 70, 255));
        blue = new Swatch(RV_Rect(20, 120, 239, 179), RV_ColorOps::RgbColor(40, 80, 220, 255));
        layer->AddChild(red);
        layer->AddChild(green);
        layer->AddChild(blue);
        wnd->AddLayer(layer);
        wnd->Show();
    }
    ~Scene()
    {
        if (RV_Wnd::FromSerial(serial()))
            wnd->CloseWindow();
        Settle(0.1);
    }
    uint64_t serial() const { return wnd->Serial(); }
};

// Lets the window show, then clicks the green view at its point (30, 12), window (170, 32); true
// once the button-up has reached it.
bool ClickTheGreenView(Scene& scene, wxUIActionSimulator& input)
{
    Settle(0.5);
    const RV_Rect content = scene.wnd->GlobalContent();
    // The simulator works in screen coordinates, hence the content's corner is added. The green
    // view starts at (140, 20), which makes its point (30, 12) the window's (170, 32).
    input.MouseMove(content.left + 170, content.top + 32);
    // Gives the pointer's move time to be handled before the press arrives.
    Settle(0.1);
    input.MouseClick();
    return RunUntil([&] { return scene.green->ups > 0; });
}

// Compares red, green and blue of the read-back pixels with the window's surface; returns the number
// of pixels that differ.
int CountDifferences(RV_Wnd* wnd, const RV_BaseImage& screen)
{
    RVi_PlatformWindow* platform = wnd->PlatformWindow();
    // Held until the function returns, so that no other thread draws into the surface while it is
    // compared.
    auto lock = platform->LockSurface();
    const RV_BaseImage& surface = platform->Surface();
    int differ = 0;
    // The size of the read-back image sets the range, so the surface must be at least as large.
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) {
            const uint8_t* a = surface.PixelPtr(x, y);
            const uint8_t* b = screen.PixelPtr(x, y);
            // Byte 0 is alpha and is left out. The expression is a bool, so a pixel adds 1 at
            // most, even if all three colours differ.
            differ += a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
        }
    }
    return differ;
}

// The CLIPBOARD selection as UTF-8, asked of the X server by a client of its own (the owner, this
// process's main thread, must keep its event loop running meanwhile).
std::string ReadClipboardElsewhere()
{
    // A connection of its own makes this a separate client to the server, so the text really
    // travels through the selection protocol.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return "<no display>";
    // Never mapped; the window merely has to exist, as the selection's owner puts the answer into
    // one of its properties.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "RV_PASTE", False);
    // This is just a request. The answer comes later as a SelectionNotify event, and the request
    // itself may wait in Xlib's buffer until it is flushed.
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);
    std::string text = "<no answer>";
    // Five seconds in microseconds. If no answer comes by then, text still reads "<no answer>" and
    // the caller's comparison shows it.
    const uint64_t end = RVi_Microseconds() + 5000000;
    while (RVi_Microseconds() < end) {
        // XNextEvent would block on an empty queue and the deadline would never be looked at, so
        // the queue is checked first.
        if (XPending(display) == 0) {
            RV_Snooze(10);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionNotify)
            continue;
        // With None as the property, the owner is missing or cannot supply UTF-8.
        if (event.xselection.property == None) {
            text = "<refused>";
            break;
        }
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so 1 << 20 allows 4 MB. The data is left on the
        // window, which is destroyed shortly after.
        XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &count, &after, &data);
        // The length comes from count and not from a terminator. For text in 8-bit format it is
        // the number of bytes.
        text.assign(reinterpret_cast<char*>(data), count);
        // Xlib allocated the buffer, so it has to be released with XFree.
        XFree(data);
        break;
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return text;
}

using WxBackendTest = WxTest;

}  // namespace

TEST_F(WxBackendTest, TheScreenShowsTheWindowsSurface)
{
    Scene scene(RV_Rect(60, 80, 319, 279));
    ASSERT_TRUE(RunUntil([&] { return scene.wnd->PlatformWindow()->IsVisible(); }));
    Settle(0.5);
    const RV_Rect content = scene.wnd->GlobalContent();
    // Both edges count: 319 - 60 + 1 = 260, and likewise 279 - 80 + 1 = 200.
    EXPECT_EQ(content.Width(), 260);
    EXPECT_EQ(content.Height(), 200);
    RV_BaseImage screen;
    // Stays -1 if the screen can never be read, so that this case fails the check for 0 as well.
    int differ = -1;
    // The first paints may still be on their way.
    RunUntil([&] {
        if (!ReadScreen(content, &screen))
            return false;
        differ = CountDifferences(scene.wnd, screen);
        return differ == 0;
    });
    EXPECT_EQ(differ, 0);
    // The scene as the screen shows it.
    EXPECT_EQ(screen.PixelPtr(50, 50)[1], 220);
    EXPECT_EQ(screen.PixelPtr(150, 50)[2], 180);
    EXPECT_EQ(screen.PixelPtr(100, 150)[3], 220);
    EXPECT_EQ(screen.PixelPtr(5, 5)[1], RV_ColorOps::WindowBackground.r);
}

TEST_F(WxBackendTest, AWorkersDrawingReachesTheScreen)
{
    Scene scene(RV_Rect(400, 80, 659, 279));
    Settle(0.3);
    std::thread worker([&] {
        // A worker holds the window lock while it draws; the main thread paints.
        ASSERT_TRUE(scene.wnd->Lock(5000));
        scene.red->fColour = RV_ColorOps::RgbColor(250, 200, 10, 255);
        scene.red->OnDraw();
        scene.wnd->Unlock();
    });
    // The main thread handles no events while it waits here, so the worker's locking and drawing
    // must work without its help. The painting follows in RunUntil.
    worker.join();
    const RV_Rect content = scene.wnd->GlobalContent();
    RV_BaseImage screen;
    // The byte looked at is green: 40 in the old colour and 200 in the new one, so the old picture
    // cannot pass.
    const bool shown =
        RunUntil([&] { return ReadScreen(content, &screen) && screen.PixelPtr(50, 50)[2] == 200; });
    EXPECT_TRUE(shown);
}

TEST_F(WxBackendTest, AMessagePostedFromAWorkerArrivesOnTheMainThread)
{
    struct Receiver : RV_Wnd {
        Receiver() : RV_Wnd("post", RV_Rect(0, 0, 99, 99), false, 0, nullptr) {}
        void HandleMessage(RV_Message* message) override
        {
            code = message->what;
            thread = std::this_thread::get_id();
            // Copied into the window's own string, because the message does not last beyond its
            // handling.
            message->Get("text", &text);
        }
        int code = 0;
        std::thread::id thread;
        RV_String text;
    };
    Receiver* wnd = new Receiver;
    std::thread worker([wnd] {
        RV_Message* message = new RV_Message(4711);
        message->Set("text", "from a worker");
        wnd->PostMessageToQueue(message);
    });
    // The worker has ended before any event is handled, so the message must wait in the queue
    // without its sender.
    worker.join();
    EXPECT_TRUE(RunUntil([&] { return wnd->code != 0; }));
    EXPECT_EQ(wnd->code, 4711);
    // The handler noted the thread it ran on. It must be the one running this test, not the worker
    // that posted.
    EXPECT_EQ(wnd->thread, std::this_thread::get_id());
    EXPECT_EQ(wnd->text, "from a worker");
    wnd->CloseWindow();
}

TEST_F(WxBackendTest, ATimerTicksAndEndsAModalLoop)
{
    Scene scene(RV_Rect(100, 400, 359, 599));
    struct Ender : RV_Handler {
        RV_Wnd* wnd = nullptr;
        int ticks = 0;
        void HandleMessage(RV_Message* message) override
        {
            // A timer's message carries the code given to SetTimer, 42 here. The third tick hands
            // it to EndModal, and DoModal returns it.
            if (++ticks == 3)
                wnd->EndModal(message->what, false);
        }
    } ender;
    ender.wnd = scene.wnd;
    const unsigned id = scene.wnd->SetTimer(0.05f, &ender, 42);
    ASSERT_NE(id, 0u);
    const double start = gWx->Now();
    EXPECT_EQ(scene.wnd->DoModal(false), 42);
    EXPECT_EQ(ender.ticks, 3);
    // Three ticks of 50 ms make 150 ms; the limit of 140 leaves some room for timer inaccuracy.
    EXPECT_GE(gWx->Now() - start, 0.14);
    // The timer still points to ender, which is destroyed before scene, so it has to be stopped
    // first.
    scene.wnd->KillTimer(id);
}

TEST_F(WxBackendTest, ASyntheticClickReachesTheViewUnderThePointer)
{
    Scene scene(RV_Rect(420, 400, 679, 599));
    wxUIActionSimulator input;
    EXPECT_TRUE(ClickTheGreenView(scene, input));
    // Exactly one press, in one view: a click delivered twice or also to the red neighbour fails
    // here.
    ASSERT_EQ(scene.green->downs.size(), 1u);
    EXPECT_EQ(scene.green->downs[0], RV_Point(30, 12));
    EXPECT_EQ(scene.green->buttons[0], 1u);
    EXPECT_TRUE(scene.red->downs.empty());
    EXPECT_TRUE(scene.green->IsFocused());
}

// Keys typed into the focused view reach it with their codes and modifiers.
TEST_F(WxBackendTest, SyntheticKeysReachTheFocusedView)
{
    Scene scene(RV_Rect(420, 400, 679, 599));
    wxUIActionSimulator input;
    // The click gives the green view the focus; without it the keys would have no known target.
    ASSERT_TRUE(ClickTheGreenView(scene, input));
    input.Char('k');
    input.Char(WXK_F5);
    input.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return scene.green->keys.size() >= 3; }));
    ASSERT_GE(scene.green->keys.size(), 3u);
    EXPECT_EQ(scene.green->keys[0], 'k');
    // Keys without a character arrive as the framework's own negative codes: F5 comes as -24, not
    // as the value of WXK_F5.
    EXPECT_EQ(scene.green->keys[1], -24);
    EXPECT_EQ(scene.green->keys[2], 's');
    // Ctrl+S comes as the plain letter with 2 as its modifiers, not as a control character.
    EXPECT_EQ(scene.green->keyModifiers[2], 2u);
    EXPECT_TRUE(scene.red->keys.empty());
}

TEST_F(WxBackendTest, TextGoesThroughTheXClipboard)
{
    Scene scene(RV_Rect(700, 80, 959, 279));
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // "\x9Fe" would be read as a single, too large value.
    const char* text =
        "abc Gr\xC3\xBC\xC3\x9F"
        "e";
    scene.wnd->CopyToOS(text);
    // Set by the reader as its last step and polled by the main thread, hence atomic. The string
    // itself is read after the join.
    std::atomic<bool> done{false};
    std::string elsewhere;
    std::thread reader([&] {
        elsewhere = ReadClipboardElsewhere();
        done = true;
    });
    // This thread owns the clipboard and must handle events to answer the reader's request;
    // joining at once would leave the reader without an answer. The limit of 10 is longer than the
    // reader's own five seconds.
    RunUntil([&] { return done.load(); }, 10);
    reader.join();
    EXPECT_EQ(elsewhere, text);
    // Pasting takes the other direction, back into the process that owns the text, and must return
    // the same UTF-8 bytes.
    const char* pasted = scene.wnd->PasteFromOS();
    ASSERT_NE(pasted, nullptr);
    EXPECT_STREQ(pasted, text);
}

// The native edit field: typing goes into it, Return goes to the window as a key.
TEST_F(WxBackendTest, TheEditFieldTakesTypingAndPassesReturnOn)
{
    Scene scene(RV_Rect(700, 400, 959, 599));
    Settle(0.5);
    // Names the view that is to receive the Return key which the field does not keep for itself.
    scene.green->Focus(true);
    RVi_TextFieldParams params;
    params.frame = RV_Rect(20, 120, 239, 139);
    params.text = "start";
    std::unique_ptr<RVi_NativeTextField> field = scene.wnd->PlatformWindow()->CreateTextField(params);
    ASSERT_NE(field, nullptr);
    Settle(0.2);
    wxUIActionSimulator input;
    // Moves the caret behind "start", so that the typed text is added at the end and gives "start
    // typed".
    input.Char(WXK_END);
    input.Text(" typed");
    input.Char(WXK_RETURN);
    RV_String text;
    EXPECT_TRUE(RunUntil([&] { return field->GetText(&text) && text == "start typed"; }));
    // Return takes another way than the letters and may arrive later, so it gets a wait of its
    // own.
    EXPECT_TRUE(RunUntil([&] { return !scene.green->keys.empty(); }));
    ASSERT_FALSE(scene.green->keys.empty());
    // The last key the view saw is Return, which the framework passes on as -1.
    EXPECT_EQ(scene.green->keys.back(), -1);
    field->SetText("replaced \xC3\xBC");
    // SetText replaces the whole text and can be read back at once, with no events handled in
    // between.
    EXPECT_TRUE(field->GetText(&text));
    EXPECT_STREQ(text, "replaced \xC3\xBC");
    // The field goes while its window still exists, and the short wait lets the events of its
    // removal be handled before the scene closes.
    field.reset();
    Settle(0.1);
}
