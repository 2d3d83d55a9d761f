// Velmora as a Linux desktop program, on a real X server with openbox (run under xvfb-run): Ctrl+,
// opens the Preferences dialog and Ctrl+Q quits, asking first about a changed document; a modal
// dialog is transient for its window, stays above it when the window is clicked and closes with
// its close box as Cancel; a window moved by the window manager reopens where it was; the library
// palette leaves nothing behind when it closes and stays below the welcome screen; menu texts are
// UTF-8, the tool options bar shows only the current tool's controls, and the file dialogs filter
// on Velmora documents; the program's first start fills the user's library with the shipped
// content, and the first key after its welcome screen reaches the editing view; files the desktop
// hands over or drops that cannot be opened are named with the reason, and a window that takes no
// files refuses their drag.
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "src/animdlog.h"
#include "src/ctrlview.h"
#include "src/mainlayer.h"
#include "src/prefsdlog.h"
#include "src/projdlog.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/scripting/scriptmanager.h"
#include "src/welcomewnd.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: their Xlib macros would hide names of the headers above.
#include "tests/common/tree_paths.h"
#include "tests/rv_platform/xdnd_source_wx.h"
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/managed_window_wx_fixture.h"
#include "tests/src/running_program_wx.h"
#include "tests/src/window_manager_wx.h"
#include "tests/src/x_windows_wx.h"

namespace {

class DesktopWxTest : public ManagedWindowWxFixture {
protected:
    // The window on a new document, with the keyboard.
    QuroView* OpenDocument()
    {
        OpenWindow();
        fWnd->OnFileNew();
        Settle(0.5);
        QuroView* view = fWnd->GetMainLayer()->CurView();
        if (!view)
            return nullptr;
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        ClickAt(ScreenPoint(RV_Point(r.left + r.Width() / 4, (r.top + r.bottom) / 2)));
        EXPECT_TRUE(RunUntil([&] { return fWnd->HasFocus(); }));
        return view;
    }
    // Steps that answer two alerts with their first button and note each one's texts in told; the
    // first look at each alert only waits, so that it is drawn before it is answered.
    static std::vector<DialogDriver<AlertLayer>::Step> NoteAndAnswerTwoAlerts(
        std::vector<std::vector<std::string>>* told)
    {
        auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
        auto answer = [told](AlertLayer* alert, RV_Wnd* wnd, wxUIActionSimulator& input) {
            told->push_back(AlertTexts(alert));
            Click(wnd, alert, alert->Button(0), input);
        };
        return {wait, answer, wait, answer};
    }
    // This process as the instance the starts below hand their documents to, through a runtime
    // folder of the test's own, while the object lasts.
    class ListeningHere {
    public:
        explicit ListeningHere(const TempFolder& folder)
        {
            const std::string runtime = folder.File("run");
            mkdir(runtime.c_str(), 0700);
            const char* const was = getenv("XDG_RUNTIME_DIR");
            fHad = was != nullptr;
            fWas = was ? was : "";
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            EXPECT_FALSE(RV_App::gApp->ListenForDocuments(getenv("DISPLAY"), {}));
        }
        ~ListeningHere()
        {
            RV_App::gApp->StopListening();
            if (fHad)
                setenv("XDG_RUNTIME_DIR", fWas.c_str(), 1);
            else
                unsetenv("XDG_RUNTIME_DIR");
        }
        ListeningHere(const ListeningHere&) = delete;
        ListeningHere& operator=(const ListeningHere&) = delete;

    private:
        bool fHad = false;
        std::string fWas;
    };
    const char* MenuLabel(const char* menu, int code) const
    {
        RV_MenuBar* bar = fWnd->GetMainLayer()->GetMenuBar();
        for (int i = 0; bar->Menu(i); ++i) {
            if (std::strcmp(bar->Menu(i)->Title(), menu) == 0)
                return bar->Menu(i)->ItemLabel(code);
        }
        return "";
    }
};

}  // namespace

TEST_F(DesktopWxTest, CtrlCommaOpensPreferencesAndCtrlQAsksAboutAChangedDocument)
{
    ASSERT_NE(OpenDocument(), nullptr);
    EXPECT_STREQ(MenuLabel("Edit", -1010), "Preferences...");
    EXPECT_STREQ(MenuLabel("File", -1008), "Quit");

    bool mapped = false;
    {
        auto wait = [](PrefsDlog*, RV_Wnd*, wxUIActionSimulator&) {};
        DialogDriver<PrefsDlog> prefs(fWnd->Serial(),
                                      {wait, wait, [&](PrefsDlog*, RV_Wnd*, wxUIActionSimulator& input) {
                                           XWindows x;
                                           mapped = x.Mapped(x.Named("Preferences"));
                                           input.Char(WXK_ESCAPE);
                                       }});
        fInput.Char(',', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return prefs.Done(); }, 10));
        EXPECT_FALSE(prefs.GaveUp());
    }
    EXPECT_TRUE(mapped) << "no window titled Preferences";
    EXPECT_TRUE(RunUntil([] { return !XWindows().Named("Preferences"); }));

    // A changed document: Ctrl+Q asks first; Cancel keeps the window and its document.
    ASSERT_TRUE(RunUntil([&] { return fWnd->HasFocus(); }));
    fWnd->Doc()->SetDirty();
    {
        auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
        DialogDriver<AlertLayer> cancel(
            fWnd->Serial(), {wait, wait, [](AlertLayer* alert, RV_Wnd* wnd, wxUIActionSimulator& input) {
                                 Click(wnd, alert, alert->Button(2), input);
                             }});
        fInput.Char('q', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return cancel.Done(); }, 10)) << "Ctrl+Q asked nothing";
        Settle(0.5);
    }
    EXPECT_FALSE(RV_App::gApp->IsQuitting());
    ASSERT_NE(fWnd->Doc(), nullptr);
    EXPECT_TRUE(fWnd->Doc()->IsDirty());
}

// The program itself, on a saved document: Ctrl+Q ends it at once, leaving no lock or socket.
TEST_F(DesktopWxTest, CtrlQOnASavedDocumentEndsTheProgram)
{
    OpenWindow();
    const std::string path = fFolder.File("saved.vlmr");
    fWnd->Doc()->SetPath(path.c_str());
    fWnd->OnFileSave();
    fWnd->CloseWindow();
    fWnd = nullptr;
    Settle(0.3);

    RunningProgram program(fFolder, {path});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(AppearsTitled("saved.vlmr - Velmora Pro", kWindowSeconds));
    Settle(1.0);
    XWindows x;
    const Window main = x.Named("saved.vlmr - Velmora Pro");
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x.FrameCorner(main, &left, &top));
    ASSERT_TRUE(x.ClientSize(main, &width, &height));
    // A click on the title bar gives the window the keys, as a user's would.
    fInput.MouseMove(left + width / 2, top + 6);
    fInput.MouseClick();
    // On a busy machine the window manager may hand over the keys later than a fixed pause.
    ASSERT_TRUE(RunUntil([&] { return x.Active() == main; }, 10)) << "the click gave the window no keys";
    // Once, as a user types it: the window takes the keys into its editing view when it becomes
    // active, even when the window manager marks it active before the toolkit's focus is in it.
    fInput.Char('q', wxMOD_CONTROL);
    ASSERT_EQ(program.Wait(kWindowSeconds), 0);  // a guard against a program that stays
    // It leaves none of its locks and sockets: the autosave's in its settings folder, the one that
    // takes documents for its display in its runtime folder, its library server's in the temporary
    // folder.
    std::vector<std::string> kept;
    for (const char* folder : {"config", "run", "tmp"}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(fFolder.File(folder), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_socket(ec) || (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0))
                kept.push_back(it->path().string());
        }
    }
    EXPECT_TRUE(kept.empty()) << kept.front() << " and " << kept.size() - 1 << " more";
}

// The program on a saved document, its Content Library palette opening beside the window: a Ctrl+Q
// typed as soon as the window manager has made the window active, with no click, ends it. The
// palette's showing took the keys.
TEST_F(DesktopWxTest, CtrlQTypedAsTheWindowShowsEndsTheProgram)
{
    OpenWindow();
    const std::string path = fFolder.File("shown.vlmr");
    fWnd->Doc()->SetPath(path.c_str());
    fWnd->OnFileSave();
    fWnd->CloseWindow();
    fWnd = nullptr;
    Settle(0.3);

    RunningProgram program(fFolder, {path});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(AppearsTitled("shown.vlmr - Velmora Pro", kWindowSeconds));
    // The palette shows, the window manager activates it, and the keys come back to the window
    // without a click (on a busy machine all of it can take longer than a user's glance). The
    // palette counts once it is on the screen, not when it is made, and the keys once the X server
    // has them in the window and they stay there a moment: the window manager's word that the
    // window is active can lag behind the palette's taking them.
    XWindows x;
    const Window main = x.Named("shown.vlmr - Velmora Pro");
    double since = -1.0;
    ASSERT_TRUE(RunUntil(
        [&] {
            const Window palette = x.Named("Content Library");
            const bool back = palette && x.Mapped(palette) && x.Active() == main && x.HasFocus(main);
            if (!back)
                since = -1.0;
            else if (since < 0.0)
                since = gWx->Now();
            return back && gWx->Now() - since >= 0.5;
        },
        kWindowSeconds))
        << "after the palette showed, the window did not have the keys";
    fInput.Char('q', wxMOD_CONTROL);
    EXPECT_EQ(program.Wait(kWindowSeconds), 0);  // a guard against a program that stays
}

// Project Settings is transient for the main window, stays above it when the window is clicked,
// and its close box closes it as Cancel, the document unchanged.
TEST_F(DesktopWxTest, ProjectSettingsStaysAboveItsWindowAndItsCloseBoxCancels)
{
    ASSERT_NE(OpenDocument(), nullptr);
    const int endFrame = fWnd->Doc()->EndFrame();
    ASSERT_FALSE(fWnd->Doc()->IsDirty());
    Window owner = 1, main = 0;
    bool aboveBefore = false, aboveAfter = false;
    {
        XWindows x;
        main = x.Named(static_cast<const char*>(fWnd->Title()));
        ASSERT_NE(main, 0u);
        const RV_Rect content = fWnd->GlobalContent();
        auto wait = [](ProjDlog*, RV_Wnd*, wxUIActionSimulator&) {};
        DialogDriver<ProjDlog> settings(fWnd->Serial(),
                                        {wait, wait,
                                         [&](ProjDlog*, RV_Wnd*, wxUIActionSimulator& input) {
                                             const Window dialog = x.Named("Project Settings");
                                             owner = x.TransientFor(dialog);
                                             aboveBefore = x.StackedAbove(dialog, main);
                                             // A click on the main window, away from the dialog in the screen's middle.
                                             input.MouseMove(content.left + 40, content.bottom - 40);
                                             input.MouseClick();
                                         },
                                         wait, wait,
                                         [&](ProjDlog*, RV_Wnd*, wxUIActionSimulator&) {
                                             aboveAfter = x.StackedAbove(x.Named("Project Settings"), main);
                                             x.RequestClose(x.Named("Project Settings"));
                                         }});
        fWnd->SendMessage(kProjectSettingsMsg);
        ASSERT_TRUE(RunUntil([&] { return settings.Done(); }, 10));
        EXPECT_FALSE(settings.GaveUp()) << "the close box left the dialog open";
    }
    EXPECT_EQ(owner, main) << "WM_TRANSIENT_FOR";
    EXPECT_TRUE(aboveBefore);
    EXPECT_TRUE(aboveAfter) << "a click on the main window hid the dialog";
    EXPECT_TRUE(RunUntil([] { return !XWindows().Named("Project Settings"); }));
    EXPECT_FALSE(fWnd->Doc()->IsDirty());
    EXPECT_EQ(fWnd->Doc()->EndFrame(), endFrame);
}

// A click on the main window while a modal dialog is up leaves the keys with the dialog, which the
// window manager would otherwise hand to the disabled main window: Escape still cancels it.
TEST_F(DesktopWxTest, AfterAClickOnTheMainWindowTheKeysStillReachTheModalDialog)
{
    ASSERT_NE(OpenDocument(), nullptr);
    const RV_Rect content = fWnd->GlobalContent();
    auto wait = [](ProjDlog*, RV_Wnd*, wxUIActionSimulator&) {};
    DialogDriver<ProjDlog> settings(
        fWnd->Serial(),
        {wait, wait,
         [&](ProjDlog*, RV_Wnd*, wxUIActionSimulator& input) {
             input.MouseMove(content.left + 40, content.bottom - 40);
             input.MouseClick();
         },
         wait, wait, [](ProjDlog*, RV_Wnd*, wxUIActionSimulator& input) { input.Char(WXK_ESCAPE); }});
    fWnd->SendMessage(kProjectSettingsMsg);
    ASSERT_TRUE(RunUntil([&] { return settings.Done(); }, 10));
    EXPECT_TRUE(RunUntil([] { return !XWindows().Named("Project Settings"); }, 5))
        << "Escape after a click on the main window did not reach the dialog";
    EXPECT_FALSE(settings.GaveUp());
}

// Export Animation moved by the window manager, then closed and reopened three times, comes back
// where it was each time, frame corner for frame corner.
TEST_F(DesktopWxTest, ExportAnimationReopensWhereItWasMoved)
{
    ASSERT_NE(OpenDocument(), nullptr);
    const int targetX = 211, targetY = 173;
    std::vector<std::pair<int, int>> corners;
    for (int round = 0; round < 4; ++round) {
        XWindows x;
        auto wait = [](AnimDlog*, RV_Wnd*, wxUIActionSimulator&) {};
        auto read = [&](AnimDlog*, RV_Wnd*, wxUIActionSimulator& input) {
            int left = -1, top = -1;
            x.FrameCorner(x.Named("Export Animation"), &left, &top);
            corners.emplace_back(left, top);
            if (round == 0) {
                x.RequestMove(x.Named("Export Animation"), targetX, targetY);
            } else {
                input.Char(WXK_ESCAPE);
            }
        };
        auto moved = [&](AnimDlog*, RV_Wnd*, wxUIActionSimulator& input) {
            if (round == 0) {
                int left = -1, top = -1;
                x.FrameCorner(x.Named("Export Animation"), &left, &top);
                corners.emplace_back(left, top);
                input.Char(WXK_ESCAPE);
            }
        };
        DialogDriver<AnimDlog> dialog(fWnd->Serial(), {wait, wait, read, wait, wait, moved});
        fWnd->SendMessage(kExportAnimationMsg);
        ASSERT_TRUE(RunUntil([&] { return !x.Named("Export Animation"); }, 10));
        EXPECT_FALSE(dialog.GaveUp());
        Settle(0.3);
    }
    ASSERT_EQ(corners.size(), 5u);
    // Round 0: where it opened, then where the window manager moved it.
    EXPECT_EQ(corners[1], std::make_pair(targetX, targetY)) << "the window manager's move";
    for (size_t i = 2; i < corners.size(); ++i)
        EXPECT_EQ(corners[i], std::make_pair(targetX, targetY)) << "reopening " << i - 1;
}

// A palette stored where it would reach past the screen's corner opens fully on the screen.
TEST_F(DesktopWxTest, APaletteStoredPastTheScreensCornerOpensFullyOnIt)
{
    ASSERT_NE(OpenDocument(), nullptr);
    XWindows x;
    RV_App::gApp->Prefs()->Set("ActionWnd_location", RV_Point(x.ScreenWidth() - 60, x.ScreenHeight() - 40));
    fWnd->SendMessage(kActionsWindowMsg);
    ASSERT_TRUE(RunUntil([&] { return x.Mapped(x.Named("Actions")); }));
    Settle(0.5);
    const Window actions = x.Named("Actions");
    int left = 0, top = 0, contentLeft = 0, contentTop = 0, width = 0, height = 0;
    ASSERT_TRUE(x.FrameCorner(actions, &left, &top));
    ASSERT_TRUE(x.ContentCorner(actions, &contentLeft, &contentTop));
    ASSERT_TRUE(x.ClientSize(actions, &width, &height));
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(contentLeft + width, x.ScreenWidth()) << "the right edge is off the screen";
    EXPECT_LE(contentTop + height, x.ScreenHeight()) << "the bottom edge is off the screen";
}

// The library palette closed by its close box leaves no window behind.
TEST_F(DesktopWxTest, ClosingTheLibraryPaletteLeavesNoWindowNamedContentLibrary)
{
    ASSERT_NE(OpenDocument(), nullptr);
    XWindows x;
    if (!fWnd->LibraryWindow())
        fWnd->SendMessage(kLibraryWindowMsg);
    ASSERT_TRUE(RunUntil([&] { return x.Mapped(x.Named("Content Library")); }));
    Settle(1.0);
    x.RequestClose(x.Named("Content Library"));
    EXPECT_TRUE(RunUntil([&] { return fWnd->LibraryWindow() == nullptr; }));
    Settle(1.0);
    EXPECT_FALSE(x.Mapped(x.Named("Content Library"))) << "the close box left a window on the screen";

    // Window > Library opens it again and closes it.
    fWnd->SendMessage(kLibraryWindowMsg);
    ASSERT_TRUE(RunUntil([&] { return x.Mapped(x.Named("Content Library")); }));
    Settle(1.0);
    fWnd->SendMessage(kLibraryWindowMsg);
    EXPECT_EQ(fWnd->LibraryWindow(), nullptr);
    Settle(1.0);
    EXPECT_FALSE(x.Mapped(x.Named("Content Library"))) << "the menu left a window on the screen";
}

// The welcome screen stays above the library palette, also when the palette opens while it is up;
// any key closes it.
TEST_F(DesktopWxTest, TheWelcomeScreenStaysAboveTheLibraryPalette)
{
    ASSERT_NE(OpenDocument(), nullptr);
    if (fWnd->LibraryWindow())
        fWnd->SendMessage(kLibraryWindowMsg);
    Settle(0.5);
    XWindows x;
    const std::string welcomeTitle = RV_App::gApp->Name();
    bool aboveAtOnce = false, aboveAfter = false;
    auto wait = [](WelcomeLayer*, RV_Wnd*, wxUIActionSimulator&) {};
    std::vector<DialogDriver<WelcomeLayer>::Step> steps(3, wait);
    steps.push_back(
        [&](WelcomeLayer*, RV_Wnd*, wxUIActionSimulator&) { fWnd->SendMessage(kLibraryWindowMsg); });
    steps.insert(steps.end(), 6, wait);
    steps.push_back([&](WelcomeLayer*, RV_Wnd*, wxUIActionSimulator&) {
        aboveAtOnce = x.StackedAbove(x.Named(welcomeTitle), x.Named("Content Library"));
    });
    steps.insert(steps.end(), 4, wait);
    steps.push_back([&](WelcomeLayer*, RV_Wnd*, wxUIActionSimulator& input) {
        aboveAfter = x.StackedAbove(x.Named(welcomeTitle), x.Named("Content Library"));
        input.Char(WXK_SPACE);
    });
    DialogDriver<WelcomeLayer> welcome(fWnd->Serial(), steps);
    WelcomeScreen(fWnd);
    EXPECT_TRUE(welcome.Done());
    EXPECT_FALSE(welcome.GaveUp()) << "a key did not close the welcome screen";
    EXPECT_TRUE(aboveAtOnce) << "the library palette opened above the welcome screen";
    EXPECT_TRUE(aboveAfter) << "the library palette came above the welcome screen";
    ASSERT_NE(fWnd->LibraryWindow(), nullptr);
}

// The welcome screen says a click anywhere else begins: a click on the main window beside it closes
// it, and the keys are the main window's again.
TEST_F(DesktopWxTest, AClickBesideTheWelcomeScreenClosesIt)
{
    ASSERT_NE(OpenDocument(), nullptr);
    const RV_Rect content = fWnd->GlobalContent();
    auto wait = [](WelcomeLayer*, RV_Wnd*, wxUIActionSimulator&) {};
    std::vector<DialogDriver<WelcomeLayer>::Step> steps(3, wait);
    steps.push_back([&](WelcomeLayer*, RV_Wnd*, wxUIActionSimulator& input) {
        input.MouseMove(content.left + 40, content.bottom - 40);
        input.MouseClick();
    });
    DialogDriver<WelcomeLayer> welcome(fWnd->Serial(), steps);
    WelcomeScreen(fWnd);
    EXPECT_TRUE(welcome.Done());
    EXPECT_FALSE(welcome.GaveUp()) << "a click beside the welcome screen did not close it";
    EXPECT_TRUE(RunUntil([] { return !XWindows().Named(RV_App::gApp->Name()); }, 5));
    EXPECT_TRUE(RunUntil([&] { return fWnd->HasFocus(); }, 5));
}

// The tool options bar shows only the current tool's controls: after the rectangle tool's check
// boxes, the translate tool's bar is the same as when it came first.
TEST_F(DesktopWxTest, TheToolOptionsBarKeepsNoPixelsOfThePreviousTool)
{
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    fWnd->Doc()->SetCurFrame(0);
    fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
    Settle(0.3);
    RV_View* bar = fWnd->GetMainLayer()->ToolOptionsBar();
    ASSERT_NE(bar, nullptr);
    RV_Rect r = bar->Bounds();
    bar->ViewToWnd(r);
    auto shot = [&](RV_BaseImage* image) {
        Settle(0.5);
        return Screenshot(image);
    };
    auto tool = [&] {
        ToolScript* current = fWnd->GetMainLayer()->CurTool();
        return current ? std::string(current->fTableName) : std::string();
    };
    fInput.Char('t');
    ASSERT_TRUE(RunUntil([&] { return tool() == "RV_TranslatePoints"; }));
    RV_BaseImage first, rectangle, again;
    ASSERT_TRUE(shot(&first));
    fInput.Char('m');
    ASSERT_TRUE(RunUntil([&] { return tool() == "RV_DrawRectangle"; }));
    ASSERT_TRUE(shot(&rectangle));
    fInput.Char('t');
    ASSERT_TRUE(RunUntil([&] { return tool() == "RV_TranslatePoints"; }));
    ASSERT_TRUE(shot(&again));
    int changed = 0, left = 0;
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) {
            changed += std::memcmp(first.PixelPtr(x, y) + 1, rectangle.PixelPtr(x, y) + 1, 3) != 0;
            left += std::memcmp(first.PixelPtr(x, y) + 1, again.PixelPtr(x, y) + 1, 3) != 0;
        }
    }
    EXPECT_GT(changed, 100) << "the rectangle tool's check boxes never showed";
    EXPECT_EQ(left, 0) << "pixels of the rectangle tool's controls stayed in the bar";
}

// The File menu's upload item shows its UTF-8 "®" as one glyph: the ink of the label on the screen
// spans what the menu's font draws for the label, not the wider two glyphs of its bytes.
TEST_F(DesktopWxTest, TheUploadLabelShowsTheRegisteredSignAsOneGlyph)
{
    ASSERT_NE(OpenDocument(), nullptr);
    RV_MenuBar* bar = fWnd->GetMainLayer()->GetMenuBar();
    const char* label = bar->Menu(0)->ItemLabel(3124);
    ASSERT_NE(std::strstr(label, "\xc2\xae"), nullptr) << label;
    OpenMenuFor(3124);
    RV_Menu* menu = bar->Menu(0);
    ASSERT_TRUE(menu->IsShown());
    RV_Rect row = menu->ItemRect(ItemIndex(menu, 3124));
    row.OffsetBy(menu->Frame().left, menu->Frame().top);
    RV_BaseImage screen;
    ASSERT_TRUE(Screenshot(&screen));
    fInput.Char(WXK_ESCAPE);
    auto dark = [](const uint8_t* argb) { return argb[1] < 96 && argb[2] < 96 && argb[3] < 96; };
    // The first and last columns with ink in rows top .. bottom of an image; -1, -1 for none.
    auto inkColumns = [&](const RV_BaseImage& image, RV_Rect r) {
        int first = -1, last = -1;
        for (int x = r.left; x <= r.right; ++x) {
            for (int y = r.top; y <= r.bottom; ++y) {
                if (dark(image.PixelPtr(x, y))) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return std::make_pair(first, last);
    };
    const auto shown = inkColumns(screen, row);
    ASSERT_GE(shown.first, 0) << "no label on the screen";

    // The reference: the label with its sign as the one Latin-1 byte of the font's glyph, drawn by
    // the same font on white.
    RV_Font* font = RV_App::gBoldFont;
    ASSERT_NE(font, nullptr);
    std::string latin1 = label;
    latin1.replace(latin1.find("\xc2\xae"), 2, "\xae");
    label = latin1.c_str();
    RV_BaseImage reference;
    ASSERT_EQ(reference.Initialize(font->StringWidth(label) + 16, row.Height() + 1, 32), 0);
    for (int y = 0; y < reference.Height(); ++y)
        std::memset(reference.RowPtr(y), 255, static_cast<size_t>(reference.RowBytes()));
    font->DrawString(reference.Image(), label, 8, row.Height() / 2 + font->FontHeight() / 2,
                     RV_ColorOps::Black);
    const auto drawn = inkColumns(reference, RV_Rect(0, 0, reference.Width() - 1, reference.Height() - 1));
    EXPECT_NEAR(shown.second - shown.first, drawn.second - drawn.first, 1)
        << "the label on the screen is not the font's drawing of the text";
}

// Save As and Open filter on Velmora documents, named as such in the desktop's file dialog.
TEST_F(DesktopWxTest, SaveAsAndOpenFilterOnVelmoraDocuments)
{
    ASSERT_NE(OpenDocument(), nullptr);
    // Each file dialog's filters, then Escape as a user's, half a second after it shows; one still
    // up ten seconds later is ended, so that missed input fails the test instead of hanging it.
    struct Seen : public wxModalDialogHook {
        Seen()
        {
            Register();
            timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
                if (!shown || ++ticks < 2)
                    return;
                if (ticks > 40)
                    shown->EndModal(wxID_CANCEL);
                else
                    wxUIActionSimulator().Char(WXK_ESCAPE);
            });
            timer.Start(250);
        }
        ~Seen() override { Unregister(); }
        int Enter(wxDialog* dialog) override
        {
            if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) {
                wildcards.emplace_back(file->GetWildcard().utf8_str());
                shown = file;
                ticks = 0;
            }
            return wxID_NONE;
        }
        void Exit(wxDialog* dialog) override
        {
            if (dialog == shown)
                shown = nullptr;
        }
        std::vector<std::string> wildcards;
        wxDialog* shown = nullptr;
        int ticks = 0;
        wxTimer timer;
    } seen;
    fWnd->SendMessage(kFileSaveAsMsg);
    ASSERT_TRUE(RunUntil([&] { return !seen.wildcards.empty() && !seen.shown; }, 15));
    Settle(0.5);
    ASSERT_FALSE(seen.wildcards.empty());
    EXPECT_EQ(seen.wildcards.front().rfind("Velmora documents (*.vlmr)|*.vlmr|", 0), 0u)
        << seen.wildcards.front();
    const size_t saves = seen.wildcards.size();
    fWnd->Doc()->SetDirty(false);
    fWnd->SendMessage(kFileOpenMsg);
    ASSERT_TRUE(RunUntil([&] { return seen.wildcards.size() > saves && !seen.shown; }, 15));
    EXPECT_EQ(seen.wildcards.back().rfind("Velmora documents (*.vlmr, *.quro", 0), 0u)
        << seen.wildcards.back();
}

// A first start: the select-points tool is current, and the welcome screen is a picture of its
// own, without the window manager's title bar.
TEST_F(DesktopWxTest, AFirstStartHasSelectPointsCurrentAndAnUndecoratedWelcomeScreen)
{
    OpenWindow();
    // As the program starts its window: the palettes, then the notice that the document is there.
    for (int code : {3250, 3251, 3252, 3253, 1004})
        fWnd->SendMessage(code);
    Settle(0.5);
    ToolScript* tool = fWnd->GetMainLayer()->CurTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(std::string(tool->fTableName), "RV_SelectPoints");

    XWindows x;
    const std::string title = RV_App::gApp->Name();
    int frameX = -1, frameY = -1, contentX = -2, contentY = -2;
    auto wait = [](WelcomeLayer*, RV_Wnd*, wxUIActionSimulator&) {};
    DialogDriver<WelcomeLayer> welcome(
        fWnd->Serial(), {wait, wait, wait, [&](WelcomeLayer*, RV_Wnd*, wxUIActionSimulator& input) {
                             const Window w = x.Named(title);
                             x.FrameCorner(w, &frameX, &frameY);
                             x.ContentCorner(w, &contentX, &contentY);
                             input.Char(WXK_SPACE);
                         }});
    WelcomeScreen(fWnd);
    EXPECT_TRUE(welcome.Done());
    EXPECT_EQ(frameX, contentX) << "the welcome screen has a frame";
    EXPECT_EQ(frameY, contentY) << "the welcome screen has a title bar";
}

// A first start: the welcome screen comes up over the main window and stays there, though the window
// manager activates the main window as it shows; a click on the main window beside it closes it.
TEST_F(DesktopWxTest, AtAFirstStartTheWelcomeScreenWaitsForAClickBesideIt)
{
    RV_Path file = RV_App::gApp->PrefsDir();
    file.Append((std::string(Quro::kAppName) + Quro::kAppVersion + ".user.settings").c_str());
    RV_Message prefs;
    prefs.Set("QuroVersion", "2109");
    prefs.Set("WelcomeScreen", true);
    prefs.Save(file);
    RunningProgram program(fFolder, {});
    ASSERT_TRUE(program.Started());
    const std::string title = std::string("Untitled.vlmr - ") + Quro::kAppName;
    ASSERT_TRUE(AppearsTitled(title, kWindowSeconds));
    XWindows x;
    ASSERT_TRUE(RunUntil([&] { return x.Mapped(x.Named(Quro::kAppName)); }, kAnswerSeconds))
        << "no welcome screen";
    for (int i = 0; i < 30; ++i) {
        Settle(0.1);
        ASSERT_TRUE(x.Mapped(x.Named(Quro::kAppName))) << "the welcome screen closed by itself";
    }
    const Window main = x.Named(title);
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x.ContentCorner(main, &left, &top));
    ASSERT_TRUE(x.ClientSize(main, &width, &height));
    ClickAt(RV_Point(left + 40, top + height - 40));
    EXPECT_TRUE(RunUntil([&] { return !x.Mapped(x.Named(Quro::kAppName)); }, kAnswerSeconds))
        << "a click beside the welcome screen did not close it";
    EXPECT_TRUE(x.Mapped(x.Named(title)));
}

// Documents handed over while the welcome screen is up, each by a start of its own (the desktop's
// one start a file), wait until it closes and then open in the order they came: the window ends on
// the last, and the recent files the program keeps at its quit list them all, newest first. A start
// that names two is refused with its reason and hands nothing over.
TEST_F(DesktopWxTest, DocumentsHandedOverWhileTheWelcomeScreenIsUpAllOpenInOrderOnceItCloses)
{
    OpenWindow();
    std::vector<std::string> paths;
    for (const char* name : {"arm.vlmr", "pinwheel.vlmr", "first.vlmr", "second.vlmr"}) {
        paths.push_back(fFolder.File(name));
        fWnd->Doc()->SetPath(paths.back().c_str());
        fWnd->OnFileSave();
    }
    fWnd->CloseWindow();
    fWnd = nullptr;
    Settle(0.3);
    RV_Path file = RV_App::gApp->PrefsDir();
    file.Append((std::string(Quro::kAppName) + Quro::kAppVersion + ".user.settings").c_str());
    RV_Message prefs;
    prefs.Set("QuroVersion", "2109");
    prefs.Set("WelcomeScreen", true);
    prefs.Set("LibraryWnd_Open", false);
    prefs.Save(file);

    RunningProgram program(fFolder, {paths[0]});
    ASSERT_TRUE(program.Started());
    const std::string titled = std::string(" - ") + Quro::kAppName;
    ASSERT_TRUE(AppearsTitled("arm.vlmr" + titled, kWindowSeconds));
    XWindows x;
    ASSERT_TRUE(RunUntil([&] { return x.Mapped(x.Named(Quro::kAppName)); }, kAnswerSeconds))
        << "no welcome screen";
    for (size_t i = 1; i < paths.size(); ++i) {
        RunningProgram later(fFolder, {paths[i]});
        EXPECT_EQ(later.Wait(kHandOverSeconds), 0) << paths[i];
    }
    // A start that names two documents says it takes one, and hands nothing over.
    RunningProgram both(fFolder, {paths[1], paths[0]});
    EXPECT_EQ(both.Wait(kHandOverSeconds), 2);
    Settle(1.5);
    EXPECT_TRUE(WindowTitled("arm.vlmr" + titled)) << "a document opened under the welcome screen";
    ASSERT_TRUE(x.Mapped(x.Named(Quro::kAppName)));

    const Window main = x.Named("arm.vlmr" + titled);
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x.ContentCorner(main, &left, &top));
    ASSERT_TRUE(x.ClientSize(main, &width, &height));
    ClickAt(RV_Point(left + 40, top + height - 40));
    ASSERT_TRUE(RunUntil([&] { return !x.Mapped(x.Named(Quro::kAppName)); }, kAnswerSeconds))
        << "the click did not close the welcome screen";
    ASSERT_TRUE(AppearsTitled("second.vlmr" + titled, kAnswerSeconds))
        << "the handed-over documents did not open";

    const Window last = x.Named("second.vlmr" + titled);
    ASSERT_TRUE(x.FrameCorner(last, &left, &top));
    ASSERT_TRUE(x.ClientSize(last, &width, &height));
    fInput.MouseMove(left + width / 2, top + 6);
    fInput.MouseClick();
    ASSERT_TRUE(RunUntil([&] { return x.Active() == last; }, 10)) << "the click gave the window no keys";
    fInput.Char('q', wxMOD_CONTROL);
    ASSERT_EQ(program.Wait(kWindowSeconds), 0);
    RV_Message kept;
    kept.Load(file);
    const std::vector<std::string> newestFirst = {paths[3], paths[2], paths[1], paths[0]};
    for (size_t i = 0; i < newestFirst.size(); ++i) {
        RV_String recent;
        EXPECT_TRUE(kept.Get(("RecentFile" + std::to_string(i + 1)).c_str(), &recent)) << i;
        EXPECT_EQ(std::string(static_cast<const char*>(recent)), newestFirst[i]) << i;
    }
}

// Documents handed over by starts of their own (the desktop's one start a file), among them one
// that is not there and a folder named as a document: the good ones open in the order they came,
// and each bad one is told by its name with why it cannot be opened.
TEST_F(DesktopWxTest, HandedOverDocumentsThatCannotBeReadAreNamedAndTheOthersOpen)
{
    OpenWindow();
    const std::string first = fFolder.File("first.vlmr");
    const std::string last = fFolder.File("last \xc3\xa9t\xc3\xa9.vlmr");
    for (const std::string& path : {first, last}) {
        fWnd->Doc()->SetPath(path.c_str());
        fWnd->OnFileSave();
    }
    fWnd->OnFileNew();
    const std::string folder = fFolder.File("folder.vlmr");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<std::vector<std::string>> told;
    {
        ListeningHere listening(fFolder);
        DialogDriver<AlertLayer> alerts(fWnd->Serial(), NoteAndAnswerTwoAlerts(&told));
        for (const std::string& path : {first, fFolder.File("gone.vlmr"), folder, last}) {
            RunningProgram later(fFolder, {path});
            EXPECT_EQ(later.Wait(kHandOverSeconds), 0) << path;
        }
        EXPECT_TRUE(RunUntil([&] { return alerts.Done() && fWnd->Doc() && fWnd->Doc()->Path() == last; },
                             kAnswerSeconds))
            << "the documents after the bad ones did not open";
    }
    const std::vector<std::vector<std::string>> expected = {
        {"The file does not exist.", "gone.vlmr"},
        {"It is a folder, not a file.", "folder.vlmr"},
    };
    EXPECT_EQ(told, expected);
    for (const auto& [key, path] :
         {std::pair<const char*, std::string>{"RecentFile1", last}, {"RecentFile2", first}}) {
        RV_String recent;
        EXPECT_TRUE(RV_App::gApp->Prefs()->Get(key, &recent)) << key;
        EXPECT_EQ(std::string(static_cast<const char*>(recent)), path) << key;
    }
}

// A file that is no document, handed over by a start of its own while a document is open: its alert
// names it with the reader's reason while the open document is still there, and it stays open
// under its title once the alert is answered.
TEST_F(DesktopWxTest, AHandedOverFileThatIsNoDocumentIsNamedAndTheOpenDocumentStays)
{
    OpenWindow();
    const std::string open = fFolder.File("arm.vlmr");
    fWnd->Doc()->SetPath(open.c_str());
    fWnd->OnFileSave();
    ASSERT_FALSE(fWnd->Doc()->IsDirty());
    const std::string bad = fFolder.File("bad.vlmr");
    std::ofstream(bad) << "garbage, not a document\n";
    std::vector<std::string> told;
    std::string openWhileTold;
    {
        ListeningHere listening(fFolder);
        auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
        auto answer = [&](AlertLayer* alert, RV_Wnd* wnd, wxUIActionSimulator& input) {
            told = AlertTexts(alert);
            openWhileTold = fWnd->Doc() ? static_cast<const char*>(fWnd->Doc()->Path()) : "";
            Click(wnd, alert, alert->Button(0), input);
        };
        DialogDriver<AlertLayer> alert(fWnd->Serial(), {wait, answer});
        RunningProgram later(fFolder, {bad});
        EXPECT_EQ(later.Wait(kHandOverSeconds), 0);
        EXPECT_TRUE(RunUntil([&] { return alert.Done(); }, kAnswerSeconds)) << "no alert told of the file";
        Settle(0.5);
    }
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], "Could not open file.");
    EXPECT_EQ(told[1], bad);
    EXPECT_FALSE(told[2].empty()) << "no reason given";
    EXPECT_EQ(told[2].find("code file"), std::string::npos) << told[2];
    EXPECT_EQ(openWhileTold, open) << "the open document was closed before the file was read";
    ASSERT_NE(fWnd->Doc(), nullptr);
    EXPECT_EQ(std::string(fWnd->Doc()->Path()), open);
    EXPECT_TRUE(WindowTitled(std::string("arm.vlmr - ") + Quro::kAppName));
}

// Files dropped on the window together, as a file manager drops them, by their percent-encoded
// URIs: an image whose name has a space and non-ASCII letters becomes a layer of that name; a
// text file and a document that is not there are each told by name with why nothing came of them,
// and the drop ends for the file manager.
TEST_F(DesktopWxTest, FilesDroppedTogetherOpenOrAreEachToldByName)
{
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    const std::string picture = fFolder.File("pic \xc3\xa9t\xc3\xa9 1.png");
    std::filesystem::copy_file(std::string(treepaths::SourceDir()) + "/share/velmora/channel_korvu.png",
                               picture);
    const std::string notes = fFolder.File("notes.txt");
    std::ofstream(notes) << "not a picture";
    const int layers = fWnd->Doc()->CountLayers();

    std::vector<std::vector<std::string>> told;
    DialogDriver<AlertLayer> alerts(fWnd->Serial(), NoteAndAnswerTwoAlerts(&told));
    RV_Rect r = view->Bounds();
    view->ViewToWnd(r);
    const RV_Point at = ScreenPoint(RV_Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    fInput.MouseMove(at.x, at.y);
    Settle(0.2);
    XdndSource drag(at.x, at.y, {FileUri(notes), FileUri(picture), FileUri(fFolder.File("gone.vlmr"))});
    ASSERT_NE(drag.Now(), XdndSource::State::kNoTarget) << "the window takes no drops";
    EXPECT_TRUE(RunUntil(
        [&] {
            drag.Step();
            return drag.Now() == XdndSource::State::kFinished || drag.Now() == XdndSource::State::kRefused;
        },
        kAnswerSeconds));
    EXPECT_TRUE(drag.FinishedAccepted());
    EXPECT_TRUE(RunUntil([&] { return alerts.Done(); }, 5));
    const std::vector<std::vector<std::string>> expected = {
        {"This kind of file cannot be opened.", "notes.txt",
         "Drop images, movies, sounds, 3D models or Velmora documents."},
        {"The file does not exist.", "gone.vlmr"},
    };
    EXPECT_EQ(told, expected);
    EXPECT_EQ(fWnd->Doc()->CountLayers(), layers + 1);
    EXPECT_NE(fWnd->Doc()->LayerByName("pic \xc3\xa9t\xc3\xa9 1.png"), nullptr);
}

// A file dragged onto a window that takes no files, the Preferences dialog over the main window, is
// refused there as on the disabled main window under it: the file manager is not told it was
// taken. Once the dialog has closed, the same drag onto the window makes a layer of the picture.
TEST_F(DesktopWxTest, ADialogRefusesADraggedFileAndTheWindowTakesItOnceTheDialogCloses)
{
    QuroView* view = OpenDocument();
    ASSERT_NE(view, nullptr);
    const std::string picture = fFolder.File("picture.png");
    std::filesystem::copy_file(std::string(treepaths::SourceDir()) + "/share/velmora/channel_korvu.png",
                               picture);
    const int layers = fWnd->Doc()->CountLayers();

    std::unique_ptr<XdndSource> drag;
    XdndSource::State onDialog = XdndSource::State::kNoTarget;
    auto wait = [](PrefsDlog*, RV_Wnd*, wxUIActionSimulator&) {};
    std::vector<DialogDriver<PrefsDlog>::Step> steps = {
        wait, wait, [&](PrefsDlog*, RV_Wnd* wnd, wxUIActionSimulator& input) {
            const RV_Rect content = wnd->GlobalContent();
            const int x = (content.left + content.right) / 2;
            const int y = (content.top + content.bottom) / 2;
            input.MouseMove(x, y);
            drag = std::make_unique<XdndSource>(x, y, std::vector<std::string>{FileUri(picture)});
        }};
    for (int i = 0; i < 8; ++i)
        steps.push_back([&](PrefsDlog*, RV_Wnd*, wxUIActionSimulator&) { drag->Step(); });
    steps.push_back([&](PrefsDlog*, RV_Wnd*, wxUIActionSimulator& input) {
        onDialog = drag->Now();
        input.Char(WXK_ESCAPE);
    });
    {
        DialogDriver<PrefsDlog> prefs(fWnd->Serial(), steps);
        fInput.Char(',', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return prefs.Done(); }, 30));
        EXPECT_FALSE(prefs.GaveUp());
    }
    EXPECT_TRUE(RunUntil([] { return !XWindows().Named("Preferences"); }));
    EXPECT_EQ(onDialog, XdndSource::State::kRefused) << "the dialog took the file";
    EXPECT_EQ(fWnd->Doc()->CountLayers(), layers);

    RV_Rect r = view->Bounds();
    view->ViewToWnd(r);
    const RV_Point at = ScreenPoint(RV_Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    fInput.MouseMove(at.x, at.y);
    Settle(0.2);
    XdndSource onWindow(at.x, at.y, {FileUri(picture)});
    EXPECT_TRUE(RunUntil(
        [&] {
            onWindow.Step();
            return onWindow.Now() == XdndSource::State::kFinished ||
                   onWindow.Now() == XdndSource::State::kRefused;
        },
        kAnswerSeconds));
    EXPECT_TRUE(onWindow.FinishedAccepted());
    EXPECT_EQ(fWnd->Doc()->CountLayers(), layers + 1);
}

// A first start: however the welcome screen is closed (a click on the main window's view beside it,
// a key, a click on the picture), the next key reaches the editing view: "m" at the start-up
// document's frame 1 puts the rectangle tool's refusal into the status bar. After the click on the
// view, Left goes to frame 0, "m" makes the rectangle tool current, a drag draws a rectangle and
// Ctrl+S saves it under the name typed into Save As.
TEST_F(DesktopWxTest, AtAFirstStartTheKeyAfterTheWelcomeScreenReachesTheView)
{
    enum class Close { kClickOnView, kKey, kClickOnPicture };
    for (Close close : {Close::kClickOnView, Close::kKey, Close::kClickOnPicture}) {
        SCOPED_TRACE(static_cast<int>(close));
        // Written again before each start, as the program left it.
        RV_Path file = RV_App::gApp->PrefsDir();
        file.Append((std::string(Quro::kAppName) + Quro::kAppVersion + ".user.settings").c_str());
        RV_Message prefs;
        prefs.Set("QuroVersion", "2109");
        prefs.Set("WelcomeScreen", true);
        prefs.Save(file);
        RunningProgram program(fFolder, {});
        ASSERT_TRUE(program.Started());
        const std::string title = std::string("Untitled.vlmr - ") + Quro::kAppName;
        ASSERT_TRUE(AppearsTitled(title, kWindowSeconds));
        XWindows x;
        ASSERT_TRUE(RunUntil([&] { return x.Mapped(x.Named(Quro::kAppName)); }, kAnswerSeconds))
            << "no welcome screen";
        Settle(1.0);
        const Window main = x.Named(title);
        int left = 0, top = 0, width = 0, height = 0;
        ASSERT_TRUE(x.ContentCorner(main, &left, &top));
        ASSERT_TRUE(x.ClientSize(main, &width, &height));
        // Left of the welcome screen, in the editing view.
        const RV_Point inView(left + width / 4, top + height / 2);
        // The status bar and the tool options bar above it.
        const RV_Rect bars(left, top + 30, left + width / 2, top + 75);
        RV_BaseImage before, after;
        ASSERT_TRUE(ReadScreen(bars, &before));
        if (close == Close::kClickOnView) {
            ClickAt(inView);
        } else if (close == Close::kKey) {
            fInput.Char(WXK_SPACE);
        } else {
            int wx = 0, wy = 0;
            ASSERT_TRUE(x.ContentCorner(x.Named(Quro::kAppName), &wx, &wy));
            ClickAt(RV_Point(wx + 190, wy + 30));  // the title, inside no click area
        }
        ASSERT_TRUE(RunUntil([&] { return !x.Mapped(x.Named(Quro::kAppName)); }, kAnswerSeconds))
            << "the welcome screen stayed";
        Settle(0.5);
        fInput.Char('m');
        Settle(1.0);
        ASSERT_TRUE(ReadScreen(bars, &after));
        int changed = 0;
        for (int py = 0; py < before.Height(); ++py) {
            for (int px = 0; px < before.Width(); ++px)
                changed += std::memcmp(before.PixelPtr(px, py) + 1, after.PixelPtr(px, py) + 1, 3) != 0;
        }
        EXPECT_GT(changed, 200) << "the first key after the welcome screen changed nothing";
        if (close != Close::kClickOnView)
            continue;

        fInput.Char(WXK_LEFT);
        Settle(0.5);
        fInput.Char('m');
        Settle(0.7);
        const RV_Point from(inView.x - 60, inView.y - 80), to(inView.x + 40, inView.y - 10);
        fInput.MouseMove(from.x, from.y);
        Settle(0.2);
        fInput.MouseDown();
        for (int i = 1; i <= 10; ++i) {
            fInput.MouseMove(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10);
            Settle(0.05);
        }
        fInput.MouseUp();
        Settle(0.5);
        const std::string saved = fFolder.File("drawn.vlmr");
        fInput.Char('s', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return x.Mapped(x.Named("Save As")); }, kAnswerSeconds)) << "no Save As";
        ASSERT_TRUE(RunUntil([&] { return x.Active() == x.Named("Save As"); }, kAnswerSeconds))
            << "Save As has no keys";
        Settle(0.7);
        fInput.Char('a', wxMOD_CONTROL);  // the whole suggested name is replaced
        fInput.Text(saved.c_str());
        Settle(0.3);
        fInput.Char(WXK_RETURN);
        ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(saved); }, kAnswerSeconds)) << "not saved";
        Settle(0.5);
        std::ifstream in(saved);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("points 4\n"), std::string::npos) << "no rectangle's four points";
        EXPECT_NE(text.find("shapes 1\n"), std::string::npos) << "no rectangle's shape";
    }
}

// The program's first start copies the shipped library content into the user's library before its
// window shows, and writes no Flash Player file.
TEST_F(DesktopWxTest, TheFirstStartFillsTheLibraryWithTheShippedContent)
{
    const std::string library = fFolder.File("data") + "/Orvane/" + Quro::kAppName + "/8/Library";
    ASSERT_FALSE(std::filesystem::exists(library + "/Characters"));
    RunningProgram program(fFolder, {});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(AppearsTitled("Untitled.vlmr - Velmora Pro", kWindowSeconds));
    for (const char* item :
         {"Characters/Velmora People/Man", "Characters/Velmora People/Woman", "Props/Velmora Props/Ball",
          "Props/Velmora Props/Tree", "Scenes/Backgrounds/Meadow"}) {
        EXPECT_TRUE(std::filesystem::exists(library + "/" + item + ".vlmr")) << item;
        EXPECT_TRUE(std::filesystem::exists(library + "/" + item + ".png")) << item;
    }
    EXPECT_FALSE(std::filesystem::exists(fFolder.File("config") + "/Macromedia"));
}
