// RVi_WxBackend: the backend on wxWidgets 3.2 (GTK 3 on X11): real top-level windows that show their
// memory surfaces, the toolkit's event loop, thread-safe posting, wxTimer timers, the system clipboard,
// the screens and the system's dialogs. Owns the toolkit's start and end and its timers; the windows
// belong to their RV_Wnd. Library rv_platform_wx; this header names no toolkit type.
#pragma once

#include "rv_platform/rv_backend.h"

#include <memory>

// Chosen at start-up: Start succeeds only with a display; the program installs the result with
// RVi_SetBackend and keeps the headless backend otherwise. Work for the main thread (posted tasks,
// ticks, damage to show) runs in the toolkit's loops; worker threads never call the toolkit: what they
// ask for is queued for the main thread.
class RVi_WxBackend : public RVi_Backend {
public:
    // Starts the toolkit for the program's arguments (X11 is asked for); null when no display can
    // be had. Once per process.
    static std::unique_ptr<RVi_WxBackend> Start(int argc, char** argv);
    // Stops the timers and ends the toolkit; every window must be closed before.
    ~RVi_WxBackend() override;

    const char* Name() const override { return "wx"; }
    void RunEventLoop() override;
    void QuitEventLoop() override;
    void Post(RVi_Task task) override;
    unsigned AddTimer(double seconds, RVi_Task tick) override;
    void RemoveTimer(unsigned id) override;
    double Now() const override;
    RVi_PlatformWindow* CreateWindow(RV_Wnd* wnd, const RVi_WindowParams& params) override;
    std::vector<RV_Rect> Screens() override;
    bool SetClipboardText(const std::u16string& text) override;
    bool SetClipboardImage(const RV_image* image) override;
    bool GetClipboardText(std::u16string* text) override;
    bool ChooseFolder(RV_Wnd* parent, const char* prompt, const char* start, RV_Path* folder) override;
    bool ChooseOpenFile(RV_Wnd* parent, const char* prompt, const char* folder, const char* patterns,
                        RV_Path* file, const char* description) override;
    bool ChooseSaveFile(RV_Wnd* parent, const char* prompt, const char* folder, const char* defaultName,
                        RV_Path* file, const char* description) override;
    int Alert(RV_Wnd* owner, unsigned kind, const char* line1, const char* line2, const char* line3,
              const char* button1, const char* button2, const char* button3) override;

    // Checks once that wxWidgets has its WebKit2GTK engine (rv_backend_wx_webview_linux.cpp).
    void PrepareWebEngine() override;
    bool HasWebEngine() const { return fWebEngine; }

    // Runs the loop until every event, task and paint queued so far has been handled (tests).
    void Flush();

    struct Impl;

private:
    RVi_WxBackend();

    std::unique_ptr<Impl> fImpl;
    bool fWebEngine = false;  // set by PrepareWebEngine
};
