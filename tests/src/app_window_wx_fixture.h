// AppWindowWxFixture: the application object on the wx backend with private preference folders,
// a main window the test opens, and the X server's view of it. Include it last: the Xlib macros of
// the wx fixture would hide names of headers after it.
#pragma once

#include "src/ContentLibrary/librarywnd.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_platform/rv_wx_fixture.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

class AppWindowWxFixture : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        InstallLibraryWindow();  // as the program does at start-up
        if (IsSkipped())
            return;
        setenv("XDG_CONFIG_HOME", fFolder.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", fFolder.File("data").c_str(), 1);
        fApp = std::make_unique<Quro>();
    }
    void TearDown() override
    {
        if (fWnd && RV_Wnd::FromSerial(fSerial))
            fWnd->CloseWindow();
        if (gWx)
            Settle(0.1);
        fApp.reset();
        Quro::SetDefaultSettings();
    }
    QuroWnd* OpenWindow()
    {
        fWnd = new QuroWnd("");
        fSerial = fWnd->Serial();
        Settle(0.8);
        return fWnd;
    }
    // The window with a document and its Timeline palette shown.
    QuroWnd* OpenWindowWithTimeline()
    {
        QuroWnd* wnd = OpenWindow();
        if (!wnd->Doc())
            wnd->OnFileNew();
        if (!wnd->TimelineWindow())
            wnd->SendMessage(kTimelinePaletteMsg);
        Settle(0.5);
        return wnd;
    }
    // The window's content as the X server shows it.
    bool Screenshot(RV_BaseImage* image) { return ReadScreen(fWnd->GlobalContent(), image); }
    RV_Point ScreenPoint(RV_Point windowPoint) const
    {
        const RV_Rect content = fWnd->GlobalContent();
        return RV_Point(content.left + windowPoint.x, content.top + windowPoint.y);
    }
    // The window pixel of a world point by the view mapping (rotation 0).
    static RV_Point PixelOf(QuroView* view, RV_Vector2 w)
    {
        const RV_Rect f = view->LayerFrame();
        const float width = static_cast<float>(f.Width());
        const float height = static_cast<float>(f.Height());
        const RV_Vector2 o = view->ViewOffset();
        const float z = view->ViewZoom();
        return RV_Point(
            f.left + static_cast<int>(std::lround(width * 0.5f + (w.x + o.x) * z * height * 0.5f)),
            f.top + static_cast<int>(std::lround(height * 0.5f - (w.y + o.y) * z * height * 0.5f)));
    }

    TempFolder fFolder{"velmora-wx"};
    std::unique_ptr<Quro> fApp;
    QuroWnd* fWnd = nullptr;
    uint64_t fSerial = 0;
};

// Ends a nested event loop after a time. While playback runs its timer is always due, and the
// toolkit never reaches the idle turn that Settle and RunUntil wait for; a timer of the same
// priority still gets its turn.
class LoopEnder : public wxTimer {
public:
    explicit LoopEnder(wxGUIEventLoop* loop) : fLoop(loop) {}
    void Notify() override { fLoop->Exit(); }

private:
    wxGUIEventLoop* fLoop;
};

inline void RunFor(double seconds)
{
    wxGUIEventLoop loop;
    LoopEnder ender(&loop);
    ender.StartOnce(static_cast<int>(seconds * 1000));
    loop.Run();
}

// The file dialog being shown, seen through the toolkit's hook on modal dialogs (the desktop's
// file dialogs are not among the top-level windows).
class FileDialogWatch : public wxModalDialogHook {
public:
    FileDialogWatch() { Register(); }
    ~FileDialogWatch() override { Unregister(); }
    FileDialogWatch(const FileDialogWatch&) = delete;
    FileDialogWatch& operator=(const FileDialogWatch&) = delete;

    wxFileDialog* Shown() const { return fShown; }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* file = dynamic_cast<wxFileDialog*>(dialog))
            fShown = file;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == fShown)
            fShown = nullptr;
    }

private:
    wxFileDialog* fShown = nullptr;
};

// XTest's button event, which the toolkit's input simulator itself sends; the simulator has no wheel
// call, and the wheel is buttons 4 (away from the user) and 5 on X.
extern "C" int XTestFakeButtonEvent(Display* display, unsigned int button, int isPress, unsigned long delay);

// Sends one wheel step (positive: away from the user) at the pointer.
inline bool WheelStep(bool away)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const unsigned button = away ? 4 : 5;
    XTestFakeButtonEvent(display, button, 1, 0);
    XTestFakeButtonEvent(display, button, 0, 0);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

// The X window whose name is exactly title, searched from under down; 0 when there is none.
inline Window FindNamedWindow(Display* display, Window under, const std::string& title)
{
    char* name = nullptr;
    if (XFetchName(display, under, &name) && name) {
        const bool same = title == name;
        XFree(name);
        if (same)
            return under;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = FindNamedWindow(display, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}
