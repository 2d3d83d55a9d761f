// The native library browser on a real X server (run under xvfb-run): two pictures made by the test
// read back from the screen in their cells, the shipped sound and folder icons drawn beside them
// without a missing-image alert, and a synthetic double click that hands one picture to the main
// window.
#include "src/ContentLibrary/librarywnd.h"

#include "rv_platform/rv_app.h"
#include "src/ContentLibrary/folderview.h"
#include "src/ContentLibrary/librarylayer.h"
#include "src/quro_messagecodes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/ContentLibrary/librarywnd_wx_fixture.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "src_contentlibrary_gui_tests", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

class LibraryWndWxTest : public LibraryWndWxFixture {
protected:
    LibraryWndWxTest() : LibraryWndWxFixture(false) {}
};

}  // namespace

TEST_F(LibraryWndWxTest, TheBrowserShowsThePicturesAndADoubleClickImportsOne)
{
    const rgb_color blue{0, 0, 255, 255};
    const rgb_color red{255, 0, 0, 255};
    ASSERT_TRUE(WritePng(fLibrary + "/blue.png", blue));
    ASSERT_TRUE(WritePng(fLibrary + "/red.png", red));
    std::ofstream(fLibrary + "/wind.wav") << "sound";  // its icon follows from its name
    std::filesystem::create_directories(fLibrary + "/yard");
    OpenMain();
    fMain->SendMessage(kLibraryWindowMsg);
    auto* wnd = dynamic_cast<LibraryWnd*>(fMain->LibraryWindow());
    ASSERT_NE(wnd, nullptr);
    ASSERT_NE(wnd->NativeLayer(), nullptr);
    FolderView* view = wnd->NativeLayer()->Browser();
    ASSERT_EQ(view->CountEntries(), 4);
    ASSERT_GE(view->Columns(), 2);
    Settle(0.8);
    // The build's resource folder holds every picture the browser and its zoom buttons ask for.
    EXPECT_FALSE(fDismisser.Said("Missing resource image!"));

    RV_BaseImage screen;
    const RV_Rect content = wnd->GlobalContent();
    ASSERT_TRUE(ReadScreen(content, &screen));
    // Each icon fills its rectangle: x 24 to 87 in cell 0, one cell width on in cell 1, rows 8 to 71.
    for (int cell = 0; cell < 2; ++cell) {
        SCOPED_TRACE(cell);
        const rgb_color expected = cell == 0 ? blue : red;
        int hits = 0;
        int probes = 0;
        for (int y = 12; y <= 68; y += 8) {
            for (int x = 28; x <= 84; x += 8) {
                RV_Point p(x + cell * view->CellSize().x, y);
                view->ViewToWnd(p);
                ++probes;
                if (p.x >= 0 && p.y >= 0 && p.x < screen.Width() && p.y < screen.Height() &&
                    NearRGB(screen.PixelPtr(p.x, p.y), expected))
                    ++hits;
            }
        }
        EXPECT_EQ(hits, probes);
    }
    // The sound's and the folder's icons, shrunk to 64, cover a good part of their squares in the
    // grid (the fourth cell may start the second row) and their centres.
    const RV_Point cellSize = view->CellSize();
    for (int index = 2; index < 4; ++index) {
        SCOPED_TRACE(index);
        const int left = 8 + (index % view->Columns()) * cellSize.x + (cellSize.x - 64) / 2;
        const int top = 8 + (index / view->Columns()) * cellSize.y;
        int drawn = 0;
        for (int y = top; y < top + 64; ++y) {
            for (int x = left; x < left + 64; ++x) {
                RV_Point p(x, y);
                view->ViewToWnd(p);
                ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < screen.Width() && p.y < screen.Height());
                if (!NearRGB(screen.PixelPtr(p.x, p.y), RV_ColorOps::WindowBackground))
                    ++drawn;
            }
        }
        EXPECT_GT(drawn, 64 * 64 / 5);
        RV_Point centre(left + 32, top + 32);
        view->ViewToWnd(centre);
        EXPECT_FALSE(NearRGB(screen.PixelPtr(centre.x, centre.y), RV_ColorOps::WindowBackground));
    }

    RV_Point target(24 + view->CellSize().x + 32, 40);
    view->ViewToWnd(target);
    fMain->fSeen.clear();
    fInput.MouseMove(content.left + target.x, content.top + target.y);
    Settle(0.2);
    fInput.MouseDblClick();
    const bool imported = RunUntil([this] {
        for (const auto& seen : fMain->fSeen) {
            if (seen.first == 3127)
                return true;
        }
        return false;
    });
    ASSERT_TRUE(imported);
    for (const auto& seen : fMain->fSeen) {
        if (seen.first == 3127) {
            EXPECT_EQ(seen.second, fLibrary + "/red.png");
        }
    }
    fMain->SendMessage(kLibraryWindowMsg);
    EXPECT_EQ(fMain->LibraryWindow(), nullptr);
}
