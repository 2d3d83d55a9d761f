// Export Animation through the toolkit (run under xvfb-run): Ctrl+E opens the dialog, the range
// and PNG are set, OK asks for the file in the desktop's Save As dialog, and the export window
// writes the frames the command line writes and closes itself about a second after the last; while
// it renders, its rows say which frame each thread renders and its preview shows the frame's
// transparency as a checkerboard.
#include "src/animwnd.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_font.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_progressbar.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/animdlog.h"
#include "tests/common/run_tool.h"
#include "tests/src/scene_text.h"
#include "tests/src/velmora_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/file_dialog_typer_wx.h"
#include "tests/src/window_manager_wx.h"
#include "tests/src/x_windows_wx.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using DialogStep = std::function<void(AnimDlog*, wxUIActionSimulator&)>;

// Every 250 ms, one step of the user: in the export dialog the end frame 3 and PNG, then Return
// (or the steps given); in the save dialog Ctrl+A, the path typed, Return.
class ExportUser {
public:
    explicit ExportUser(std::string path, int endFrame = 3) : fPath(std::move(path))
    {
        fDialogSteps = {
            [endFrame](AnimDlog* dialog, wxUIActionSimulator&) {
                dialog->EndField()->SetValue(endFrame);
                dialog->FormatPopup()->SendMessage(AnimDlog::kFormatBase + RV_ImageIo::Format_PNG);
            },
            [](AnimDlog*, wxUIActionSimulator& input) { input.Char(WXK_RETURN); }};
        Start();
    }
    ExportUser(std::string path, std::vector<DialogStep> steps)
        : fPath(std::move(path)), fDialogSteps(std::move(steps))
    {
        Start();
    }
    void Start()
    {
        fTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        fTimer.Start(250);
        fWatchTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Watch(); });
        fWatchTimer.Start(20);
    }
    ~ExportUser()
    {
        fTimer.Stop();
        fWatchTimer.Stop();
    }
    // The export window was seen, ended its export, and is gone.
    bool ExportClosed() const { return fExportSerial != 0 && fClosed; }
    // Seconds from the end of the export to the window's closing.
    double SecondsToClose() const { return std::chrono::duration<double>(fClosedAt - fDoneAt).count(); }
    ExportUser(const ExportUser&) = delete;
    ExportUser& operator=(const ExportUser&) = delete;

    bool SawDialog() const { return fSawDialog; }
    // Each dialog step waits until the dialog's window has the keyboard (under a window manager an
    // alert's closing gives it back a moment later): what a step types reaches the dialog.
    void StepWithTheKeyboardOnly() { fKeyboardOnly = true; }
    AnimWnd* ExportWindow() const { return dynamic_cast<AnimWnd*>(RV_Wnd::FromSerial(fExportSerial)); }
    const std::string& SuggestedName() const { return fSuggested; }
    bool Answered() const { return fSaveStep > 3; }
    // A save dialog that shows again after the first (a replace question's Cancel) is cancelled
    // with Escape, and then the export dialog with its Cancel button.
    void CancelASecondSaveDialog() { fCancelSecond = true; }
    int SaveDialogs() const { return fSaveDialogs; }
    // The name the second save dialog suggested.
    const std::string& SecondSuggestedName() const { return fSecondSuggested; }
    bool ExportDialogCancelled() const { return fDialogCancelled; }

private:
    static AnimDlog* OpenDialog()
    {
        RV_Wnd* front = RV_Wnd::FrontWindow();
        for (int i = front ? front->CountLayers() - 1 : -1; i >= 0; --i) {
            if (auto* dialog = dynamic_cast<AnimDlog*>(front->LayerAt(i)))
                return dialog;
        }
        return nullptr;
    }
    void Watch()
    {
        if (fExportSerial == 0) {
            if (auto* wnd = dynamic_cast<AnimWnd*>(RV_Wnd::FrontWindow()))
                fExportSerial = wnd->Serial();
            return;
        }
        auto* wnd = dynamic_cast<AnimWnd*>(RV_Wnd::FromSerial(fExportSerial));
        if (wnd && wnd->IsDone() && !fDone) {
            fDone = true;
            fDoneAt = std::chrono::steady_clock::now();
        }
        if (!wnd && !fClosed) {
            fClosed = true;
            fClosedAt = std::chrono::steady_clock::now();
            // The dialog's modal loop ran inside a turn of the fixture's event loop and took that
            // turn's quit request: the turn is ended here.
            gWx->QuitEventLoop();
        }
    }
    void Tick()
    {
        wxUIActionSimulator input;
        wxFileDialog* save = fWatch.Shown();
        if (save && !fSaveShown)
            ++fSaveDialogs;
        fSaveShown = save != nullptr;
        if (save && fSaveDialogs > 1) {
            if (fCancelSecond && ++fSecondTicks == 2) {
                fSecondSuggested = save->GetFilename().utf8_string();
                input.Char(WXK_ESCAPE);
            }
            return;
        }
        if (save) {
            switch (fSaveStep++) {
                case 0:
                    fSuggested = save->GetFilename().utf8_string();
                    break;
                case 1:
                    input.Char('a', wxMOD_CONTROL);
                    break;
                case 2:
                    input.Text(fPath.c_str());
                    break;
                case 3:
                    input.Char(WXK_RETURN);
                    break;
                default:
                    break;
            }
            return;
        }
        AnimDlog* dialog = OpenDialog();
        if (dialog && fCancelSecond && fSaveDialogs > 1 && !fDialogCancelled) {
            fDialogCancelled = true;
            Click(dialog->Window(), dialog, dialog->CancelButton(), input);
            return;
        }
        if (!dialog || fDialogStep >= fDialogSteps.size())
            return;
        if (fKeyboardOnly && !RV_Wnd::FrontWindow()->HasFocus())
            return;
        fSawDialog = true;
        fDialogSteps[fDialogStep++](dialog, input);
    }

    FileDialogWatch fWatch;
    wxTimer fTimer;
    wxTimer fWatchTimer;
    uint64_t fExportSerial = 0;
    bool fDone = false;
    bool fClosed = false;
    std::chrono::steady_clock::time_point fDoneAt;
    std::chrono::steady_clock::time_point fClosedAt;
    std::string fPath;
    std::vector<DialogStep> fDialogSteps;
    std::string fSuggested;
    std::string fSecondSuggested;
    size_t fDialogStep = 0;
    int fSaveStep = 0;
    int fSaveDialogs = 0;
    bool fSaveShown = false;
    bool fCancelSecond = false;
    int fSecondTicks = 0;
    bool fDialogCancelled = false;
    bool fSawDialog = false;
    bool fKeyboardOnly = false;
};

class AnimWndWxTest : public AppWindowWxFixture {
protected:
    // The window on the red square's scene of that size (box's scene.vlmr), the mouse over it.
    QuroWnd* OpenScene(velmoratest::Sandbox& box, int width, int height, int lastFrame = 6)
    {
        const std::string scene = box.File("scene.vlmr");
        std::ofstream(scene, std::ios::binary) << velmoratest::SceneText(width, height, 1, lastFrame);
        QuroWnd* wnd = OpenWindow();
        wnd->OnFileOpen(scene.c_str());
        Settle(0.5);
        const RV_Point inside = ScreenPoint(RV_Point(200, 300));
        fInput.MouseMove(inside.x, inside.y);
        Settle(0.2);
        return wnd->Doc() ? wnd : nullptr;
    }

    wxUIActionSimulator fInput;
};

}  // namespace

TEST_F(AnimWndWxTest, CtrlEExportsPngFramesAndClosesAfterTheLast)
{
    velmoratest::Sandbox box;
    ASSERT_NE(OpenScene(box, 64, 48), nullptr);
    wxUIActionSimulator& input = fInput;
    const std::string out = box.File("out.png");
    {
        ExportUser user(out);
        input.Char('e', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return user.ExportClosed(); }, 30));
        EXPECT_TRUE(user.SawDialog());
        EXPECT_EQ(user.SuggestedName(), "scene.png");
        // The window waits a second before it closes: a pause, not a close at once nor never.
        EXPECT_GT(user.SecondsToClose(), 0.5);
        EXPECT_LT(user.SecondsToClose(), 10.0);
    }

    const velmoratest::Result result =
        box.Run({"-r", "-f", "png", "-start", "1", "-end", "3", "-o", "cmd.png", "scene.vlmr"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (int frame = 1; frame <= 3; ++frame) {
        const std::string number = "0000" + std::to_string(frame);
        const std::string ours = ReadFile(box.File("out" + number + ".png"));
        ASSERT_FALSE(ours.empty()) << frame;
        EXPECT_EQ(ours, ReadFile(box.File("cmd" + number + ".png"))) << frame;
    }
    EXPECT_TRUE(ReadFile(box.File("out00004.png")).empty());
}

// Export Animation opens with the format and range confirmed last for the document: at once after
// an export of frames 2-4 as PNG, and after the same file was opened again (a new document object
// then, as after Open, Open Recent or a hand-over).
TEST_F(AnimWndWxTest, ExportAnimationOpensWithTheLastFormatAndRangeAlsoAfterTheFileIsOpenedAgain)
{
    velmoratest::Sandbox box;
    QuroWnd* wnd = OpenScene(box, 64, 48, 12);
    ASSERT_NE(wnd, nullptr);
    {
        ExportUser user(
            box.File("frm.png"),
            std::vector<DialogStep>{[](AnimDlog* dialog, wxUIActionSimulator&) {
                                        dialog->StartField()->SetValue(2);
                                        dialog->EndField()->SetValue(4);
                                        dialog->FormatPopup()->SendMessage(AnimDlog::kFormatBase +
                                                                           RV_ImageIo::Format_PNG);
                                    },
                                    [](AnimDlog*, wxUIActionSimulator& input) { input.Char(WXK_RETURN); }});
        fInput.Char('e', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return user.ExportClosed(); }, 30));
    }
    ASSERT_FALSE(ReadFile(box.File("frm00004.png")).empty());
    Settle(0.5);
    for (bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "after the file was opened again" : "at once");
        if (reopened) {
            wnd->OnFileOpen(box.File("scene.vlmr").c_str());
            Settle(0.5);
            ASSERT_NE(wnd->Doc(), nullptr);
        }
        int start = -1;
        int end = -1;
        int format = -1;
        DialogDriver<AnimDlog> read(wnd->Serial(), {[&](AnimDlog* dialog, RV_Wnd*, wxUIActionSimulator&) {
                                                        start = dialog->StartField()->IntValue();
                                                        end = dialog->EndField()->IntValue();
                                                        format =
                                                            dialog->FormatPopup()->Menu()->FirstChecked();
                                                    },
                                                    [](AnimDlog* dialog, RV_Wnd* w, wxUIActionSimulator& in) {
                                                        Click(w, dialog, dialog->CancelButton(), in);
                                                    }});
        fInput.Char('e', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return read.Done(); }, 10)) << "Ctrl+E opened no dialog";
        EXPECT_EQ(start, 2);
        EXPECT_EQ(end, 4);
        EXPECT_EQ(format, RV_ImageIo::Format_PNG) << "the format menu's ticked entry";
        Settle(0.5);
    }
}

// Export Animation keeps a typed extension only when it is the chosen format's; any other name
// gets the format's extension added, after the frame numbers for frames, and the frames' bytes are
// the chosen format's as ImageMagick reads them.
TEST_F(AnimWndWxTest, ATypedNameGetsTheChosenFormatsExtensionUnlessItHasIt)
{
    if (!testtools::HaveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed (tools/install-deps installs it)";
    velmoratest::Sandbox box;
    ASSERT_NE(OpenScene(box, 64, 48), nullptr);
    const int movie = RV_CountMovieFormats() > 0 ? RV_ImageIo::CountWriteFormats() + 1 : -1;
    const struct {
        int position;  // in the format pop-up
        const char* typed;
        std::vector<std::string> written;
        const char* bytes;  // identify's name of the format; null for a movie
    } rows[] = {
        {RV_ImageIo::Format_PNG,
         "still2.jpg",
         {"still2.jpg00001.png", "still2.jpg00002.png", "still2.jpg00003.png"},
         "PNG"},
        {RV_ImageIo::Format_PNG, "out", {"out00001.png", "out00002.png", "out00003.png"}, "PNG"},
        {RV_ImageIo::Format_PNG, "Up.PNG", {"Up00001.PNG", "Up00002.PNG", "Up00003.PNG"}, "PNG"},
        {RV_ImageIo::Format_JPEG,
         "frame.png",
         {"frame.png00001.jpg", "frame.png00002.jpg", "frame.png00003.jpg"},
         "JPEG"},
        {movie, "clip.png", {"clip.png.mov"}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        if (row.position < 0)
            continue;  // no movie writer here
        const int position = row.position;
        ExportUser user(box.File(row.typed),
                        {[position](AnimDlog* dialog, wxUIActionSimulator&) {
                             dialog->EndField()->SetValue(3);
                             dialog->FormatPopup()->SendMessage(AnimDlog::kFormatBase + position);
                         },
                         [](AnimDlog*, wxUIActionSimulator& input) { input.Char(WXK_RETURN); }});
        fInput.Char('e', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return user.ExportClosed(); }, 60));
        for (const std::string& name : row.written) {
            const std::string path = box.File(name);
            ASSERT_FALSE(ReadFile(path).empty()) << name << " was not written";
            if (!row.bytes)
                continue;
            const testtools::ToolResult identify = testtools::RunTool({"identify", "-format", "%m", path});
            EXPECT_EQ(identify.status, 0) << identify.out;
            EXPECT_EQ(identify.out, row.bytes) << name;
        }
        EXPECT_TRUE(ReadFile(box.File(row.typed)).empty()) << "a file of the typed name was written";
        Settle(0.3);
    }
}

// frm00001.png to frm00003.png exist; an export of PNG frames 1-3 as "frm" asks once, naming the
// first and how many. Cancel, clicked or Escape, shows the save dialog again, whose Escape leaves
// the frames byte for byte and writes nothing; Replace exports over them.
TEST_F(AnimWndWxTest, AnExportOverExistingNumberedFramesAsksOnceAndCancelKeepsThem)
{
    if (!testtools::HaveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed (tools/install-deps installs it)";
    velmoratest::Sandbox box;
    QuroWnd* wnd = OpenScene(box, 64, 48);
    ASSERT_NE(wnd, nullptr);
    const auto frame = [&](int n) { return box.File("frm0000" + std::to_string(n) + ".png"); };
    for (int n = 1; n <= 3; ++n)
        std::ofstream(frame(n), std::ios::binary) << "older frame " << n;
    const std::vector<std::string> question = {"3 files of these names already exist, the first:", frame(1),
                                               "Replace them all?"};
    for (const char* answer : {"Cancel", ""}) {
        SCOPED_TRACE(*answer ? "Cancel clicked" : "Escape");
        const std::vector<std::string> filesBefore = box.Files();
        ToolkitAlertAnswer asked(answer);
        ExportUser user(box.File("frm"));
        user.CancelASecondSaveDialog();
        fInput.Char('e', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return user.ExportDialogCancelled(); }, 30))
            << "save dialogs " << user.SaveDialogs() << ", questions " << asked.Lines().size();
        Settle(1.0);
        EXPECT_FALSE(asked.GaveUp());
        ASSERT_EQ(asked.Lines().size(), 1u);
        EXPECT_EQ(asked.Lines()[0], question);
        EXPECT_EQ(user.SaveDialogs(), 2);
        EXPECT_EQ(user.SecondSuggestedName(), "frm.png");
        EXPECT_EQ(user.ExportWindow(), nullptr);
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(ReadFile(frame(n)), "older frame " + std::to_string(n));
        EXPECT_EQ(box.Files(), filesBefore) << "a file was written";
    }

    ToolkitAlertAnswer asked("Replace");
    ExportUser user(box.File("frm"));
    fInput.Char('e', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([&] { return user.ExportClosed(); }, 60));
    ASSERT_EQ(asked.Lines().size(), 1u);
    EXPECT_EQ(asked.Lines()[0], question);
    for (int n = 1; n <= 3; ++n) {
        const testtools::ToolResult identify = testtools::RunTool({"identify", "-format", "%m", frame(n)});
        EXPECT_EQ(identify.out, "PNG") << n;
    }
}

// A long PNG export of a red square with a black outline on nothing: each row's text is on the
// screen, centred on its bar and as wide as the font draws it; the preview shows the checkerboard
// where the frame is transparent and the black outline over it. The close box then asks, and Yes
// stops the export.
TEST_F(AnimWndWxTest, RowsNameTheirFramesAndThePreviewShowsTransparencyAsACheckerboard)
{
    WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    velmoratest::Sandbox box;
    const int lastFrame = 1000000;
    // Wide enough for the rows' full texts; as long as the export.
    ASSERT_NE(OpenScene(box, 400, 120, lastFrame), nullptr);
    wxUIActionSimulator& input = fInput;
    input.MouseClick();
    Settle(0.3);

    ExportUser user(box.File("long.png"), lastFrame);
    input.Char('e', wxMOD_CONTROL);
    // Rendering, past its first frame. The worker changes the bars under the window's lock.
    auto rendering = [&] {
        AnimWnd* w = user.ExportWindow();
        if (!w || !w->View() || !w->Lock(1000))
            return false;
        const bool past =
            w->Bar(0) && std::string(w->Bar(0)->Label()) != ExportRowLabel(0, 1, 1, 1, lastFrame);
        w->Unlock();
        return past;
    };
    ASSERT_TRUE(RunUntil(rendering, 30));
    Settle(0.5);
    AnimWnd* exporting = user.ExportWindow();
    ASSERT_NE(exporting, nullptr);
    RV_BaseImage shot;
    ASSERT_TRUE(ReadScreen(exporting->GlobalContent(), &shot));
    struct Row {
        std::string label, shown;
        RV_Rect frame;
    };
    std::vector<Row> rows;
    ASSERT_TRUE(exporting->Lock(1000));
    for (int i = 0; i < exporting->NumBars(); ++i) {
        const RV_ProgressBar* bar = exporting->Bar(i);
        rows.push_back({static_cast<const char*>(bar->Label()), bar->ShownLabel(), bar->Frame()});
    }
    exporting->Unlock();

    // The rows: dark ink centred on each bar, as wide as the label drawn by the bars' font (the
    // frame numbers may have moved on by a digit or two since the screen was read).
    auto dark = [](const uint8_t* argb) { return argb[1] < 96 && argb[2] < 96 && argb[3] < 96; };
    RV_Font* font = RV_App::gRegularFont;
    ASSERT_NE(font, nullptr);
    ASSERT_FALSE(rows.empty());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& label = rows[i].label;
        if (rows.size() > 1) {
            EXPECT_EQ(label.rfind("Thread " + std::to_string(i + 1) + ": ", 0), 0u) << label;
        }
        EXPECT_NE(label.find(" of 1 to " + std::to_string(lastFrame)), std::string::npos) << label;
        const RV_Rect row = rows[i].frame;
        int first = -1, last = -1;
        for (int x = row.left + 3; x <= row.right - 3; ++x) {
            for (int y = row.top + 2; y <= row.bottom - 2; ++y) {
                if (dark(shot.PixelPtr(x, y))) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        ASSERT_GE(first, 0) << "row " << i << " shows no text";
        EXPECT_NEAR((first + last) / 2, (row.left + row.right) / 2, 4) << "row " << i;
        EXPECT_EQ(rows[i].shown, label) << "the full text fits";
        EXPECT_NEAR(last - first + 1, font->StringWidth(label.c_str()), 2 * font->StringWidth("0") + 1)
            << "row " << i << ": " << label;
    }

    // The preview: the frame's top-left corner is transparent, so the cells of the checkerboard
    // show there, light at the corner; the square's black outline shows over them.
    const RV_Point origin = exporting->View()->ImageOrigin();
    RV_Point corner(origin.x, origin.y);
    exporting->View()->ViewToWnd(corner);
    auto grey = [&](int x, int y) {
        const uint8_t* p = shot.PixelPtr(corner.x + x, corner.y + y);
        return p[1] == p[2] && p[2] == p[3] ? static_cast<int>(p[1]) : -1;
    };
    EXPECT_EQ(grey(1, 1), 255);
    EXPECT_EQ(grey(9, 1), 204);
    EXPECT_EQ(grey(1, 9), 204);
    EXPECT_EQ(grey(9, 9), 255);
    EXPECT_EQ(grey(28, 3), 204);
    int outline = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 400; ++x)
            outline += dark(shot.PixelPtr(corner.x + x, corner.y + y));
    }
    EXPECT_GT(outline, 40) << "no black outline in the preview";
    EXPECT_LT(outline, 400 * 120 / 4) << "the transparency shows black";

    // The close box asks; Yes stops the export and the window goes.
    XWindows x;
    auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
    DialogDriver<AlertLayer> yes(exporting->Serial(),
                                 {wait, wait, [](AlertLayer* alert, RV_Wnd* w, wxUIActionSimulator& in) {
                                      Click(w, alert, alert->Button(1), in);
                                  }});
    x.RequestClose(x.Named("Exporting long.png"));
    EXPECT_TRUE(RunUntil([&] { return user.ExportClosed(); }, 30));
    EXPECT_TRUE(yes.Done());
    EXPECT_FALSE(yes.GaveUp());
}

namespace {

// The pointer at the centre of a field of the dialog, pressed that many times in quick succession.
void PressField(AnimDlog* dialog, RV_TextControl* field, int presses, wxUIActionSimulator& input)
{
    const RV_Point at = ScreenCentre(dialog->Window(), dialog, field, field->Bounds());
    input.MouseMove(at.x, at.y);
    for (int i = 0; i < presses; ++i)
        input.MouseClick();
}

}  // namespace

// The frame fields as a user types into them, on a 96-frame document: a triple click on End and
// "140" replace its text; OK then sets End back to 96 and an alert says where the document ends;
// a click on Start and "5", a double click on End and "12" give frames 5 to 12, and only those are
// written.
TEST_F(AnimWndWxTest, TypedFramesReplaceTheFieldsAndStopAtTheDocumentsEnd)
{
    WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    velmoratest::Sandbox box;
    QuroWnd* wnd = OpenScene(box, 64, 48, 96);
    ASSERT_NE(wnd, nullptr);
    fInput.MouseClick();
    Settle(0.3);
    std::string typedEnd, setBack, typedStart, secondEnd;
    auto wait = [](AnimDlog*, wxUIActionSimulator&) {};
    const std::vector<DialogStep> steps = {
        wait,
        [](AnimDlog* dialog, wxUIActionSimulator& input) {
            dialog->FormatPopup()->SendMessage(AnimDlog::kFormatBase + RV_ImageIo::Format_PNG);
            PressField(dialog, dialog->EndField(), 3, input);
        },
        [](AnimDlog*, wxUIActionSimulator& input) { input.Text("140"); },
        wait,  // a loaded X server hands the keys on later than the next tick
        [&](AnimDlog* dialog, wxUIActionSimulator& input) {
            typedEnd = dialog->EndField()->Value();
            input.Char(WXK_RETURN);
        },
        // The alert is in front meanwhile: these steps wait for it to go.
        wait,
        [&](AnimDlog* dialog, wxUIActionSimulator& input) {
            setBack = dialog->EndField()->Value();
            PressField(dialog, dialog->StartField(), 1, input);
        },
        [](AnimDlog*, wxUIActionSimulator& input) { input.Text("5"); },
        wait,  // a loaded X server hands the keys on later than the next tick
        [&](AnimDlog* dialog, wxUIActionSimulator& input) {
            typedStart = dialog->StartField()->Value();
            PressField(dialog, dialog->EndField(), 2, input);
        },
        [](AnimDlog*, wxUIActionSimulator& input) { input.Text("12"); },
        wait,  // a loaded X server hands the keys on later than the next tick
        [&](AnimDlog* dialog, wxUIActionSimulator& input) {
            secondEnd = dialog->EndField()->Value();
            input.Char(WXK_RETURN);
        },
    };
    std::vector<std::string> told;
    auto waitAlert = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
    DialogDriver<AlertLayer> alert(wnd->Serial(),
                                   {waitAlert, [&](AlertLayer* shown, RV_Wnd* w, wxUIActionSimulator& in) {
                                        told = AlertTexts(shown);
                                        Click(w, shown, shown->Button(0), in);
                                    }});
    const std::string out = box.File("out.png");
    ExportUser user(out, steps);
    user.StepWithTheKeyboardOnly();
    fInput.Char('e', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([&] { return user.ExportClosed(); }, 60));
    EXPECT_EQ(typedEnd, "140");
    EXPECT_EQ(setBack, "96");
    EXPECT_TRUE(alert.Done());
    EXPECT_NE(std::find(told.begin(), told.end(), "The document ends at frame 96."), told.end());
    EXPECT_EQ(typedStart, "5");
    EXPECT_EQ(secondEnd, "12");
    for (int frame = 4; frame <= 13; ++frame) {
        char name[32];
        std::snprintf(name, sizeof(name), "out%05d.png", frame);
        EXPECT_EQ(!ReadFile(box.File(name)).empty(), frame >= 5 && frame <= 12) << name;
    }
}

// A long export stopped by the close box, by Escape and by its Cancel button: each asks whether to
// stop the export, Yes stops it, and Ctrl+E typed next, with no click, opens Export Animation.
TEST_F(AnimWndWxTest, AfterAStoppedExportTheNextKeyReachesTheMainWindow)
{
    WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    velmoratest::Sandbox box;
    const int lastFrame = 100000;
    QuroWnd* wnd = OpenScene(box, 160, 120, lastFrame);
    ASSERT_NE(wnd, nullptr);
    fInput.MouseClick();
    Settle(0.3);
    enum Stop { kCloseBox, kEscape, kCancel };
    for (Stop stop : {kCloseBox, kEscape, kCancel}) {
        SCOPED_TRACE(stop == kCloseBox ? "close box" : stop == kEscape ? "Escape" : "Cancel");
        // A name of its own for each stop: the frames an earlier stop kept would be asked about.
        const std::string name = std::string("long") + std::to_string(int(stop)) + ".png";
        ExportUser user(box.File(name), lastFrame);
        fInput.Char('e', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return user.ExportWindow() && user.ExportWindow()->View(); }, 30));
        Settle(1.0);
        AnimWnd* exporting = user.ExportWindow();
        ASSERT_NE(exporting, nullptr);
        ASSERT_FALSE(exporting->IsDone());
        std::vector<std::string> asked;
        auto wait = [](AlertLayer*, RV_Wnd*, wxUIActionSimulator&) {};
        DialogDriver<AlertLayer> yes(exporting->Serial(),
                                     {wait, [&](AlertLayer* alert, RV_Wnd* w, wxUIActionSimulator& in) {
                                          asked = AlertTexts(alert);
                                          Click(w, alert, alert->Button(1), in);
                                      }});
        if (stop == kCloseBox) {
            XWindows x;
            x.RequestClose(x.Named("Exporting " + name));
        } else if (stop == kEscape) {
            fInput.Char(WXK_ESCAPE);
        } else {
            RV_View* cancel = exporting->CancelButton();
            ASSERT_NE(cancel, nullptr);
            RV_Rect r = cancel->Bounds();
            cancel->ViewToWnd(r);
            const RV_Rect content = exporting->GlobalContent();
            fInput.MouseMove(content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2);
            fInput.MouseClick();
        }
        ASSERT_TRUE(RunUntil([&] { return user.ExportClosed(); }, 30));
        EXPECT_TRUE(yes.Done());
        EXPECT_NE(std::find(asked.begin(), asked.end(),
                            "Do you want to stop the export? The frames written so far are kept."),
                  asked.end());
        Settle(0.5);

        // No click: the key goes where the user looks, the main window.
        bool opened = false;
        auto seen = [&](AnimDlog*, RV_Wnd*, wxUIActionSimulator&) { opened = true; };
        DialogDriver<AnimDlog> again(wnd->Serial(),
                                     {seen, [](AnimDlog* dialog, RV_Wnd* w, wxUIActionSimulator& in) {
                                          Click(w, dialog, dialog->CancelButton(), in);
                                      }});
        fInput.Char('e', wxMOD_CONTROL);
        EXPECT_TRUE(RunUntil([&] { return again.Done(); }, 10)) << "Ctrl+E after the stop opened nothing";
        EXPECT_TRUE(opened);
        Settle(0.5);
    }
}
