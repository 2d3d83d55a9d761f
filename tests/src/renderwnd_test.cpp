// The render window on the headless backend: its sizes and view rectangle, the dragged picture of a
// document larger than the screen, a full render saved as PNG (alpha kept) and BMP or copied (laid on
// the background), the Escape rule, closing mid-render, and the main window's scripted save.
#include "src/renderwnd.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_screen.h"
#include "rv_widgets/rv_popupmenu.h"
#include "src/quro_messagecodes.h"
#include "tests/src/scene_doc.h"
#include "tests/src/scene_text.h"
#include "tests/src/shell_command_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class RenderTestWnd : public TestQuroWnd {
public:
    using TestQuroWnd::TestQuroWnd;
    int CountRenderWindows() const { return fRenderWindows.Count(); }
    RV_Wnd* RenderWindow(int i) const { return static_cast<RV_Wnd*>(fRenderWindows[i]); }
};

class RenderWndTest : public ShellCommandTest {
protected:
    std::string WriteScene(int width, int height, const char* name = "scene.vlmr")
    {
        const std::string path = fFolder.File(name);
        std::ofstream(path, std::ios::binary) << velmoratest::SceneText(width, height, 1, 3);
        return path;
    }
    std::unique_ptr<QuroDoc> Scene(int width, int height)
    {
        return velmoratest::ReadSceneDoc(WriteScene(width, height));
    }
    RenderWnd* Open(QuroDoc* doc, bool full = true)
    {
        auto* wnd = new RenderWnd(doc, full, nullptr);
        fWindows.push_back(wnd->Serial());
        return wnd;
    }
    static std::string TitleOf(RV_Wnd* wnd)
    {
        RVi_HeadlessWindow* window = RVi_HeadlessBackend::WindowOf(wnd);
        return window ? static_cast<const char*>(window->Title()) : "";
    }
    static rgb_color Pixel(const RV_BaseImage& image, int x, int y)
    {
        const uint8_t* p = image.PixelPtr(x, y);
        return rgb_color{p[1], p[2], p[3], p[0]};
    }
};

struct SizeRow {
    int docWidth, docHeight;
    int wndWidth, wndHeight;
};

TEST(RenderWndSizes, WindowSizeFollowsTheDocumentWithinTheScreen)
{
    const RV_Rect screen(0, 0, 1279, 1023);
    const SizeRow rows[] = {
        {320, 240, 336, 288},     // the document plus 16 by 48
        {100, 50, 200, 128},      // never below 200 by 128
        {5000, 4000, 1248, 960},  // the screen less 32 by 64
        {1232, 912, 1248, 960},   // exactly the limit
        {180, 100, 200, 148},     // only the width is raised
    };
    for (const SizeRow& row : rows) {
        SCOPED_TRACE(row.docWidth);
        const RV_Point size = RenderWnd::WindowSize(row.docWidth, row.docHeight, screen);
        EXPECT_EQ(size.x, row.wndWidth);
        EXPECT_EQ(size.y, row.wndHeight);
    }
}

struct ViewRow {
    int layerWidth, layerHeight, docWidth, docHeight;
    RV_Rect expected;
};

TEST(RenderWndSizes, ViewRectIsInsetAndCentredOnSmallDocuments)
{
    const ViewRow rows[] = {
        {336, 288, 320, 240, RV_Rect(8, 8, 327, 247)},
        // 184 by 80 available: 84 and 30 pixels to spare, half of each on the left and top.
        {200, 128, 100, 50, RV_Rect(50, 23, 149, 72)},
        // an odd spare pixel: 183 available for 100 leaves 41 on the left.
        {199, 128, 100, 80, RV_Rect(49, 8, 148, 87)},
        // larger than the room: the room itself.
        {1248, 960, 5000, 4000, RV_Rect(8, 8, 1239, 919)},
    };
    for (const ViewRow& row : rows) {
        SCOPED_TRACE(row.docWidth);
        const RV_Rect r = RenderLayer::ViewRect(RV_Rect(0, 0, row.layerWidth - 1, row.layerHeight - 1),
                                                row.docWidth, row.docHeight);
        EXPECT_EQ(r.left, row.expected.left);
        EXPECT_EQ(r.top, row.expected.top);
        EXPECT_EQ(r.right, row.expected.right);
        EXPECT_EQ(r.bottom, row.expected.bottom);
    }
}

TEST_F(RenderWndTest, WindowAndViewOfA320By240Document)
{
    std::unique_ptr<QuroDoc> doc = Scene(320, 240);
    ASSERT_NE(doc, nullptr);
    RenderWnd* wnd = Open(doc.get());
    EXPECT_EQ(wnd->Bounds().Width(), 336);
    EXPECT_EQ(wnd->Bounds().Height(), 288);
    const RV_Rect view = wnd->View()->Frame();
    EXPECT_EQ(view.Width(), 320);
    EXPECT_EQ(view.Height(), 240);
    // Centred horizontally in the area above the pop-up.
    EXPECT_EQ(view.left, 336 - 1 - view.right);
    EXPECT_LT(view.bottom, wnd->Layer()->SaveMenu()->Frame().top);
    EXPECT_FALSE(wnd->Layer()->SaveMenu()->IsEnabled());
    // The menu: every image write format, a separator and the copy item.
    RV_Menu* menu = wnd->Layer()->SaveMenu()->Menu();
    const int formats = RV_ImageIo::CountWriteFormats();
    ASSERT_EQ(menu->CountItems(), formats + 2);
    for (int f = 0; f < formats; ++f)
        EXPECT_EQ(menu->ItemMessage(f), RenderWnd::kSaveBase + f);
    EXPECT_EQ(menu->ItemMessage(formats + 1), RenderWnd::kCopy);
    wnd->CloseWindow();
}

// A document larger than the screen: the window as large as allowed, the picture centred, and a drag
// never pulls its edges inside the view.
TEST_F(RenderWndTest, LargeDocumentIsCentredAndDraggedWithinItsEdges)
{
    fBackend.SetScreens({RV_Rect(0, 0, 639, 479)});
    std::unique_ptr<QuroDoc> doc = Scene(1000, 800);
    ASSERT_NE(doc, nullptr);
    RenderWnd* wnd = Open(doc.get());
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    EXPECT_EQ(wnd->Bounds().Width(), screen.Width() - 32);
    EXPECT_EQ(wnd->Bounds().Height(), screen.Height() - 64);
    RenderView* view = wnd->View();
    const RV_Rect frame = view->Frame();
    EXPECT_EQ(view->Offset().x, (frame.Width() - 1000) / 2);
    EXPECT_EQ(view->Offset().y, (frame.Height() - 800) / 2);

    const struct {
        int dx, dy;
    } drags[] = {{5000, 5000}, {-5000, -5000}, {17, -3}};
    for (const auto& drag : drags) {
        view->OnMouseDown(RV_Point(10, 10), 1, 0, nullptr);
        view->OnMouseMove(RV_Point(10 + drag.dx, 10 + drag.dy), 0, nullptr);
        view->OnMouseUp(RV_Point(10 + drag.dx, 10 + drag.dy), 1, 0, nullptr);
        EXPECT_LE(view->Offset().x, 0);
        EXPECT_LE(view->Offset().y, 0);
        EXPECT_GE(view->Offset().x, frame.Width() - 1000);
        EXPECT_GE(view->Offset().y, frame.Height() - 800);
    }
    wnd->CloseWindow();
}

// The corner pixel lies outside the square: transparent in the PNG, the background elsewhere.
TEST_F(RenderWndTest, FullRenderSavesPngWithAlphaAndOtherFormatsOnTheBackground)
{
    std::unique_ptr<QuroDoc> doc = Scene(64, 48);
    ASSERT_NE(doc, nullptr);
    const rgb_color back = doc->BackCol();
    doc->SetCurFrame(2);  // the square in the middle
    RenderWnd* wnd = Open(doc.get());
    const uint64_t serial = wnd->Serial();
    // Keys are ignored until the render is done. The window is held meanwhile, so the render
    // cannot report its end between the look at it and the key.
    ASSERT_TRUE(wnd->Lock(-1));
    const bool doneBeforeKey = wnd->IsDone();
    if (!doneBeforeKey)
        fBackend.KeyDown(wnd, kEscape);
    const bool open = RV_Wnd::FromSerial(serial) == wnd;
    if (open)
        wnd->Unlock();
    ASSERT_TRUE(open) << "a key during the render closed the window";
    EXPECT_EQ(wnd->DoModal(false), -1006);
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);
    EXPECT_TRUE(wnd->IsDone());
    EXPECT_TRUE(wnd->View()->IsDone());
    EXPECT_FALSE(wnd->View()->WasKilled());
    EXPECT_TRUE(wnd->Layer()->SaveMenu()->IsEnabled());
    // The middle of the square is drawn, opaque.
    EXPECT_EQ(Pixel(*wnd->View()->FrameImage(), 32, 24).a, 255);

    const struct {
        int format;
        const char* name;
        bool alpha;
    } rows[] = {
        {RV_ImageIo::Format_PNG, "out.png", true},
        {RV_ImageIo::Format_BMP, "out.bmp", false},
        {RV_ImageIo::Format_TGA, "out.tga", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RV_Message save(RenderWnd::kSaveBase + row.format);
        const std::string path = fFolder.File(row.name);
        save.Set("path", path.c_str());
        wnd->SendMessage(&save);
        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), 0);
        ASSERT_EQ(image.Width(), 64);
        ASSERT_EQ(image.Height(), 48);
        const rgb_color corner = Pixel(image, 0, 0);
        if (row.alpha) {
            EXPECT_EQ(corner.a, 0);
        } else {
            EXPECT_EQ(corner.r, back.r);
            EXPECT_EQ(corner.g, back.g);
            EXPECT_EQ(corner.b, back.b);
        }
    }

    // The clipboard gets the picture on the background too.
    wnd->SendMessage(RenderWnd::kCopy);
    const RV_BaseImage& copied = fBackend.ClipboardImage();
    ASSERT_TRUE(copied.IsValid());
    EXPECT_EQ(copied.Width(), 64);
    const rgb_color corner = Pixel(copied, 0, 0);
    EXPECT_EQ(corner.r, back.r);
    EXPECT_EQ(corner.g, back.g);
    EXPECT_EQ(corner.b, back.b);
    EXPECT_EQ(corner.a, 255);

    // Without a path the save dialog suggests "Untitled.png" beside the document.
    fBackend.CancelDialog();
    wnd->SendMessage(RenderWnd::kSaveBase + RV_ImageIo::Format_PNG);
    ASSERT_FALSE(fBackend.DialogRequests().empty());

    // A save that fails says so.
    AnswerNextAlert(13);
    RV_Message bad(RenderWnd::kSaveBase + RV_ImageIo::Format_PNG);
    bad.Set("path", fFolder.File("missing/folder/x.png").c_str());
    wnd->SendMessage(&bad);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The picture could not be saved."));

    // After the render Escape closes the window.
    EXPECT_EQ(TitleOf(wnd), "Render...done!");
    fBackend.KeyDown(wnd, kEscape);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
}

TEST_F(RenderWndTest, PreviewHasItsOwnTitles)
{
    std::unique_ptr<QuroDoc> doc = Scene(40, 30);
    ASSERT_NE(doc, nullptr);
    RenderWnd* wnd = Open(doc.get(), false);
    EXPECT_EQ(TitleOf(wnd), "Preview...");
    EXPECT_EQ(wnd->DoModal(false), -1006);
    EXPECT_EQ(TitleOf(wnd), "Preview...done!");
    wnd->CloseWindow();
}

// The close box while the modal run goes on: the render stops and the window closes as the run ends.
TEST_F(RenderWndTest, ClosingDuringTheRenderStopsItAndEndsTheRun)
{
    // Large enough that the render cannot end between the window's start and the lock below, even
    // on two busy cores (a 64 x 48 frame did, a 1280 x 960 one once the fills got faster, and a
    // 2560 x 1920 one, some 60 ms, once on a machine loaded past its processors).
    std::unique_ptr<QuroDoc> doc = Scene(5120, 3840);
    ASSERT_NE(doc, nullptr);
    RenderWnd* wnd = Open(doc.get());
    const uint64_t serial = wnd->Serial();
    // The render thread reports its end under the window lock: held here, the close box always
    // comes first, however fast the frame renders.
    ASSERT_TRUE(wnd->Lock(-1));
    bool closed = false;
    fBackend.Post([this, wnd, serial, &closed] {
        if (RV_Wnd::FromSerial(serial) != wnd) {
            ADD_FAILURE() << "the window closed before its close box";
            return;
        }
        EXPECT_FALSE(wnd->IsDone());
        fBackend.CloseBox(wnd);
        closed = true;
        wnd->Unlock();
    });
    EXPECT_EQ(wnd->DoModal(false), -1006);
    EXPECT_TRUE(closed);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
}

// The close box after the render ended but before the modal run did: the run still ends, with the
// window closed (it used to close at once and leave its run waiting for ever).
TEST_F(RenderWndTest, ClosingAfterTheRenderEndedStillEndsTheRun)
{
    std::unique_ptr<QuroDoc> doc = Scene(64, 48);
    ASSERT_NE(doc, nullptr);
    RenderWnd* wnd = Open(doc.get());
    const uint64_t serial = wnd->Serial();
    // The render thread reports its end to the window itself; tasks run before the run's timers.
    for (int waited = 0; waited < 60000 && !wnd->IsDone(); waited += 5)  // up to a minute, a hang guard
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(wnd->IsDone());
    bool closed = false;
    fBackend.Post([this, wnd, &closed] {
        fBackend.CloseBox(wnd);
        closed = true;
    });
    EXPECT_EQ(wnd->DoModal(false), -1006);
    EXPECT_TRUE(closed);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
}

// 3119 with "path", as the script call sends it: the picture at the current frame, then the window
// closes; a path of another type saves nothing and leaves the window open.
TEST_F(RenderWndTest, ScriptedRenderSavesByTheTypeOfThePath)
{
    const std::string scene = WriteScene(64, 48);
    auto* main = new RenderTestWnd("");
    fWindows.push_back(main->Serial());
    main->OnFileOpen(scene.c_str());
    ASSERT_NE(main->Doc(), nullptr);
    main->Doc()->SetCurFrame(2);

    fs::create_directories(fFolder.File("x"));
    const std::string png = fFolder.File("x/f.png");
    RV_Message render(kFileRenderMsg);
    render.Set("path", png.c_str());
    main->SendMessage(&render);
    RV_BaseImage saved;
    ASSERT_EQ(RV_ImageIo::LoadImage(png.c_str(), &saved, 0, false), 0);
    EXPECT_EQ(Pixel(saved, 0, 0).a, 0);
    // At frame 2 the square is in the middle.
    EXPECT_EQ(Pixel(saved, 32, 24).a, 255);
    EXPECT_EQ(main->CountRenderWindows(), 0);
    EXPECT_EQ(main->Doc()->CurFrame(), 2);

    const std::string text = fFolder.File("x/f.txt");
    RV_Message other(kFileRenderMsg);
    other.Set("path", text.c_str());
    main->SendMessage(&other);
    EXPECT_FALSE(fs::exists(text));
    ASSERT_EQ(main->CountRenderWindows(), 1);
    main->RenderWindow(0)->CloseWindow();
    EXPECT_EQ(main->CountRenderWindows(), 0);
}

}  // namespace
