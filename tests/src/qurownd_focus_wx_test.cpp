// The main window's keyboard on a real X server with a window manager (run under xvfb-run; each test
// starts openbox on it; the toolkit is started by this program's environment in app_window_wx_test.cpp): a
// click in the editing view takes the keys from the Content Library palette, so "m" then makes the
// rectangle tool current; Escape closes an open menu, the screen under it comes back and Home then
// fits the frame; after File > Open, No to "Save changes?" and Cancel in the file dialog, the Layers
// palette draws no rows and the main window has the keys again; after Trace Image's OK or Cancel
// the next key reaches the editing view.
#include "src/qurownd.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_scrollingview.h"
#include "src/batchwnd.h"
#include "src/layerview.h"
#include "src/layerwnd.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/scripting/scriptmanager.h"
#include "src/tracedlog.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: their Xlib macros would hide names of the headers above.
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/managed_window_wx_fixture.h"
#include "tests/src/window_manager_wx.h"
#include "tests/src/x_windows_wx.h"

namespace {

bool NearRGB(const uint8_t* argb, rgb_color c)
{
    return std::abs(argb[1] - c.r) <= 2 && std::abs(argb[2] - c.g) <= 2 && std::abs(argb[3] - c.b) <= 2;
}

// The screen pixels of r (window coordinates) that differ between two screenshots of the window.
int Differing(const RV_BaseImage& a, const RV_BaseImage& b, RV_Rect r)
{
    int count = 0;
    for (int y = std::max(r.top, 0); y <= r.bottom && y < a.Height(); ++y) {
        for (int x = std::max(r.left, 0); x <= r.right && x < a.Width(); ++x)
            count += std::memcmp(a.PixelPtr(x, y) + 1, b.PixelPtr(x, y) + 1, 3) != 0 ? 1 : 0;
    }
    return count;
}

// Cancels each file dialog that shows with Escape, a user's key, half a second after it shows; a
// dialog still up ten seconds later is ended, so that missed input fails the test instead of
// hanging it.
class FileDialogCanceller : public wxModalDialogHook {
public:
    FileDialogCanceller()
    {
        Register();
        fTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        fTimer.Start(250);
    }
    ~FileDialogCanceller() override
    {
        fTimer.Stop();
        Unregister();
    }
    FileDialogCanceller(const FileDialogCanceller&) = delete;
    FileDialogCanceller& operator=(const FileDialogCanceller&) = delete;

    int Shown() const { return fCount; }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxFileDialog*>(dialog)) {
            fShown = dialog;
            fTicks = 0;
            ++fCount;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == fShown)
            fShown = nullptr;
    }

private:
    void Tick()
    {
        if (!fShown || ++fTicks < 2)
            return;
        if (fTicks > 40)
            fShown->EndModal(wxID_CANCEL);
        else
            fInput.Char(WXK_ESCAPE);
    }

    wxDialog* fShown = nullptr;
    int fTicks = 0;
    int fCount = 0;
    wxTimer fTimer;
    wxUIActionSimulator fInput;
};

class QuroWndFocusWxTest : public ManagedWindowWxFixture {
protected:
    // A new document at frame 0, where every drawing tool is usable.
    QuroView* OpenDocument()
    {
        OpenWindow();
        fWnd->OnFileNew();
        Settle(0.5);
        QuroView* view = fWnd->GetMainLayer()->CurView();
        if (view && fWnd->Doc()) {
            fWnd->Doc()->SetCurFrame(0);
            fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
            Settle(0.3);
        }
        return view;
    }
    // The middle of the view's left half on the screen, clear of the palettes.
    RV_Point InView(QuroView* view) const
    {
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        return ScreenPoint(RV_Point(r.left + r.Width() / 4, (r.top + r.bottom) / 2));
    }
    bool CurToolIs(const char* name) const
    {
        ToolScript* tool = fWnd->GetMainLayer()->CurTool();
        return tool && tool->fTableName == name;
    }
};

}  // namespace

TEST_F(QuroWndFocusWxTest, AClickInTheEditingViewTakesTheKeysFromTheLibraryPalette)
{
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    fWnd->SendMessage(kLibraryWindowMsg);
    RV_Wnd* library = fWnd->LibraryWindow();
    ASSERT_NE(library, nullptr);
    ASSERT_NE(library->PlatformWindow(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return library->PlatformWindow()->IsVisible(); }));
    Settle(1.0);
    const RV_Rect frame = library->GlobalContent();
    ClickAt(RV_Point((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
    ASSERT_TRUE(RunUntil([&] { return library->HasFocus(); })) << "the palette never had the keys";
    EXPECT_FALSE(CurToolIs("RV_DrawRectangle"));

    ClickAt(InView(view));
    ASSERT_TRUE(RunUntil([&] { return fWnd->HasFocus(); }));
    fInput.Char('m');
    EXPECT_TRUE(RunUntil([&] { return CurToolIs("RV_DrawRectangle"); }));
    EXPECT_TRUE(library->PlatformWindow()->IsVisible());
}

TEST_F(QuroWndFocusWxTest, EscapeClosesAnOpenMenuShowsWhatItCoveredAndHomeThenFitsTheFrame)
{
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    const float fitted = view->ViewZoom();
    RV_MenuBar* bar = fWnd->GetMainLayer()->GetMenuBar();
    int draw = -1;
    for (int i = 0; bar->Menu(i); ++i) {
        if (std::strcmp(bar->Menu(i)->Title(), "Draw") == 0)
            draw = i;
    }
    ASSERT_GE(draw, 0);
    // The pointer rests in the view, where the menu will not reach.
    const RV_Point rest = InView(view);
    fInput.MouseMove(rest.x, rest.y);
    Settle(0.3);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));

    RV_Menu* menu = OpenBarMenu(draw);
    ASSERT_TRUE(menu->IsShown());
    RV_Rect covered = menu->Frame();
    RV_Rect title = bar->MenuRect(draw);
    bar->ViewToWnd(title);
    RV_BaseImage open;
    ASSERT_TRUE(Screenshot(&open));
    ASSERT_GT(Differing(before, open, covered), covered.Width() * covered.Height() / 4);

    fInput.MouseMove(rest.x, rest.y);
    Settle(0.2);
    fInput.Char(WXK_ESCAPE);
    ASSERT_TRUE(RunUntil([&] { return !menu->IsShown(); }));
    Settle(0.4);
    EXPECT_EQ(bar->Current(), -1);
    RV_BaseImage closed;
    ASSERT_TRUE(Screenshot(&closed));
    EXPECT_EQ(Differing(before, closed, covered), 0);
    EXPECT_EQ(Differing(before, closed, title), 0);

    // The keys after it reach the window: Home fits the frame again.
    view->SetViewZoom(fitted * 0.5f);
    view->DrawMe();
    Settle(0.2);
    fInput.Char(WXK_HOME);
    EXPECT_TRUE(RunUntil([&] { return std::abs(view->ViewZoom() - fitted) < 1e-4f; }));
}

// Ctrl+W and No to the save question close the changed document: the layers palette draws no rows,
// takes no click where they were, and the window keeps the keys.
TEST_F(QuroWndFocusWxTest, AfterCloseAndNoTheLayersPaletteDrawsNoRowsAndTheWindowHasTheKeys)
{
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    fWnd->SendMessage(kLayersPaletteMsg);
    Settle(0.5);
    auto* layers = dynamic_cast<LayerWnd*>(fWnd->LayerWindow());
    ASSERT_NE(layers, nullptr);
    LayerView* list = layers->List();
    RV_Rect rows = layers->Scroller()->ScrollingBounds();
    layers->Scroller()->ViewToWnd(rows);
    auto selectionPixels = [&] {
        RV_BaseImage screen;
        if (!Screenshot(&screen))
            return -1;
        int count = 0;
        for (int y = rows.top; y <= rows.bottom; ++y) {
            for (int x = rows.left; x <= rows.right; ++x)
                count += NearRGB(screen.PixelPtr(x, y), RV_ColorOps::Selection) ? 1 : 0;
        }
        return count;
    };
    ASSERT_GT(selectionPixels(), 100) << "the selected layer's row";
    fWnd->Doc()->SetDirty();

    ClickAt(InView(view));
    {
        // "No" to "Save changes?", clicked.
        auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
        DialogDriver<AlertLayer> no(
            fWnd->Serial(),
            {wait, wait, wait, [](AlertLayer* alert, RV_Wnd* wnd, wxUIActionSimulator& input) {
                 Click(wnd, alert, alert->Button(1), input);
             }});
        fInput.Char('w', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return no.Done() && fWnd->Doc() == nullptr; }, 15))
            << "answered " << no.Done() << ", document " << (fWnd->Doc() != nullptr);
    }
    Settle(1.0);
    EXPECT_EQ(fWnd->Doc(), nullptr);
    EXPECT_EQ(list->Doc(), nullptr);
    EXPECT_EQ(selectionPixels(), 0);
    // A click where the row was does nothing.
    ClickAt(ScreenPoint(RV_Point(rows.left + 60, rows.top + list->RowHeight() / 2)));
    EXPECT_EQ(fWnd->Doc(), nullptr);
    EXPECT_EQ(selectionPixels(), 0);
    EXPECT_TRUE(RunUntil([&] { return fWnd->HasFocus(); }));

    // Ctrl+O and Escape in its dialog change nothing, and the window has the keys again.
    {
        FileDialogCanceller cancel;
        fInput.Char('o', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return cancel.Shown() >= 1; }, 15));
    }
    Settle(1.0);
    EXPECT_EQ(fWnd->Doc(), nullptr);
    EXPECT_EQ(selectionPixels(), 0);
    EXPECT_TRUE(RunUntil([&] { return fWnd->HasFocus(); }));
}

// An image layer traced with the built-in tracer, the dialog closed with a click on OK or on
// Cancel: the keys typed next reach the editing view without a click on it first. Home fits the
// frame again, and after OK "m" makes the rectangle tool current on the traced layer.
TEST_F(QuroWndFocusWxTest, AfterTraceImageOkOrCancelTheKeysReachTheView)
{
    const char* path = getenv("PATH");
    const std::string savedPath = path ? path : "";
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        RV_BaseImage picture;
        ASSERT_EQ(picture.Initialize(120, 90, 32), 0);
        for (int y = 0; y < 90; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(picture.RowPtr(y));
            for (int x = 0; x < 120; ++x)
                row[x] = x > 30 && x < 90 && y > 20 && y < 70 ? 0x000000FFu : 0xFFFFFFFFu;
        }
        const std::string png = fFolder.File(ok ? "block.png" : "block2.png");
        ASSERT_EQ(RV_ImageIo::SaveImage(png.c_str(), &picture, RV_ImageIo::Format_PNG, 100), 0);
        auto* image = new ImageLayer();
        fWnd->Doc()->AddLayer(image, true);
        fWnd->Doc()->SetSelLayer(image);
        ASSERT_EQ(image->SetSourceImage(png.c_str()), 0);
        fWnd->GetMainLayer()->SendMessage(kSelectedLayerChangedMsg);
        ClickAt(InView(view));
        ASSERT_TRUE(RunUntil([&] { return fWnd->HasFocus(); }));
        const float fitted = view->ViewZoom();

        setenv("PATH", fFolder.File("no programs here").c_str(), 1);
        {
            auto wait = [](TraceDlog*, RV_Wnd*, wxUIActionSimulator&) {};
            DialogDriver<TraceDlog> close(
                fWnd->Serial(),
                {wait, wait, [ok](TraceDlog* dialog, RV_Wnd* wnd, wxUIActionSimulator& input) {
                     Click(wnd, dialog, ok ? dialog->DefaultButton() : dialog->CancelButton(), input);
                 }});
            fWnd->GetMainLayer()->SendMessage(kTraceImageMsg);
            ASSERT_TRUE(RunUntil([&] { return close.Done(); }, 15));
            EXPECT_FALSE(close.GaveUp());
        }
        setenv("PATH", savedPath.c_str(), 1);
        Settle(1.0);
        ASSERT_EQ(fWnd->Doc()->SelLayer() != image, ok) << "a traced layer only after OK";

        view->SetViewZoom(fitted * 0.5f);
        view->DrawMe();
        Settle(0.2);
        fInput.Char(WXK_HOME);
        EXPECT_TRUE(RunUntil([&] { return std::abs(view->ViewZoom() - fitted) < 1e-4f; }))
            << "Home after the dialog did not reach the view";
        if (ok) {
            fInput.Char('m');
            EXPECT_TRUE(RunUntil([&] { return CurToolIs("RV_DrawRectangle"); }))
                << "m after the dialog did not reach the view";
        }
    }
    fWnd->Doc()->SetDirty(false);
}

// The current-frame field as a user types into it: a click in it and a number typed go to that
// frame; a triple click and another number replace the first one instead of adding to it; a frame
// past the document's end goes to its last frame.
TEST_F(QuroWndFocusWxTest, AFrameTypedIntoTheClickedFrameFieldReplacesItsText)
{
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    QuroDoc* doc = fWnd->Doc();
    doc->SetEndFrame(240);
    fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
    Settle(0.3);
    RV_TextControl* field = fWnd->GetMainLayer()->FrameField();
    RV_Point inField(field->Shape().x / 2, field->Shape().y / 2);
    field->ViewToWnd(inField);
    const RV_Point at = ScreenPoint(inField);
    struct Step {
        int clicks;
        const char* typed;
        int frame;
    };
    const Step steps[] = {{1, "24", 24}, {3, "12", 12}, {2, "30", 30}, {1, "2412", 240}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        fInput.MouseMove(at.x, at.y);
        Settle(0.2);
        for (int i = 0; i < step.clicks; ++i)
            fInput.MouseClick();
        Settle(0.3);
        fInput.Text(step.typed);
        fInput.Char(WXK_RETURN);
        EXPECT_TRUE(RunUntil([&] { return doc->CurFrame() == step.frame; }, 5))
            << "at frame " << doc->CurFrame();
        // The keys go back to the view, as a user leaves the field.
        ClickAt(InView(view));
        Settle(0.3);
    }
    doc->SetDirty(false);
}

// The first key typed once the window manager has made the main window active again, with no
// click in it, reaches the editing view: after a batch export stopped by the Batch Export window's
// close box and Yes, Home fits the frame. (The first key after the window first shows is typed in
// the desktop test of Ctrl+Q.)
TEST_F(QuroWndFocusWxTest, AfterAStoppedBatchTheFirstKeyReachesTheView)
{
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    QuroDoc* doc = fWnd->Doc();
    doc->SetEndFrame(100000);
    const std::string path = fFolder.File("long.vlmr");
    doc->SetPath(path.c_str());
    fWnd->OnFileSave();
    ASSERT_FALSE(doc->IsDirty());
    const float fitted = view->ViewZoom();
    view->SetViewZoom(fitted * 0.5f);
    view->DrawMe();

    const int savedFormat = QuroGlobals::PreferredFormat;
    QuroGlobals::PreferredFormat = RV_ImageIo::Format_PNG;
    fWnd->SendMessage(kBatchExportMsg);
    BatchWnd* batch = nullptr;
    ASSERT_TRUE(
        RunUntil([&] { return (batch = dynamic_cast<BatchWnd*>(RV_Wnd::FrontWindow())) != nullptr; }, 10));
    ASSERT_EQ(batch->CountEntries(), 1);
    Settle(0.5);
    {
        RV_Rect r = batch->StartButton()->Bounds();
        batch->StartButton()->ViewToWnd(r);
        const RV_Rect content = batch->GlobalContent();
        ClickAt(RV_Point(content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2));
    }
    ASSERT_TRUE(RunUntil([&] { return batch->BatchState() == BatchWnd::kStateRunning; }, 10));
    Settle(1.0);
    {
        auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
        DialogDriver<AlertLayer> yes(batch->Serial(),
                                     {wait, wait, [](AlertLayer* alert, RV_Wnd* w, wxUIActionSimulator& in) {
                                          Click(w, alert, alert->Button(1), in);
                                      }});
        const uint64_t serial = batch->Serial();
        XWindows x;
        x.RequestClose(x.Named("Velmora Batch Export"));
        ASSERT_TRUE(RunUntil([&] { return RV_Wnd::FromSerial(serial) == nullptr; }, 30));
        EXPECT_TRUE(yes.Done());
    }
    QuroGlobals::PreferredFormat = savedFormat;
    ASSERT_TRUE(RunUntil([&] { return fWnd->HasFocus(); }, 10));
    fInput.Char(WXK_HOME);
    EXPECT_TRUE(RunUntil([&] { return std::abs(view->ViewZoom() - fitted) < 1e-4f; }, 5))
        << "the first key after the batch window went was lost";
}
