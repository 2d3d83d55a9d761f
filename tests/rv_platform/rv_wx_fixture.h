// Test world for the tests that need a display (run under xvfb-run): the wx backend started once for
// the whole program, a fixture that skips without a display, and reading the screen back from the X
// server. The environment owns the backend; gWx only borrows it.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_thread.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_backend_wx.h"
#include "rv_platform/rv_view.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

// Last: Xlib's macros (None, AnyButton, ...) would hide names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The running toolkit, or null without a display.
inline RVi_WxBackend* gWx = nullptr;

// Starts the toolkit and installs it, then runs init; at the end runs exit before uninstalling it.
class WxEnvironment : public ::testing::Environment {
public:
    WxEnvironment(std::string programName, std::function<void()> init, std::function<void()> exit)
        : fProgramName(std::move(programName)), fInit(std::move(init)), fExit(std::move(exit))
    {}
    void SetUp() override
    {
        char* argv[] = {&fProgramName[0], nullptr};
        fBackend = RVi_WxBackend::Start(1, argv);
        gWx = fBackend.get();
        if (gWx)
            RVi_SetBackend(gWx);
        fInit();
    }
    void TearDown() override
    {
        fExit();
        RVi_SetBackend(nullptr);
        gWx = nullptr;
        fBackend.reset();
    }

private:
    std::string fProgramName;
    std::function<void()> fInit;
    std::function<void()> fExit;
    std::unique_ptr<RVi_WxBackend> fBackend;
};

// Runs the event loop until done() or the time-out (seconds); true when done. The default is a
// guard against a wait that never ends, with room for a loaded machine.
inline bool RunUntil(const std::function<bool()>& done, double timeout = 30)
{
    const double end = gWx->Now() + timeout;
    while (!done()) {
        if (gWx->Now() > end)
            return false;
        gWx->Flush();
        RV_Snooze(10);
    }
    return true;
}

// Lets the toolkit map, expose and paint for a while.
inline void Settle(double seconds)
{
    const double end = gWx->Now() + seconds;
    while (gWx->Now() < end) {
        gWx->Flush();
        RV_Snooze(10);
    }
}

// A view that fills itself with one colour.
class SolidView : public RV_View {
public:
    SolidView(unsigned flags, rgb_color colour) : RV_View(flags), fColour(colour) {}
    void OnDraw() override
    {
        if (RV_Graphics* g = ViewGraphics()) {
            g->SetColor(fColour);
            g->FillRect(Bounds());
            g->EndDraw();
            Refresh();
        }
        RV_View::OnDraw();
    }

    rgb_color fColour;
};

// Skips the test when no display could be opened.
class WxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gWx)
            GTEST_SKIP() << "no display";
    }
};

// Reads the rectangle of the screen (global coordinates) from the X server as 32-bit pixels
// (bytes A, R, G, B), through a connection of its own.
inline bool ReadScreen(const RV_Rect& r, RV_BaseImage* image)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XImage* x = XGetImage(display, DefaultRootWindow(display), r.left, r.top, r.Width(), r.Height(),
                          AllPlanes, ZPixmap);
    bool ok = x != nullptr && image->Initialize(r.Width(), r.Height(), 32) == 0;
    if (ok) {
        for (int y = 0; y < r.Height(); ++y) {
            for (int col = 0; col < r.Width(); ++col) {
                const unsigned long p = XGetPixel(x, col, y);
                uint8_t* d = image->PixelPtr(col, y);
                d[0] = 255;
                d[1] = static_cast<uint8_t>((p & x->red_mask) >> 16);
                d[2] = static_cast<uint8_t>((p & x->green_mask) >> 8);
                d[3] = static_cast<uint8_t>(p & x->blue_mask);
            }
        }
    }
    if (x)
        XDestroyImage(x);
    XCloseDisplay(display);
    return ok;
}
