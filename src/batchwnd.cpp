/*
 * Renders a queue of dropped documents to files on a worker thread while the window stays usable.
 * A drop adds an entry to the queue and a row to the list; Start spawns a worker that takes entry
 * 0, reads its document afresh, renders it tick by tick, closes its output and erases the entry.
 * The worker leaves the list widget alone: it sets fRemoveTop and fProgressLabel, and a timer on
 * the window's side brings the rows up to date. The worker reads and changes the queue under Lock,
 * fManagerLock covers the manager being swapped while Pause is clicked, and fKillLock is the
 * signal to stop. Row n of the list stands for entry n, so pending removals are applied before a
 * row number is used.
 */
#include "src/batchwnd.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_outputformat.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/qurothreadedrendermgr.h"
#include "lib_quro/swf/swf.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_raster3d.h"
#include "rv_base/rv_thread.h"
#include "rv_movieio/rv_moviewriter.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_divider.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"
#include "src/animdlog.h"
#include "src/animwnd.h"
#include "src/quro.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr unsigned kBatchwndFlags = 3;
// Codes from kFormatBase to kFormatBase + 49 are taken as menu positions 0 to 49; a longer menu
// would send its last choices on to the owner instead.
constexpr int kBatchwndMenuCodes = 50;
// Short, because a progress text that misses its turn is replaced after a later tick.
constexpr int kProgressLockWait = 50;  // ms
// For taking or removing an entry. When taking one times out, Run simply comes round and tries
// again.
constexpr int kQueueLockWait = 3000;   // ms
constexpr int kKeyBackspace = -4;
constexpr int kKeyDelete = -5;

// Shown in two columns of five.
const char* const kBatchwndSwitchLabels[BatchWnd::kSwitchCount] = {
    "/Windows/BatchRender/AntialiasedEdges=Antialiased edges",
    "/Windows/BatchRender/ApplyShapeEffects=Apply shape effects",
    "/Windows/BatchRender/ApplyLayerEffects=Apply layer effects",
    "/Windows/BatchRender/RenderHalfSize=Render at half dimensions",
    "/Windows/BatchRender/RenderHalfFrameRate=Render at half frame rate",
    "/Windows/BatchRender/ReducedParticles=Reduced particles",
    "/Windows/BatchRender/ExtraSmoothImages=Extra-smooth images",
    "/Windows/BatchRender/NTSCSafe=Use NTSC-safe colors",
    "/Windows/BatchRender/NonPremultipliedAlpha=Do not premultiply alpha",
    "/Windows/BatchRender/VariableLineWidthsForSWF=Variable line widths (SWF)",
};

const char* BatchwndText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

const char* SameFolderNote()
{
    return BatchwndText(
        "/Windows/BatchRender/OutputFilesInSameFolder=(Exported files will be placed in the "
        "same folder as the project file.)");
}

// A folder takes files when a uniquely named file can be made in it (and is removed again).
bool FolderIsWritable(const char* folder)
{
    // With an empty folder the pattern below would name a file in the root directory.
    if (!folder || !*folder)
        return false;
    // mkstemp writes the chosen name over the six X's, so the pattern needs a buffer of its own,
    // and the same string then names the file to unlink.
    std::string pattern = std::string(folder) + "/.velmora-probe-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    close(fd);
    unlink(pattern.c_str());
    return true;
}

// The document at path, or null when it cannot be opened or is corrupt.
std::unique_ptr<QuroDoc> ReadDocument(const char* path)
{
    // Each call builds a separate QuroDoc, so the one read on a drop and the one the worker
    // renders share nothing. What gets rendered is the file as it stands when its turn comes, not
    // as it was when dropped.
    RV_FileStream stream;
    if (stream.Open(path, true) != 0)
        return nullptr;
    auto doc = std::make_unique<QuroDoc>(&stream);
    if (doc->IsCorrupt())
        return nullptr;
    doc->SetPath(path);
    return doc;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BatchLayer
// ---------------------------------------------------------------------------------------------

BatchLayer::BatchLayer() : RV_Layer(15) {}

BatchLayer::~BatchLayer() = default;

void BatchLayer::InitBackground()
{
    // A layer that has no image or no pixels yet skips the clearing and goes straight to the base
    // class.
    const RV_image* image = LayerImage()->Image();
    if (image && image->pixels)
        RV_ImageOps::Clear(image, RV_ColorOps::WindowBackground);
    RV_Layer::InitBackground();
}

bool BatchLayer::TabAdvance()
{
    return true;
}

// ---------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------

BatchWnd::BatchWnd(RV_Rect frame, RV_Handler* owner)
    : RV_Wnd(BatchwndText("/Windows/BatchRender/Title=Velmora Batch Export"), frame, false, 0, nullptr),
      fOwner(owner)
{
    // The menus answer their shortcuts while this window is in front, as from the palettes.
    SetPassesMenuShortcuts(true);
    // This record is shown while no row is selected. Its switches are copied into each dropped
    // document and its format applies to the whole batch; the range 1 to 1 is only what the
    // disabled frame fields display.
    QuroRenderMgr::InitRenderOptions(&fWindowOptions);
    fWindowOptions.fStartFrame = 1;
    fWindowOptions.fEndFrame = 1;
    // A remembered folder that is gone or no longer takes files is dropped, and the SetFolder call
    // further down then empties the preference too.
    if (RV_App* app = RV_App::gApp) {
        RV_String folder;
        if (app->AppPrefs()->Get("BatchExportDir", &folder) && FolderIsWritable(folder))
            fExportFolder = RV_Path(folder);
    }
    fEntries.reserve(8);
    // Run takes and releases this on each turn of its loop and leaves as soon as it cannot, so
    // whoever holds it stops the worker.
    fKillLock = RV_CreateMutex("Kill Render");

    fLayer = new BatchLayer;
    auto* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kBatchwndFlags);
    layout->AddChild(
        new RV_StaticText(BatchwndText("/Windows/BatchRender/DragFilesToAdd=Drag Velmora files into this "
                                       "window to add to batch export list."),
                          0, kBatchwndFlags),
        0, 0);
    layout->AddChild(new RV_Divider(false, kBatchwndFlags), ALIGN_FILL, 0);
    fFolderBox =
        new RV_CheckBox(BatchwndText("/Windows/BatchRender/ExportToASingleFolder=Export all files to a "
                                     "single folder:"),
                        kFolder, kBatchwndFlags);
    layout->AddChild(fFolderBox, 0, 0);
    // As wide as the longer of its texts, the note shown without a folder: the window fits it.
    fFolderLabel = new RV_DynamicText(SameFolderNote(), 380, 0, kBatchwndFlags);
    layout->AddChild(fFolderLabel, 0, 0);
    layout->AddChild(new RV_Divider(false, kBatchwndFlags), ALIGN_FILL, 0);

    layout->PushH(0, 8, RV_Point(0, 0), kBatchwndFlags);
    layout->AddChild(
        new RV_StaticText(BatchwndText("/Windows/BatchRender/StartFrame=Start frame"), 0, kBatchwndFlags), 0,
        0);
    fStartField = NewExportFrameField(kStore, kBatchwndFlags);
    layout->AddChild(fStartField, 0, 0);
    layout->AddChild(
        new RV_StaticText(BatchwndText("/Windows/BatchRender/EndFrame=End frame"), 0, kBatchwndFlags), 0, 0);
    fEndField = NewExportFrameField(kStore, kBatchwndFlags);
    layout->AddChild(fEndField, 0, 0);
    layout->Pop();

    layout->PushH(0, 8, RV_Point(0, 0), kBatchwndFlags);
    layout->AddChild(new RV_StaticText(BatchwndText("/Windows/BatchRender/OutputFormat=Output format:"), 0,
                                       kBatchwndFlags),
                     0, 0);
    fFormat = new RV_PopupMenu(160, true, kBatchwndFlags);
    RV_Menu* menu = BuildExportFormatMenu(kFormatBase);
    if (menu->CountItems() > 0)
        menu->SetLabel(menu->ItemMessage(menu->CountItems() - 1),
                       BatchwndText("/Windows/BatchRender/Flash=Flash (SWF)"));
    fFormat->SetMenu(menu);
    layout->AddChild(fFormat, 0, 0);
    layout->Pop();

    auto* quality =
        new RV_Box(BatchwndText("/Windows/BatchRender/RenderQuality=Render Quality"), kBatchwndFlags);
    auto* columns = new RV_LayoutView(0, 8, RV_Point(8, 8), kBatchwndFlags);
    // Column 0 takes switches 0 to 4 and column 1 takes 5 to 9. The index is also the one given to
    // ExportSwitchField, so the order of the labels must match the order of the option fields.
    for (int c = 0; c < 2; ++c) {
        columns->PushV(0, 0, RV_Point(0, 0), kBatchwndFlags);
        for (int i = c * 5; i < c * 5 + 5; ++i) {
            fSwitches[i] = new RV_CheckBox(BatchwndText(kBatchwndSwitchLabels[i]), kStore, kBatchwndFlags);
            columns->AddChild(fSwitches[i], 0, 0);
        }
        columns->Pop();
    }
    quality->AddChild(columns);
    layout->AddChild(quality, 0, 0);

    fStartButton =
        new RV_Button(BatchwndText("/Windows/BatchRender/Start=Start"), kStart, 72, false, kBatchwndFlags);
    layout->AddChild(fStartButton, 0, 0);
    fList = new RV_TextList(kSelect, kBatchwndFlags);
    fList->SetShape(128, 200);
    layout->AddChild(fList, ALIGN_FILL, 0);
    fLayer->AddChild(layout);
    // The window takes its size from the layer, so the layout has to be done before SetShape.
    fLayer->DoLayout();
    fStartButton->Enable(false);

    SetShape(fLayer->Shape().x, fLayer->Shape().y);
    AddLayer(fLayer);
    fFolderBox->SetValue(!fExportFolder.IsEmpty());
    SetFolder(fExportFolder.IsEmpty() ? "" : static_cast<const char*>(fExportFolder));
    CenterOnScreen();
    UpdateOptions(false);
    // Comes after the centring, so that a remembered position replaces it.
    RestoreLocation("BatchWnd");
    Show();
}

BatchWnd::~BatchWnd()
{
    // Has to come first: the worker uses the queue, the manager and fKillLock, and none of them
    // may go while it runs.
    StopWorker();
    KillTimer(fTimer);
    RV_DestroyMutex(fKillLock);
}

// ---------------------------------------------------------------------------------------------
// The queue and the controls
// ---------------------------------------------------------------------------------------------

void BatchWnd::OnFileDrop(const char* path, RV_Point, unsigned int)
{
    SyncRows();
    // Opened only for its name and frame range, and released again when this returns, so a long
    // queue does not keep its documents in memory.
    std::unique_ptr<QuroDoc> doc = ReadDocument(path);
    if (!doc)
        return;
    auto entry = std::make_unique<BatchEntry>();
    entry->fPath = RV_Path(path);
    QuroRenderMgr::InitRenderOptions(&entry->fOptions);
    entry->fOptions.fStartFrame = doc->StartFrame();
    entry->fOptions.fEndFrame = std::max(doc->EndFrame(), doc->StartFrame());
    // The limit for frames typed later, never below the default end. A document with start 10 and
    // end 5 gets the range 10 to 10 and a limit of at least 10.
    entry->fLastFrame = std::max(ExportLastFrame(*doc), static_cast<int>(entry->fOptions.fEndFrame));
    // The switches are copied once, at the drop; changing the window's own record afterwards
    // affects later drops only.
    for (int i = 0; i < kSwitchCount; ++i)
        *ExportSwitchField(&entry->fOptions, i) = *ExportSwitchField(&fWindowOptions, i);
    fEntries.push_back(std::move(entry));
    fList->AddItem(doc->Name(), true);
    fStartButton->Enable(true);
    fStartButton->Redraw(true);
    UpdateOptions(false);
}

// Rows the worker removed from the queue leave the list before anything else reads it. The worker
// may have finished several documents since the last look, and it removes them from the top.
bool BatchWnd::SyncRows()
{
    // Reading and clearing the flag is one step, so a removal signalled just after it sets the
    // flag again and is caught by the next call.
    if (!fRemoveTop.exchange(false))
        return false;
    // With three rows and two documents finished since the last look, one entry is left and row 0
    // is removed twice.
    while (fList->CountItems() > CountEntries())
        fList->RemoveItem(0, true);
    return true;
}

// No selection, or a row past the queue, gives the window's record, so the result is never null. A
// pointer to an entry's options holds only until that entry is erased.
QuroRenderOptions* BatchWnd::ShownRecord(bool* isEntry)
{
    const int row = fList->SelItem();
    *isEntry = row >= 0 && row < CountEntries();
    return *isEntry ? &fEntries[row]->fOptions : &fWindowOptions;
}

bool BatchWnd::SwfChosen() const
{
    return IsSwfChosen(fFormat);
}

// Works in both directions: with store the controls are written to the shown record, without it
// the record fills the controls and the batch state and format decide which of them are enabled.
void BatchWnd::UpdateOptions(bool store)
{
    bool isEntry = false;
    QuroRenderOptions* record = ShownRecord(&isEntry);
    if (store) {
        if (isEntry) {
            // No frame past the document's end: a number typed after the one shown would
            // otherwise ask for thousands of frames the document does not hold.
            const int last = fEntries[fList->SelItem()]->fLastFrame;
            // Worked out before the fields are corrected, since SetValue below replaces the
            // numbers this looks at.
            const bool pastTheEnd = fStartField->IntValue() > last || fEndField->IntValue() > last;
            // With a last frame of 120, 50 to 500 becomes 50 to 120 and 200 to 150 becomes 120 to
            // 120, both with the alert. 50 to 20 becomes 50 to 50 without one, as nothing went
            // past the end.
            const int start = std::clamp(fStartField->IntValue(), 0, last);
            if (start != fStartField->IntValue())
                fStartField->SetValue(start);
            // The lower bound is the corrected start, not the typed one, which keeps the bounds of
            // clamp in order.
            const int end = std::clamp(fEndField->IntValue(), start, last);
            if (end != fEndField->IntValue())
                fEndField->SetValue(end);
            record->fStartFrame = start;
            record->fEndFrame = end;
            if (pastTheEnd)
                RV_Alert(this, 1, QuroDocumentEndsText(last).c_str(), nullptr, nullptr,
                         BatchwndText("/Strings/OK=OK"), nullptr, nullptr);
        }
        for (int i = 0; i < kSwitchCount; ++i)
            *ExportSwitchField(record, i) = fSwitches[i]->Value();
        return;
    }
    fStartField->SetValue(static_cast<int>(record->fStartFrame));
    fEndField->SetValue(static_cast<int>(record->fEndFrame));
    // A frame range belongs to one document, so without a selected entry there is nothing to edit.
    fStartField->Enable(isEntry);
    fEndField->Enable(isEntry);
    for (int i = 0; i < kSwitchCount; ++i)
        fSwitches[i]->SetValue(*ExportSwitchField(record, i));
    // Comes before SwfChosen below, which reads the same menu.
    CheckPreferredFormat(fFormat, kFormatBase);
    if (fBatchState != kStateIdle) {
        fFolderBox->Enable(false);
        fFormat->Enable(false);
        // Row 0 is the document being rendered, and the worker has its own copy of the options, so
        // an edit there would do nothing. With no row selected the value is -1 and the switches
        // stay open, for documents still to be dropped.
        const bool editable = fList->SelItem() != 0;
        fStartField->Enable(isEntry && editable);
        fEndField->Enable(isEntry && editable);
        for (RV_CheckBox* box : fSwitches)
            box->Enable(editable);
        return;
    }
    fFolderBox->Enable(true);
    fFormat->Enable(true);
    const bool swf = SwfChosen();
    // Only the enabling depends on the format. The values stay in the record, so switching to SWF
    // and back loses no choice.
    for (int i = 0; i < kSwitchCount; ++i) {
        if (IsRasterOnlySwitch(i))
            fSwitches[i]->Enable(!swf);
        else if (i == kExportVariableWidths)
            fSwitches[i]->Enable(swf);
        else
            fSwitches[i]->Enable(true);
    }
}

void BatchWnd::ChooseFormat(int position)
{
    // A negative position becomes 0, the first format. The position is kept beside the format
    // number because the two are different scales: BeginDocument looks up the file extension by
    // position.
    fFormatPosition = std::max(position, 0);
    QuroGlobals::PreferredFormat = fFormatPosition;
    fWindowOptions.fOutputFormat = ExportFormatAt(fFormatPosition).format;
}

void BatchWnd::SetFolder(const char* folder)
{
    // The argument may point into fExportFolder itself, as it does from the constructor, so a new
    // path is built from it before the old one is replaced.
    fExportFolder = RV_Path(folder ? folder : "");
    // Outlives an unticked box, so the folder dialog opens again at the last folder used.
    if (!fExportFolder.IsEmpty())
        fLastFolder = fExportFolder;
    if (RV_App* app = RV_App::gApp)
        app->AppPrefs()->Set("BatchExportDir",
                             fExportFolder.IsEmpty() ? "" : static_cast<const char*>(fExportFolder));
    // An empty folder is the setting for saving each file beside its project; BeginDocument then
    // uses the project's parent folder.
    if (fExportFolder.IsEmpty()) {
        fFolderLabel->SetValue(SameFolderNote());
        fFolderLabel->SetToolTip("");
        return;
    }
    // A long name keeps its start and its end, where names differ most; the tooltip has the path.
    const int room = fFolderLabel->Bounds().Width() - 4;
    fFolderLabel->SetValue(RV_DynamicText::MiddleShortened(RV_App::gRegularFont, fExportFolder.Name(), room));
    fFolderLabel->SetToolTip(fExportFolder);
}

// ---------------------------------------------------------------------------------------------
// Messages and keys
// ---------------------------------------------------------------------------------------------

void BatchWnd::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    if (code == kTimer) {
        // Rows may have moved up under the selection, so the controls are filled again from the
        // record now shown.
        if (SyncRows())
            UpdateOptions(false);
        // The rows have just been synced, so row 0 is the document the text is about. The
        // comparison avoids setting the same label ten times a second.
        if (!fProgressLabel.IsEmpty() && !(fProgressLabel == fShownLabel) && fList->CountItems() > 0) {
            fShownLabel = fProgressLabel;
            fList->SetItemLabel(0, fShownLabel);
        }
        if (fBatchState != kStateIdle)
            return;
        // Reached on the first tick after the state turned idle: the timer ends itself and the
        // button goes back to Start.
        KillTimer(fTimer);
        fTimer = 0;
        // The worker sets fWorkerDone after it has sent kIdle, so it can still be false here. The
        // thread is then left for StartBatch or StopWorker to wait for.
        if (fWorkerDone && fThread) {
            RV_WaitForThread(fThread);
            fThread = nullptr;
        }
        UpdateOptions(false);
        fStartButton->SetLabel(BatchwndText("/Windows/BatchRender/Start=Start"));
        fStartButton->Enable(!fEntries.empty());
        fStartButton->Redraw(true);
        return;
    }
    // The next timer tick sees the new state and does the rest on the window's side.
    if (code == kIdle) {
        // Sent by the worker: the state alone, no widget.
        fBatchState = kStateIdle;
        return;
    }
    if (code == kRefused) {
        RV_String text;
        message->Get("text", &text);
        RV_Alert(this, 1, text, nullptr, nullptr, BatchwndText("/Strings/OK=OK"), nullptr, nullptr);
        return;
    }
    // The handlers below use the selected row as an index into the queue, so finished documents
    // leave the list first.
    SyncRows();
    if (code == kStore) {
        UpdateOptions(true);
        return;
    }
    if (code == kSelect) {
        UpdateOptions(false);
        return;
    }
    if (code >= kFormatBase && code < kFormatBase + kBatchwndMenuCodes) {
        ChooseFormat(code - kFormatBase);
        UpdateOptions(false);
        return;
    }
    if (code == kFolder) {
        RV_String path;
        // Two senders share this code: the folder dialog answers with a path, while a click on the
        // box comes without one.
        if (message->Get("path", &path) && !path.IsEmpty()) {
            fFolderBox->SetValue(true);
            SetFolder(path);
        } else if (fFolderBox->Value()) {
            // Ticked only once a folder is chosen; cancelling the dialog leaves it unticked.
            fFolderBox->SetValue(false);
            SetFolder(fExportFolder.IsEmpty() ? "" : static_cast<const char*>(fExportFolder));
            if (RV_App* app = RV_App::gApp)
                app->ChooseFolderDialog(
                    this, BatchwndText("/Windows/BatchRender/SelectExportFolder=Select Export Folder"), this,
                    kFolder, fLastFolder);
        } else {
            SetFolder("");
        }
        return;
    }
    if (code == kStart) {
        if (fBatchState == kStatePaused) {
            // Changing the state is enough to resume, since Run calls PauseRendering(false) itself
            // on its next turn.
            fBatchState = kStateRunning;
            fStartButton->SetLabel(BatchwndText("/Windows/BatchRender/Pause=Pause"));
        } else if (fBatchState == kStateRunning) {
            fBatchState = kStatePaused;
            fStartButton->SetLabel(BatchwndText("/Windows/BatchRender/Continue=Continue"));
            // The worker sees the state only between the manager's turns, and a threaded manager's
            // turn lasts up to a second: a short document would render to its end first.
            std::lock_guard<std::mutex> hold(fManagerLock);
            // Between two documents there is no manager; BeginDocument then looks at the state and
            // pauses the one it makes.
            if (fManager)
                fManager->PauseRendering(true);
        } else if (fWorkerDone) {
            // Between the idle message and the worker's last step fWorkerDone is still false, and
            // a click in that moment starts nothing.
            StartBatch();
        }
        fStartButton->Redraw(true);
        return;
    }
    if (fOwner)
        fOwner->HandleMessage(message);
}

void BatchWnd::StartBatch()
{
    if (fEntries.empty())
        return;
    if (fThread) {
        // An earlier worker may not have been waited for yet. It has already set fWorkerDone, so
        // this wait is short.
        RV_WaitForThread(fThread);
        fThread = nullptr;
    }
    // Takes over the format ticked in the menu even if nobody chose one in this window, then
    // stores whatever the controls show but have not yet sent.
    ChooseFormat(fFormat->Menu() ? fFormat->Menu()->FirstChecked() : 0);
    UpdateOptions(true);
    const QuroOutputFormat format = QuroOutputFormat::FromIndex(fWindowOptions.fOutputFormat);
    if (format.IsMovie()) {
        // The compression is asked for once, before the batch, with the size of the first
        // document. If that one cannot be read, 32 x 32 stands in and the worker skips the
        // document later.
        int width = 32;
        int height = 32;
        if (std::unique_ptr<QuroDoc> first = ReadDocument(fEntries[0]->fPath))
            first->GetShape(&width, &height);
        if (!RV_MovieWriter::ChooseCompression(format.WriterIndex(), width, height, PlatformWindow())) {
            RV_Alert(
                this, 1,
                BatchwndText(
                    "/Windows/BatchRender/IncompatibleCompression1=The compression method you chose does "
                    "not appear to be compatible"),
                BatchwndText(
                    "/Windows/BatchRender/IncompatibleCompression2=with Quro. Please choose another type "
                    "of movie compression."),
                nullptr, BatchwndText("/Strings/OK=OK"), nullptr, nullptr);
            return;
        }
    }
    // The state and fWorkerDone are set before the spawn because the worker reads one and writes
    // the other; clearing the flag afterwards could wipe out the end of a very short batch.
    fBatchState = kStateRunning;
    fStartButton->SetLabel(BatchwndText("/Windows/BatchRender/Pause=Pause"));
    fWorkerDone = false;
    fThread = RV_SpawnThread(&BatchWnd::RenderLoop, this, 0, "Render Loop");
    // Without a thread the state goes back to idle. The timer is still started, and its first tick
    // restores the Start label and stops it.
    if (!fThread) {
        fWorkerDone = true;
        fBatchState = kStateIdle;
    }
    UpdateOptions(false);
    fProgressLabel = "";
    fShownLabel = "";
    fRemoveTop = false;
    fTimer = SetTimer(0.1f, this, kTimer);
}

void BatchWnd::OnKeyDown(int key, unsigned int modifiers)
{
    if (key != kKeyDelete && key != kKeyBackspace) {
        RV_Wnd::OnKeyDown(key, modifiers);
        return;
    }
    RV_View* focus = fLayer->FocusView();
    // In a frame field these keys edit the number, so they go to the base class. No focus at all
    // counts as the list.
    if (focus && focus != fList) {
        RV_Wnd::OnKeyDown(key, modifiers);
        return;
    }
    SyncRows();
    const int row = fList->SelItem();
    if (row < 0 || row >= CountEntries())
        return;
    // The entry being rendered has to stay, paused or not. With A and B queued, deleting A here
    // would make the worker's RemoveTopDoc erase B without rendering it.
    if (row == 0 && fBatchState != kStateIdle)
        return;
    fEntries.erase(fEntries.begin() + row);
    fList->RemoveItem(row, true);
    if (fEntries.empty()) {
        fStartButton->Enable(false);
        fStartButton->Redraw(true);
    }
    UpdateOptions(false);
}

// ---------------------------------------------------------------------------------------------
// The worker
// ---------------------------------------------------------------------------------------------

void BatchWnd::RemoveTopDoc()
{
    if (fEntries.empty())
        return;
    // The entry goes before the flag is set. The other way round, SyncRows could clear the flag
    // while the counts still matched, and the row would stay. The worker calls this with Lock
    // held.
    fEntries.erase(fEntries.begin());
    fRemoveTop = true;
}

// A static entry point for RV_SpawnThread. The window is passed as a bare pointer, so it has to
// outlive the thread, which is why the destructor stops the worker.
unsigned BatchWnd::RenderLoop(void* window)
{
    static_cast<BatchWnd*>(window)->Run();
    return 0;
}

// Returns true with fManager ready to tick. On false no manager was made: either the entry was
// unusable and taken off the queue, or the lock was not had in time, and Run tries again with
// whatever is then on top.
bool BatchWnd::BeginDocument()
{
    RV_Path path;
    RV_Path folder;
    if (!Lock(kQueueLockWait))
        return false;
    if (fEntries.empty()) {
        Unlock();
        return false;
    }
    path = fEntries[0]->fPath;
    // Path, options, format and folder are copied in one go under the lock, and the slow reading
    // of the document follows after Unlock. The format is the window's, because the entry's own is
    // never chosen.
    fWorkOptions = fEntries[0]->fOptions;
    fWorkOptions.fOutputFormat = fWindowOptions.fOutputFormat;
    const RV_String extension = ExportFormatAt(fFormatPosition).extension;
    folder = fExportFolder;
    Unlock();

    fCurrentDoc = ReadDocument(path);
    if (!fCurrentDoc) {
        if (Lock(kQueueLockWait)) {
            // An unreadable document has to leave the queue, or Run would pick it again for ever.
            RemoveTopDoc();
            Unlock();
        }
        return false;
    }
    QuroDoc* doc = fCurrentDoc.get();
    doc->UseBakedPhysics(true, nullptr);
    if (folder.IsEmpty())
        folder = path.Parent();
    const std::string name = ExportFileName(doc->Name(), extension);
    fWorkOptions.fOutputPath = RV_Path((std::string(folder) + "/" + name).c_str());

    int width = 0;
    int height = 0;
    doc->GetShape(&width, &height);
    // Whole-number halving: 1281 x 721 becomes 640 x 360, and a side of 1 becomes 0, which the
    // check below turns away. Only the worker's own copy of the document is resized, to match the
    // image.
    if (fWorkOptions.fHalfSize) {
        width /= 2;
        height /= 2;
        doc->SetShape(width, height);
    }
    if (width <= 0 || height <= 0 || fCurrentImage.Initialize(width, height, 32) != 0) {
        fCurrentDoc.reset();
        if (Lock(kQueueLockWait)) {
            RemoveTopDoc();
            Unlock();
        }
        return false;
    }
    RV_ImageOps::Clear(fCurrentImage.Image(), doc->BackCol());
    fWorkOptions.fDoc = doc;
    fWorkOptions.fTarget = &fCurrentImage;
    fWorkOptions.fScratchImage = &fScratchImage;

    const QuroOutputFormat format = QuroOutputFormat::FromIndex(fWorkOptions.fOutputFormat);
    float rate = 0.0f;
    int frames = 0;
    ExportRateAndFrames(fWorkOptions, doc->Fps(), &rate, &frames);
    if (format.IsMovie()) {
        auto writer = std::make_unique<RV_MovieWriter>();
        // The writer stays local until Open succeeds, so a non-null fMovieWriter means an open
        // movie that FinishDocument has to close.
        if (writer->Open(fWorkOptions.fOutputPath, rate, frames, &fCurrentImage, format.WriterIndex(),
                         PlatformWindow(), true) != 0) {
            fCurrentDoc.reset();
            if (Lock(kQueueLockWait)) {
                RemoveTopDoc();
                Unlock();
            }
            return false;
        }
        fMovieWriter = std::move(writer);
        fWorkOptions.fMovieWriter = fMovieWriter.get();
    } else if (format.IsSwf()) {
        // A range the format cannot hold is refused before a frame is rendered; the batch goes on.
        const RV_String tooLong = ExportSwfRangeRefusal(fWorkOptions);
        if (!tooLong.IsEmpty()) {
            auto* message = new RV_Message(kRefused);
            const RV_String text = RV_String(RV_WriteError::kOutputNotWritten) + " " +
                                   static_cast<const char*>(fWorkOptions.fOutputPath) + " (" + tooLong + ")";
            message->Set("text", static_cast<const char*>(text));
            PostMessageToQueue(message);
            fCurrentDoc.reset();
            if (Lock(kQueueLockWait)) {
                RemoveTopDoc();
                Unlock();
            }
            return false;
        }
        Quro::PrepForSWF(&fWorkOptions, nullptr);
        fSwfMovie = NewExportSwfMovie(rate, frames, fCurrentImage, doc->BackCol());
        fSoundStream = AttachExportSwfSound(doc, fWorkOptions.fStartFrame, fSwfMovie);
        fWorkOptions.fSwfMovie = fSwfMovie;
    }
    // A movie stays on one thread: the threaded manager adds finished frames to the movie inside
    // its Tick until it has caught up with its workers, which holds off a stop until the range ends.
    const bool threaded = !fSwfMovie && !fMovieWriter && RV_ProcessorCount() >= 2 && !doc->UsesKorvu(nullptr);
    std::unique_ptr<QuroRenderMgrBase> manager(NewExportManager(threaded, &fCurrentImage));
    // The options are a member, not a local, so the address given here stays valid after this
    // returns.
    manager->SetOptions(&fWorkOptions);
    // Held over both the handover and the pause check. A Pause click sets the state before it
    // takes this lock, so it either finds the new manager or has its state seen below; none is
    // lost between the two.
    std::lock_guard<std::mutex> hold(fManagerLock);
    fManager = std::move(manager);
    if (fBatchState == kStatePaused)  // a pause that came while the document loaded
        fManager->PauseRendering(true);
    return true;
}

// Run calls this after EndRendering, for a document rendered to its end and for one stopped
// halfway, so a partial movie is closed properly too.
void BatchWnd::FinishDocument()
{
    const char* error = fManager ? fManager->ErrorMessage() : nullptr;
    // The first failure is the one reported: rendering, then closing the movie, then saving the
    // SWF. The text is taken now because the manager it came from is destroyed further down.
    RV_String refusal = error ? error : "";
    if (fMovieWriter) {
        const RV_String closing =
            CloseExportMovie(fMovieWriter.get(), fCurrentDoc.get(), fWorkOptions.fStartFrame,
                             fWorkOptions.fEndFrame, fWorkOptions.fOutputPath);
        if (refusal.IsEmpty())
            refusal = closing;
        fMovieWriter.reset();
    }
    if (fSwfMovie) {
        const RV_String saving = SaveExportSwfMovie(fSwfMovie, fWorkOptions.fOutputPath);
        if (refusal.IsEmpty())
            refusal = saving;
        destroySWFMovie(fSwfMovie);
        fSwfMovie = nullptr;
    }
    // The stream was attached to the movie, so it has to last until the movie is saved and
    // destroyed.
    if (fSoundStream) {
        destroySWFSoundStream(fSoundStream);
        fSoundStream = nullptr;
    }
    // Of these pointers only the raster is deleted through the options; the others refer to
    // objects held elsewhere and are just cleared.
    delete fWorkOptions.fRaster3D;
    fWorkOptions.fRaster3D = nullptr;
    fWorkOptions.fMovieWriter = nullptr;
    fWorkOptions.fSwfMovie = nullptr;
    fWorkOptions.fScratchImage = nullptr;
    fWorkOptions.fTarget = nullptr;
    fWorkOptions.fDoc = nullptr;
    {
        // A Pause click may be calling into the manager at this moment. The document goes after
        // it, since the manager's options pointed to it.
        std::lock_guard<std::mutex> hold(fManagerLock);
        fManager.reset();
    }
    fCurrentDoc.reset();
    // The batch goes on with the next document; the alert, on the main thread, says what failed.
    if (!refusal.IsEmpty()) {
        auto* message = new RV_Message(kRefused);
        message->Set("text", static_cast<const char*>(refusal));
        PostMessageToQueue(message);
    }
}

// One turn of the loop checks for a stop, then for a pause, then makes sure there is a manager,
// then gives it a single Tick, so a stop or a pause waits for one tick at most while rendering.
void BatchWnd::Run()
{
    bool finished = false;
    for (;;) {
        // A timeout of 0 tries without waiting: failure means that someone holds the lock to end
        // the worker.
        if (!RV_LockMutex(fKillLock, 0))
            break;
        RV_UnlockMutex(fKillLock);
        if (fBatchState == kStatePaused) {
            if (fManager)
                fManager->PauseRendering(true);
            // Sleeping in short steps keeps a paused batch from using the processor and still lets
            // it notice a stop.
            RV_Snooze(100);
            continue;
        }
        if (fManager)
            fManager->PauseRendering(false);
        if (!fManager) {
            // Stays false when the lock is not had in time, so a busy window is not taken for an
            // empty queue.
            bool empty = false;
            if (Lock(kQueueLockWait)) {
                empty = fEntries.empty();
                Unlock();
            }
            if (empty) {
                finished = true;
                break;
            }
            if (!BeginDocument())
                continue;
        }
        // True means there is more to render; false ends the document.
        if (fManager->Tick()) {
            if (Lock(kProgressLockWait)) {
                // PercentDone gives a fraction: 0.256 is shown as 26%. A very long name is cut by
                // the buffer, not written past it.
                const int percent = static_cast<int>(std::lround(fManager->PercentDone(-1) * 100.0f));
                char text[512];
                std::snprintf(text, sizeof(text), "%s - %d%%", fCurrentDoc->Name(), percent);
                fProgressLabel = text;
                Unlock();
            }
            continue;
        }
        fManager->EndRendering();
        FinishDocument();
        if (Lock(kQueueLockWait)) {
            // Removed only once its output is closed, so the row stays on top until then. The text
            // is emptied with it, or the next document's row would show the old name.
            RemoveTopDoc();
            fProgressLabel = "";
            Unlock();
        }
    }
    // Only a stop in mid-document leaves a manager here, as a finished queue has none. The output
    // is closed so the frames written so far are kept, and the entry stays in the queue.
    if (fManager) {
        fManager->EndRendering();
        FinishDocument();
    }
    // The idle message is sent only when the queue ran out. The stop signal is tested again
    // between the short waits because the thread holding Lock may itself be waiting for this
    // worker to end.
    if (finished) {
        for (;;) {
            if (!RV_LockMutex(fKillLock, 0))
                break;
            RV_UnlockMutex(fKillLock);
            if (Lock(kProgressLockWait)) {
                SendMessage(kIdle);
                Unlock();
                break;
            }
        }
    }
    // The worker's last step: StartBatch, CloseOK and the timer take it to mean that the window is
    // no longer being used from here.
    fWorkerDone = true;
}

// ---------------------------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------------------------

void BatchWnd::StopWorker()
{
    // Called from OnClose and again from the destructor, so it has to cope with a worker that is
    // already gone.
    StopRenderThread(fKillLock, &fThread);
}

bool BatchWnd::CloseOK()
{
    if (!RV_Wnd::CloseOK())
        return false;
    // Asked only while a worker exists, paused ones included. The batch goes on behind the
    // question, since only OnClose stops it.
    if (fWorkerDone)
        return true;
    const int answer =
        RV_Alert(this, 1, BatchwndText("/Windows/BatchRender/RenderInProgress=Rendering in progress."),
                 BatchwndText("/Windows/BatchRender/StopTheBatch=Do you want to stop the batch? The frames "
                              "written so far are kept."),
                 nullptr, BatchwndText("/Strings/No=No"), BatchwndText("/Strings/Yes=Yes"), nullptr);
    // The buttons count from 0, No then Yes, so 1 is Yes.
    return answer == 1;
}

void BatchWnd::OnClose()
{
    // Hidden first, because stopping waits for the worker to finish its current turn and close its
    // output.
    Hide();
    StopWorker();
    // The main window is told last, once the worker has ended. With no owner, or one of another
    // type, the cast gives null and nobody is told.
    if (auto* main = dynamic_cast<QuroWnd*>(fOwner))
        main->FloaterClosed(this);
}
