// QuroWnd: the one document window: opens, saves and closes the document, fills itself with the
// main layer and tracks the palettes and tool windows around it; the end of the command chain.
// Owns the open document; the main layer is owned by the window's layer stack; the palettes and tool
// windows own themselves (the pointers only track them until FloaterClosed).
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_writeerror.h"
#include "rv_platform/rv_wnd.h"

#include <memory>
#include <vector>

class MainLayer;
class QuroDoc;
class RV_App;
class RV_DockingView;
class RV_MenuBar;
class ToolScript;

// The document's life:
//   QuroWnd(startup)     shown at once; the first showing runs OnCreate
//     OnCreate           fits the screen, reloads the scripts, adds the main layer, then opens
//                        the start-up path, else the built-in start-up document, else a new one
//   OnFileNew            OnFileClose, a document from the project settings with "Layer 1"
//   OnFileOpen(path)     the movie or document read from the file, before anything closes: one
//                        that cannot be read is named with why, and the open document stays;
//                        then OnFileClose (File > Open shows its dialog first and hands the
//                        chosen file here: Cancel changes nothing)
//     TakeDocument       title, SetDoc on the palettes, MainLayer::OnFileOpen
//     WarnNotices        one alert for what the reader could not use (a missing scene file)
//   OnFileSave           to the document's path, else Save As (3114)
//   OnFileClose          asks to save a dirty document; Cancel keeps it
//
// The shell commands (qurownd_commands.cpp) mostly run in two passes: without a "path" they open
// the file dialog, which sends the same code back with the chosen "path"; the second pass works.
// The autosave (qurownd_recent.cpp) belongs to the window that holds the lock file beside it
// ("Autosave.vlmr.lock", flock): only that window recovers, writes and deletes it.
class QuroWnd : public RV_Wnd {
public:
    // The header comment every saved document carries.
    static constexpr const char* kSaveComment = "Created in Quro version 8.0.1, Velmora";

    explicit QuroWnd(const char* startupPath);
    // Deletes the autosave file and the document.
    ~QuroWnd() override;

    void HandleMessage(RV_Message* message) override;
    // The main layer opens or imports what is dropped anywhere on the window, or says why not.
    bool TakesFileDrops() const override { return true; }
    void OnCreate() override;
    bool CloseOK() override;
    void OnClose() override;
    void GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize) override;
    void OnActivateWindow() override;

    MainLayer* GetMainLayer() const { return fMainLayer; }
    QuroDoc* Doc() const { return fDoc; }

    void OnFileNew();
    void OnFileOpen(const char* path);
    // Why path cannot be read as a file (missing, not permitted, a folder), said as the alert that
    // names it says it; empty when it can be read.
    static RV_String UnreadableReason(const char* path);
    // What the alert about a document at path that its reader refused says (QuroReadErrorForUser);
    // the reader's whole message, with the reading code's place, goes to standard error.
    static RV_String ReadFaultForUser(const char* message, const char* path);
    void OnFileSave();
    void OnFileClose();
    // Puts the path first in the recent files (the built-in start-up document never) and writes
    // the keys "RecentFile1" to "RecentFile5".
    void AddToRecentFiles(const char* path);
    void PaletteRedraw(bool timelineVariant);
    void FloaterClosed(void* window);
    // The main screen inset by 8 pixels on every side.
    void ArrangeMe();
    // The document's name, " - " and the application's name; the application's name alone without
    // a document.
    void UpdateTitle();
    const RV_String& Title() const { return fTitle; }
    const RV_Path& RecentFile(int index) const { return fRecentFiles[index]; }

    // The docking palettes while they exist (docked or floating), else null.
    RV_DockingView* ToolWindow() const { return fToolWnd; }
    RV_DockingView* LayerWindow() const { return fLayerWnd; }
    RV_DockingView* TimelineWindow() const { return fTimelineWnd; }
    RV_DockingView* StyleWindow() const { return fStyleWnd; }
    // The Actions palette while it is open, else null.
    RV_Wnd* ActionWindow() const { return fActionWnd; }
    // The content library window while it is open, else null.
    RV_Wnd* LibraryWindow() const { return fLibraryWnd; }
    // Opens the content library window as the program starts: its first activation, which the
    // window manager gives it for showing, hands the keys back to this window, where the user
    // types (TakeLibraryStartup, asked by the library window once).
    void OpenLibraryAtStartup();
    bool TakeLibraryStartup();
    // Makes the content library window (window type flags 7 web, 5 native). The library builds on
    // this one, so it installs its maker at start-up (InstallLibraryWindow); without one the
    // Library command opens nothing.
    typedef RV_Wnd* (*LibraryWindowMaker)(RV_Wnd* owner, unsigned flags);
    static void SetLibraryWindowMaker(LibraryWindowMaker maker) { sLibraryWindowMaker = maker; }
    // The 3D figure parameter panel while it is open, else null.
    RV_Wnd* KorvuWindow() const { return fKorvuWnd; }
    // The audio recording window while it is open, else null.
    RV_Wnd* AudioWindow() const { return fAudioWnd; }

    // The File, Window and Help commands, the recent files, the autosave tick and the about box;
    // false, doing nothing, for every other code.
    bool HandleShellCommand(RV_Message* message);
    // Greys the shell items whose windows, dialogs or services are not part of this build.
    static void DisableUnavailableCommands(RV_MenuBar* bar);
    // Writes the document to the autosave file when nothing holds the tick back.
    void AutosaveTick();
    bool OwnsAutosave() const { return fAutosaveLock >= 0; }
    const RV_Path& AutosavePath() const { return fAutosavePath; }

protected:
    // ---- qurownd_commands.cpp ----
    void FileCommand(int code, RV_Message* message);
    bool FileCommandWithoutDocument(int code, RV_App* app, bool hasPath, const RV_String& path);
    void DocumentFileCommand(int code, RV_Message* message, RV_App* app, bool hasPath, const RV_String& path);
    void WindowCommand(int code);
    void HelpCommand(int code, RV_Message* message);
    void SaveAs(const char* path);
    void ExportAnimation();
    // The render window, run modally; with "path" the picture is saved there and the window closed.
    void RenderFrame(bool fullRender, RV_Message* message);
    void BatchExport();
    void GatherMedia(const char* path);
    void ExportGeometry(int code, const char* path);
    void ImportVectorFile(const char* path);
    void Import3D(const char* path);
    // Moves a top-level layer of the document at path into this one (the Insert Object dialog).
    void InsertObject(const char* path);
    void Upload(int code, RV_Message* message);
    void ToggleTools();
    void ToggleLayers();
    void ToggleActions();
    void ToggleTimeline();
    void ToggleStyle();
    void ToggleKorvu();
    // Opens the manual named by the string key from the locale's folder of "Manuals".
    void OpenManual(const char* keyAndDefault);

    // ---- qurownd_recent.cpp ----
    // Takes the autosave lock; without it (another instance runs) the autosave stays untouched.
    void LockAutosave();
    // Asks to recover an autosave file left by a run that ended abnormally; true when the user
    // chose it (the recovered document, if it opened, has no path).
    bool RecoverAutosave();
    int OpenIncompleteAutosave();
    // Tells, once a session, the autosave file and the failed call's reason.
    void AutosaveFailed(const RV_WriteError& error);
    // Deletes the autosave file (owner only) and gives the lock up.
    void ReleaseAutosave();

    // The start-up path, else the start-up document of the settings, else a new document.
    void OpenStartupDocument();
    // The document in fDoc goes to the palettes and the main layer.
    void TakeDocument();
    // The document or movie at path read for OnFileOpen, with what the reader took in but could not
    // use; null once an alert has named the file and said why it cannot be read.
    std::unique_ptr<QuroDoc> ReadDocument(const RV_Path& path, std::vector<RV_String>* notices);
    std::unique_ptr<QuroDoc> ReadMovie(const RV_Path& path);
    // What the reader of a document took in but could not use (a scene file that is missing), in
    // one alert once the window shows (1502 posted): the first two notices, then how many more.
    void WarnNotices(const std::vector<RV_String>& notices);
    void ShowNotices();
    // The layer settings New and a movie give their first layer.
    void PrepareFirstLayer(QuroDoc* doc, class QuroLayer* layer, const char* name);
    void ShowTitle(const char* title);

    RV_Path fStartupPath;
    std::vector<RV_String> fNotices;  // for the next 1502
    QuroDoc* fDoc;                    // owns; null without a document
    MainLayer* fMainLayer;            // borrows: owned by the layer stack
    // The palettes are docking views; each pointer is cleared when its window closes.
    RV_DockingView* fLayerWnd;
    RV_DockingView* fToolWnd;
    RV_DockingView* fTimelineWnd;
    ToolScript* fLastTool;  // borrows: owned by the script manager
    RV_DockingView* fStyleWnd;
    RV_Wnd* fActionWnd;
    RV_Wnd* fLibraryWnd;
    bool fLibraryAtStartup = false;  // the library window opened at start-up has not been activated
    static LibraryWindowMaker sLibraryWindowMaker;
    RV_Wnd* fAudioWnd;
    RV_Wnd* fKorvuWnd;
    RV_ArrayList fRenderWindows;  // borrows the open render windows
    RV_ArrayList fExportWindows;  // borrows the open export windows
    RV_Wnd* fBatchWnd;
    RV_Path fRecentFiles[5];  // newest first
    bool fRendering;
    RV_Path fAutosavePath;
    bool fAutosaveWarned = false;  // a failed autosave has been reported this session
    int fAutosaveLock = -1;        // owns: the lock file's descriptor while it is held, else -1
    RV_String fTitle;              // the title last given to the window
};
