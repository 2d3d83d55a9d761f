// The main window's File commands through the toolkit (run under xvfb-run): Ctrl+S on a new
// document asks for a name in the desktop's Save As dialog and writes the file there; Ctrl+O asks
// for it in the Open dialog, opens it again and lists it first under Open Recent.
#include "src/qurownd.h"

#include "lib_quro/qurodoc.h"
#include "rv_widgets/rv_menu.h"
#include "src/mainlayer.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

// The toolkit comes from the environment app_window_wx_test.cpp installs for the whole program.

namespace {

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The screen rectangle of the window the X server knows by the name title, searched from the root
// down through a connection of its own; false when there is none.
bool NamedWindowFrame(const std::string& title, RV_Rect* frame)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    const Window window = FindNamedWindow(display, root, title);
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    const bool found = window && XGetWindowAttributes(display, window, &attributes) &&
                       XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    if (found)
        *frame = RV_Rect(x, y, x + attributes.width - 1, y + attributes.height - 1);
    XCloseDisplay(display);
    return found;
}

// Answers the next file dialog that shows, a step per tick (0.25 s): the pointer onto the dialog
// (without a window manager the keys may go to the window under it), then Ctrl+key, the path and Return. A dialog still up after
// ten seconds is cancelled, so that a dialog the keys miss fails the test instead of hanging it.
class FileDialogTyper {
public:
    FileDialogTyper(std::string path, int key, std::function<void()> onShow = nullptr)
        : fPath(std::move(path)), fKey(key), fOnShow(std::move(onShow))
    {
        fTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        fTimer.Start(250);
    }
    ~FileDialogTyper() { fTimer.Stop(); }
    FileDialogTyper(const FileDialogTyper&) = delete;
    FileDialogTyper& operator=(const FileDialogTyper&) = delete;

    bool Answered() const { return fStep > kLastStep; }
    bool Cancelled() const { return fCancelled; }
    const std::string& Prompt() const { return fPrompt; }

private:
    static constexpr int kLastStep = 4;
    static constexpr int kGiveUpTicks = 40;

    void Tick()
    {
        wxFileDialog* dialog = fWatch.Shown();
        if (!dialog)
            return;
        if (++fTicks > kGiveUpTicks) {
            fCancelled = true;
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        if (fStep > kLastStep)
            return;
        wxUIActionSimulator input;
        switch (fStep++) {
            case 0: {
                fPrompt = dialog->GetMessage().utf8_string();
                if (fOnShow)
                    fOnShow();
                RV_Rect r;
                if (NamedWindowFrame(fPrompt, &r))
                    input.MouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                break;
            }
            case 1:  // lets the dialog take the pointer
                break;
            case 2:
                input.Char(fKey, wxMOD_CONTROL);
                break;
            case 3:
                input.Text(fPath.c_str());
                break;
            default:
                input.Char(WXK_RETURN);
                break;
        }
    }

    FileDialogWatch fWatch;
    wxTimer fTimer;
    std::string fPath;
    int fKey;
    std::function<void()> fOnShow;
    std::string fPrompt;
    int fStep = 0;
    int fTicks = 0;
    bool fCancelled = false;
};

class QuroWndWxTest : public AppWindowWxFixture {
protected:
    // The pointer into the window's viewport, where the window takes the keys.
    void PointIntoWindow()
    {
        const RV_Point inside = ScreenPoint(RV_Point(200, 300));
        fInput.MouseMove(inside.x, inside.y);
        Settle(0.2);
    }

    wxUIActionSimulator fInput;
};

}  // namespace

TEST_F(QuroWndWxTest, CtrlSSavesANewDocumentAndCtrlOOpensItAgainFirstInOpenRecent)
{
    const std::string path = fFolder.File("saved.vlmr");
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    Settle(0.5);
    ASSERT_NE(wnd->Doc(), nullptr);
    ASSERT_FALSE(wnd->Doc()->HasPath());

    PointIntoWindow();
    {
        FileDialogTyper typer(path, 'a');  // Ctrl+A: the whole suggested name is replaced
        fInput.Char('s', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return typer.Answered() && FileExists(path); }, 15));
        EXPECT_FALSE(typer.Cancelled());
        EXPECT_EQ(typer.Prompt(), "Save As");
    }
    Settle(0.3);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(std::string(wnd->Doc()->Path()), path);
    EXPECT_FALSE(wnd->Doc()->IsDirty());
    EXPECT_EQ(wnd->Title(), "saved.vlmr - Velmora Pro");

    PointIntoWindow();
    bool closedForTheDialog = false;
    {
        // Ctrl+L: the dialog's location field, which takes a whole path.
        FileDialogTyper typer(path, 'l', [&] { closedForTheDialog = wnd->Doc() == nullptr; });
        fInput.Char('o', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return typer.Answered() && wnd->Doc(); }, 15));
        EXPECT_FALSE(typer.Cancelled());
        EXPECT_EQ(typer.Prompt(), "Open");
    }
    Settle(0.3);
    EXPECT_TRUE(closedForTheDialog);
    ASSERT_NE(wnd->Doc(), nullptr);
    EXPECT_EQ(std::string(wnd->Doc()->Path()), path);
    EXPECT_EQ(wnd->Title(), "saved.vlmr - Velmora Pro");
    EXPECT_EQ(wnd->RecentFile(0), path.c_str());
    RV_Menu* recent = wnd->GetMainLayer()->RecentMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_STREQ(recent->ItemLabel(3300), "saved.vlmr");
}
