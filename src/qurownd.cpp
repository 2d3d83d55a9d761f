/*
 * Steers the main window around one open document: when it is read, shown, saved and let go, and
 * which part of the program answers a message. fDoc is the state shared throughout: null means
 * that no document is open, and code that asks for a close tests it afterwards to learn whether
 * the user refused. A document is complete before the palettes and the main layer receive it, and
 * they are told to drop it before it is deleted. Closing runs in two stages, first asking
 * everything that may refuse, then taking the windows down.
 */
#include "src/qurownd.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_font.h"
#include "rv_movieio/rv_moviereader.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_messagecodes.h"
#include "rv_platform/rv_screen.h"
#include "rv_platform/rv_view.h"
#include "rv_scripting/rv_lua.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/aboutwnd.h"
#include "src/actionwnd.h"
#include "src/animdlog.h"
#include "src/ctrlview.h"
#include "src/korvuwnd.h"
#include "src/layerwnd.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"
#include "src/stylewnd.h"
#include "src/timelinewnd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- What scripts ask of the document window ----

MainLayer* ScriptMainLayer(RV_Wnd* wnd)
{
    // The cast gives null for a null pointer and for a window of another kind, so the hooks built
    // on this answer null or false instead of failing.
    auto* quro = dynamic_cast<QuroWnd*>(wnd);
    return quro ? quro->GetMainLayer() : nullptr;
}

RV_SoundMixer* ScriptPlaybackMixer(RV_Wnd* wnd)
{
    MainLayer* main = ScriptMainLayer(wnd);
    return main ? main->SoundMixer() : nullptr;
}

bool ScriptIsCopyable(RV_Wnd* wnd)
{
    MainLayer* main = ScriptMainLayer(wnd);
    return main && main->IsCopyable();
}

bool ScriptIsPasteable(RV_Wnd* wnd)
{
    MainLayer* main = ScriptMainLayer(wnd);
    return main && main->IsPasteable();
}

void ScriptUpdateSelectedChannels(RV_Wnd* wnd)
{
    auto* quro = dynamic_cast<QuroWnd*>(wnd);
    // Both steps may yield null: no main window, or a timeline that is not open. The request is
    // then dropped.
    if (auto* timeline = quro ? dynamic_cast<TimelineWnd*>(quro->TimelineWindow()) : nullptr)
        timeline->UpdateSelChannels();
}

bool ScriptKorvuPaletteOpen(RV_Wnd* wnd)
{
    auto* quro = dynamic_cast<QuroWnd*>(wnd);
    return quro && quro->KorvuWindow();
}

// The entries are matched to the fields of ScriptDocumentHooks by position, so their order
// matters. The constructor hands out the table's address, so the table has to live as long as the
// program.
const ScriptDocumentHooks kScriptHooks = {ScriptPlaybackMixer, ScriptIsCopyable, ScriptIsPasteable,
                                          ScriptUpdateSelectedChannels, ScriptKorvuPaletteOpen};

// The argument joins a text's key and its default wording with an equals sign, as in
// "/Strings/OK=OK".
const char* QurowndText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

// One exclamation alert with an OK button.
void Warn(RV_Wnd* owner, const char* line1, const char* line2, const char* line3 = nullptr)
{
    RV_Alert(owner, 1, line1, line2, line3, QurowndText("/Strings/OK=OK"), nullptr, nullptr);
}

// The project settings a new document and a movie's document share: background, depth of field,
// 3D and its sorting, noise grain.
void GiveLookSettings(QuroDoc* doc)
{
    // Size, frame rate and frame range are left out on purpose: OnFileNew takes them from the
    // project settings, ReadMovie from the movie.
    doc->SetBackCol(QuroGlobals::ProjBackCol);
    doc->SetDepthOfField(QuroGlobals::ProjDofEnabled, QuroGlobals::ProjDofDistance, QuroGlobals::ProjDofRange,
                         QuroGlobals::ProjDofBlur);
    doc->SetAllow3D(QuroGlobals::ProjEnable3D);
    doc->SetDepthSorted(QuroGlobals::ProjDepthSort);
    doc->SetDistanceSorted(QuroGlobals::ProjDistanceSort);
    doc->SetNoiseGrain(QuroGlobals::ProjNoise);
}

}  // namespace

// Opened without blocking, so that a named pipe never stops the main thread; pipes, folders and
// devices are refused.
RV_String QuroWnd::UnreadableReason(const char* path)
{
    // The file is opened first and examined through its descriptor, so the type test concerns the
    // very object that was opened. O_NOCTTY keeps a terminal device from becoming the program's
    // controlling terminal, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the text lookups below may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return QurowndText("/Windows/Main/FileDoesntExist=The file does not exist.");
        if (error == EACCES || error == EPERM)
            return QurowndText("/Windows/Main/FileNotPermitted=You have no permission to read the file.");
        std::string reason = QurowndText("/Windows/Main/FileUnreadable=The file cannot be read:");
        return (reason + " " + strerror(error) + ".").c_str();
    }
    struct stat info;
    // A file whose state cannot be read counts as not regular and is refused. An empty string is
    // the answer for a file that can be read.
    const bool known = fstat(fd, &info) == 0;
    close(fd);
    if (known && S_ISDIR(info.st_mode))
        return QurowndText("/Windows/Main/FileIsFolder=It is a folder, not a file.");
    if (!known || !S_ISREG(info.st_mode))
        return QurowndText("/Windows/Main/FileNotRegular=It is not a regular file.");
    return RV_String();
}

RV_String QuroWnd::ReadFaultForUser(const char* message, const char* path)
{
    // The raw message goes to stderr for diagnosis and the user gets the reworded one. Null
    // pointers are replaced because %s must not be given one.
    std::fprintf(stderr, "%s: %s\n", path ? path : "", message ? message : "");
    return QuroReadErrorForUser(message, path);
}

namespace {

// An existing regular file that can be read.
bool Readable(const char* path)
{
    return QuroWnd::UnreadableReason(path).IsEmpty();
}

// The built-in start-up document: "StartupFile.vlmr" in the "Startup" folder of the application.
RV_Path BuiltInStartupFile()
{
    RV_Path path = RV_App::AppDir();
    // Without this return the appended names would form a relative path and be looked up in the
    // working folder.
    if (path.IsEmpty())
        return path;
    path.Append("Startup");
    path.Append("StartupFile.vlmr");
    return path;
}

// The window's key "<name>_Docked", in the user preferences.
void WriteDocked(const char* key, bool docked)
{
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Set(key, docked);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

QuroWnd::LibraryWindowMaker QuroWnd::sLibraryWindowMaker = nullptr;

// The pointers to the palettes and tool windows start as null and may become null again when such
// a window closes, so code that uses them tests them first.
QuroWnd::QuroWnd(const char* startupPath)
    : RV_Wnd(gQuroAppName, RV_Rect(32, 32, 287, 159), true, 0, nullptr),
      fStartupPath(startupPath),
      fDoc(nullptr),
      fMainLayer(nullptr),
      fLayerWnd(nullptr),
      fToolWnd(nullptr),
      fTimelineWnd(nullptr),
      fLastTool(nullptr),
      fStyleWnd(nullptr),
      fActionWnd(nullptr),
      fLibraryWnd(nullptr),
      fAudioWnd(nullptr),
      fKorvuWnd(nullptr),
      fBatchWnd(nullptr),
      fRendering(false),
      fTitle(gQuroAppName)
{
    // Without a settings folder there is no autosave (never one in the working folder).
    if (RV_App::gApp && !RV_App::gApp->PrefsDir().IsEmpty()) {
        fAutosavePath = RV_App::gApp->PrefsDir();
        fAutosavePath.Append("Autosave.vlmr");
    }
    // Scripts reach the document through these two registrations. The destructor withdraws them,
    // so neither outlives the window.
    RV_Lua::SetMainWnd(this);
    ScriptInterface::SetDocumentHooks(&kScriptHooks);
    // The default place and size go in first, so that a stored location and shape can replace
    // them. In the other order the stored ones would be lost.
    ArrangeMe();
    RestoreLocation("QuroWnd");
    RestoreShape("QuroWnd");
    if (RV_App::gApp) {
        // The slots 0 to 4 belong to the keys RecentFile1 to RecentFile5. A slot whose key is
        // absent stays as it is.
        for (int i = 0; i < 5; ++i) {
            RV_String path;
            if (RV_App::gApp->Prefs()->Get(("RecentFile" + std::to_string(i + 1)).c_str(), &path))
                fRecentFiles[i] = static_cast<const char*>(path);
        }
    }
    Show();
}

QuroWnd::~QuroWnd()
{
    // The library window borrows this window as its owner and the main layer's sound mixer.
    if (RV_Wnd* library = fLibraryWnd) {
        // Cleared before the window closes, so that a FloaterClosed call for it finds no match.
        fLibraryWnd = nullptr;
        library->CloseWindow();
    }
    // So does the batch window; a quit has closed it already (CloseOK).
    if (RV_Wnd* batch = fBatchWnd) {
        fBatchWnd = nullptr;
        batch->CloseWindow();
    }
    ReleaseAutosave();
    // The layers go before the document, as CloseWindow takes them: the main layer's sound mixer
    // plays on its stream's thread from sounds the document's audio layers own.
    DestroyLayers();
    fMainLayer = nullptr;
    delete fDoc;
    fDoc = nullptr;
    // Another window may have registered itself since; its registration and hooks are then left
    // alone.
    if (RV_Lua::GetMainWnd() == this) {
        RV_Lua::SetMainWnd(nullptr);
        ScriptInterface::SetDocumentHooks(nullptr);
    }
}

void QuroWnd::ArrangeMe()
{
    RV_Rect screen = RV_Screen::MainScreenBounds();
    // A screen from (0, 0) to (1920, 1080) shrinks to (8, 8) - (1912, 1072), which gives a window
    // of 1904 x 1064 with a margin of 8 on each side.
    screen.InsetBy(8, 8);
    // Screen rectangles end one past their last pixel.
    SetLocation(screen.left, screen.top);
    SetShape(screen.right - screen.left, screen.bottom - screen.top);
}

void QuroWnd::OnCreate()
{
    AboutBox(this, 3);
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    const RV_Rect content = Bounds();
    // A restored shape can be larger than the present screen, for instance after a change of
    // monitor; the default arrangement then replaces it.
    if (content.Width() > screen.right - screen.left || content.Height() > screen.bottom - screen.top)
        ArrangeMe();

    if (ScriptManager* manager = Quro::GetScriptManager())
        manager->ReloadScripts();

    // The main layer has to exist before a document is opened: TakeDocument hands the document to
    // it, and OpenStartupDocument uses it without a test.
    fMainLayer = new MainLayer(Bounds());
    AddLayer(fMainLayer);

    // Recovered work goes first. The start-up document is opened when there was nothing to
    // recover, so it cannot replace a recovered one.
    if (!RecoverAutosave())
        OpenStartupDocument();
    SetTimer(30, this, kAutosaveTickMsg);
}

void QuroWnd::OpenStartupDocument()
{
    // A file given at start is opened as itself and keeps its path and name, unlike the start-up
    // files below, which serve as templates.
    if (!fStartupPath.IsEmpty()) {
        OnFileOpen(fStartupPath);
        return;
    }
    RV_Path startup;
    int frame = 0;
    // The setting has three cases: the word "Startup" means the built-in file shown at frame 1,
    // other text is the path of the user's file shown at frame 0, and an empty setting leaves
    // startup empty and leads to a new document.
    if (QuroGlobals::StartupFile == "Startup") {
        startup = BuiltInStartupFile();
        frame = 1;
    } else if (!QuroGlobals::StartupFile.IsEmpty()) {
        startup = static_cast<const char*>(QuroGlobals::StartupFile);
    }
    // Tested here although OnFileOpen tests it too: a start-up file that has gone then leads
    // quietly to a new document instead of an alert.
    if (!startup.IsEmpty() && Readable(startup)) {
        OnFileOpen(startup);
        if (fDoc) {
            // With its path taken away the document no longer leads back to the template, so the
            // first save asks for a place instead of overwriting the start-up file.
            fDoc->SetPath("");
            fDoc->SetName("Untitled.vlmr");
            fDoc->SetCurFrame(frame);
            UpdateTitle();
            // OnFileOpen has already shown the document, so the views and whatever displays the
            // frame must be told of the frame set since.
            fMainLayer->RedrawEditViews();
            fMainLayer->SendMessage(kFrameChangedMsg);
            return;
        }
    }
    if (!fDoc)
        OnFileNew();
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void QuroWnd::HandleMessage(RV_Message* message)
{
    // The code ranges are tried first, then the single codes. A case that returns is finished; one
    // that breaks goes on to HandleShellCommand and, if that declines, to the base class.
    const int code = message->what;
    // The timeline gets the code itself, not an offset into the range. Without a timeline the
    // message is dropped.
    if (code >= 10000 && code <= 10103) {
        if (auto* timeline = dynamic_cast<TimelineWnd*>(fTimelineWnd))
            timeline->AddKey(code);
        return;
    }
    if (code >= kFirstToolMsg && code <= kLastToolMsg) {
        ScriptManager* manager = Quro::GetScriptManager();
        // The code carries the tool's place in the script manager's list: kFirstToolMsg + 3 means
        // entry 3. An index past the end of the list and a null entry are ignored.
        const int index = code - kFirstToolMsg;
        if (!manager || !fMainLayer || index >= manager->fRelevantTools.Count())
            return;
        ToolScript* tool = static_cast<ToolScript*>(manager->fRelevantTools[index]);
        if (!tool)
            return;
        // A button tool acts once and does not become the current tool. Others are remembered in
        // fLastTool, because OnFileClose deactivates the tool and OnFileNew and OnFileOpen bring
        // it back from there.
        if (tool->fButton) {
            fMainLayer->SendMessage(message);
        } else {
            fLastTool = tool;
            fMainLayer->ActivateTool(tool);
        }
        return;
    }
    // The tool widgets, and the main layer's commands as scripts send them to the window: the main
    // layer carries them out and never passes them back.
    const bool mainLayerCommand = (code >= kFirstContentItemMsg && code <= kLastContentItemMsg) ||
                                  (code >= kResetToolMsg && code <= kBeginnerModeMsg) ||
                                  (code >= kUndoMsg && code <= kSelectConnectedMsg) ||
                                  (code >= kInsertTextMsg && code <= kResetAllPointsMsg) ||
                                  (code >= kReleasePointsMsg && code <= kStereoMsg) ||
                                  (code >= kAllowFrameSkippingMsg && code <= kAudioLevelMsg);
    if ((code >= kFirstScriptWidgetMsg && code <= kLastScriptWidgetMsg) || mainLayerCommand) {
        if (fMainLayer)
            fMainLayer->HandleMessage(message);
        return;
    }
    switch (code) {
        case kRefreshInterfaceMsg:
        case kFrameChangedMsg:
        case kStopPlaybackMsg:
        case kStepForwardMsg:
        case kUnlistedPlaybackMsg:
        case kPreferencesMsg:
            if (fMainLayer)
                fMainLayer->HandleMessage(message);
            return;
        case kRedrawViewsMsg:
            if (fMainLayer)
                fMainLayer->RedrawEditViews();
            return;
        case kRepaintBackgroundMsg:
            if (fMainLayer) {
                fMainLayer->InitBackground();
                fMainLayer->Refresh();
                fMainLayer->RedrawEditViews();
                fMainLayer->SendMessage(kRefreshInterfaceMsg);
            }
            return;
        case kSelectedLayerChangedMsg:
            if (fMainLayer)
                fMainLayer->OnLayerChange();
            return;
        case kRedrawPalettesMsg:
            PaletteRedraw(false);
            return;
        case kShowNoticesMsg:
            ShowNotices();
            return;
        case kSettingsInMemoryMsg:
            Warn(this,
                 QurowndText(
                     "/Windows/Main/SettingsInMemory1=Settings cannot be kept: HOME names no folder that "
                     "exists and can be written."),
                 QurowndText(
                     "/Windows/Main/SettingsInMemory2=What you change in them lasts until Velmora quits."));
            return;
        case kLibraryNotCopiedMsg:
            Warn(this,
                 QurowndText("/Windows/Main/LibraryNotCopied=The content library could not be copied into "
                             "your library folder:"),
                 static_cast<Quro*>(RV_App::gApp)->LibraryNotCopied().c_str());
            return;
        case kFocusEditViewMsg:
            if (fMainLayer && fMainLayer->CurView())
                fMainLayer->CurView()->Focus(true);
            return;
        case kFileDroppedMsg: {
            const char* path = nullptr;
            // A message without a path is ignored.
            if (fMainLayer && message->Get("path", &path))
                fMainLayer->OnFileDrop(path, RV_Point(0, 0), 0);
            return;
        }
        case kFileNewMsg:
            OnFileNew();
            return;
        case kFileOpenMsg: {
            // A document the desktop handed over; the Open dialog itself comes with the File commands.
            RV_String path;
            // Without a path the message breaks out of the switch and is offered to
            // HandleShellCommand.
            if (message->Get("path", &path) && !path.IsEmpty()) {
                OnFileOpen(path);
                return;
            }
            break;
        }
        case kFileCloseMsg:
            // The batch window passes the menus' shortcuts: Ctrl+W typed in it closes it, as its
            // close box does, and leaves the document open.
            if (fBatchWnd && fBatchWnd->HasFocus()) {
                if (fBatchWnd->CloseOK())
                    fBatchWnd->CloseWindow();
                return;
            }
            OnFileClose();
            return;
        case kFileSaveMsg:
            OnFileSave();
            return;
        case kQuitMsg:
            // CloseOK has closed the document by the time it returns true, so quitting comes after
            // the user's last chance to cancel.
            if (CloseOK() && RV_App::gApp)
                RV_App::gApp->Quit();
            return;
        default:
            break;
    }
    if (HandleShellCommand(message))
        return;
    RV_Wnd::HandleMessage(message);
}

// ---------------------------------------------------------------------------------------------
// The document's life
// ---------------------------------------------------------------------------------------------

void QuroWnd::ShowTitle(const char* title)
{
    fTitle = title;
    SetTitle(title);
}

void QuroWnd::UpdateTitle()
{
    if (!fDoc) {
        ShowTitle(gQuroAppName);
        if (auto* layers = dynamic_cast<LayerWnd*>(fLayerWnd))
            layers->SetDoc(nullptr);
        if (auto* actions = dynamic_cast<ActionWnd*>(fActionWnd))
            actions->SetDoc(nullptr);
        if (auto* korvu = dynamic_cast<KorvuWnd*>(fKorvuWnd))
            korvu->SetDoc(nullptr);
        return;
    }
    // A new start-up document reads "Untitled.vlmr - " followed by the application's name.
    const std::string title = std::string(fDoc->Name()) + " - " + static_cast<const char*>(gQuroAppName);
    ShowTitle(title.c_str());
}

void QuroWnd::TakeDocument()
{
    // Called once fDoc is complete. A dynamic_cast of a null pointer gives null, so palettes that
    // are not open are passed over, and the main layer is told after them.
    UpdateTitle();
    // The palettes take the document through SetDoc once they exist.
    if (auto* layers = dynamic_cast<LayerWnd*>(fLayerWnd))
        layers->SetDoc(fDoc);
    if (auto* actions = dynamic_cast<ActionWnd*>(fActionWnd))
        actions->SetDoc(fDoc);
    if (auto* style = dynamic_cast<StyleWnd*>(fStyleWnd))
        style->SetDoc(fDoc);
    if (auto* timeline = dynamic_cast<TimelineWnd*>(fTimelineWnd))
        timeline->SetDoc(fDoc);
    if (auto* korvu = dynamic_cast<KorvuWnd*>(fKorvuWnd))
        korvu->SetDoc(fDoc);
    if (fMainLayer)
        fMainLayer->OnFileOpen(fDoc);
}

void QuroWnd::PrepareFirstLayer(QuroDoc* doc, QuroLayer* layer, const char* name)
{
    // Used for new documents and movies alike. The layer is allocated by the caller, joins the
    // document first and is selected at the end, so the main layer finds a selected layer when
    // TakeDocument runs.
    doc->AddLayer(layer, true);
    layer->SetName(name);
    layer->SetScaleCompensation(QuroGlobals::ScaleCompensation);
    layer->fShadowOffset.SetValue(0, 1.0f / 30.0f);
    layer->fShadowBlur.SetValue(0, 1.0f / 60.0f);
    layer->fShadingOffset.SetValue(0, 1.0f / 30.0f);
    layer->fShadingBlur.SetValue(0, 1.0f / 15.0f);
    doc->SetSelLayer(layer);
}

void QuroWnd::OnFileNew()
{
    OnFileClose();
    // OnFileClose returns nothing. A document still here means that the user cancelled or that
    // saving failed, and it must not be replaced.
    if (fDoc)
        return;
    fDoc = new QuroDoc;
    fDoc->SetShape(QuroGlobals::ProjWidth, QuroGlobals::ProjHeight);
    fDoc->SetFps(QuroGlobals::ProjFPS);
    fDoc->SetStartFrame(QuroGlobals::ProjStart);
    fDoc->SetEndFrame(QuroGlobals::ProjEnd);
    GiveLookSettings(fDoc);
    if (QuroRenderStyle* style = fDoc->GlobalRenderStyle()) {
        style->fFillStyle = QuroGlobals::ProjRenderStyleFill;
        style->fLineStyle = QuroGlobals::ProjRenderStyleLine;
        style->fLayerStyle = QuroGlobals::ProjRenderStyleLayer;
    }

    MeshLayer* layer = new MeshLayer;
    const float height = static_cast<float>(fDoc->Height());
    // Divided by the height so that the values follow the project's size: at a height of 480 they
    // are 0.0125 and 0.1, and multiplied by the height they come back to 6 and 48.
    layer->fNoiseAmp = 6.0f / height;
    layer->fNoiseScale = 48.0f / height;
    PrepareFirstLayer(fDoc, layer, "Layer 1");
    // After the setup above, not before it: a new document that nobody has touched then closes
    // without the question about saving.
    fDoc->SetDirty(false);

    TakeDocument();
    if (fMainLayer)
        fMainLayer->ActivateTool(fLastTool);
}

void QuroWnd::OnFileOpen(const char* requested)
{
    RV_Path path(requested);
    // Resolved before anything else uses the path, so the document's path and the recent files
    // name the real file and not the alias.
    if (path.IsAlias())
        path = path.OriginalFile();
    // Documents handed over together are told apart by their names.
    const RV_String unreadable = UnreadableReason(path);
    if (!unreadable.IsEmpty()) {
        Warn(this, unreadable, path.Name());
        return;
    }
    // The file is read before the open document is closed: one that cannot be read leaves it open.
    const bool movie = path.Supertype() == "video";
    std::vector<RV_String> notices;
    std::unique_ptr<QuroDoc> doc = movie ? ReadMovie(path) : ReadDocument(path, &notices);
    // The reader has already told the user why, so there is no alert here.
    if (!doc)
        return;
    OnFileClose();
    // The user kept the open document. The one just read still belongs to the unique_ptr and is
    // deleted on return.
    if (fDoc)
        return;
    // From here the window owns the document; OnFileClose and the destructor delete it.
    fDoc = doc.release();
    TakeDocument();
    // A movie's document has no path; the video tracking tool becomes current once tools can be
    // activated by name.
    if (movie)
        return;
    // OnFileClose deactivated the tool, if a document was open; the one last chosen takes over
    // again.
    if (fMainLayer)
        fMainLayer->ActivateTool(fLastTool);
    AddToRecentFiles(path);
    // Both calls feed the same list. If each has something to say, the first posts the message and
    // the second adds to it, so one alert covers the file's notices and the pictures'.
    WarnNotices(notices);
    WarnNotices(fDoc->UnreadablePictures());
}

std::unique_ptr<QuroDoc> QuroWnd::ReadDocument(const RV_Path& path, std::vector<RV_String>* notices)
{
    const char* cannot = QurowndText("/Windows/Main/CantOpenFile1=Could not open file.");
    RV_FileStream stream;
    if (stream.Open(path, true) != 0) {
        Warn(this, cannot, path.Name(),
             QurowndText("/Windows/Main/LockedFile2=Does another application have it locked?"));
        return nullptr;
    }
    // The constructor reads the whole document from the stream, so the stream must stay open until
    // it returns, and the outcome is learned from IsCorrupt.
    std::unique_ptr<QuroDoc> doc(new QuroDoc(&stream));
    if (doc->IsCorrupt()) {
        Warn(this, cannot, path, ReadFaultForUser(stream.ErrorMessage(), path));
        return nullptr;
    }
    stream.Close();
    // Set after a successful read. The notices too are handed over in this case alone; on failure
    // the caller's list stays as it was.
    doc->SetPath(path);
    *notices = stream.Notices();
    return doc;
}

std::unique_ptr<QuroDoc> QuroWnd::ReadMovie(const RV_Path& path)
{
    RV_MovieReader reader;
    if (!reader.Open(path)) {
        Warn(this, QurowndText("/Windows/Main/UnreadableMovie1=Could not open file."), path.Name(),
             QurowndText("/Windows/Main/UnreadableMovie2=This movie file couldn't be opened."));
        return nullptr;
    }
    std::unique_ptr<QuroDoc> doc(new QuroDoc);
    doc->SetShape(reader.GetWidth(), reader.GetHeight());
    doc->SetFps(reader.GetFps());
    doc->SetStartFrame(1);
    // Frames count from 1, so the last frame equals the number of frames: a movie of 48 frames at
    // 24 per second runs from 1 to 48 and lasts two seconds.
    doc->SetEndFrame(reader.GetNumFrames());
    GiveLookSettings(doc.get());

    ImageLayer* layer = new ImageLayer;
    layer->SetSourceImage(path);
    PrepareFirstLayer(doc.get(), layer, path.Name());
    const std::string name = std::string(static_cast<const char*>(path.BaseName())) + ".vlmr";
    // The document gets a name but no path, so the first save goes through Save As and cannot
    // write over the movie.
    doc->SetName(name.c_str());
    doc->SetDirty(false);
    return doc;
}

void QuroWnd::WarnNotices(const std::vector<RV_String>& notices)
{
    if (notices.empty())
        return;
    // A document opened as the window is made would show its alert before the window.
    if (fNotices.empty())
        PostMessageToQueue(new RV_Message(kShowNoticesMsg));
    fNotices.insert(fNotices.end(), notices.begin(), notices.end());
}

void QuroWnd::ShowNotices()
{
    std::vector<RV_String> notices;
    // Emptied before the alert opens: notices that arrive while it is up then find an empty list
    // and post a message of their own.
    notices.swap(fNotices);
    if (notices.empty())
        return;
    RV_String last;
    // The alert has room for two notices and a closing line. With five notices the first two are
    // shown and the last line ends in 3.
    if (notices.size() > 2) {
        last = QurowndText("/Windows/Main/MoreNotices=Further files not found or not opened:");
        last += (" " + std::to_string(notices.size() - 2)).c_str();
    } else {
        last =
            QurowndText("/Windows/Main/NoticesKept=Saving the document keeps its references to these files.");
    }
    // The alert does not wrap its lines: a notice that says what to do after what went wrong
    // (a missing scene) gives each sentence its own line.
    const std::string first = static_cast<const char*>(notices[0]);
    // The search for the end of the sentence starts at the last slash, so a folder name containing
    // a full stop and a space does not split the text. "/a/b. c/d.png is gone. Find it." becomes
    // "/a/b. c/d.png is gone." and "Find it."; split + 1 keeps the full stop and split + 2 drops
    // the space.
    const size_t name = first.rfind('/');
    const size_t split = first.find(". ", name == std::string::npos ? 0 : name);
    if (notices.size() == 1 && split != std::string::npos)
        Warn(this, first.substr(0, split + 1).c_str(), first.substr(split + 2).c_str(), last);
    else if (notices.size() == 1)
        Warn(this, notices[0], last);
    else
        Warn(this, notices[0], notices[1], last);
}

void QuroWnd::OnFileSave()
{
    if (!fDoc)
        return;
    // Library and installed content is read, never written: such a document is saved elsewhere.
    Quro* app = Quro::QuroApp();
    // Without an application object the content test is skipped and a document with a path is
    // written in place.
    if (fDoc->HasPath() && !(app && app->IsReadOnlyContent(fDoc->Path()))) {
        // Zero means success. On failure the function returns early, and the path does not enter
        // the recent files.
        if (fDoc->Save(kSaveComment) != 0) {
            // The file that could not be written and why, else the usual causes.
            const RV_String& reason = fDoc->SaveError();
            Warn(this, QurowndText("/Windows/Main/FailedSave1=The document wasn't saved properly."),
                 !reason.IsEmpty()
                     ? static_cast<const char*>(reason)
                     : QurowndText("/Windows/Main/FailedSave2=The file may be marked read-only, or you "
                                   "may be trying to save to a read-only disk."));
            return;
        }
        AddToRecentFiles(fDoc->Path());
        WarnNotices(fDoc->SaveNotices());
    } else {
        SendMessage(kFileSaveAsMsg);
    }
    // Saving under another name may have changed the document's name, so the title is built again.
    UpdateTitle();
}

void QuroWnd::OnFileClose()
{
    if (!fDoc)
        return;
    if (fDoc->IsDirty()) {
        const int answer = RV_Alert(
            this, 2, QurowndText("/Windows/Main/SaveChangesToDocument=Save changes to this document?"),
            nullptr, nullptr, QurowndText("/Strings/Yes=Yes"), QurowndText("/Strings/No=No"),
            QurowndText("/Strings/Cancel=Cancel"));
        // The alert answers with the button's position: 0 for Yes, 1 for No, 2 for Cancel. No
        // falls through and drops the changes.
        if (answer == 2)
            return;
        if (answer == 0) {
            OnFileSave();
            // Still dirty after the save means that it failed or was abandoned. The document stays
            // open, which callers notice because fDoc is not null.
            if (fDoc->IsDirty())
                return;
        }
    }
    ShowTitle(gQuroAppName);
    // Every palette lets go of the document before it goes: none may show it or reach it afterwards.
    if (auto* layers = dynamic_cast<LayerWnd*>(fLayerWnd))
        layers->SetDoc(nullptr);
    if (auto* actions = dynamic_cast<ActionWnd*>(fActionWnd))
        actions->SetDoc(nullptr);
    if (auto* style = dynamic_cast<StyleWnd*>(fStyleWnd))
        style->SetDoc(nullptr);
    if (auto* timeline = dynamic_cast<TimelineWnd*>(fTimelineWnd))
        timeline->SetDoc(nullptr);
    if (auto* korvu = dynamic_cast<KorvuWnd*>(fKorvuWnd))
        korvu->SetDoc(nullptr);
    if (fMainLayer) {
        // The tool is let go while the document still exists, then the main layer drops the
        // document; deletion comes last.
        fMainLayer->ActivateTool(nullptr);
        fMainLayer->OnFileClose();
    }
    delete fDoc;
    fDoc = nullptr;
    // These two outlive the document. Left alone, the saved pointer would refer to a deleted
    // document, and the properties for new shapes would go on naming styles of one that is closed.
    AnimDlog::fSavedDoc = nullptr;
    if (M_Shape* shape = QuroGlobals::NewShapeProperties) {
        shape->fInheritedStyleName = "";
        shape->fInheritedStyleName2 = "";
        shape->fInheritedStyle = nullptr;
        shape->fInheritedStyle2 = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Palettes and tool windows
// ---------------------------------------------------------------------------------------------

void QuroWnd::PaletteRedraw(bool timelineVariant)
{
    for (RV_Handler* palette : {static_cast<RV_Handler*>(fLayerWnd), static_cast<RV_Handler*>(fToolWnd)}) {
        if (palette)
            palette->SendMessage(kRedrawPalettesMsg);
    }
    // The timeline alone gets a different message for the variant; the other palettes are treated
    // the same in both cases.
    if (fTimelineWnd)
        fTimelineWnd->SendMessage(timelineVariant ? kToolsChangedMsg : kRedrawPalettesMsg);
    RV_Handler* others[] = {fStyleWnd, fActionWnd, fLibraryWnd, fAudioWnd, fKorvuWnd};
    for (RV_Handler* window : others) {
        if (window)
            window->SendMessage(kRedrawPalettesMsg);
    }
    if (fMainLayer)
        fMainLayer->SendMessage(kRefreshInterfaceMsg);
}

void QuroWnd::FloaterClosed(void* window)
{
    // The window is used for comparison alone and is not dereferenced.
    if (!window)
        return;
    if (window == fBatchWnd) {
        fBatchWnd = nullptr;
    } else if (window == fLayerWnd) {
        fLayerWnd = nullptr;
        // Reached when the palette is closed by itself. OnClose clears the member before it closes
        // a palette, so the docked state it stores at exit is not overwritten with false here.
        WriteDocked("LayerWnd_Docked", false);
    } else if (window == fToolWnd) {
        fToolWnd = nullptr;
        WriteDocked("ToolWnd_Docked", false);
    } else if (window == fTimelineWnd) {
        fTimelineWnd = nullptr;
        WriteDocked("TimelineWnd_Docked", false);
    } else if (window == fStyleWnd) {
        fStyleWnd = nullptr;
        WriteDocked("StyleWnd_Docked", false);
    } else if (window == fActionWnd) {
        fActionWnd = nullptr;
    } else if (window == fLibraryWnd) {
        fLibraryWnd = nullptr;
    } else if (window == fAudioWnd) {
        fAudioWnd = nullptr;
    } else if (window == fKorvuWnd) {
        fKorvuWnd = nullptr;
    }
    const int render = fRenderWindows.IndexOf(window);
    if (render >= 0) {
        fRenderWindows.RemoveAt(render);
        // Focus passes to the render window that is now last in the list, or to this window when
        // none is left. With A, B and C open, closing C gives the focus to B.
        RV_Wnd* next = fRenderWindows.Count() > 0
                           ? static_cast<RV_Wnd*>(fRenderWindows[fRenderWindows.Count() - 1])
                           : this;
        next->SetFocus();
    }
    const int exported = fExportWindows.IndexOf(window);
    if (exported >= 0) {
        fExportWindows.RemoveAt(exported);
        // A stopped export's window hides after its question's alert gave it the keys back: the
        // desktop hands them to no view of ours, so they are taken back here, as after a dialog.
        if (!RV_Wnd::ModalLoopRunning()) {
            SetFocus();
            SendMessage(kFocusEditViewMsg);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Size limits and closing
// ---------------------------------------------------------------------------------------------

void QuroWnd::GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize)
{
    if (minSize) {
        // Before OnCreate has made the main layer there are no controls to measure, so a fixed
        // minimum is given.
        if (!fMainLayer) {
            minSize->Set(300, 200);
        } else {
            MainLayer* m = fMainLayer;
            int width = m->ControlsMinWidth();
            if (fLayerWnd && fLayerWnd->IsDocked())
                width += 5 + fLayerWnd->Shape().x;
            const int L = MainLayer::PaletteTitleLine();
            // The style and tool palettes are not added together: the taller docked one counts,
            // and at least 64.
            int h = 64;
            if (fStyleWnd && fStyleWnd->IsDocked() && fStyleWnd->Shape().y > h)
                h = fStyleWnd->Shape().y;
            if (fToolWnd && fToolWnd->IsDocked() && fToolWnd->Shape().y > h)
                h = fToolWnd->Shape().y;
            // The parts are stacked from top to bottom. With the options bar ending at row 29, a
            // status bar of 20, L = 16, a docked style palette of 200 and a control bar of 40 the
            // sum is 30 + 20 + 16 + 200 + 3 + 40 = 309. A docked timeline of 150 adds 169, and the
            // last 2 make it 480.
            int height = m->ToolOptionsBar()->Frame().bottom + 1;
            if (m->GetStatusBar())
                height += m->GetStatusBar()->Shape().y;
            height += L + h + 3 + m->ControlBar()->Shape().y;
            if (fTimelineWnd && fTimelineWnd->IsDocked())
                height += L + 3 + fTimelineWnd->Shape().y;
            height += 2;
            minSize->Set(width, height);
        }
    }
    if (maxSize)
        maxSize->Set(8192, 8192);
}

bool QuroWnd::CloseOK()
{
    if (!RV_Wnd::CloseOK())
        return false;
    // Written while the pointer still tells whether the library window is open; OnClose clears it
    // without storing anything.
    WriteDocked("LibraryWnd_Open", fLibraryWnd != nullptr);
    // The running exports and the batch are asked first: a No there keeps the document open too.
    for (int i = fExportWindows.Count() - 1; i >= 0; --i) {
        // Nothing is closed in this loop by the window itself, so a refusal leaves the exports
        // asked before in the list. Counting down keeps the index valid if a window leaves the
        // list while it is asked.
        if (!static_cast<RV_Wnd*>(fExportWindows[i])->CloseOK())
            return false;
    }
    if (fBatchWnd && !fBatchWnd->CloseOK())
        return false;
    OnFileClose();
    // The user cancelled the question about saving, or saving failed, so the window stays.
    if (fDoc)
        return false;
    while (fExportWindows.Count() > 0) {
        RV_Wnd* window = static_cast<RV_Wnd*>(fExportWindows[fExportWindows.Count() - 1]);
        // Taken off the list before it closes: the loop is sure to end, and FloaterClosed finds no
        // entry and leaves the focus alone.
        fExportWindows.RemoveAt(fExportWindows.Count() - 1);
        window->CloseWindow();
    }
    if (fBatchWnd) {
        RV_Wnd* batch = fBatchWnd;
        fBatchWnd = nullptr;
        batch->CloseWindow();
    }
    return true;
}

void QuroWnd::OnClose()
{
    // Holds the address of the member and not its value, so the loop below can clear the member
    // itself.
    struct Docking {
        RV_DockingView** palette;
        const char* key;
    };
    const Docking palettes[] = {{&fLayerWnd, "LayerWnd_Docked"},
                                {&fToolWnd, "ToolWnd_Docked"},
                                {&fTimelineWnd, "TimelineWnd_Docked"},
                                {&fStyleWnd, "StyleWnd_Docked"}};
    for (const Docking& d : palettes) {
        RV_DockingView* palette = *d.palette;
        if (!palette)
            continue;
        *d.palette = nullptr;
        // Read before CloseWindow, which takes the palette out of its place. Both the stored state
        // and the decision to delete depend on the value from before.
        const bool docked = palette->IsDocked();
        WriteDocked(d.key, docked);
        palette->StoreWindowShape();
        palette->CloseWindow();
        // A docked palette only leaves the layer when it closes; nothing else holds it then.
        if (docked)
            delete palette;
    }
    RV_Wnd** windows[] = {&fActionWnd, &fLibraryWnd, &fAudioWnd, &fKorvuWnd};
    for (RV_Wnd** window : windows) {
        if (RV_Wnd* w = *window) {
            *window = nullptr;
            w->CloseWindow();
        }
    }
    for (RV_ArrayList* list : {&fRenderWindows, &fExportWindows}) {
        while (list->Count() > 0) {
            // RemoveAt returns the entry it takes out, so the list shrinks with each round whether
            // or not the closing window reports back.
            RV_Wnd* window = static_cast<RV_Wnd*>(list->RemoveAt(list->Count() - 1));
            window->CloseWindow();
        }
    }
    Hide();
    if (Quro* app = Quro::QuroApp()) {
        // The application drops its pointer to this window before it is told to quit, so nothing
        // it does while quitting reaches the window through it.
        app->ForgetMainWnd(this);
        app->Quit();
    }
}

void QuroWnd::OnActivateWindow()
{
    if (fDoc) {
        // Files the document refers to may have changed while another program was in front, so
        // they are looked at again before the views are redrawn.
        fDoc->UpdateExternalDependencies();
        SendMessage(kRedrawViewsMsg);
    }
    // The library window floats above this one by itself; handing it the keyboard here would take
    // the keys from every click in the editing view.
    // The first key after the window shows or comes back goes to the editing view, unless a field
    // of this window was being typed into; a modal window keeps the keys it has.
    const bool typing = gFocusedTextControl && gFocusedTextControl->Window() == this;
    if (!typing && !RV_Wnd::ModalLoopRunning())
        SendMessage(kFocusEditViewMsg);
}
