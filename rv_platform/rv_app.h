// RV_App: the application object, one per process (gApp): preferences, localised texts, interface
// colours, resource images, folders, file dialogs, fonts and the process's life from entry to exit.
// Owns the two preference messages, the string tree, the resource-image cache and the "App Lock";
// the interface fonts are process-wide statics owned through ShutdownRVSystem.
#pragma once

#include "rv_base/rv_path.h"
#include "rv_platform/rv_handler.h"
#include "rv_platform/rv_message.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct rgb_color;
struct RV_image;
class RV_BaseImage;
class RV_Font;
class RV_StringList;
class RV_Wnd;
class RVi_DocumentChannel;

// The existing files that a save to path would replace (the numbered frames of an image export);
// without it, the file of that name when one exists.
using RV_ReplacedFiles = std::function<std::vector<RV_Path>(const RV_Path& path)>;

// The process, in order:
//   RVi_EntryPoint(argc, argv)                 arguments joined into fArguments, documents named
//     RV_App::Main()                           on the command line recorded in gStartupFilePath
//       InitRVSystem()                         self-check, random seed, alpha tables, cursors, image
//                                              loaders, FreeType (a failure skips the rest), fonts,
//                                              movies, audio
//       RV_Main()                              the application's hook: constructs the derived
//         RV_App::Run()                        application object and runs it
//           load user and application-wide preferences, set "Locale", load strings, fonts, colours
//           ReadyToRun(startup document)       (may Quit at once: the event loop is then skipped)
//           event loop until Quit
//           OnQuit(), save colours, save both preference files
//       ShutdownRVSystem()                     the same services in reverse
//
// Folders on Linux (no level of AppDir or ResourceDir is created):
//   AppDir()             <executable's folder>/../share/velmora  (scripts, brushes, start-up files;
//                        the configured data folder, RV_DataFromProgram)
//   ResourceDir()        the same folder                         (Strings/, resource images)
//                        both empty when the executable cannot be found
//   PrefsDir()           $XDG_CONFIG_HOME (~/.config)/Orvane/<name>/<version>, created (Run reads
//                        the settings file there without making it, and makes it only to save)
//   AppPrefsDir()        $XDG_DATA_HOME (~/.local/share)/Orvane/<name>/<version before its first dot>,
//                        never created: the application-wide file is written only where it exists
//   SharedDocumentsDir() $XDG_DATA_HOME (~/.local/share), created
//                        all three empty when the variable is unset and HOME names no existing
//                        folder that can be written (the home is never created), or the folder
//                        cannot be made (a missing base folder only where its parent exists): the
//                        settings then stay in memory for the run (rv_base/rv_userfolders.h)
//   TempDir()            $TMPDIR or /tmp, created
//
// Threads: everything runs on the main thread except Lock and Unlock. AppString keeps its results in
// a ring per thread.
class RV_App : public RV_Handler {
public:
    RV_App(const char* name, const char* version, bool loadStrings);
    // Clears gApp when it names this object.
    ~RV_App() override;
    RV_App(const RV_App&) = delete;
    RV_App& operator=(const RV_App&) = delete;

    // ---- Hooks for the derived application ----

    // Messages sent to the application object; the base does nothing.
    void HandleMessage(RV_Message* message) override;
    // Called once by Run after preferences, strings, fonts and colours are loaded, with the start-up
    // document's path or an empty text.
    virtual void ReadyToRun(const char* startupFile);
    // Called once after the event loop has ended, before anything is saved.
    virtual void OnQuit();

    // ---- Life of the process ----

    // InitRVSystem, the application's RV_Main(), ShutdownRVSystem.
    static void Main();
    static void InitRVSystem();
    static void ShutdownRVSystem();
    // Preferences, strings, fonts and colours; ReadyToRun; the event loop; OnQuit; saving.
    void Run();
    // Marks the application as quitting and ends the event loop; before the loop runs, Run skips it.
    void Quit();
    bool IsQuitting() const { return fQuitting; }
    // Whether Run writes the preference files at its end (true at first). A run that only reads
    // them (a command-line render) writes neither, so what a window saves meanwhile stays.
    void SetWritesPreferences(bool writes) { fWritesPrefs = writes; }
    // The recursive "App Lock", any thread: timeout in ms (negative waits for ever, 0 tries once).
    bool Lock(int timeout);
    void Unlock();

    RV_Message* Prefs() { return &fPrefs; }
    RV_Message* AppPrefs() { return &fAppPrefs; }
    const char* Name() const { return fName; }
    // A new application name (a localised edition's); the preference files keep the paths that Run
    // gave them.
    void SetName(const char* name) { fName = name; }
    void* PlatformApp() const { return nullptr; }
    // Opens a file or folder with the desktop's default application; errors are ignored.
    void LaunchFile(const char* path);
    // Opens url in the web browser through a redirect page ".temp.html" in PrefsDir().
    void LaunchURL(const char* url);

    // The command line as one text: each argument in double quotes, separated by one space. Inside
    // an argument a double quote is written \" and backslashes before a double quote (or before the
    // closing quote) are doubled, so that SplitArguments gives back exactly the arguments; an
    // argument without double quotes or trailing backslashes stands unchanged between its quotes.
    static RV_String JoinArguments(int argc, const char* const* argv);  // argv[1 .. argc-1]
    // The arguments of a joined text (quoted as JoinArguments writes them; words outside quotes end
    // at white space). Replaces the list's entries.
    static void SplitArguments(const char* joined, RV_StringList* arguments);

    // ---- Localised texts ----

    // Reads ResourceDir()/Strings/Strings.<locale>.txt (locale from the preference "Locale", else
    // "EN") into the string tree: one "/"-separated key path, "=" and the translation per line.
    void LoadAppStrings();
    // keyAndDefault is a key path, "=" and the English default ("/Strings/OK=OK"): the translation
    // from the string file, else the default. The text stays valid for the next 32 calls on this
    // thread.
    const char* AppString(const char* keyAndDefault);
    // The translation of "/Strings/Locale=EN", fixed by this object's first call.
    const char* Locale();
    // "French", "German", "Japanese" for "FR", "DE", "JA"; "English" for every other code.
    const char* LocaleEnglishName();
    bool StringsLoaded() const { return fStringsLoaded; }

    // ---- Interface colours (RV_ColorOps' 28 statics, saved under their own names) ----

    static void ResetGUIColors();
    // Each colour from the user preferences when present, its alpha then 255 in every case.
    void LoadCustomColors();
    // All 28 colours into the user preferences, unless those hold no keys at all.
    void SaveCustomColors();
    void SaveColor(const char* key, rgb_color& colour);
    // The colour from the user preferences with alpha 255; returns whether the key was present.
    bool LoadColor(const char* key, rgb_color& colour);

    // ---- Resource images ----

    // ResourceDir()/<name>.png, loaded on first use and kept for the life of this object. A missing
    // image gives a 32 x 32 red cross on black and one alert per name. Any thread: a render
    // worker's image layer asks for its missing-picture image.
    const RV_image* ResourceImage(const char* name);

    // ---- Folders ----

    static RV_Path AppDir();
    static RV_Path ResourceDir();
    static RV_Path TempDir();
    static RV_Path SharedDocumentsDir();
    RV_Path PrefsDir();
    RV_Path AppPrefsDir();
    // The user preference "FontDir", else "/usr/share/fonts".
    RV_Path FontDir();

    // ---- Modal file dialogs: on confirmation handler receives the code what with "path" ----

    // Opens where DialogFolder(start) says; the folder chosen is the last folder used from then on.
    void ChooseFolderDialog(RV_Wnd* parent, const char* prompt, RV_Handler* handler, int what,
                            const char* start = nullptr);
    // The open and save dialogs open where DialogFolder(folder) says.
    // patterns: ";"-separated fields such as "*.wav;*.aif" (RVi_FileFilterShows).
    void OpenFileDialog(RV_Wnd* parent, const char* prompt, RV_Handler* handler, int what,
                        const char* description, const char* patterns, const char* folder);
    // The handler receives the chosen path; a file the user agreed to replace is still there, for
    // the handler's writer to replace once its new file is whole. A folder that cannot take the
    // file gives the alert "Can't save files to this location." instead.
    // A typed name keeps its extension only when that is of defaultName's type; else defaultName's
    // is added (RV_Path::WithOwnExtension). When files that the name so made would replace exist
    // (replaced says which; by default the file of that name), one question names the first and
    // how many there are, and Cancel shows the dialog again. A description names a filter on
    // defaultName's extension ("Velmora documents").
    void SaveFileDialog(RV_Wnd* parent, const char* prompt, RV_Handler* handler, int what,
                        const char* defaultName, const char* folder, const char* description = nullptr,
                        const RV_ReplacedFiles& replaced = nullptr);
    // Where a file dialog asked to open in folder opens: that folder when it exists, else the folder
    // of the last file an open or save dialog gave, or the last folder chosen, while it exists, else
    // empty (the toolkit's choice); absolute.
    RV_Path DialogFolder(const char* folder) const;

    // ---- Documents handed over by the desktop (rv_app_documents_linux.cpp) ----

    // The document paths of the command line: every argument, unless the first starts with "-".
    static std::vector<std::string> DocumentArguments();
    // For the windowed application on display: when an instance already runs there, hands it the
    // documents and returns true (this process then quits without a window). False without
    // documents or without a running instance.
    bool HandOverDocuments(const char* display, const std::vector<std::string>& documents);
    // Makes this process the instance on display: later open-documents events (RVi_OpenDocHandler)
    // arrive through posted tasks of the backend installed now. When another instance took the
    // display since HandOverDocuments, the documents go to it and the result is true.
    bool ListenForDocuments(const char* display, const std::vector<std::string>& documents);
    // Ends the listening (before the backend goes).
    void StopListening();

    // ---- Fonts ----

    // Face face of fileName from the first font folder that has it (RVi_FindFontFile); a new font
    // owned by the caller, or null.
    RV_Font* GetFont(const char* fileName, int face);
    // Replaces the embedded interface fonts with the platform's vector fonts where they exist.
    void LoadCustomFonts();

    // ---- Process-wide state ----

    static RV_App* gApp;          // the application object; set by the constructor
    static RV_String fArguments;  // the command line, as JoinArguments makes it
    static bool gDisableCursors;  // windows leave the mouse cursor alone (a preference)
    // The six interface fonts (owned; deleted by ShutdownRVSystem) and the three in use.
    static RV_Font* gRegularSmallFont;
    static RV_Font* gBoldSmallFont;
    static RV_Font* gItalicSmallFont;
    static RV_Font* gRegularLargeFont;
    static RV_Font* gBoldLargeFont;
    static RV_Font* gItalicLargeFont;
    static RV_Font* gRegularFont;  // borrows one of the above
    static RV_Font* gBoldFont;
    static RV_Font* gItalicFont;

private:
    // The preferred localisation of the user's languages among the string files, as a code.
    static RV_String PreferredLocalization();
    // Orvane/<name>/<version>: where the user's settings lie below the configuration folder.
    std::string PrefsBelowConfig() const;
    // PrefsDir() with nothing made; empty where the configuration folder has no place.
    RV_Path PrefsDirToRead() const;
    // Whether the user, asked about replacing the existing files, cancelled; false without any.
    bool ReplaceRefused(RV_Wnd* parent, const std::vector<RV_Path>& existing);

    RV_String fName;
    RV_String fVersion;
    bool fLoadStrings;
    bool fQuitting;
    bool fWritesPrefs = true;  // Run saves the preference files at its end
    RV_Message fPrefs;         // user preferences (".user.settings")
    RV_Message fAppPrefs;      // application-wide preferences (".app.settings")
    void* fLock;               // owns the recursive mutex "App Lock"
    bool fStringsLoaded;       // a string file was opened
    RV_Message fStrings;       // root of the string tree
    bool fLocaleKnown;
    RV_String fLocale;                                   // Locale(), fixed by its first call
    std::vector<RV_String> fImageNames;                  // resource-image cache, same index as
    std::vector<std::unique_ptr<RV_BaseImage>> fImages;  // the owned images
    std::mutex fImagesLock;                              // render workers ask for images too
    std::unique_ptr<RVi_DocumentChannel> fDocuments;     // while this instance listens
    RV_Path fDialogFolder;                               // of the last file given, or the last folder chosen
};

// The document named at launch (the last one when several are), or empty; later the last document
// of the latest open-documents event.
extern RV_Path gStartupFilePath;

// The open-documents event (main thread): the front window receives 3111 with "path" under its lock
// for each path in turn; while a modal loop or a toolkit dialog runs, or no window exists, the paths
// wait in the backend, in order, and open at the next turn of the event loop once the last loop or
// dialog has ended or a window was made.
void RVi_OpenDocHandler(const std::vector<std::string>& paths);
// The quit event: accepted, nothing else; the application quits through its own quit command.
bool RVi_QuitHandler();

// The application's own main hook: constructs the application object, runs it and destroys it.
// Defined by the application, called by RV_App::Main.
void RV_Main();

// The process entry: joins the arguments, records documents named on the command line (every
// argument, when the first does not begin with "-"; the last one wins), then RV_App::Main(). The
// program's main() returns its result.
int RVi_EntryPoint(int argc, char* argv[]);

// Whether a file dialog shows an entry: folders always; files when patterns is null or empty, or when
// a ";"-separated field (up to the first empty one) stands for the file's extension. A field stands
// for the text after its last "." ("*.wav" for "wav"; "*" for no extension); the file's extension is
// the text after the last "." of its name, lower-cased, and is compared case-sensitively.
bool RVi_FileFilterShows(const char* path, const char* patterns, bool isFolder);

// The first of RVi_FontFiles whose file name is fileName (a name, no folder); empty when none.
RV_Path RVi_FindFontFile(const char* fileName);
// The same in a list RVi_FontFiles gave, for callers that look up several names at once (each
// listing reads fontconfig's configuration again).
RV_Path RVi_FindFontFileIn(const std::vector<RV_Path>& files, const char* fileName);
// Every font file fontconfig lists (the folders fonts.conf names, or FONTCONFIG_FILE's: on Debian
// /usr/share/fonts, /usr/local/share/fonts, $XDG_DATA_HOME/fonts and ~/.fonts, with their
// sub-folders), folder by folder in the configuration's order, sorted by path within each.
std::vector<RV_Path> RVi_FontFiles();
