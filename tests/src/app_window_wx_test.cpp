// The editing window on a real X server (run under xvfb-run): the program's window and its title as
// the X server knows them, the bars and the viewport frame read back from the screen, and the
// viewport buttons and splitter worked with synthetic input.
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_process.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_toolbar.h"
#include "src/ctrlview.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"
#include "tests/common/read_only_folder.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/src/scene_text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"
#include "tests/src/running_program_wx.h"
#include "tests/src/x_windows_wx.h"

extern char** environ;

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "src_gui_tests", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

bool SameRGB(const uint8_t* p, rgb_color c)
{
    return p[1] == c.r && p[2] == c.g && p[3] == c.b;
}

class AppWindowWxTest : public AppWindowWxFixture {
protected:
    // The window with the tools of tests/data/scripts on a new document of one vector layer.
    QuroWnd* OpenWithFixtureTools()
    {
        if (ScriptManager* manager = Quro::GetScriptManager())
            manager->SetScriptsFolder(treepaths::InSource("tests/data/scripts").c_str());
        QuroWnd* wnd = OpenWindow();
        wnd->OnFileNew();
        Settle(0.5);
        return wnd;
    }
};

}  // namespace

// The program itself opens its window on the start-up document, or on the document it is given.
TEST_F(AppWindowWxTest, TheProgramOpensItsWindowTitledByTheDocument)
{
    {
        RunningProgram program(fFolder, {});
        ASSERT_TRUE(program.Started());
        EXPECT_TRUE(AppearsTitled("Untitled.vlmr - Velmora Pro", kWindowSeconds));
    }
    QuroWnd* wnd = OpenWindow();
    const std::string path = fFolder.File("x.vlmr");
    wnd->Doc()->SetPath(path.c_str());
    wnd->OnFileSave();
    {
        RunningProgram program(fFolder, {path});
        ASSERT_TRUE(program.Started());
        EXPECT_TRUE(AppearsTitled("x.vlmr - Velmora Pro", kWindowSeconds));
    }
}

// A second start with a document hands it to the program already running on the display, which
// opens it in its window; the second program ends at once without a window of its own.
TEST_F(AppWindowWxTest, ASecondStartHandsItsDocumentToTheRunningWindow)
{
    QuroWnd* wnd = OpenWindow();
    const std::string first = fFolder.File("a.vlmr");
    const std::string second = fFolder.File("b.vlmr");
    for (const std::string& path : {first, second}) {
        wnd->Doc()->SetPath(path.c_str());
        wnd->OnFileSave();
    }
    RunningProgram running(fFolder, {first});
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(AppearsTitled("a.vlmr - Velmora Pro", kWindowSeconds));
    RunningProgram later(fFolder, {second});
    EXPECT_EQ(later.Wait(kHandOverSeconds), 0);
    EXPECT_TRUE(AppearsTitled("b.vlmr - Velmora Pro", kWindowSeconds));
    EXPECT_FALSE(WindowTitled("a.vlmr - Velmora Pro"));
}

// While the running program shows a modal box (here the start-up document's "does not exist"),
// a handed-over document is taken but not opened.
TEST_F(AppWindowWxTest, WhileAModalBoxIsUpAHandedOverDocumentOpensNothing)
{
    QuroWnd* wnd = OpenWindow();
    const std::string second = fFolder.File("b.vlmr");
    wnd->Doc()->SetPath(second.c_str());
    wnd->OnFileSave();
    RunningProgram running(fFolder, {fFolder.File("missing.vlmr")});
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(AppearsTitled("Velmora Pro", kWindowSeconds));
    RV_Snooze(1000);  // the box is up once the window has its title
    RunningProgram later(fFolder, {second});
    EXPECT_EQ(later.Wait(kHandOverSeconds), 0);
    RV_Snooze(1500);
    EXPECT_FALSE(WindowTitled("b.vlmr - Velmora Pro"));
}

// A command-line render never contacts the instance on the display: no connection reaches the
// socket, and the frame is rendered by the process itself.
TEST_F(AppWindowWxTest, ACommandLineRenderNeverHandsItsDocumentOver)
{
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display);
    QuroWnd* wnd = OpenWindow();
    const std::string document = fFolder.File("a.vlmr");
    wnd->Doc()->SetPath(document.c_str());
    wnd->OnFileSave();
    // The running instance as a socket that only listens: whatever connects stays queued.
    const std::string folder = fFolder.File("run/velmora");
    mkdir(fFolder.File("run").c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    const std::string socketPath = folder + "/display-" + display + ".sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 8), 0);

    const std::string shot = fFolder.File("shot.png");
    RunningProgram render(
        fFolder, {"-r", "-start", "1", "-end", "1", "-halfsize", "yes", "-f", "png", "-o", shot, document});
    ASSERT_TRUE(render.Started());
    EXPECT_EQ(render.Wait(60), 0);
    pollfd pending{listener, POLLIN, 0};
    EXPECT_EQ(poll(&pending, 1, 0), 0);  // nothing connected
    close(listener);
    struct stat info;
    EXPECT_EQ(stat(fFolder.File("shot00001.png").c_str(), &info), 0);
}

// Without a home that exists and can be written, a render and the window's start of an installed
// program keep their settings in memory: nothing new in the installed tree, the home is not made,
// nothing lands in the working folder; the window says so once (an alert beside the welcome
// screen, both titled with the program's name). A figure's render makes no library folder in the
// installed tree; the window's files that have no folder of the user's to go to (the GL driver's
// shader cache, which would take the password entry's home) go into its private home.
TEST_F(AppWindowWxTest, WithoutAUsableHomeNothingIsWrittenOutsideTheRun)
{
    TempFolder root("velmora-nohome");
    const std::string work = root.Mkdir("work");
    const std::string out = root.Mkdir("out");
    // The window's private home for the run goes into the temporary folder, here one of the test's.
    const std::string temporary = root.Mkdir("tmp");
    const std::string xdg = root.Mkdir("xdg");
    std::ofstream(root.File("scene.vlmr")) << velmoratest::SceneText(16, 16, 1, 2);
    testtools::ReadOnlyFolder locked(root.File("locked"));
    if (!locked.Made())
        GTEST_SKIP() << locked.Why();
    const std::string installed = root.File("prefix");
    const testtools::ToolResult install =
        testtools::RunTool({"cmake", "--install", treepaths::BuildDir(), "--prefix", installed}, 300);
    ASSERT_EQ(install.status, 0) << install.out;
    const std::string program = installed + "/bin/velmora";
    const std::string examples = std::string(treepaths::SourceDir()) + "/examples/";
    struct Home {
        const char* name;
        std::vector<std::string> changes;  // of HOME and the user's folders
        bool settingsInMemory;
        bool cacheHasNoPlace;
    };
    const Home homes[] = {
        {"HOME unset",
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"},
         true,
         true},
        {"HOME missing",
         {"HOME=" + root.File("missing"), "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
          "XDG_STATE_HOME"},
         true,
         true},
        {"HOME read-only",
         {"HOME=" + root.File("locked"), "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
          "XDG_STATE_HOME"},
         true,
         true},
        {"HOME unset, the settings and data folders set",
         {"HOME", "XDG_CONFIG_HOME=" + xdg + "/config", "XDG_DATA_HOME=" + xdg + "/data", "XDG_CACHE_HOME",
          "XDG_STATE_HOME"},
         false,
         true},
        {"HOME missing, every folder set",
         {"HOME=" + root.File("missing"), "XDG_CONFIG_HOME=" + xdg + "/config",
          "XDG_DATA_HOME=" + xdg + "/data", "XDG_CACHE_HOME=" + xdg + "/cache",
          "XDG_STATE_HOME=" + xdg + "/state"},
         false,
         false},
    };
    struct Run {
        const char* name;
        std::vector<std::string> args;  // none: the window
    };
    const Run runs[] = {
        {"the window", {}},
        {"-r", {"-r", "-f", "png", "-o", out + "/f.png", root.File("scene.vlmr")}},
        {"-r walk.vlmr", {"-r", "-f", "png", "-o", out + "/walk.png", examples + "walk.vlmr"}},
        {"-r figure.vlmr", {"-r", "-f", "png", "-o", out + "/figure.png", examples + "figure.vlmr"}},
    };
    // Every path below folder but those below the folders named.
    auto tree = [](const std::string& folder, const std::vector<std::string>& leaveOut) {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string path = entry.path().string();
            if (std::none_of(leaveOut.begin(), leaveOut.end(), [&](const std::string& name) {
                    return path.rfind(folder + "/" + name + "/", 0) == 0;
                }))
                paths.push_back(path);
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    // The GL driver's shader cache in a private home of the run, while the window runs.
    auto cacheInPrivateHome = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(temporary)) {
            if (entry.path().filename().string().rfind("velmora-home-", 0) == 0 &&
                std::filesystem::is_directory(entry.path() / ".cache/mesa_shader_cache"))
                return true;
        }
        return false;
    };
    const std::vector<std::string> leaveOut = {"out", "tmp", "xdg", "prefix"};
    for (const Home& home : homes) {
        for (const Run& run : runs) {
            SCOPED_TRACE(std::string(home.name) + ", " + run.name);
            const std::vector<std::string> rootBefore = tree(root.Path(), leaveOut);
            const std::vector<std::string> installedBefore = tree(installed, {});
            std::vector<std::string> changes = home.changes;
            changes.push_back("TMPDIR=" + temporary);
            if (run.args.empty()) {
                RunningProgram started(fFolder, {}, changes, work, program);
                ASSERT_TRUE(started.Started());
                ASSERT_TRUE(AppearsTitled("Untitled.vlmr - Velmora Pro", kWindowSeconds));
                const int titled = home.settingsInMemory ? 2 : 1;
                EXPECT_TRUE(RunUntil([&] { return XWindows().CountNamed("Velmora Pro") == titled; }, 10))
                    << XWindows().CountNamed("Velmora Pro") << " windows titled Velmora Pro";
                if (home.cacheHasNoPlace) {
                    EXPECT_TRUE(RunUntil(cacheInPrivateHome, 10)) << "no shader cache in a private home";
                }
            } else {
                RunningProgram started(fFolder, run.args, changes, work, program);
                ASSERT_TRUE(started.Started());
                EXPECT_EQ(started.Wait(kWindowSeconds), 0);
            }
            EXPECT_EQ(tree(root.Path(), leaveOut), rootBefore);
            EXPECT_EQ(tree(installed, {}), installedBefore);
        }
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
    const RV_Point button =
        ScreenPoint(RV_Point(frame.left + cell.left + cell.Width() / 2, frame.top + cell.Height() / 2));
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

// With the fixture tools: the "a" key selects RV_AddPoint, three clicks in the view and the "f" key
// (the button tool RV_CreateShape) make a filled triangle that shows on the screen, and Ctrl+Z,
// taken by the menu bar, removes it again.
TEST_F(AppWindowWxTest, ShortcutsClicksAndCtrlZDrawAndUndoATriangle)
{
    QuroWnd* wnd = OpenWithFixtureTools();
    ASSERT_NE(wnd->Doc(), nullptr);
    MainLayer* main = wnd->GetMainLayer();
    auto* layer = dynamic_cast<MeshLayer*>(wnd->Doc()->SelLayer());
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(main->CurView(), nullptr);

    wxUIActionSimulator input;
    const RV_Rect view = main->CurView()->LayerFrame();
    const RV_Point centre(view.left + view.Width() / 2, view.top + view.Height() / 2);
    const RV_Point inView = ScreenPoint(centre);
    input.MouseMove(inView.x, inView.y);
    Settle(0.1);
    input.Char('a');
    ASSERT_TRUE(RunUntil([&] { return main->CurTool() && main->CurTool()->fTableName == "RV_AddPoint"; }));
    EXPECT_EQ(main->GetStatusBar()->TextLeft(), "RV_AddPoint description");

    const RV_Point corners[3] = {RV_Point(centre.x - 60, centre.y + 40),
                                 RV_Point(centre.x + 60, centre.y + 40), RV_Point(centre.x, centre.y - 60)};
    for (const RV_Point& corner : corners) {
        const RV_Point at = ScreenPoint(corner);
        input.MouseMove(at.x, at.y);
        Settle(0.1);
        input.MouseClick();
        Settle(0.1);
    }
    Settle(0.3);
    M_Mesh* mesh = layer->Mesh();
    ASSERT_EQ(mesh->GetNumPoints(), 3);

    // The step the drawing tools record before they change the layer (the fixture tool has no
    // binding for it).
    wnd->Doc()->PrepUndo(layer);
    input.Char('f');
    ASSERT_TRUE(RunUntil([&] { return mesh->GetNumShapes() == 1; }));
    Settle(0.5);
    // Inside the triangle, clear of the selected layer's origin mark at the centre.
    const RV_Point inside(centre.x + 20, centre.y + 25);
    RV_BaseImage screen;
    ASSERT_TRUE(Screenshot(&screen));
    const uint8_t* filled = screen.PixelPtr(inside.x, inside.y);
    EXPECT_TRUE(SameRGB(filled, QuroGlobals::FillCol))
        << int(filled[1]) << " " << int(filled[2]) << " " << int(filled[3]);

    input.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([&] {
        auto* now = dynamic_cast<MeshLayer*>(wnd->Doc()->SelLayer());
        return now && now->Mesh()->GetNumShapes() == 0;
    }));
    Settle(0.5);
    ASSERT_TRUE(Screenshot(&screen));
    EXPECT_FALSE(SameRGB(screen.PixelPtr(inside.x, inside.y), QuroGlobals::FillCol));
}

// The keys reach the tools through the toolkit: "f" runs the button tool RV_CreateShape on a
// triangle the test draws, and Ctrl+Z, taken by the menu bar drawn in the main layer, undoes it.
TEST_F(AppWindowWxTest, TheButtonToolsShortcutAndTheMenuBarsCtrlZReachTheDocument)
{
    QuroWnd* wnd = OpenWithFixtureTools();
    ASSERT_NE(wnd->Doc(), nullptr);
    MainLayer* main = wnd->GetMainLayer();
    auto* layer = dynamic_cast<MeshLayer*>(wnd->Doc()->SelLayer());
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(main->GetMenuBar(), nullptr);
    EXPECT_EQ(main->ToolOptionsBar()->Frame().top, main->GetMenuBar()->Frame().bottom + 1);

    M_Mesh* mesh = layer->Mesh();
    mesh->AddLonePoint(RV_Vector2(-0.5f, -0.3f), 0);
    mesh->AppendPoint(RV_Vector2(0.5f, -0.3f), 0);
    mesh->AppendPoint(RV_Vector2(0, 0.5f), 0);
    wnd->Doc()->PrepUndo(layer);

    wxUIActionSimulator input;
    const RV_Rect view = main->CurView()->LayerFrame();
    const RV_Point inView = ScreenPoint(RV_Point(view.left + view.Width() / 2, view.top + view.Height() / 2));
    input.MouseMove(inView.x, inView.y);
    Settle(0.1);
    input.Char('f');
    ASSERT_TRUE(RunUntil([&] { return mesh->GetNumShapes() == 1; }));
    EXPECT_TRUE(wnd->Doc()->IsUndoable());

    input.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([&] {
        auto* now = dynamic_cast<MeshLayer*>(wnd->Doc()->SelLayer());
        return now && now->Mesh()->GetNumShapes() == 0;
    }));
    auto* now = dynamic_cast<MeshLayer*>(wnd->Doc()->SelLayer());
    EXPECT_EQ(now->Mesh()->GetNumPoints(), 3);
}

// With the program's own tools: a drag of the Translate Points tool moves a filled square; Ctrl+Z
// and Ctrl+Shift+Z show it back in place and moved again, at the first frame and at a later one. The
// layer is large, so the palettes take longer to rebuild than the restore: the Undo command itself
// must put its picture on the screen, before the toolkit's next repaint.
TEST_F(AppWindowWxTest, TranslateDragThenUndoAndRedoShowOnTheScreenAtOnce)
{
    if (ScriptManager* manager = Quro::GetScriptManager())
        manager->SetScriptsFolder(treepaths::InSource("share/velmora/scripts").c_str());
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    Settle(0.5);
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    MainLayer* main = wnd->GetMainLayer();
    ASSERT_NE(main->CurView(), nullptr);
    auto* layer = dynamic_cast<MeshLayer*>(doc->SelLayer());
    ASSERT_NE(layer, nullptr);

    // A filled square around the centre, its points selected; many small unselected squares off to
    // the left make the layer slow to draw in the palettes.
    M_Mesh* mesh = layer->Mesh();
    auto square = [&](float x, float y, float r) {
        mesh->AddLonePoint(RV_Vector2(x - r, y - r), 0);
        mesh->AppendPoint(RV_Vector2(x + r, y - r), 0);
        mesh->AppendPoint(RV_Vector2(x + r, y + r), 0);
        mesh->AppendPoint(RV_Vector2(x - r, y + r), 0);
        mesh->WeldPoints(mesh->GetNumPoints() - 1, mesh->GetNumPoints() - 4, 0);
        auto* shape = new M_Shape(0);
        for (int k = 0; k < 4; ++k)
            shape->AddEdge(mesh->GetNumCurves() - 1, k, 0);
        mesh->AddShape(shape);
    };
    for (int i = 0; i < 600; ++i)
        square(-1.2f + 0.01f * static_cast<float>(i % 20), -0.5f + 0.03f * static_cast<float>(i / 20),
               0.004f);
    square(0.0f, 0.0f, 0.15f);
    mesh->SelectNone();
    for (int i = mesh->GetNumPoints() - 4; i < mesh->GetNumPoints(); ++i)
        mesh->GetPoint(i)->fSelected = true;
    main->ActivateToolByName("RV_TranslatePoints");
    ASSERT_TRUE(
        RunUntil([&] { return main->CurTool() && main->CurTool()->fTableName == "RV_TranslatePoints"; }));

    wxUIActionSimulator input;
    const RV_Rect view = main->CurView()->LayerFrame();
    const RV_Point centre(view.left + view.Width() / 2, view.top + view.Height() / 2);
    // Inside the square where it starts (clear of the origin mark at the centre), and after the drag.
    const RV_Point home(centre.x + 20, centre.y + 25);
    const RV_Point moved(centre.x + 140, centre.y + 105);
    auto filledAt = [&](RV_Point p) {
        RV_BaseImage screen;
        EXPECT_TRUE(Screenshot(&screen));
        return screen.IsValid() && !SameRGB(screen.PixelPtr(p.x, p.y), QuroGlobals::BackCol);
    };

    for (const int frame : {0, 6}) {
        SCOPED_TRACE(frame);
        doc->SetCurFrame(frame);
        main->RedrawEditViews();
        Settle(0.5);
        ASSERT_TRUE(filledAt(home));
        ASSERT_FALSE(filledAt(moved));

        const RV_Point start = ScreenPoint(centre);
        input.MouseMove(start.x, start.y);
        Settle(0.1);
        input.MouseDown();
        for (int step = 1; step <= 10; ++step) {
            const RV_Point at = ScreenPoint(RV_Point(centre.x + 12 * step, centre.y + 8 * step));
            input.MouseMove(at.x, at.y);
            Settle(0.05);
        }
        input.MouseUp();
        Settle(0.5);
        ASSERT_TRUE(filledAt(moved));
        ASSERT_FALSE(filledAt(home));

        input.Char('z', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return doc->IsRedoable(); }));
        EXPECT_TRUE(filledAt(home));
        EXPECT_FALSE(filledAt(moved));

        input.Char('z', wxMOD_CONTROL | wxMOD_SHIFT);
        ASSERT_TRUE(RunUntil([&] { return !doc->IsRedoable(); }));
        EXPECT_TRUE(filledAt(moved));
        EXPECT_FALSE(filledAt(home));

        // The command itself leaves its picture on the screen, without the event loop running again.
        wnd->SendMessage(kUndoMsg);
        EXPECT_TRUE(doc->IsRedoable());
        EXPECT_TRUE(filledAt(home));
        EXPECT_FALSE(filledAt(moved));
        Settle(0.5);
    }
}
