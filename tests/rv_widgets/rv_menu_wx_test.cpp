// Menus, the menu bar and palettes on a real X server (run under xvfb-run): synthetic input presses a
// bar title, drags onto an item and releases it, types a Ctrl shortcut into a focused edit field, and
// floats a palette into a window of its own; what the server shows is read back.
#include "rv_widgets/rv_menu.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_dockingwnd.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/rv_widgets/rv_menu_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <wx/uiaction.h>
#include <wx/wx.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_platform/rv_wx_fixture.h"

namespace {

// The codes differ so that the log tells which item was chosen.
constexpr int kNew = 101;
constexpr int kOpen = 102;
constexpr int kQuit = 103;

// A view that fills itself with one colour.
class ColourView : public RV_View {
public:
    ColourView(int width, int height, rgb_color colour) : RV_View(15), fColour(colour)
    {
        SetShape(width, height);
    }
    void InitBackground() override
    {
        // Without a graphics object the fill is skipped, but the base class still gets its call.
        // EndDraw closes the drawing begun here before that call.
        if (RV_Graphics* g = ViewGraphics()) {
            g->SetColor(fColour);
            g->FillRect(Bounds());
            g->EndDraw();
        }
        RV_View::InitBackground();
    }
    rgb_color fColour;
};

// A palette whose content is one coloured view.
class ColourPalette : public RV_DockingView {
public:
    // The rectangle includes its last pixels, so it is 160 by 120, the size of the one child that
    // fills it. The name "SwatchWnd" is also the start of the preference key that holds the
    // floating window's place.
    ColourPalette(RV_Wnd* owner, rgb_color colour)
        : RV_DockingView("Swatches", RV_Rect(600, 100, 759, 219), false, 5, owner, "SwatchWnd")
    {
        AddChild(new ColourView(160, 120, colour));
    }
};

bool SameRGB(const RV_BaseImage& image, int x, int y, rgb_color c)
{
    // Bytes 1 to 3 of a pixel are red, green and blue; byte 0 is not compared. The cast is there
    // because the image comes in as const, and the pixel is only read.
    const uint8_t* p = const_cast<RV_BaseImage&>(image).PixelPtr(x, y);
    return p[1] == c.r && p[2] == c.g && p[3] == c.b;
}

// The top-level X window titled title, or 0; its top-left corner on the root window in *where.
Window FindTopLevel(Display* display, const char* title, RV_Point* where)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // This lists direct children of the root window, which is where top-level windows sit as long
    // as no window manager puts them into frames. On failure *where stays as it was.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        // The name is checked for null before strcmp sees it, and a window that is not viewable is
        // passed over even if its title fits.
        if (XFetchName(display, children[i], &name) && name && strcmp(name, title) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            found = children[i];
            int x = 0, y = 0;
            Window child = 0;
            // Translating the window's own (0, 0) gives its corner on the root window, whatever
            // its parent is.
            XTranslateCoordinates(display, found, root, 0, 0, &x, &y, &child);
            *where = RV_Point(x, y);
        }
        // Xlib hands over the name and, below, the child list; both are freed here whether or not
        // the window matched.
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

// The main window: a menu bar ("File": New Ctrl+N, Open Ctrl+O, a separator, Quit) over a text field.
class MenuWxTest : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        // A skipped test builds nothing, so the pointers stay null and the serial 0, which
        // TearDown has to cope with.
        if (IsSkipped())
            return;
        fWnd = new RV_Wnd("Velmora menus", RV_Rect(100, 100, 499, 399), false, 0, nullptr);
        fSerial = fWnd->Serial();
        fLayer = new MenuHostLayer;
        fLayer->SetShape(400, 300);
        fBar = new RV_MenuBar;
        fFile = new RV_Menu("File");
        fFile->AddItem("New", 'N', kNew, 0);
        fFile->AddItem("Open", 'O', kOpen, 0);
        // A null label makes the separator; it takes an index like any item, so Quit is item 3.
        fFile->AddItem(nullptr, 0, 0, 0);
        fFile->AddItem("Quit", 'Q', kQuit, 0);
        fBar->AddMenu(fFile);
        fLayer->AddChild(fBar);
        fLayer->AddMenuBar(fBar);
        fField = new RV_TextControl(200, "", 9, FIELD_TEXT, 3);
        fField->SetLocation(20, 120);
        fLayer->AddChild(fField);
        fWnd->AddLayer(fLayer);
        fWnd->Show();
        Settle(0.5);
    }
    void TearDown() override
    {
        // Looked up by serial and not through fWnd, because a window that has already closed is no
        // longer found and the pointer would dangle.
        if (RV_Wnd* wnd = RV_Wnd::FromSerial(fSerial))
            wnd->CloseWindow();
        if (gWx)
            Settle(0.1);
    }
    // From window coordinates to screen coordinates, which the input simulator needs: with the
    // content at (100, 100), the point (40, 130) becomes (140, 230).
    RV_Point Global(int x, int y) const
    {
        const RV_Rect content = fWnd->GlobalContent();
        return RV_Point(content.left + x, content.top + y);
    }
    void MoveTo(wxUIActionSimulator& input, RV_Point window)
    {
        const RV_Point p = Global(window.x, window.y);
        input.MouseMove(p.x, p.y);
        Settle(0.05);
    }

    RV_Wnd* fWnd = nullptr;
    uint64_t fSerial = 0;
    MenuHostLayer* fLayer = nullptr;
    RV_MenuBar* fBar = nullptr;
    RV_Menu* fFile = nullptr;
    RV_TextControl* fField = nullptr;
};

}  // namespace

TEST_F(MenuWxTest, APressOnATitleDrawsItsMenuAndAReleaseOnAnItemSendsItsCodeOnce)
{
    wxUIActionSimulator input;
    RV_BaseImage before;
    // Taken before the press, as the picture the window must return to once the menu has closed.
    ASSERT_TRUE(ReadScreen(fWnd->GlobalContent(), &before));

    const RV_Rect title = fBar->MenuRect(0);
    MoveTo(input, RV_Point(title.left + title.Width() / 2, title.top + title.Height() / 2));
    // The button stays down from here through the drag until MouseUp below, so press, drag and
    // release are one gesture.
    input.MouseDown();
    ASSERT_TRUE(RunUntil([&] { return fFile->IsShown(); }));
    EXPECT_EQ(fFile->Frame().left, title.left);
    EXPECT_EQ(fFile->Frame().top, title.bottom);

    // Drag onto Open: it is drawn selected, New is not.
    MoveTo(input, ItemPoint(fFile, 1));
    ASSERT_TRUE(RunUntil([&] { return fFile->Highlighted() == 1; }));
    Settle(0.2);
    RV_BaseImage open;
    ASSERT_TRUE(ReadScreen(fWnd->GlobalContent(), &open));
    const RV_Rect openRect = fFile->ItemRect(1);
    const RV_Rect newRect = fFile->ItemRect(0);
    const int left = fFile->Frame().left;
    const int top = fFile->Frame().top;
    // The picture starts at the content's corner, so menu frame plus item rectangle gives the
    // pixel directly. Four pixels in from the left is clear of the label.
    EXPECT_TRUE(SameRGB(open, left + openRect.left + 4, top + openRect.top + openRect.Height() / 2,
                        RV_ColorOps::Selection));
    EXPECT_TRUE(SameRGB(open, left + newRect.left + 4, top + newRect.top + newRect.Height() / 2,
                        RV_ColorOps::WidgetFill));

    // Released after the quick-click time: one code, after the blink, and the pixels come back.
    Settle(0.5);
    input.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return !fFile->IsShown(); }));
    Settle(0.3);
    // The test sets no handler on the menu, so the code ends up at the window's main layer, and
    // exactly once.
    EXPECT_EQ(fLayer->codes, std::vector<int>{kOpen});
    RV_BaseImage after;
    ASSERT_TRUE(ReadScreen(fWnd->GlobalContent(), &after));
    const RV_Rect menu = fFile->Frame();
    // Counts differing pixel rows within the menu's area, at 4 bytes a pixel. The closed menu
    // still knows its last frame.
    int changed = 0;
    for (int y = menu.top; y <= menu.bottom; ++y) {
        if (memcmp(before.PixelPtr(menu.left, y), after.PixelPtr(menu.left, y), menu.Width() * 4) != 0)
            ++changed;
    }
    EXPECT_EQ(changed, 0);
}

TEST_F(MenuWxTest, CtrlNSendsNewsCodeAndTheFocusedFieldGetsNoN)
{
    wxUIActionSimulator input;
    // This point lies inside the field, which starts at (20, 120).
    MoveTo(input, RV_Point(40, 130));
    input.MouseClick();
    // The native control appears only after the click, and the typed text needs it, so the test
    // waits for it.
    ASSERT_TRUE(RunUntil([&] { return fField->NativeControl() != nullptr; }));
    Settle(0.2);
    // Typed first so that a shortcut leaking into the field would show as "abn"; it also proves
    // that the field receives keys at all.
    input.Text("ab");
    Settle(0.2);
    input.Char('n', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([&] { return !fLayer->codes.empty(); }));
    // A second code or a late letter gets time to arrive before the checks.
    Settle(0.2);
    EXPECT_EQ(fLayer->codes, std::vector<int>{kNew});
    EXPECT_STREQ(fField->Value(), "ab");
}

TEST_F(MenuWxTest, AFloatedPaletteIsASecondXWindowAtItsStoredPlace)
{
    RV_App app("Velmora", "8.0.1", false);
    // Stored before Float, which takes the window's place from it. The value differs from the
    // palette's own corner (600, 100), so the test can tell which of the two was used.
    app.Prefs()->Set("SwatchWnd_location", RV_Point(650, 120));
    const rgb_color colour = RV_ColorOps::RgbColor(30, 160, 90, 255);
    ColourPalette* palette = new ColourPalette(fWnd, colour);
    palette->Float();
    ASSERT_TRUE(palette->IsFloating());
    // Kept because the floating window can no longer be asked once the palette is closed; at the
    // end the serial must find nothing.
    const uint64_t serial = palette->FloatingWindow()->Serial();
    Settle(0.5);
    const RV_Rect content = palette->FloatingWindow()->GlobalContent();
    EXPECT_EQ(RV_Point(content.left, content.top), RV_Point(650, 120));

    // A connection of its own asks the server directly, independent of what the toolkit believes
    // about its windows.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    RV_Point mainAt, paletteAt;
    const Window mainWindow = FindTopLevel(display, "Velmora menus", &mainAt);
    const Window paletteWindow = FindTopLevel(display, "Swatches", &paletteAt);
    // Closed before the checks, since a failing ASSERT returns at once and would leave it open.
    XCloseDisplay(display);
    EXPECT_NE(mainWindow, 0u);
    ASSERT_NE(paletteWindow, 0u);
    EXPECT_NE(mainWindow, paletteWindow);
    EXPECT_EQ(paletteAt, RV_Point(650, 120));

    RV_BaseImage shown;
    ASSERT_TRUE(ReadScreen(content, &shown));
    // (80, 60) is the middle of the 160 by 120 content, well away from its edges.
    EXPECT_TRUE(SameRGB(shown, 80, 60, colour));

    palette->CloseWindow();
    Settle(0.1);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
}
