// Export Animation through the toolkit (run under xvfb-run): Ctrl+E opens the dialog, the range
// and PNG are set, OK asks for the file in the desktop's Save As dialog, and the export window
// writes the frames the command line writes and closes itself about a second after the last.
#include "src/animwnd.h"

#include "lib_quro/qurodoc.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/animdlog.h"
#include "tests/src/scene_text.h"
#include "tests/src/velmora_run.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every 250 ms, one step of the user: in the export dialog the end frame 3 and PNG, then Return;
// in the save dialog Ctrl+A, the path typed, Return.
class ExportUser {
public:
    explicit ExportUser(std::string path) : fPath(std::move(path))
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
    const std::string& SuggestedName() const { return fSuggested; }
    bool Answered() const { return fSaveStep > 3; }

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
        if (wxFileDialog* save = fWatch.Shown()) {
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
        if (!dialog || fDialogStep > 1)
            return;
        fSawDialog = true;
        if (fDialogStep++ == 0) {
            dialog->EndField()->SetValue(3);
            dialog->FormatPopup()->SendMessage(AnimDlog::kFormatBase + RV_ImageIo::Format_PNG);
        } else {
            input.Char(WXK_RETURN);
        }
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
    std::string fSuggested;
    int fDialogStep = 0;
    int fSaveStep = 0;
    bool fSawDialog = false;
};

class AnimWndWxTest : public AppWindowWxFixture {};

}  // namespace

TEST_F(AnimWndWxTest, CtrlEExportsPngFramesAndClosesAfterTheLast)
{
    velmoratest::Sandbox box;
    const std::string scene = box.File("scene.vlmr");
    std::ofstream(scene, std::ios::binary) << velmoratest::SceneText(64, 48, 1, 6);
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileOpen(scene.c_str());
    Settle(0.5);
    ASSERT_NE(wnd->Doc(), nullptr);

    wxUIActionSimulator input;
    const RV_Point inside = ScreenPoint(RV_Point(200, 300));
    input.MouseMove(inside.x, inside.y);
    Settle(0.2);
    const std::string out = box.File("out.png");
    {
        ExportUser user(out);
        input.Char('e', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return user.ExportClosed(); }, 30));
        EXPECT_TRUE(user.SawDialog());
        EXPECT_EQ(user.SuggestedName(), "scene.png");
        EXPECT_GT(user.SecondsToClose(), 0.5);
        EXPECT_LT(user.SecondsToClose(), 3.0);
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
