// Quro: the application object, one per process. Gives the application-wide settings (QuroGlobals)
// their defaults, reads them from the user preferences at start-up and writes them back at quit,
// and either renders a document from the command line ("-r") or starts the editing session.
// Owns the brushes it loads (through QuroGlobals::BrushList) and the editing cursors; borrows the
// main window, which owns itself.
#pragma once

#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_app.h"

#include <memory>
#include <string>
#include <vector>

struct RV_WriteError;

class QuroDoc;
class QuroLayer;
class QuroWnd;
class QuroRenderOptions;
class RV_Message;
class RVi_Backend;
class ScriptManager;

// The name shown in window titles and file filters: always the application's name.
extern RV_String gQuroAppName;

// RV_App::Run drives the object:
//   Quro()                     name "Velmora Pro" 8.0.1, every setting at its default, the script
//                              manager (host and modules, no scripts) installed for the layers
//   ReadyToRun(startup)        "JA" locale renames to "Orisen Pro"; preference housekeeping
//                              ("QuroVersion" missing clears every key); ReadSettings
//     first argument "-r"      CmdLineRender (quro_cmdline.cpp), then Quit: no window, cursor or
//                              toolkit object is made, the credentials neither loaded nor saved
//     otherwise                LoadCredentials, then with documents named while an instance runs on the display: they
//                              go to it and this process quits (status 0); else the toolkit (no
//                              display: one line on standard error, status 1), listening for
//                              later documents, cursors, brushes, the main window, then 3250 to 3253 (palettes),
//                              1004 and, unless "LibraryWnd_Open" is false, 3255 to the window;
//                              then the welcome screen when "WelcomeScreen" is on
//   OnQuit()                   the main window closed, script manager destroyed (SavePrefs), WriteSettings, brushes
//                              released
class Quro : public RV_App {
public:
    Quro();
    ~Quro() override;
    Quro(const Quro&) = delete;
    Quro& operator=(const Quro&) = delete;

    void ReadyToRun(const char* startupPath) override;
    void OnQuit() override;
    // 3111 (a document the desktop handed over) reaching the application from a palette goes to
    // the main window.
    void HandleMessage(RV_Message* message) override;

    // Removes and returns the next argument of RV_App::fArguments: the text up to the first white
    // space outside double quotes, trimmed, with a leading and a trailing double quote dropped.
    // Empty when no argument is left.
    RV_String NextArgument();

    // The program's name and version as "--version" prints them.
    static constexpr const char* kAppName = "Velmora Pro";
    static constexpr const char* kAppVersion = "8.0.1";

    // The command line read before anything starts (needs no framework): "-h" or "--help" (the
    // usage, one option a line) or "--version" anywhere before "--" is answered on standard
    // output, and 0 returned; a window's start with an option or a second document is refused on
    // standard error, 2 returned. Else -1 and, in passOn, the arguments for the framework: a
    // render's as given; a window's without "--", a document named "-..." as "./-...".
    static int ReadCommandLine(int argc, const char* const* argv, std::vector<std::string>* passOn);
    static void PrintUsage();

    // Renders the document the remaining arguments name. Every failure prints its reason on
    // standard error after "velmora: " and sets gExitStatus to 1, a mistake of the command line
    // (an unknown option, a value that cannot be, a reversed range) to 2; "-v" prints progress on
    // standard output.
    void CmdLineRender();
    // Mixes the document's audio for the frames first ... last into a new temporary WAV file
    // (mkstemps) and returns its path, which the caller removes once used; empty when nothing was
    // mixed, and then *error holds the failed call when there was sound to mix (quro_cmdline.cpp).
    static RV_String MixSoundtrack(QuroDoc* doc, int first, int last, RV_WriteError* error);
    // Readies the options' document for SWF output (quro_cmdline.cpp): with no layer, a document
    // beyond 1024 pixels a side is scaled to 1024 on its longer side (the target image re-made at
    // the new size in the background colour), then every top-level layer; with a layer, that layer
    // and its children: particle layers show their render count of particles.
    static void PrepForSWF(QuroRenderOptions* options, QuroLayer* layer);

    // Fill and empty QuroGlobals::BrushList from the application's "brushes" folder; the list's
    // brushes are deleted when it is emptied. ArmBrushes has the folder loaded when a brush is
    // first looked up (QuroGlobals::Brushes); ReleaseBrushes also disarms it.
    void LoadBrushes();
    static void ArmBrushes();
    void ReleaseBrushes();

    // <shared documents>/Orvane/<application name>/8/Library, each missing level created (failures
    // are not reported).
    RV_Path LibraryFolder();
    // Whether path lies in the installed resources or in LibraryFolder(): content there is read,
    // never written, so a document there is saved under a name the user chooses elsewhere.
    bool IsReadOnlyContent(const char* path);
    // The folder a save or export dialog for the document at documentPath asks to open in: the
    // document's own, but none for library or installed content, which is never written, and none
    // without a path; where none is asked, the dialog opens in the last folder used
    // (RV_App::DialogFolder).
    static RV_Path DialogFolderFor(const char* documentPath);
    // The library content shipped in the resources' "Library" folder (its category folders) copied
    // into LibraryFolder() once: at the first start, and at later ones until a copy is complete,
    // which the marker file in the library folder records. Once it is there nothing in the user's
    // library is looked at again: the user's edits and deletions are theirs.
    // A copy that fails is told on standard error and, once the window opens, in an alert
    // (LibraryNotCopied).
    void InstallLibraryContent();
    static constexpr const char* kShippedContentMarker = ".shipped-content";
    // Copies the folder tree `from` into `into` as the user's own: folders made with the umask's
    // rights (and an earlier copy's folder that the user may not write, the user's, given them
    // again), files owner-writable, each put in place whole or not at all. A file already there,
    // left by an earlier copy, is kept when it holds the installed bytes and replaced when it does
    // not (a copy cut short); a link, a folder or another user's file there stays. True when every
    // entry is there; else false with *failure naming the first folder or file that could not be
    // made and why.
    static bool CopyLibraryTree(const std::string& from, const std::string& into, std::string* failure);
    // Why the last InstallLibraryContent left the library incomplete; empty when it did not.
    const std::string& LibraryNotCopied() const { return fLibraryNotCopied; }

    QuroWnd* MainWnd() const { return fMainWnd; }
    // The main window forgets itself here when it closes.
    void ForgetMainWnd(QuroWnd* wnd)
    {
        if (fMainWnd == wnd)
            fMainWnd = nullptr;
    }
    // 1001 to the main window (its editing views are redrawn); nothing without one.
    void Redraw();
    static Quro* QuroApp() { return gQuroApp; }
    // Made with the application object; null after quit.
    static ScriptManager* GetScriptManager() { return gQuroApp ? gQuroApp->fScriptManager : nullptr; }

    // ---- The application-wide settings and their preference keys (quro_prefs.cpp) ----

    // Every stored and unstored setting to its default.
    static void SetDefaultSettings();
    // Every key of the settings table that prefs holds replaces its setting, in table order; then
    // the adjustments: the quality flags lose 0x101 and gain 0x21E, gap filling is off, a previous
    // movie that cannot be opened is forgotten. The credentials are not preferences.
    static void ReadSettings(const RV_Message* prefs);
    // Every key of the table with its setting's current value, in table order.
    static void WriteSettings(RV_Message* prefs);
    // The video-sharing name and password from and to the credential store (quro_credentials.h),
    // at start-up and at quit; an empty value removes the stored one.
    static void LoadCredentials();
    static void SaveCredentials();

    // The process's exit status: 0, or 1 after a command-line render that failed. Read by main()
    // once the application object is gone.
    static int gExitStatus;

private:
    // The first steps of start-up on the user preferences: "Locale", "QuroVersion".
    void PreferenceHousekeeping();
    void CreateCursors();
    static void DeleteCursors();
    // Uninstalls and deletes the manager: every script's SavePrefs runs.
    void DestroyScriptManager();

    static inline Quro* gQuroApp = nullptr;  // the one application object while it exists

    // Starts the toolkit and installs it; false, with one line on standard error, without a display.
    bool StartToolkit();

    QuroWnd* fMainWnd;                    // borrows; null until the window exists and after it closed
    ScriptManager* fScriptManager;        // owns; null after quit
    bool fKeepStoredCredentials = false;  // a command-line render: the keyring is left as it is
    // owns: a private home (mkdtemp) the window's run takes when some of the user's folders have
    // no place (HOME names no folder that exists and can be written, and their variables are
    // unset), so that the toolkit's own files (the web view's, the file dialogs', the GL driver's
    // shader cache) never make one nor land in another home; removed with the application object.
    // Empty otherwise.
    std::string fRunHome;
    std::string fLibraryNotCopied;  // LibraryNotCopied()
    // owns: the wx backend from the window module; installed while the window session runs
    std::unique_ptr<RVi_Backend> fToolkit;
};
