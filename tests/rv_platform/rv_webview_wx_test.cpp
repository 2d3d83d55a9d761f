// The web view on the wx backend under a real X server (xvfb-run): a page served on loopback shows
// red inside the view's rectangle, follows the window's size, goes with the view, a drag that
// leaves it ends in the page, and a file dragged onto it is refused rather than shown in its place.
#include "rv_platform/rv_webview.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"
#include "tests/common/temp_folder.h"

#include <atomic>
#include <civetweb.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <wx/uiaction.h>
#include <wx/wx.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_platform/rv_wx_fixture.h"
#include "tests/rv_platform/xdnd_source_wx.h"

namespace {

// A red page whose mouse-up handler asks the server for "/up".
const char kPage[] =
    "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:#ff0000}</style>"
    "<script>document.addEventListener('mouseup',function(){var r=new XMLHttpRequest();"
    "r.open('GET','/up?'+Date.now());r.send();});</script></head><body></body></html>";

// civetweb on 127.0.0.1 at a port of the system's choosing, serving a folder and counting requests.
class PageServer {
public:
    explicit PageServer(const std::string& root)
    {
        mg_init_library(0);
        mg_callbacks callbacks;
        std::memset(&callbacks, 0, sizeof(callbacks));
        callbacks.begin_request = &PageServer::BeginRequest;
        const char* options[] = {"listening_ports", "127.0.0.1:0", "document_root", root.c_str(),
                                 "num_threads",     "2",           nullptr};
        fContext = mg_start(&callbacks, this, options);
        mg_server_port ports[2];
        if (fContext && mg_get_server_ports(fContext, 2, ports) > 0)
            fPort = ports[0].port;
    }
    ~PageServer()
    {
        if (fContext)
            mg_stop(fContext);
        mg_exit_library();
    }
    int Port() const { return fPort; }

    std::atomic<int> pages{0};
    std::atomic<int> ups{0};

private:
    static int BeginRequest(mg_connection* connection)
    {
        const mg_request_info* info = mg_get_request_info(connection);
        auto* server = static_cast<PageServer*>(info->user_data);
        const char* uri = info->local_uri ? info->local_uri : "";
        if (std::strcmp(uri, "/index.html") == 0)
            ++server->pages;
        if (std::strcmp(uri, "/up") == 0) {
            ++server->ups;
            mg_printf(connection, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
            return 204;
        }
        return 0;  // civetweb serves the file
    }

    mg_context* fContext = nullptr;
    int fPort = 0;
};

class Fill : public SolidView {
public:
    Fill(int width, int height, rgb_color colour) : SolidView(15, colour) { SetShape(width, height); }
};

bool IsRed(const uint8_t* p)
{
    return p[1] > 200 && p[2] < 60 && p[3] < 60;
}
bool IsGreen(const uint8_t* p)
{
    return p[1] < 60 && p[2] > 150 && p[3] < 60;
}

// The bounding box of the red pixels of the screen's content rectangle, content coordinates; empty
// (right < left) when there is none. Every other pixel must be green for ok.
RV_Rect RedArea(const RV_Rect& content, bool* othersGreen)
{
    RV_BaseImage screen;
    RV_Rect red(0, 0, -1, -1);
    bool any = false;
    *othersGreen = ReadScreen(content, &screen);
    if (!*othersGreen)
        return red;
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) {
            const uint8_t* p = screen.PixelPtr(x, y);
            if (IsRed(p)) {
                if (!any)
                    red = RV_Rect(x, y, x, y);
                any = true;
                red.Accumulate(RV_Rect(x, y, x, y));
            } else if (!IsGreen(p)) {
                *othersGreen = false;
            }
        }
    }
    return red;
}

class WxWebViewTest : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(fFolder.Made());
        std::ofstream(fFolder.File("index.html")) << kPage;
        fServer = std::make_unique<PageServer>(fFolder.Path());
        ASSERT_GT(fServer->Port(), 0);
        const RV_Rect content(60, 80, 459, 379);
        fWnd = new RV_Wnd("Velmora web view", content, true, 0, nullptr);
        fLayer = new RV_Layer(15);
        fLayer->SetShape(content.Width(), content.Height());
        fLayer->AddChild(new Fill(content.Width(), content.Height(), RV_ColorOps::RgbColor(0, 200, 0, 255)));
        const std::string url = "http://127.0.0.1:" + std::to_string(fServer->Port()) + "/index.html";
        fView = new RV_WebView(url.c_str(), 200, 150, 15);
        fView->SetLocation(50, 50);
        fLayer->AddChild(fView);
        fWnd->AddLayer(fLayer);
        fWnd->Show();
    }
    void TearDown() override
    {
        if (fWnd && RV_Wnd::FromSerial(fWnd->Serial()))
            fWnd->CloseWindow();
        if (gWx)
            Settle(0.2);
        fServer.reset();
    }
    // Waits until the page shows in the rectangle expected (content coordinates).
    bool PageShowsAt(const RV_Rect& expected, RV_Rect* seen)
    {
        bool othersGreen = false;
        return RunUntil(
            [&] {
                *seen = RedArea(fWnd->GlobalContent(), &othersGreen);
                return othersGreen && seen->left == expected.left && seen->top == expected.top &&
                       seen->right == expected.right && seen->bottom == expected.bottom;
            },
            20);
    }

    TempFolder fFolder;
    std::unique_ptr<PageServer> fServer;
    RV_Wnd* fWnd = nullptr;
    RV_Layer* fLayer = nullptr;   // borrows: the window owns it
    RV_WebView* fView = nullptr;  // borrows: the layer owns it
};

}  // namespace

TEST_F(WxWebViewTest, TheServedPageShowsInTheViewAndFollowsTheWindow)
{
    if (!fView->EngineView())
        GTEST_SKIP() << "wxWidgets has no web engine here";
    RV_Rect seen;
    EXPECT_TRUE(PageShowsAt(RV_Rect(50, 50, 249, 199), &seen))
        << seen.left << "," << seen.top << " - " << seen.right << "," << seen.bottom;
    EXPECT_EQ(fServer->pages.load(), 1);

    // Follow flags 15: the page grows with the window.
    fWnd->PlatformWindow()->Resize(500, 350);
    EXPECT_TRUE(PageShowsAt(RV_Rect(50, 50, 349, 249), &seen))
        << seen.left << "," << seen.top << " - " << seen.right << "," << seen.bottom;

    // Removed: green where it was.
    fLayer->RemoveChild(fView);
    delete fView;
    fView = nullptr;
    bool othersGreen = false;
    EXPECT_TRUE(RunUntil(
        [&] {
            const RV_Rect red = RedArea(fWnd->GlobalContent(), &othersGreen);
            return othersGreen && red.right < red.left;
        },
        10));
}

TEST_F(WxWebViewTest, ADragThatLeavesThePageEndsInThePage)
{
    if (!fView->EngineView())
        GTEST_SKIP() << "wxWidgets has no web engine here";
    RV_Rect seen;
    ASSERT_TRUE(PageShowsAt(RV_Rect(50, 50, 249, 199), &seen));
    const RV_Rect content = fWnd->GlobalContent();
    wxUIActionSimulator input;
    input.MouseMove(content.left + 150, content.top + 125);
    Settle(0.2);
    input.MouseDown();
    Settle(0.1);
    input.MouseMove(content.left + 220, content.top + 170);
    Settle(0.05);
    input.MouseMove(content.left + 330, content.top + 270);
    Settle(0.1);
    input.MouseUp();
    EXPECT_TRUE(RunUntil([&] { return fServer->ups.load() > 0; }, 20));
}

// A file dragged from a file manager onto the page, in a window that takes no files: the drag is
// refused and the page stays, not replaced by the dropped file.
TEST_F(WxWebViewTest, AFileDraggedOntoThePageIsRefusedAndThePageStays)
{
    if (!fView->EngineView())
        GTEST_SKIP() << "wxWidgets has no web engine here";
    RV_Rect seen;
    ASSERT_TRUE(PageShowsAt(RV_Rect(50, 50, 249, 199), &seen));
    const std::string other = fFolder.File("other.html");
    std::ofstream(other) << "<!DOCTYPE html><html><body style=\"background:#0000ff\"></body></html>";
    const RV_Rect content = fWnd->GlobalContent();
    wxUIActionSimulator input;
    input.MouseMove(content.left + 150, content.top + 125);
    Settle(0.2);
    XdndSource drag(content.left + 150, content.top + 125, {FileUri(other)});
    ASSERT_NE(drag.Now(), XdndSource::State::kNoTarget);
    EXPECT_TRUE(RunUntil(
        [&] {
            drag.Step();
            return drag.Now() == XdndSource::State::kFinished || drag.Now() == XdndSource::State::kRefused;
        },
        20));
    EXPECT_EQ(drag.Now(), XdndSource::State::kRefused);
    Settle(1.0);
    EXPECT_TRUE(PageShowsAt(RV_Rect(50, 50, 249, 199), &seen))
        << seen.left << "," << seen.top << " - " << seen.right << "," << seen.bottom;
}
