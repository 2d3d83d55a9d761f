// The editing window on a real X server (run under xvfb-run): the program's window and its title as
// the X server knows them, the bars and the viewport frame read back from the screen, and the
// viewport buttons and splitter worked with synthetic input.
#include "src/qurownd.h"

#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_toolbar.h"
#include "src/ctrlview.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/quroview.h"
#include "src/statusbar.h"
#include "tests/common/temp_folder.h"

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_platform/rv_wx_fixture.h"

extern char** environ;

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new WxEnvironment("src_gui_tests", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

// A top-level X window whose name is exactly title, searched from the root down; 0 when none.
Window FindNamedWindow(Display* display, Window under, const std::string& title)
{
    char* name = nullptr;
    if (XFetchName(display, under, &name) && name) {
        const bool same = title == name;
        XFree(name);
        if (same)
            return under;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = FindNamedWindow(display, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

bool WindowTitled(const std::string& title)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool found = FindNamedWindow(display, DefaultRootWindow(display), title) != 0;
    XCloseDisplay(display);
    return found;
}

bool SameRGB(const uint8_t* p, rgb_color c)
{
    return p[1] == c.r && p[2] == c.g && p[3] == c.b;
}

// The velmora program started with the display and private preference folders; stopped (by its
// process id) when the object goes.
class RunningProgram {
public:
    RunningProgram(const TempFolder& folder, const std::vector<std::string>& args)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + folder.File("config"));
        env.push_back("XDG_DATA_HOME=" + folder.File("data"));
        std::vector<std::string> argvText = {VELMORA_EXE};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argvText)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        if (posix_spawn(&fPid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            fPid = 0;
    }
    ~RunningProgram()
    {
        if (fPid <= 0)
            return;
        kill(fPid, SIGTERM);
        int status = 0;
        waitpid(fPid, &status, 0);
    }
    bool Started() const { return fPid > 0; }

private:
    pid_t fPid = 0;
};

// Polls the X server until a window has the title (seconds).
bool AppearsTitled(const std::string& title, double timeout)
{
    for (double waited = 0; waited < timeout; waited += 0.1) {
        if (WindowTitled(title))
            return true;
        RV_Snooze(100);
    }
    return false;
}

class AppWindowWxTest : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        if (IsSkipped())
            return;
        setenv("XDG_CONFIG_HOME", fFolder.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", fFolder.File("data").c_str(), 1);
        fApp = std::make_unique<Quro>();
    }
    void TearDown() override
    {
        if (fWnd && RV_Wnd::FromSerial(fSerial))
            fWnd->CloseWindow();
        if (gWx)
            Settle(0.1);
        fApp.reset();
        Quro::SetDefaultSettings();
    }
    QuroWnd* OpenWindow()
    {
        fWnd = new QuroWnd("");
        fSerial = fWnd->Serial();
        Settle(0.8);
        return fWnd;
    }
    // The window's content as the X server shows it.
    bool Screenshot(RV_BaseImage* image) { return ReadScreen(fWnd->GlobalContent(), image); }
    RV_Point ScreenPoint(RV_Point layerPoint) const
    {
        const RV_Rect content = fWnd->GlobalContent();
        return RV_Point(content.left + layerPoint.x, content.top + layerPoint.y);
    }

    TempFolder fFolder{"velmora-wx"};
    std::unique_ptr<Quro> fApp;
    QuroWnd* fWnd = nullptr;
    uint64_t fSerial = 0;
};

}  // namespace

// The program itself opens its window on the start-up document, or on the document it is given.
TEST_F(AppWindowWxTest, TheProgramOpensItsWindowTitledByTheDocument)
{
    {
        RunningProgram program(fFolder, {});
        ASSERT_TRUE(program.Started());
        EXPECT_TRUE(AppearsTitled("Untitled.vlmr - Velmora Pro", 10));
    }
    QuroWnd* wnd = OpenWindow();
    const std::string path = fFolder.File("x.vlmr");
    wnd->Doc()->SetPath(path.c_str());
    wnd->OnFileSave();
    {
        RunningProgram program(fFolder, {path});
        ASSERT_TRUE(program.Started());
        EXPECT_TRUE(AppearsTitled("x.vlmr - Velmora Pro", 10));
    }
}

// The bars and the viewport frame stand in the outline colour where the layout puts them; the
// side-by-side button splits the views with the gap's lines between them.
TEST_F(AppWindowWxTest, TheBarsAndTheViewportFrameShowWhereTheLayoutPutsThem)
{
    QuroWnd* wnd = OpenWindow();
    EXPECT_TRUE(WindowTitled("Untitled.vlmr - Velmora Pro"));
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(wnd->Doc()->CurFrame(), 1);
    MainLayer* main = wnd->GetMainLayer();
    const RV_Rect area = main->ViewportBounds();
    const rgb_color outline = RV_ColorOps::WidgetOutline;

    RV_BaseImage screen;
    ASSERT_TRUE(Screenshot(&screen));
    const int x = area.left + area.Width() / 3;
    // The frame one pixel around the viewport area: its top row, its bottom row (the control bar's
    // edge), and the top bar's own edge.
    EXPECT_TRUE(SameRGB(screen.PixelPtr(x, area.top - 1), outline));
    EXPECT_TRUE(SameRGB(screen.PixelPtr(x, area.bottom + 1), outline));
    EXPECT_TRUE(SameRGB(screen.PixelPtr(x, main->ToolOptionsBar()->Frame().bottom), outline));
    EXPECT_TRUE(SameRGB(screen.PixelPtr(x, main->ControlBar()->Frame().top), outline));

    // Side by side, through the viewport bar's second button.
    RV_ToolBar* bar = main->ViewportBar();
    RV_Rect cell;
    bar->GetButtonRect(1, &cell);
    RV_Rect frame = bar->LayerFrame();
    wxUIActionSimulator input;
    const RV_Point button = ScreenPoint(RV_Point(frame.left + cell.left + cell.Width() / 2, frame.top + cell.Height() / 2));
    input.MouseMove(button.x, button.y);
    Settle(0.1);
    input.MouseClick();
    ASSERT_TRUE(RunUntil([&] { return main->ViewportCount() == 2; }));
    Settle(0.5);
    const RV_Rect left = main->View(0)->Frame();
    const RV_Rect right = main->View(1)->Frame();
    EXPECT_EQ(left.right, area.left + area.Width() / 2 - 2);
    EXPECT_EQ(right.left - left.right - 1, 5);
    ASSERT_TRUE(Screenshot(&screen));
    const int y = area.top + area.Height() / 2;
    EXPECT_TRUE(SameRGB(screen.PixelPtr(left.right + 1, y), outline));
    EXPECT_TRUE(SameRGB(screen.PixelPtr(left.right + 2, y), RV_ColorOps::WidgetHighlight));
    EXPECT_TRUE(SameRGB(screen.PixelPtr(right.left - 2, y), RV_ColorOps::WidgetShadow));
    EXPECT_TRUE(SameRGB(screen.PixelPtr(right.left - 1, y), outline));

    // Dragged close to the left edge, the split lands at left + 62 and the gap's lines follow.
    const RV_Point from = ScreenPoint(RV_Point(left.right + 3, y));
    const RV_Point to = ScreenPoint(RV_Point(area.left + 10, y));
    input.MouseMove(from.x, from.y);
    Settle(0.1);
    input.MouseDown();
    Settle(0.1);
    input.MouseMove(to.x, to.y);
    Settle(0.1);
    input.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return !main->IsDragging(); }));
    Settle(0.5);
    EXPECT_EQ(main->View(0)->Frame().right, area.left + 61);
    ASSERT_TRUE(Screenshot(&screen));
    EXPECT_TRUE(SameRGB(screen.PixelPtr(area.left + 62, y), outline));
    EXPECT_TRUE(SameRGB(screen.PixelPtr(area.left + 66, y), outline));
}

// The status bar's left text never reaches into the right text: no text pixel lies in the 4 pixels
// before it, and without a right text none lies in the last 16 pixels of the bar.
TEST_F(AppWindowWxTest, TheStatusBarsLeftTextStopsBeforeTheRightText)
{
    QuroWnd* wnd = OpenWindow();
    StatusBar* bar = wnd->GetMainLayer()->GetStatusBar();
    const std::string longText(400, 'W');
    bar->SetTextRight("");
    bar->SetTextLeft(longText.c_str());
    Settle(0.4);
    RV_BaseImage screen;
    ASSERT_TRUE(Screenshot(&screen));
    const RV_Rect f = bar->LayerFrame();
    const rgb_color fill = RV_ColorOps::WidgetFill;
    auto columnIsEmpty = [&](int x) {
        for (int y = f.top + 2; y <= f.bottom - 2; ++y) {
            if (!SameRGB(screen.PixelPtr(x, y), fill))
                return false;
        }
        return true;
    };
    int firstText = -1;
    for (int x = f.left + 2; x < f.right - 2 && firstText < 0; ++x) {
        if (!columnIsEmpty(x))
            firstText = x;
    }
    ASSERT_GE(firstText, 0) << "no text drawn";
    for (int x = f.right - 15; x < f.right - 1; ++x)
        EXPECT_TRUE(columnIsEmpty(x)) << x;
    EXPECT_FALSE(columnIsEmpty(f.right - 20));

    bar->SetTextRight("Frame: 12");
    Settle(0.4);
    ASSERT_TRUE(Screenshot(&screen));
    const int cut = f.left + bar->LeftTextRect().right;
    for (int x = cut + 1; x <= cut + 4; ++x)
        EXPECT_TRUE(columnIsEmpty(x)) << x;
    EXPECT_FALSE(columnIsEmpty(cut - 1));
}
