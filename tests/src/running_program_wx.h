// The velmora program run in a process of its own on the test's display, with private preference
// folders, and the X server's view of its windows: found by title, waited for. Include it after the
// wx fixture (Xlib macros).
#pragma once

#include "rv_base/rv_path.h"
#include "rv_base/rv_process.h"
#include "rv_base/rv_thread.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "src/quro.h"
#include "tests/common/address_sanitizer.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/src/app_window_wx_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

extern char** environ;

inline bool WindowTitled(const std::string& title)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool found = FindNamedWindow(display, DefaultRootWindow(display), title) != 0;
    XCloseDisplay(display);
    return found;
}

// Preferences of the program these tests start, unless a test wrote its own: no welcome screen,
// whose modal box would keep handed-over documents from opening.
inline void WriteQuietPreferences()
{
    RV_Path file = RV_App::gApp->PrefsDir();
    file.Append((std::string(Quro::kAppName) + Quro::kAppVersion + ".user.settings").c_str());
    if (file.FileExists())
        return;
    RV_Message prefs;
    prefs.Set("QuroVersion", "2109");
    prefs.Set("WelcomeScreen", false);
    prefs.Save(file);
}

// The velmora program started with the display and private preference folders; ended with its
// process group when the object goes. changes, applied last: "NAME=VALUE" sets a variable, "NAME"
// removes it; workingFolder: where it starts, else where the test runs; executable: the program,
// else the build tree's.
class RunningProgram {
public:
    RunningProgram(const TempFolder& folder, const std::vector<std::string>& args,
                   const std::vector<std::string>& changes = {}, const std::string& workingFolder = "",
                   const std::string& executable = "")
    {
        WriteQuietPreferences();
        const std::string runtime = folder.File("run");
        mkdir(runtime.c_str(), 0700);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0 &&
                entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + folder.File("config"));
        env.push_back("XDG_DATA_HOME=" + folder.File("data"));
        // Its own runtime folder: a program still running from another test never receives this
        // one's documents.
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        // Its own temporary folder, gone with the test's: a program the test ends without its quit
        // leaves its content library server's socket there.
        const std::string temporary = folder.File("tmp");
        mkdir(temporary.c_str(), 0700);
        env.push_back("TMPDIR=" + temporary);
        for (const std::string& change : changes) {
            const std::string name = change.substr(0, change.find('=')) + "=";
            env.erase(std::remove_if(env.begin(), env.end(),
                                     [&](const std::string& entry) { return entry.rfind(name, 0) == 0; }),
                      env.end());
            if (change.find('=') != std::string::npos)
                env.push_back(change);
        }
        std::vector<std::string> argv = {executable.empty() ? std::string(treepaths::VelmoraExe())
                                                            : executable};
        argv.insert(argv.end(), args.begin(), args.end());
        RV_ProcessOptions options;
        options.environment = env;
        options.folder = workingFolder;
        // Its messages go to this test's log.
        options.output.kind = RV_ProcessOutput::kInherit;
        options.errors.kind = RV_ProcessOutput::kInherit;
        fProgram.Start(argv, options);
    }
    bool Started() const { return fProgram.Group() > 0; }
    // The exit status once the program ended within seconds; -1 when it was still running then
    // (it is ended), 128 when a signal ended it. idle, when given, is called about every 10 ms.
    int Wait(double seconds, const std::function<void()>& idle = nullptr)
    {
        const RV_ProcessResult& result = fProgram.Wait(seconds, idle);
        if (result.outcome == RV_ProcessResult::kExited)
            return result.status;
        return result.outcome == RV_ProcessResult::kSignalled ? 128 : -1;
    }

private:
    RV_Process fProgram;  // ended with its group when the object goes
};

// How long a second start may take to hand its document over and end, a guard against one that
// stays: ten times what it takes on a loaded machine, more for the slower start of a sanitizer build.
#if defined(VELMORA_ADDRESS_SANITIZER)
constexpr double kHandOverSeconds = 60.0;
#else
constexpr double kHandOverSeconds = 20.0;
#endif

// How long a started program's window may take to show a title: a guard against one that never
// does, ten times what a loaded machine takes.
#if defined(VELMORA_ADDRESS_SANITIZER)
constexpr double kWindowSeconds = 60.0;
#else
constexpr double kWindowSeconds = 30.0;
#endif

// How long a started program may take to answer a click or a key (a dialog shown or closed, a
// document written and synced into place): a guard against one that never does. A save's sync
// waits for the disk, which a build beside the tests keeps busy for seconds.
#if defined(VELMORA_ADDRESS_SANITIZER)
constexpr double kAnswerSeconds = 60.0;
#else
constexpr double kAnswerSeconds = 30.0;
#endif

// Polls the X server until a window has the title (seconds).
inline bool AppearsTitled(const std::string& title, double timeout)
{
    for (double waited = 0; waited < timeout; waited += 0.1) {
        if (WindowTitled(title))
            return true;
        RV_Snooze(100);
    }
    return false;
}
