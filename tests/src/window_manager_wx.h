// WindowManager: openbox managing the test's X server while it lives, as a desktop does: the
// clicked window takes the keyboard, dialogs stay above their owners, a closed window hands the
// keyboard to another. A gui test normally runs in a process and an X server of its own; tests run
// one after another on one server (a repeated run) each start openbox again, as the one before
// ended with its test. Include it after the fixture (Xlib macros).
#pragma once

#include "rv_base/rv_process.h"
#include "rv_base/rv_thread.h"
#include "tests/common/temp_folder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class WindowManager {
public:
    // Starts openbox on $DISPLAY unless a window manager runs there already; Running() tells.
    WindowManager()
    {
        if (Managed()) {
            fRunning = true;
            return;
        }
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).compare(0, 5, "HOME=") != 0)
                environment.push_back(*e);
        }
        // Its settings and session files stay in a folder of its own.
        environment.push_back("HOME=" + fHome.Path());
        RV_ProcessOptions options;
        options.searchPath = true;
        options.environment = environment;
        fProcess = std::make_unique<RV_Process>();
        if (!fProcess->Start({"openbox", "--sm-disable"}, options))
            return;
        for (int i = 0; i < 200 && !fRunning; ++i) {
            RV_Snooze(25);
            fRunning = Managed();
        }
    }
    ~WindowManager() = default;  // the process ends with its group
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Running() const { return fRunning; }

private:
    // The window a window's _NET_SUPPORTING_WM_CHECK names; 0 when it has none or is gone.
    static Window CheckWindow(Display* display, Window window, Atom check)
    {
        // A window that is gone answers BadWindow: not an error here.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window named = 0;
        if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success) {
            if (count == 1 && data)
                named = *reinterpret_cast<Window*>(data);
            if (data)
                XFree(data);
        }
        XSync(display, False);
        XSetErrorHandler(previous);
        return named;
    }
    // A window manager names its check window on the root window, and the check window names
    // itself. One that has ended leaves the root's property behind, naming a window that is gone:
    // the next test would then run without a window manager and its windows undecorated.
    static bool Managed()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        bool found = false;
        if (check != 0) {
            const Window named = CheckWindow(display, DefaultRootWindow(display), check);
            found = named != 0 && CheckWindow(display, named, check) == named;
        }
        XCloseDisplay(display);
        return found;
    }

    TempFolder fHome{"velmora-wm"};
    std::unique_ptr<RV_Process> fProcess;
    bool fRunning = false;
};
