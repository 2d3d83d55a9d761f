// The main window's File, Window and Help commands, and the about box.
//
// HandleShellCommand(code)
//   3110 .. 3134      FileCommand     two passes: the dialog, then the same code with "path"
//   3250 .. 3258      WindowCommand   the palettes (Tools toggles docked and floating)
//   3280 .. 3291      HelpCommand     manuals, script list, welcome screen, library folder, API pages
//   3300 .. 3304      the recent files (qurownd_recent.cpp)
//   1501              the autosave tick (qurownd_recent.cpp)
//   -1009             the about box
// The web pages have no address here: DisableUnavailableCommands greys them and they do nothing
// when they arrive anyway.
#include "src/qurownd.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_epsstatements.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_messagecodes.h"
#include "rv_platform/rv_screen.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_menubar.h"
#include "src/aboutscripts.h"
#include "src/aboutwnd.h"
#include "src/actionwnd.h"
#include "src/animdlog.h"
#include "src/animwnd.h"
#include "src/audiorecordingwnd.h"
#include "src/batchwnd.h"
#include "src/characterwizarddialog.h"
#include "src/genericprogress.h"
#include "src/insertlayerdlog.h"
#include "src/korvuwnd.h"
#include "src/layerwnd.h"
#include "src/luadocs.h"
#include "src/mainlayer.h"
#include "src/projdlog.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/renderwnd.h"
#include "src/stylewnd.h"
#include "src/timelinewnd.h"
#include "src/toolwnd.h"
#include "src/videouploaddlog.h"
#include "src/welcomewnd.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr const char* kMoviePatterns = "*.mov;*.avi;*.mp4;*.m4v;*.mpg;*.mpeg";

// Commands greyed and ignored: the web pages have no address here.
constexpr int kUnavailableCommands[] = {kBuyContentMsg, kCheckForUpdatesMsg, kCheckForUpdatesOtherMsg,
                                        kOnlineTutorialsMsg, kDownloadBonusContentMsg};
constexpr const char* kAudioPatterns = "*.wav;*.aif;*.aiff;*.au;*.snd;*.mp3;*.m4a;*.mid;*.midi;*.m4p;*.m4b";

bool IsUnavailable(int code)
{
    for (int item : kUnavailableCommands) {
        if (item == code)
            return true;
    }
    return false;
}

const char* QurowndCommandsText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

void QurowndCommandsWarn(RV_Wnd* owner, const char* line1, const char* line2)
{
    RV_Alert(owner, 1, line1, line2, nullptr, QurowndCommandsText("/Strings/OK=OK"), nullptr, nullptr);
}

std::string DocumentFilter()
{
    return "Velmora documents";
}

// The document's name as Save As suggests it, ending in ".vlmr", which a name typed without an
// extension then gets too: a "quro" extension becomes "vlmr", a name without it gets it.
std::string SaveAsName(const char* name)
{
    std::string text = name ? name : "";
    const RV_Path path(text.c_str());
    if (path.Extension() == "quro")
        text = text.substr(0, text.rfind('.')) + ".vlmr";
    else if (path.Extension() != "vlmr")
        text += ".vlmr";
    return text;
}

// The document's name up to its last "." followed by the extension.
std::string NameWithExtension(const char* name, const char* extension)
{
    std::string text = name ? name : "";
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos)
        text.erase(dot);
    return text + extension;
}

bool PathOf(RV_Message* message, RV_String* path)
{
    return message->Get("path", path) && !path->IsEmpty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------------------------

bool QuroWnd::HandleShellCommand(RV_Message* message)
{
    const int code = message->what;
    if (code >= kFileNewMsg && code <= kImportSceneMsg) {
        FileCommand(code, message);
        return true;
    }
    if (code >= kToolsPaletteMsg && code <= kCharacterWizardMsg) {
        WindowCommand(code);
        return true;
    }
    if ((code >= kHelpMsg && code <= kOpenContentLibraryMsg) ||
        (code >= kDownloadBonusContentMsg && code <= kQuickStartGuideMsg)) {
        HelpCommand(code, message);
        return true;
    }
    if (code >= kFirstRecentFileMsg && code <= kLastRecentFileMsg) {
        const RV_Path path = fRecentFiles[code - kFirstRecentFileMsg];
        if (!path.IsEmpty())
            OnFileOpen(path);
        return true;
    }
    if (code == kAutosaveTickMsg) {
        AutosaveTick();
        return true;
    }
    if (code == kAboutMsg) {
        AboutBox(this, 0);
        return true;
    }
    return false;
}

void QuroWnd::DisableUnavailableCommands(RV_MenuBar* bar)
{
    if (!bar)
        return;
    for (int code : kUnavailableCommands)
        bar->SetEnabled(code, false);
}

// ---------------------------------------------------------------------------------------------
// File
// ---------------------------------------------------------------------------------------------

void QuroWnd::FileCommand(int code, RV_Message* message)
{
    RV_App* app = RV_App::gApp;
    RV_String path;
    const bool hasPath = PathOf(message, &path);
    if (code == kUploadYouTubeMsg || code == kUploadFacebookMsg) {
        Upload(code, message);
        return;
    }
    if (IsUnavailable(code) || !app)
        return;
    if (FileCommandWithoutDocument(code, app, hasPath, path) || !fDoc)
        return;
    DocumentFileCommand(code, message, app, hasPath, path);
}

// The codes that need no open document: New, Open, Close, Save, the document and sound imports;
// false for the others.
bool QuroWnd::FileCommandWithoutDocument(int code, RV_App* app, bool hasPath, const RV_String& path)
{
    switch (code) {
        case kFileNewMsg:
            OnFileNew();
            return true;
        case kFileOpenMsg:
            if (hasPath) {
                OnFileOpen(path);
                return true;
            }
            // The open document stays while the dialog shows: OnFileOpen closes it only once the
            // chosen file is read, and Cancel changes nothing.
            {
                const std::string patterns = std::string("*.vlmr;*.quro;") + kMoviePatterns;
                app->OpenFileDialog(this, QurowndCommandsText("/Windows/Main/Open=Open"), this, kFileOpenMsg,
                                    DocumentFilter().c_str(), patterns.c_str(),
                                    Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr));
            }
            return true;
        case kFileCloseMsg:
            OnFileClose();
            return true;
        case kFileSaveMsg:
            OnFileSave();
            return true;
        case kImportDocumentMsg:
            if (hasPath)
                InsertObject(path);
            else
                app->OpenFileDialog(this, QurowndCommandsText("/Windows/Main/Import=Import"), this,
                                    kImportDocumentMsg, DocumentFilter().c_str(), "*.vlmr;*.quro",
                                    Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr));
            return true;
        case kImportSoundMsg:
            if (!hasPath) {
                app->OpenFileDialog(this,
                                    QurowndCommandsText("/Windows/Main/SelectAudioFile=Select Audio File"),
                                    this, kImportSoundMsg, "Audio Files", kAudioPatterns,
                                    Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr));
            } else if (auto* layers = dynamic_cast<LayerWnd*>(fLayerWnd)) {
                layers->NewAudioLayer(path);
            }
            return true;
        default:
            break;
    }
    return false;
}

// The commands on the open document: export, render, project settings, save as and the imports
// into it.
void QuroWnd::DocumentFileCommand(int code, RV_Message* message, RV_App* app, bool hasPath,
                                  const RV_String& path)
{
    switch (code) {
        case kExportAnimationMsg:
            ExportAnimation();
            return;
        case kProjectSettingsMsg:
            if ((new ProjDlog(fDoc, this))->DoModal() == MSG_OK) {
                if (auto* timeline = dynamic_cast<TimelineWnd*>(fTimelineWnd))
                    timeline->SetDoc(fDoc);
            }
            SendMessage(kRedrawViewsMsg);
            SendMessage(kRedrawPalettesMsg);
            return;
        case kFilePreviewRenderMsg:
        case kFileRenderMsg:
            RenderFrame(code == kFileRenderMsg, message);
            return;
        case kBatchExportMsg:
            BatchExport();
            return;
        case kFileSaveAsMsg:
        case kGatherMediaMsg:
            if (hasPath) {
                if (code == kFileSaveAsMsg)
                    SaveAs(path);
                else
                    GatherMedia(path);
            } else {
                app->SaveFileDialog(this, QurowndCommandsText("/Windows/Main/SaveAs=Save As"), this, code,
                                    SaveAsName(fDoc->Name()).c_str(), Quro::DialogFolderFor(fDoc->Path()),
                                    code == kFileSaveAsMsg ? DocumentFilter().c_str() : nullptr);
            }
            return;
        case kExportObjMsg:
        case kExportPovMsg:
            if (hasPath) {
                ExportGeometry(code, path);
            } else {
                const std::string name =
                    NameWithExtension(fDoc->Name(), code == kExportObjMsg ? ".obj" : ".pov");
                app->SaveFileDialog(this, QurowndCommandsText("/Windows/Main/SaveAs=Save As"), this, code,
                                    name.c_str(), Quro::DialogFolderFor(fDoc->Path()));
            }
            return;
        case kImportImageMsg:
        case kImportMovieMsg:
            if (!hasPath) {
                if (code == kImportImageMsg)
                    app->OpenFileDialog(this, QurowndCommandsText("/Windows/Main/SelectImage=Select Image"),
                                        this, kImportImageMsg, "Image Files", RV_ImageIo::ReadFormatList,
                                        Quro::DialogFolderFor(fDoc->Path()));
                else
                    app->OpenFileDialog(this, QurowndCommandsText("/Windows/Main/SelectMovie=Select Movie"),
                                        this, kImportMovieMsg, "Movie Files", kMoviePatterns,
                                        Quro::DialogFolderFor(fDoc->Path()));
            } else if (RV_Path(path).Supertype() == (code == kImportImageMsg ? "image" : "video")) {
                if (auto* layers = dynamic_cast<LayerWnd*>(fLayerWnd))
                    layers->NewImageLayer(path);
            } else if (code == kImportImageMsg) {
                LayerWnd::RefuseImage(this, path);
            }
            return;
        case kImportArtworkMsg:
        case kImportEpsMsg:
            if (hasPath)
                ImportVectorFile(path);
            else  // both answer with 3129
                app->OpenFileDialog(
                    this, QurowndCommandsText("/Windows/Main/Import=Import"), this, kImportArtworkMsg,
                    code == kImportArtworkMsg ? "Illustrator Files" : "EPS Files",
                    code == kImportArtworkMsg ? "*.ai" : "*.eps", Quro::DialogFolderFor(fDoc->Path()));
            return;
        case kSelectTracingImageFileMsg:
            if (!hasPath) {
                app->OpenFileDialog(
                    this, QurowndCommandsText("/Windows/Main/SelectTracingImage=Select Tracing Image"), this,
                    kSelectTracingImageFileMsg, "Image Files", RV_ImageIo::ReadFormatList,
                    Quro::DialogFolderFor(fDoc->Path()));
            } else if (RV_Path(path).Supertype() == "image" && fMainLayer && fMainLayer->CurView()) {
                fMainLayer->CurView()->SetTracingImage(path);
            }
            return;
        case kImportModelMsg:
        case kImportSceneMsg:
            if (hasPath)
                Import3D(path);
            else
                app->OpenFileDialog(this, QurowndCommandsText("/Windows/Main/Import=Import"), this,
                                    kImportModelMsg, "OBJ or Korvu Files", "*.obj;*.ws3;*.wsz",
                                    Quro::DialogFolderFor(fDoc->Path()));
            return;
        default:
            return;
    }
}

// The Export Animation dialog, then the export window, which owns the options from then on.
void QuroWnd::ExportAnimation()
{
    auto options = std::make_unique<QuroRenderOptions>();
    auto* dialog = new AnimDlog(fDoc, options.get(), this);
    if (dialog->DoModal() != MSG_OK || !fDoc)
        return;
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    const int width = std::min(fDoc->Width() + 32, screen.Width() - 96);
    const int height = std::min(fDoc->Height() + 32, screen.Height() - 96);
    const int left = screen.left + (screen.Width() - width) / 2;
    const int top = screen.top + (screen.Height() - height) / 2;
    auto* window =
        new AnimWnd(RV_Rect(left, top, left + width - 1, top + height - 1), fDoc, options.release(), this);
    fExportWindows.Add(window);
}

void QuroWnd::RenderFrame(bool fullRender, RV_Message* message)
{
    auto* window = new RenderWnd(fDoc, fullRender, this);
    const uint64_t serial = window->Serial();
    fRenderWindows.Add(window);
    window->DoModal(false);
    RV_String path;
    if (RV_Wnd::FromSerial(serial) != window || !PathOf(message, &path))
        return;
    const RV_String type = RV_Path(path).Type();
    const std::pair<const char*, int> formats[] = {{"image/png", RV_ImageIo::Format_PNG},
                                                   {"image/jpeg", RV_ImageIo::Format_JPEG},
                                                   {"image/x-targa", RV_ImageIo::Format_TGA},
                                                   {"image/x-bmp", RV_ImageIo::Format_BMP}};
    for (const auto& format : formats) {
        if (type == format.first) {
            RV_Message save(RenderWnd::kSaveBase + format.second);
            save.Set("path", static_cast<const char*>(path));
            save.Set("script", true);
            window->SendMessage(&save);
            window->CloseWindow();
            return;
        }
    }
}

// The one batch window, shown or made; a saved document without unsaved changes joins its queue.
void QuroWnd::BatchExport()
{
    if (fBatchWnd) {
        fBatchWnd->Show();
        fBatchWnd->SetFocus();
    } else {
        fBatchWnd = new BatchWnd(RV_Rect(0, 0, 399, 299), this);
    }
    if (fDoc && fDoc->HasPath() && !fDoc->IsDirty())
        fBatchWnd->OnFileDrop(fDoc->Path(), RV_Point(8, 8), 0);
}

// The source is read here (its faults reported here); one layer goes in without the dialog.
void QuroWnd::InsertObject(const char* path)
{
    const RV_String unreadable = UnreadableReason(path);
    if (!unreadable.IsEmpty()) {
        QurowndCommandsWarn(this, unreadable, RV_Path(path).Name());
        return;
    }
    RV_FileStream stream;
    if (stream.Open(path, true) != 0) {
        QurowndCommandsWarn(
            this, QurowndCommandsText("/Windows/Main/LockedFile1=Could not open file."),
            QurowndCommandsText("/Windows/Main/LockedFile2=Does another application have it locked?"));
        return;
    }
    std::unique_ptr<QuroDoc> source(new QuroDoc(&stream));
    if (source->IsCorrupt()) {
        RV_Alert(this, 1, QurowndCommandsText("/Windows/Main/CantOpenFile1=Could not open file."), path,
                 ReadFaultForUser(stream.ErrorMessage(), path), QurowndCommandsText("/Strings/OK=OK"),
                 nullptr, nullptr);
        return;
    }
    stream.Close();
    WarnNotices(stream.Notices());
    WarnNotices(source->UnreadablePictures());
    if (!fDoc) {
        fDoc = new QuroDoc;
        fDoc->SetShape(QuroGlobals::ProjWidth, QuroGlobals::ProjHeight);
        fDoc->SetFps(QuroGlobals::ProjFPS);
        fDoc->SetStartFrame(QuroGlobals::ProjStart);
        fDoc->SetEndFrame(QuroGlobals::ProjEnd);
        fDoc->SetDirty(false);
        TakeDocument();
    }
    auto* dialog = new InsertLayerDlog(fDoc, source.get(), this);
    if (source->CountLayers() == 1) {
        dialog->UpdateData(false);
        dialog->UpdateData(true);
        delete dialog;
        SendMessage(kSelectedLayerChangedMsg);
        SendMessage(kRedrawPalettesMsg);
    } else {
        dialog->DoModal();
    }
    source.reset();
    if (fDoc)
        fDoc->Refresh();
    SendMessage(kRedrawViewsMsg);
}

void QuroWnd::SaveAs(const char* path)
{
    // A failed save gives the document back its old path and name; the dirty flag tells whether
    // the save went through even for a document that was clean before.
    const RV_Path oldPath(fDoc->Path());
    const RV_String oldName(fDoc->Name());
    const bool wasDirty = fDoc->IsDirty();
    fDoc->SetPath(path);
    fDoc->SetDirty(true);
    OnFileSave();
    if (fDoc && fDoc->IsDirty()) {
        fDoc->SetPath(oldPath);
        fDoc->SetName(oldName);
        fDoc->SetDirty(wasDirty);
        UpdateTitle();
    }
}

// The gathered document is a copy made in memory, so that the only write to path is the copy's
// own save, which replaces an older file whole or leaves it as it was. Whatever keeps the gathered
// folder from standing alone is told: a copy that could not be made or saved, and each media file
// that could not be copied (the gathered document then names it where it is).
void QuroWnd::GatherMedia(const char* path)
{
    std::unique_ptr<QuroDoc> copy = fDoc->CopyInMemory(kSaveComment);
    const char* notGathered = QurowndCommandsText("/Windows/Main/NotGathered=The media were not gathered.");
    if (!copy) {
        QurowndCommandsWarn(
            this, notGathered,
            QurowndCommandsText(
                "/Windows/Main/GatherNoCopy=The document could not be copied (out of memory)."));
        return;
    }
    // The memory copy records no file its figure scenes belong to; they belong to the document's,
    // so that gathering onto the document's own name writes its own scene, which the window goes
    // on naming, and gathering elsewhere writes new ones.
    RV_ArrayList mine, copied;
    fDoc->Gather3DLayers(mine);
    copy->Gather3DLayers(copied);
    for (int i = 0; i < mine.Count() && i < copied.Count(); ++i) {
        auto* from = dynamic_cast<Mesh3DLayer*>(static_cast<QuroLayer*>(mine[i]));
        auto* to = dynamic_cast<Mesh3DLayer*>(static_cast<QuroLayer*>(copied[i]));
        if (from && to)
            to->SetSceneOwner(from->SceneOwner());
    }
    copy->GatherMediaFiles(RV_Path(path).Parent());
    copy->SetPath(path);
    if (copy->Save(kSaveComment) != 0) {
        const RV_String& reason = copy->SaveError();
        QurowndCommandsWarn(this, notGathered,
                            !reason.IsEmpty()
                                ? static_cast<const char*>(reason)
                                : QurowndCommandsText("/Windows/Main/FailedSave2=The file may be "
                                                      "marked read-only, or you may be trying to "
                                                      "save to a read-only disk."));
        return;
    }
    WarnNotices(copy->SaveNotices());
    const std::vector<RV_String>& missed = copy->GatherNotices();
    if (missed.empty())
        return;
    // The first file and why, then the second, or how many more; a single file is said to stay named.
    RV_String last;
    if (missed.size() == 1) {
        last =
            QurowndCommandsText("/Windows/Main/NotGatheredKept=The gathered document names it where it is.");
    } else if (missed.size() == 2) {
        last = missed[1];
    } else {
        last = QurowndCommandsText("/Windows/Main/MoreNotGathered=Further files not copied:");
        last += (" " + std::to_string(missed.size() - 1)).c_str();
    }
    RV_Alert(this, 1,
             QurowndCommandsText("/Windows/Main/NotAllGathered=Not every media file could be gathered:"),
             missed[0], last, QurowndCommandsText("/Strings/OK=OK"), nullptr, nullptr);
}

void QuroWnd::ExportGeometry(int code, const char* path)
{
    // The document writes the POV-Ray scene around its layers; the layers write themselves. An
    // older file of the name (and its MTL file) is replaced only by a whole export.
    // The file that could not be written and why, as a failed save tells it.
    if (fDoc->ExportFile(path, code == kExportObjMsg ? QURO_EXPORT_OBJ : QURO_EXPORT_POVRAY) != 0) {
        const RV_String& reason = fDoc->ExportError();
        QurowndCommandsWarn(this,
                            code == kExportObjMsg
                                ? QurowndCommandsText("/Windows/Main/ErrorExportingOBJ=Error exporting OBJ")
                                : QurowndCommandsText("/Windows/Main/ErrorExportingPOV=Error exporting POV"),
                            reason.IsEmpty() ? nullptr : static_cast<const char*>(reason));
    }
}

void QuroWnd::ImportVectorFile(const char* path)
{
    if (fMainLayer)
        fMainLayer->Refresh();
    // The box removes itself at the importer's last report.
    AddLayer(
        new GenericProgress(QurowndCommandsText("/Windows/Main/ImportVectorFile=Import Vector File"), this));
    // Always a new layer, with the file's colours, centred and scaled to fit.
    const int shapes = fDoc->ImportIllustrator(path, true, nullptr, false, true, GenericProgressProc, false);
    fDoc->Refresh();
    SendMessage(kRedrawPalettesMsg);
    SendMessage(kSelectedLayerChangedMsg);
    // A PDF has had the reader's own alert.
    if (shapes == 0 && !QuroEpsStatements::IsPdf(path))
        QurowndCommandsWarn(
            this, QurowndCommandsText("/Windows/Main/NoShapesImported1=No shapes were imported."),
            QurowndCommandsText(
                "/Windows/Main/NoShapesImported2=The file holds no drawing that Velmora can read."));
}

void QuroWnd::Import3D(const char* path)
{
    auto* layer = new Mesh3DLayer;
    layer->SetDoc(fDoc);
    layer->SetSourceMesh(path);
    // An imported scene is never the document's own, wherever it lies (a library item, a shipped
    // scene, another document's): the document's next save copies it beside the document.
    std::string missing;
    for (const RV_String& notice : layer->MissingGeometryNotices())
        missing += std::string(missing.empty() ? "" : "\n") + static_cast<const char*>(notice);
    if (!missing.empty())
        QurowndCommandsWarn(
            this, QurowndCommandsText("/Windows/Main/GeometryMissing=Part of the figure could not be found."),
            missing.c_str());
    if (layer->Mesh()->CountPoints() == 0) {
        delete layer;
    } else {
        layer->f3DOptions.fShadingMode = 1;
        layer->SetName(RV_Path(path).Name());
        QuroLayer* selected = fDoc->SelLayer();
        if (selected && selected->Parent())
            static_cast<GroupLayer*>(selected->Parent())->InsertLayer(layer, selected, true, true);
        else
            fDoc->InsertLayer(layer, selected, true, true);
        fDoc->SetSelLayer(layer);
        layer->SetCurFrame(0);
        layer->SetCurFrame(fDoc->CurFrame());
        fDoc->SetDirty(true);
    }
    fDoc->Refresh();
    SendMessage(kRedrawPalettesMsg);
    SendMessage(kSelectedLayerChangedMsg);
}

void QuroWnd::Upload(int code, RV_Message* message)
{
    RV_String path;
    if (PathOf(message, &path))
        QuroGlobals::PreviousExportedMovie = path;
    if (QuroGlobals::PreviousExportedMovie.IsEmpty()) {
        if (RV_App::gApp)
            RV_App::gApp->OpenFileDialog(this, QurowndCommandsText("/Windows/Main/SelectMovie=Select Movie"),
                                         this, code, "Movie Files", kMoviePatterns,
                                         Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr));
        return;
    }
    const int confirmed = (new VideoUploadDlog(this, code))->DoModal();
    if (confirmed != MSG_OK || QuroGlobals::PreviousExportedMovie.IsEmpty())
        return;
    // No uploader exists here: nothing is read from the keyring and nothing is started.
    QurowndCommandsWarn(
        this,
        QurowndCommandsText("/Windows/Main/UploaderMissing=Video upload is not available on this system."),
        nullptr);
}

// ---------------------------------------------------------------------------------------------
// Window
// ---------------------------------------------------------------------------------------------

void QuroWnd::WindowCommand(int code)
{
    if (code == kToolsPaletteMsg)
        ToggleTools();
    if (code == kLayersPaletteMsg)
        ToggleLayers();
    if (code == kActionsWindowMsg)
        ToggleActions();
    if (code == kTimelinePaletteMsg)
        ToggleTimeline();
    if (code == kStylePaletteMsg)
        ToggleStyle();
    if (code == kKorvuPaletteMsg)
        ToggleKorvu();
    if (code == kCharacterWizardMsg) {
        // The wizard inserts into the open document: make one first when there is none.
        if (!fDoc)
            OnFileNew();
        if (fDoc)
            (new CharacterWizardDialog(fDoc, this))->DoModal();
    }
    if (code == kAudioRecordingWindowMsg) {
        if (fAudioWnd) {
            RV_Wnd* audio = fAudioWnd;
            fAudioWnd = nullptr;
            audio->CloseWindow();
        } else {
            fAudioWnd = new AudioRecordingWnd(this);
        }
    }
    if (code == kLibraryWindowMsg) {
        if (fLibraryWnd) {
            RV_Wnd* library = fLibraryWnd;
            fLibraryWnd = nullptr;
            library->CloseWindow();
        } else {
            // Floating with live resize for the web page, with a close box for the folder browser.
            if (sLibraryWindowMaker)
                fLibraryWnd = sLibraryWindowMaker(this, QuroGlobals::UseKorvuLibrary ? 7 : 5);
        }
    }
    // The other palettes and windows come with their own classes.
}

void QuroWnd::OpenLibraryAtStartup()
{
    fLibraryAtStartup = true;
    SendMessage(kLibraryWindowMsg);
}

bool QuroWnd::TakeLibraryStartup()
{
    const bool startup = fLibraryAtStartup;
    fLibraryAtStartup = false;
    return startup;
}

void QuroWnd::ToggleActions()
{
    if (fActionWnd) {
        RV_Wnd* actions = fActionWnd;
        fActionWnd = nullptr;
        actions->CloseWindow();
        return;
    }
    fActionWnd = new ActionWnd(this, fDoc);
}

void QuroWnd::ToggleKorvu()
{
    if (fKorvuWnd) {
        RV_Wnd* korvu = fKorvuWnd;
        fKorvuWnd = nullptr;
        korvu->CloseWindow();
        return;
    }
    fKorvuWnd = new KorvuWnd(this, fDoc);
}

void QuroWnd::ToggleLayers()
{
    if (!fMainLayer)
        return;
    if (fLayerWnd) {
        if (fLayerWnd->IsDocked())
            fLayerWnd->Float();
        else
            fLayerWnd->Dock(fMainLayer, FOLLOW_TOP | FOLLOW_RIGHT | FOLLOW_BOTTOM);
        return;
    }
    fLayerWnd = new LayerWnd(this, fDoc);
    bool docked = true;
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Get("LayerWnd_Docked", &docked);
    if (docked)
        fLayerWnd->Dock(fMainLayer, FOLLOW_TOP | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    else
        fLayerWnd->Float();
}

void QuroWnd::ToggleTools()
{
    if (!fMainLayer)
        return;
    if (fToolWnd) {
        if (fToolWnd->IsDocked())
            fToolWnd->Float();
        else
            fToolWnd->Dock(fMainLayer, 3);
        return;
    }
    auto* tools = new ToolWnd(this, fDoc);
    fToolWnd = tools;
    bool docked = true;
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Get("ToolWnd_Docked", &docked);
    if (docked)
        tools->Dock(fMainLayer, 3);
    else
        tools->Float();
    tools->Disenable();
}

void QuroWnd::ToggleStyle()
{
    if (!fMainLayer)
        return;
    if (fStyleWnd) {
        if (fStyleWnd->IsDocked())
            fStyleWnd->Float();
        else
            fStyleWnd->Dock(fMainLayer, 6);
        return;
    }
    fStyleWnd = new StyleWnd(this, fDoc);
    bool docked = true;
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Get("StyleWnd_Docked", &docked);
    if (docked)
        fStyleWnd->Dock(fMainLayer, 6);
    else
        fStyleWnd->Float();
}

void QuroWnd::ToggleTimeline()
{
    if (!fMainLayer)
        return;
    if (fTimelineWnd) {
        if (fTimelineWnd->IsDocked())
            fTimelineWnd->Float();
        else
            fTimelineWnd->Dock(fMainLayer, FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_BOTTOM);
        return;
    }
    fTimelineWnd = new TimelineWnd(this, fDoc);
    bool docked = true;
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Get("TimelineWnd_Docked", &docked);
    if (docked)
        fTimelineWnd->Dock(fMainLayer, FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    else
        fTimelineWnd->Float();
}

// ---------------------------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------------------------

void QuroWnd::HelpCommand(int code, RV_Message* message)
{
    RV_App* app = RV_App::gApp;
    if (IsUnavailable(code) || !app)
        return;
    switch (code) {
        case kHelpMsg:
            OpenManual("/Application/ManualPro=Velmora Pro 8 Users Manual.pdf");
            return;
        case kQuickStartGuideMsg:
            OpenManual("/Application/QuickStartPro=Velmora Pro 8 Quick Start.pdf");
            return;
        case kAboutScriptsMsg:
            (new AboutScripts(this))->DoModal();
            return;
        case kWelcomeScreenMsg:
            WelcomeScreen(this);
            return;
        case kOpenContentLibraryMsg:
            if (Quro* quro = Quro::QuroApp(); quro && !quro->LibraryFolder().IsEmpty())
                app->LaunchFile(quro->LibraryFolder());
            return;
        case kScriptDocumentationMsg: {
            RV_String path;
            if (PathOf(message, &path))
                BuildLuaDocs(path);
            else
                app->OpenFileDialog(this, "Select Structure File", this, kScriptDocumentationMsg, nullptr,
                                    nullptr, nullptr);
            return;
        }
        default:
            return;
    }
}

void QuroWnd::OpenManual(const char* keyAndDefault)
{
    RV_App* app = RV_App::gApp;
    RV_Path manual = RV_App::AppDir();
    manual.Append("Manuals");
    manual.Append(app->LocaleEnglishName());
    manual.Append(QurowndCommandsText(keyAndDefault));
    if (!manual.FileExists()) {
        QurowndCommandsWarn(
            this, QurowndCommandsText("/Windows/Main/FileDoesntExist=The file does not exist."), nullptr);
        return;
    }
    app->LaunchFile(manual);
}
