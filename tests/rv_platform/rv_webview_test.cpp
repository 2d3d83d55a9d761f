// The web view on the headless backend: sizes, URL loading and its escaping, the engine view's frame
// in window coordinates, the forwarded end of drags that leave the page, detaching, and no engine.
#include "rv_platform/rv_webview.h"

#include "rv_platform/rv_backend_headless.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"
#include "tests/rv_platform/rv_headless_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace rv_webview_test {

namespace {

using Record = RVi_HeadlessWebViewRecord;

std::string Str(const RV_String& s)
{
    return s.Buffer();
}

// A 400 × 300 window with a layer at (10, 20) that stretches with it, holding a 200 × 150 web view
// at (50, 50) of the layer, so window (60, 70) is the page's top-left pixel.
class WebViewTest : public WindowTest {
protected:
    // The base fixture is set up first because NewWindow and the backend come from it. Window
    // edges are inclusive, so 100 to 499 is 400 pixels wide. The layer's 390 × 280 at (10, 20)
    // ends exactly at the window's right and bottom edges.
    void SetUp() override
    {
        WindowTest::SetUp();
        fWnd = NewWindow(RV_Rect(100, 100, 499, 399));
        fLayer = new RV_Layer(15);
        fLayer->SetLocation(10, 20);
        fLayer->SetShape(390, 280);
        fWnd->AddLayer(fLayer);
        fWnd->Show();
    }
    // Adds the view to a layer whose window is already showing, so the engine view exists when
    // this returns, provided the backend has an engine. Location is set before AddChild so that
    // the first frame is already right. With the default flags 3 the view keeps its size; the
    // resize tests pass 15 to make it stretch.
    RV_WebView* AddWebView(const char* url, unsigned flags = 3)
    {
        auto* view = new RV_WebView(url, 200, 150, flags);
        view->SetLocation(50, 50);
        fLayer->AddChild(view);
        return view;
    }
    // Returns the backend's live list, which grows by one record for each attachment. A record
    // stays readable after its view is detached, which is how the tests can look at its released
    // flag.
    const std::vector<std::shared_ptr<Record>>& Records() { return Headless(fWnd)->WebViews(); }

    RV_Wnd* fWnd = nullptr;
    RV_Layer* fLayer = nullptr;  // borrows: the window owns it
};

// Compares all four edges, so a frame that has moved fails as surely as one of the wrong size.
bool SameRect(const RV_Rect& a, const RV_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// The cases pin down the rule: a scheme starts with a letter, may go on with characters such as +
// - . and ends at a colon. A space after the scheme becomes %20, but one inside it rejects the
// text, as do a tab or 0x7F anywhere. An existing %41 is left as it is, not escaped a second time.
TEST(RVi_WebViewURL, SpacesAreEscapedAndOnlyURLsPass)
{
    struct Case {
        const char* in;
        const char* out;  // null: not a URL
    };
    const Case cases[] = {
        {"file:///tmp/a b/c.html", "file:///tmp/a%20b/c.html"},
        {"http://127.0.0.1:8080/index.html?q=%41#top", "http://127.0.0.1:8080/index.html?q=%41#top"},
        {"a+b-c.d:rest", "a+b-c.d:rest"},
        {"about:blank", "about:blank"},
        {"not a url", nullptr},
        {"", nullptr},
        {":no-scheme", nullptr},
        {"1http://x", nullptr},
        {"ht tp://x", nullptr},
        {"http://a\tb", nullptr},
        {"http://a\x7f", nullptr},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the rejected cases can prove the output is left untouched on
        // failure.
        RV_String escaped("unchanged");
        EXPECT_EQ(RVi_WebViewURL(c.in, &escaped), c.out != nullptr) << c.in;
        EXPECT_EQ(Str(escaped), c.out ? c.out : "unchanged") << c.in;
    }
    // A null text has to be refused before the output pointer is used, since that is null here
    // too.
    EXPECT_FALSE(RVi_WebViewURL(nullptr, nullptr));
}

TEST(RV_WebViewSizes, EverySizeIsTheConstructedOne)
{
    // This view lives on the stack and joins no layer, so it has no engine view, and LoadURL has
    // nothing to pass the address to.
    RV_WebView view("about:blank", 200, 150, 3);
    EXPECT_EQ(view.MinSize(), RV_Point(200, 150));
    EXPECT_EQ(view.PreferredSize(), RV_Point(200, 150));
    EXPECT_EQ(view.MaxSize(), RV_Point(200, 150));
    EXPECT_EQ(view.Shape(), RV_Point(200, 150));
    EXPECT_EQ(view.EngineView(), nullptr);
    // Detached: the URL is only stored.
    view.LoadURL("http://example.invalid/");
    EXPECT_EQ(Str(view.URL()), "http://example.invalid/");
}

TEST_F(WebViewTest, AttachingFramesTheEngineViewAndLoadsTheStoredURL)
{
    auto* view = new RV_WebView("about:blank", 200, 150, 3);
    view->SetLocation(50, 50);
    // Replaces the constructor's address before there is an engine. The single load expected below
    // shows that about:blank was dropped, not loaded first.
    view->LoadURL("file:///tmp/a b/c.html");
    EXPECT_TRUE(Records().empty());
    fLayer->AddChild(view);
    ASSERT_EQ(Records().size(), 1u);
    const Record& record = *Records()[0];
    ASSERT_NE(view->EngineView(), nullptr);
    // Layer offset plus view offset gives the corner: 10 + 50 = 60 and 20 + 50 = 70. The inclusive
    // far edges are 60 + 199 = 259 and 70 + 149 = 219.
    EXPECT_TRUE(SameRect(record.frame, RV_Rect(60, 70, 259, 219)));
    ASSERT_EQ(record.loads.size(), 1u);
    EXPECT_EQ(Str(record.loads[0]), "file:///tmp/a%20b/c.html");
    // The stored URL keeps its spaces.
    EXPECT_EQ(Str(view->URL()), "file:///tmp/a b/c.html");

    // Attached: loads at once; a text that is no URL loads nothing.
    view->LoadURL("http://127.0.0.1/x.html");
    // Storing and loading are separate steps: URL() reports this text afterwards, while the load
    // count stays at two.
    view->LoadURL("not a url");
    ASSERT_EQ(record.loads.size(), 2u);
    EXPECT_EQ(Str(record.loads[1]), "http://127.0.0.1/x.html");
    EXPECT_EQ(Str(view->URL()), "not a url");
}

TEST_F(WebViewTest, ResizingTheWindowReframesTheEngineView)
{
    AddWebView("about:blank", 15);
    ASSERT_EQ(Records().size(), 1u);
    Headless(fWnd)->Resize(500, 350);
    // The window grows by 100 × 50, and with flags 15 the view takes up all of it: 259 + 100 = 359
    // and 219 + 50 = 269. The top-left corner does not move.
    EXPECT_TRUE(SameRect(Records()[0]->frame, RV_Rect(60, 70, 359, 269)));
}

TEST_F(WebViewTest, OnlyAPrimaryDragThatLeavesThePageIsForwarded)
{
    AddWebView("about:blank");
    ASSERT_EQ(Records().size(), 1u);
    // The page covers (60, 70) to (259, 219) of the window; the points below are chosen to fall on
    // either side of those edges.
    const Record& record = *Records()[0];
    using Native = RVi_NativeWebView;

    // Inside throughout: the engine has it all already.
    fBackend.MouseDown(fWnd, RV_Point(100, 100));
    fBackend.MouseMove(fWnd, RV_Point(150, 120));
    fBackend.MouseUp(fWnd, RV_Point(160, 130));
    EXPECT_TRUE(record.forwards.empty());

    // Out of the page: moves outside and the release, in window coordinates.
    fBackend.MouseDown(fWnd, RV_Point(100, 100));
    fBackend.MouseMove(fWnd, RV_Point(200, 150));  // still inside
    fBackend.MouseMove(fWnd, RV_Point(300, 280));
    fBackend.MouseUp(fWnd, RV_Point(310, 290));
    // The press and the move to (200, 150) lie inside the page and add nothing, which leaves the
    // outside move and the release.
    ASSERT_EQ(record.forwards.size(), 2u);
    EXPECT_EQ(record.forwards[0].kind, Native::kMouseDragged);
    EXPECT_EQ(record.forwards[0].where, RV_Point(300, 280));
    EXPECT_EQ(record.forwards[1].kind, Native::kMouseUp);
    EXPECT_EQ(record.forwards[1].where, RV_Point(310, 290));

    // A secondary button: nothing.
    fBackend.MouseDown(fWnd, RV_Point(100, 100), 2);
    fBackend.MouseMove(fWnd, RV_Point(300, 280));
    fBackend.MouseUp(fWnd, RV_Point(310, 290), 2);
    // Still the two entries of the drag before, as the record is not cleared between the parts of
    // this test.
    EXPECT_EQ(record.forwards.size(), 2u);
}

TEST_F(WebViewTest, DetachingReleasesTheEngineViewAndAttachingLoadsAgain)
{
    RV_WebView* view = AddWebView("http://127.0.0.1/index.html");
    ASSERT_EQ(Records().size(), 1u);
    // RemoveChild leaves the view alive in the caller's hands, so the same object can be added
    // again. The second attachment gets a fresh record, and the stored address is loaded into it
    // without another LoadURL.
    fLayer->RemoveChild(view);
    EXPECT_TRUE(Records()[0]->released);
    EXPECT_EQ(view->EngineView(), nullptr);
    fLayer->AddChild(view);
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_FALSE(Records()[1]->released);
    ASSERT_EQ(Records()[1]->loads.size(), 1u);
    EXPECT_EQ(Str(Records()[1]->loads[0]), "http://127.0.0.1/index.html");
}

TEST_F(WebViewTest, TheEngineIsReadiedOncePerProcess)
{
    // The flag is static and outlives each test, so it is set back here; otherwise an earlier test
    // that attached a view would already have used up the first initialisation.
    RV_WebView::fFirstInit = true;
    AddWebView("about:blank");
    AddWebView("about:blank");
    EXPECT_FALSE(RV_WebView::fFirstInit);
    EXPECT_EQ(fBackend.WebEnginePrepares(), 1);
}

TEST_F(WebViewTest, WithoutAnEngineTheViewStaysEmptyAndNothingFails)
{
    // Has to come before AddWebView, because attaching is the moment the engine view is made.
    fBackend.SetWebEngine(false);
    RV_WebView* view = AddWebView("http://127.0.0.1/index.html", 15);
    EXPECT_EQ(view->EngineView(), nullptr);
    EXPECT_TRUE(Records().empty());
    view->LoadURL("about:blank");
    Headless(fWnd)->Resize(500, 350);
    // The same kind of drag that is forwarded when there is an engine: pressed inside the page,
    // then moved and released outside it. Here there is nothing to forward to.
    fBackend.MouseDown(fWnd, RV_Point(100, 100));
    fBackend.MouseMove(fWnd, RV_Point(450, 340));
    fBackend.MouseUp(fWnd, RV_Point(450, 340));
    fLayer->RemoveChild(view);
    // Once removed, the view no longer belongs to the layer, so the test deletes it.
    delete view;
    EXPECT_TRUE(Records().empty());
}

}  // namespace rv_webview_test
