// RVi_HeadlessBackend: the backend without a display, for tests and command-line work: an event loop
// over posted tasks and timers on a real or manual clock, and dialogs and alerts answered from a
// script. Owns its queued tasks, its timers and the records of what was asked of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "rv_base/rv_stringlist.h"
#include "rv_platform/rv_backend.h"

// The clock is real (monotonic, from construction) until UseManualClock; a manual clock moves only
// by AdvanceClock, and an event loop with nothing to do jumps it to the next timer that falls due,
// so timer-driven code runs at once and in a fixed order. Ticks due at the same time run in the order
// of their ids; posted tasks run before ticks.
//
// Dialogs take the next scripted answer (AnswerDialog, CancelDialog), and cancel when none is left;
// an open-file answer that the dialog's filter hides cancels too, as the user could not have picked
// it. Alerts answer with the next scripted button (0 when none). Every request is recorded.
class RVi_HeadlessBackend : public RVi_Backend {
public:
    struct DialogRequest {
        enum Kind { kFolder, kOpenFile, kSaveFile };
        Kind kind;
        RV_String prompt;
        RV_String patterns;      // open-file dialogs
        RV_String defaultName;   // save dialogs
    };
    struct AlertRequest {
        RV_Wnd* owner;           // borrows
        unsigned kind;
        RV_String lines[3];      // empty for lines left out
        RV_String buttons[3];    // empty for buttons left out
    };

    RVi_HeadlessBackend();
    ~RVi_HeadlessBackend() override;

    const char* Name() const override { return "headless"; }
    void RunEventLoop() override;
    void QuitEventLoop() override;
    void Post(RVi_Task task) override;
    unsigned AddTimer(double seconds, RVi_Task tick) override;
    void RemoveTimer(unsigned id) override;
    double Now() const override;
    bool ChooseFolder(RV_Wnd* parent, const char* prompt, RV_Path* folder) override;
    bool ChooseOpenFile(RV_Wnd* parent, const char* prompt, const char* patterns,
                        RV_Path* file) override;
    bool ChooseSaveFile(RV_Wnd* parent, const char* prompt, const char* defaultName,
                        RV_Path* file) override;
    int Alert(RV_Wnd* owner, unsigned kind, const char* line1, const char* line2,
              const char* line3, const char* button1, const char* button2,
              const char* button3) override;
    // Recorded only: nothing is started.
    void LaunchFile(const char* path) override;
    // The path given to SetExecutablePath, else the real one.
    RV_Path ExecutablePath() override;

    // ---- Clock ----

    // From now on the clock reads start seconds and moves only by AdvanceClock.
    void UseManualClock(double start = 0);
    // Manual clock only: moves it forward by seconds, running the posted tasks and, in time order,
    // every tick that falls due on the way (each at its own time). Works outside the event loop.
    void AdvanceClock(double seconds);
    // Outside the event loop: runs the tasks posted so far and the ticks due now, once each.
    // Returns how many ran.
    int RunPending();
    int PendingTasks() const;
    int RunningTimers() const;

    // ---- Scripted answers and records ----

    void AnswerDialog(const char* path);   // the next dialog chooses path
    void CancelDialog();                   // the next dialog is cancelled
    void AnswerAlert(int button);          // the next alert ends with this button
    const std::vector<DialogRequest>& DialogRequests() const { return fDialogs; }
    const std::vector<AlertRequest>& Alerts() const { return fAlerts; }
    const RV_StringList& LaunchedFiles() const { return fLaunched; }
    void SetExecutablePath(const char* path) { fExecutable = path; }

private:
    struct Timer {
        unsigned id;
        double period;   // seconds
        double due;      // clock seconds of the next tick
        RVi_Task tick;
    };

    double NowLocked() const;
    // Runs one posted task, or else one due tick (at most due by limit); false when none was ready.
    // Releases the lock while the work runs.
    bool RunOne(std::unique_lock<std::mutex>& lock, double limit);
    // The timer due first (lowest id among equals), or null.
    std::shared_ptr<Timer> FirstDue() const;
    // The next scripted answer, or a cancel.
    bool NextAnswer(RV_Path* path);

    mutable std::mutex fMutex;        // guards the tasks, timers, clock and loop flags
    std::condition_variable fWake;    // a post, a new timer or a quit
    std::deque<RVi_Task> fTasks;
    std::map<unsigned, std::shared_ptr<Timer>> fTimers;
    unsigned fLastTimerId;
    bool fManualClock;
    double fManualNow;                // seconds, manual clock
    uint64_t fStartMicros;            // real clock origin
    std::vector<char> fQuitFlags;     // one per running loop, innermost last

    // Main thread only.
    std::deque<std::pair<bool, RV_Path>> fAnswers;   // (chosen, path)
    std::deque<int> fAlertAnswers;
    std::vector<DialogRequest> fDialogs;
    std::vector<AlertRequest> fAlerts;
    RV_StringList fLaunched;
    RV_Path fExecutable;
};
