#include "src/quro.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/quro_scriptmanagerhook.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_replacingset.h"
#include "rv_base/rv_userfolders.h"
#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_platform/rv_backend_wx_module.h"
#include "rv_platform/rv_cursor.h"
#include "rv_platform/rv_filelister.h"
#include "rv_platform/rv_message.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/scripting/scriptmanager.h"
#include "src/textobj.h"
#include "src/welcomewnd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

RV_String gQuroAppName;
int Quro::gExitStatus = 0;

namespace {

constexpr const char* kAppNameJapanese = "Orisen Pro";
constexpr const char* kQuroBuildNumber = "2109";

bool IsArgumentBlank(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 127 &&
           (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

Quro::Quro() : RV_App(Quro::kAppName, Quro::kAppVersion, true), fMainWnd(nullptr), fScriptManager(nullptr)
{
    gQuroApp = this;
    gQuroAppName = Name();
    SetDefaultSettings();
    // The cursors wait for the window (a command-line render makes none). No script is loaded
    // yet: the document window reloads them, a command-line render its utility scripts.
    fScriptManager = new ScriptManager;
    SetQuroScriptManager(fScriptManager, &fScriptManager->fDocumentLua, ScriptManager::CallLayerScript);
    // Documents import Illustrator and EPS artwork through the text builder, which lives up here.
    QuroDoc::SetIllustratorImporter([](M_Mesh* mesh, RV_IoStream& stream, int docHeight, bool fewerPoints,
                                       void (*progress)(bool, float), bool noPointLimit) {
        TextObj(mesh, 0, 1.0f).ImportIllustrator(stream, docHeight, fewerPoints, progress, noPointLimit);
    });
}

void Quro::DestroyScriptManager()
{
    if (!fScriptManager)
        return;
    SetQuroScriptManager(nullptr);
    delete fScriptManager;
    fScriptManager = nullptr;
}

Quro::~Quro()
{
    QuroDoc::SetIllustratorImporter(nullptr);
    DestroyScriptManager();
    // A reload (Alt+F5) loads the brushes again in an application that may end without its quit.
    ReleaseBrushes();
    DeleteCursors();
    if (fToolkit) {
        RVi_SetBackend(nullptr);
        fToolkit.reset();
    }
    if (!fRunHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(fRunHome, ignored);
    }
    if (gQuroApp == this)
        gQuroApp = nullptr;
}

void Quro::CreateCursors()
{
    if (QuroGlobals::Curs_crosshair)
        return;
    QuroGlobals::Curs_crosshair = new RV_Cursor(ResourceImage("curs_crosshair"), 7, 7);
    QuroGlobals::Curs_resize = new RV_Cursor(ResourceImage("curs_resize"), 7, 7);
    QuroGlobals::Curs_hresize = new RV_Cursor(ResourceImage("curs_hresize"), 7, 7);
    QuroGlobals::Curs_vresize = new RV_Cursor(ResourceImage("curs_vresize"), 7, 7);
}

void Quro::DeleteCursors()
{
    RV_Cursor** cursors[] = {&QuroGlobals::Curs_crosshair, &QuroGlobals::Curs_resize,
                             &QuroGlobals::Curs_hresize, &QuroGlobals::Curs_vresize};
    for (RV_Cursor** cursor : cursors) {
        delete *cursor;
        *cursor = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and quit
// ---------------------------------------------------------------------------------------------

void Quro::PreferenceHousekeeping()
{
    RV_Message* prefs = Prefs();
    RV_String locale(Locale());
    prefs->Get("Locale", &locale);
    RV_String version;
    if (!prefs->Get("QuroVersion", &version))
        prefs->ClearKeys();
    if (!locale.IsEmpty())
        prefs->Set("Locale", static_cast<const char*>(locale));
    prefs->Set("QuroVersion", kQuroBuildNumber);
}

bool Quro::StartToolkit()
{
    const char* display = getenv("DISPLAY");
    if (display && *display) {
        static char programName[] = "velmora";
        char* argv[] = {programName, nullptr};
        std::string error;
        fToolkit = RVi_LoadWxBackend(1, argv, &error);
        if (!error.empty()) {
            fprintf(stderr, "velmora: the editing window cannot start: %s\n", error.c_str());
            return false;
        }
    }
    if (!fToolkit) {
        fputs(
            "velmora: the editing window needs a display (DISPLAY names none that can be opened); "
            "render a document with \"velmora -r document.vlmr\".\n",
            stderr);
        return false;
    }
    RVi_SetBackend(fToolkit.get());
    return true;
}

void Quro::ReadyToRun(const char* startupPath)
{
    if (RV_String(Locale()) == "JA")
        SetName(kAppNameJapanese);
    gQuroAppName = Name();

    PreferenceHousekeeping();
    ReadSettings(Prefs());
    QuroGlobals::NewShapeProperties = nullptr;
    // Documents read from here on make the real effect classes.
    RegisterShapeStyles();

    const std::vector<std::string> documents = DocumentArguments();  // before the arguments are taken
    if (NextArgument() == "-r") {
        // A render never uploads: the keyring is neither asked nor, at quit, written. Nor are the
        // settings: a long render would put back what a window saved meanwhile.
        fKeepStoredCredentials = true;
        SetWritesPreferences(false);
        try {
            CmdLineRender();
        } catch (const std::bad_alloc&) {
            // Outside a frame (reading the document, opening the output): a frame's own shortage
            // is told by the render manager. The writers' destructors removed their temporaries.
            std::fputs("velmora: Render failed: out of memory\n", stderr);
            gExitStatus = 1;
        }
        Quit();
        return;
    }
    LoadCredentials();

    // Documents named while an instance runs on this display go to it; it opens them.
    const char* display = getenv("DISPLAY");
    if (display && *display && HandOverDocuments(display, documents)) {
        Quit();
        return;
    }
    // No home to keep settings in (the settings file was not read): the window says so once. What
    // has no place of the user's folders (settings, data, cache, state) goes into a private home of
    // the run, gone when it ends: the toolkit's, the web view's and the GL driver's files too,
    // which would otherwise fall back on the password entry's home.
    const bool settingsInMemory = PrefsDir().IsEmpty();
    if (RV_UserFoldersNeedCover()) {
        std::string home = std::string(RV_TempFolder()) + "/velmora-home-XXXXXX";
        if (mkdtemp(home.data())) {
            fRunHome = home;
            RV_CoverUserFolders(home);
        }
    }
    if (!StartToolkit()) {
        // A start refused writes no settings, nor the keyring: nothing was changed, and none may
        // have been there.
        fKeepStoredCredentials = true;
        SetWritesPreferences(false);
        gExitStatus = 1;
        Quit();
        return;
    }
    if (ListenForDocuments(display, documents)) {
        Quit();
        return;
    }
    CreateCursors();
    ArmBrushes();
    InstallLibraryContent();
    fMainWnd = new QuroWnd(startupPath);
    if (fMainWnd && !fLibraryNotCopied.empty())
        fMainWnd->PostMessageToQueue(new RV_Message(kLibraryNotCopiedMsg));
    // Said once, after the window shows; a render says nothing (its settings are the defaults).
    if (settingsInMemory && fMainWnd)
        fMainWnd->PostMessageToQueue(new RV_Message(kSettingsInMemoryMsg));
    for (int code :
         {kToolsPaletteMsg, kLayersPaletteMsg, kTimelinePaletteMsg, kStylePaletteMsg, kFrameChangedMsg}) {
        if (fMainWnd)
            fMainWnd->SendMessage(code);
    }
    bool libraryOpen = true;
    Prefs()->Get("LibraryWnd_Open", &libraryOpen);
    if (libraryOpen && fMainWnd)
        fMainWnd->OpenLibraryAtStartup();
    if (QuroGlobals::WelcomeScreen && fMainWnd)
        WelcomeScreen(fMainWnd);
}

void Quro::Redraw()
{
    if (fMainWnd)
        fMainWnd->SendMessage(kRedrawViewsMsg);
}

void Quro::HandleMessage(RV_Message* message)
{
    if (message->what == kFileOpenMsg && fMainWnd) {
        fMainWnd->SendMessage(message);
        return;
    }
    RV_App::HandleMessage(message);
}

void Quro::OnQuit()
{
    StopListening();
    if (fMainWnd) {
        QuroWnd* wnd = fMainWnd;
        fMainWnd = nullptr;
        wnd->CloseWindow();
    }
    // After the main window has closed: the scripts save their preferences into Prefs(), which
    // RV_App::Run writes to disk after this hook.
    DestroyScriptManager();
    WriteSettings(Prefs());
    if (!fKeepStoredCredentials)
        SaveCredentials();
    ReleaseBrushes();
}

// ---------------------------------------------------------------------------------------------
// Arguments
// ---------------------------------------------------------------------------------------------

RV_String Quro::NextArgument()
{
    // The joined text never starts with a blank; one set by hand may.
    RV_String all = fArguments;
    all.TrimLeft();
    if (all.IsEmpty())
        return RV_String();
    bool quoted = false;
    int stop = 0;
    for (; stop < all.Length(); ++stop) {
        const char c = all.GetAt(stop);
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && IsArgumentBlank(c))
            break;
    }
    RV_String token = all.Left(stop);
    token.TrimLeft();
    token.TrimRight();
    if (token.GetAt(0) == '"')
        token.SetAt(0, ' ');
    if (token.Length() > 0 && token.GetAt(token.Length() - 1) == '"')
        token.SetAt(token.Length() - 1, ' ');
    token.TrimLeft();
    token.TrimRight();

    RV_String rest = all.Slice(stop, all.Length());
    rest.TrimLeft();
    rest.TrimRight();
    fArguments = rest;
    return token;
}

// ---------------------------------------------------------------------------------------------
// Brushes and folders
// ---------------------------------------------------------------------------------------------

void Quro::LoadBrushes()
{
    RV_Path folder = AppDir();
    if (folder.IsEmpty())
        return;
    folder.Append("brushes");
    RV_FileLister lister(folder);
    while (const char* name = lister.GetNextFile()) {
        RV_Path file = folder;
        file.Append(name);
        if (file.Supertype() != "image")
            continue;
        std::unique_ptr<M_Brush> brush(new M_Brush);
        if (brush->Load(file))
            QuroGlobals::BrushList.Add(brush.release());
    }
}

void Quro::ArmBrushes()
{
    QuroGlobals::SetBrushLoader([] {
        if (Quro* app = dynamic_cast<Quro*>(RV_App::gApp))
            app->LoadBrushes();
    });
}

void Quro::ReleaseBrushes()
{
    QuroGlobals::SetBrushLoader(nullptr);
    while (QuroGlobals::BrushList.Count() > 0)
        delete static_cast<M_Brush*>(QuroGlobals::BrushList.RemoveAt(QuroGlobals::BrushList.Count() - 1));
}

RV_Path Quro::LibraryFolder()
{
    RV_Path folder = SharedDocumentsDir();
    if (folder.IsEmpty())
        return folder;  // no home to keep a library in
    const char* levels[] = {"Orvane", Name(), "8", "Library"};
    for (const char* level : levels) {
        folder.Append(level);
        folder.CreateDir();
    }
    return folder;
}

namespace {

// The path with its folders' links followed (the file itself need not exist).
std::filesystem::path SettledPath(const char* path)
{
    std::error_code error;
    const std::filesystem::path settled = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::absolute(path, error).lexically_normal() : settled;
}

bool Inside(const std::filesystem::path& file, const char* folder)
{
    if (!folder || !*folder)
        return false;
    const std::filesystem::path within = file.lexically_relative(SettledPath(folder));
    return !within.empty() && *within.begin() != ".." && within != ".";
}

}  // namespace

bool Quro::IsReadOnlyContent(const char* path)
{
    if (!path || !*path)
        return false;
    const std::filesystem::path file = SettledPath(path);
    RV_Path library = SharedDocumentsDir();
    if (!library.IsEmpty()) {
        for (const char* level : {"Orvane", Name(), "8", "Library"})
            library.Append(level);
    }
    return Inside(file, library) || Inside(file, AppDir()) || Inside(file, ResourceDir());
}

namespace {

// "<path> (<reason>)", errno's text.
std::string Failure(const std::string& path, int error)
{
    return path + " (" + std::strerror(error) + ")";
}

// A folder of the user's library: made with the umask's rights, or, left by an earlier copy
// without the owner's write bit (the installed tree's mode), given the rights a new one gets.
bool MakeUserFolder(const std::string& folder, std::string* failure)
{
    if (mkdir(folder.c_str(), 0777) == 0)
        return true;
    const int made = errno;
    struct stat st;
    if (made != EEXIST || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *failure = Failure(folder, made == EEXIST ? ENOTDIR : made);
        return false;
    }
    if ((st.st_mode & S_IWUSR) != 0 || st.st_uid != geteuid())
        return true;
    if (chmod(folder.c_str(), 0777 & ~RV_CurrentUmask()) != 0) {
        *failure = Failure(folder, errno);
        return false;
    }
    return true;
}

// One installed file put into the user's library whole or not at all (RV_CopyToNewFile), with the
// umask's rights, owner-writable. Only a start that found no "copy complete" marker comes here, so
// what an earlier start left at the name is the copy's own: kept when it holds the installed bytes,
// else (a copy cut by a kill or a power cut) replaced by a whole one. A link, a folder or another
// user's file at the name is not the copy's, and stays.
bool CopyUserFile(const std::string& from, const std::string& to, std::string* failure)
{
    RV_WriteError error;
    struct stat there;
    if (lstat(to.c_str(), &there) != 0) {
        if (RV_CopyToNewFile(from, to, 0666 & ~RV_CurrentUmask(), &error))
            return true;
        // Made meanwhile (another start copying too): looked at as any file found.
        if (error.error != EEXIST || lstat(to.c_str(), &there) != 0) {
            *failure = Failure(error.path, error.error);
            return false;
        }
    }
    if (!S_ISREG(there.st_mode) || there.st_uid != geteuid() || RV_IsCopyOf(to, from))
        return true;
    if (RV_CopyOverFile(from, to, &error))
        return true;
    *failure = Failure(error.path, error.error);
    return false;
}

}  // namespace

bool Quro::CopyLibraryTree(const std::string& from, const std::string& into, std::string* failure)
{
    namespace fs = std::filesystem;
    if (!MakeUserFolder(into, failure))
        return false;
    std::error_code error;
    fs::directory_iterator entry(from, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string to = (fs::path(into) / entry->path().filename()).string();
        std::error_code kind;
        const bool folder = entry->is_directory(kind);
        if (folder ? !CopyLibraryTree(entry->path().string(), to, failure)
                   : entry->is_regular_file(kind) && !CopyUserFile(entry->path().string(), to, failure))
            return false;
    }
    if (error) {
        *failure = Failure(from, error.value());
        return false;
    }
    return true;
}

RV_Path Quro::DialogFolderFor(const char* documentPath)
{
    const RV_Path path(documentPath);
    Quro* app = QuroApp();
    if (path.IsEmpty() || (app && app->IsReadOnlyContent(path)))
        return RV_Path();
    // A document named relative to the working folder ("scene.vlmr") lies in that folder.
    return path.Absolute().Parent();
}

void Quro::InstallLibraryContent()
{
    namespace fs = std::filesystem;
    fLibraryNotCopied.clear();
    RV_Path shipped = ResourceDir();
    if (shipped.IsEmpty())
        return;
    shipped.Append("Library");
    const RV_Path library = LibraryFolder();
    if (library.IsEmpty())
        return;
    RV_Path marker = library;
    marker.Append(kShippedContentMarker);
    if (marker.FileExists())
        return;
    // The category folders; the files beside them are the library window's own pictures. Once the
    // marker is there the user's library is the user's: nothing in it is looked at again.
    std::error_code error;
    std::string failure;
    fs::directory_iterator entry(static_cast<const char*>(shipped), error);
    for (; !error && failure.empty() && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code kind;
        if (entry->is_directory(kind))
            CopyLibraryTree(entry->path().string(),
                            (fs::path(static_cast<const char*>(library)) / entry->path().filename()).string(),
                            &failure);
    }
    if (error && failure.empty())
        failure = Failure(static_cast<const char*>(shipped), error.value());
    // A copy cut short (a full disk, a kill) is finished and mended at the next start.
    if (failure.empty()) {
        std::ofstream(static_cast<const char*>(marker)) << "Velmora's library content was installed here.\n";
        return;
    }
    fLibraryNotCopied = failure;
    std::fprintf(stderr, "velmora: warning: the content library could not be copied into %s: %s\n",
                 static_cast<const char*>(library), failure.c_str());
}

// ---------------------------------------------------------------------------------------------
// The framework's entry hook
// ---------------------------------------------------------------------------------------------

void RV_Main()
{
    std::unique_ptr<Quro> app(new Quro);
    app->Run();
    app.reset();
    RV_ExitAudio();
}
