// WindowManager: openbox managing the test's X server while it lives, as a desktop does: the
// clicked window takes the keyboard, dialogs stay above their owners, a closed window hands the
// keyboard to another. Each gui test runs in a process and an X server of its own, so the window
// manager of one test meets no other's. Include it after the fixture (Xlib macros).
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
    // A window manager names itself on the root window.
    static bool Managed()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        bool found = false;
        if (check != 0) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &after, &data) == Success) {
                found = count == 1;
                if (data)
                    XFree(data);
            }
        }
        XCloseDisplay(display);
        return found;
    }

    TempFolder fHome{"velmora-wm"};
    std::unique_ptr<RV_Process> fProcess;
    bool fRunning = false;
};
