// BatchWnd: the batch export window. Saved documents dropped on it form a queue, each entry with its
// own frame range and switches; Start renders the queue from the top on the "Render Loop" worker,
// all in one output format, next to each document or into one folder. Owns the entries, the worker,
// its document, render manager, movie writer, SWF movie and frame image, and the kill lock; borrows
// its owner (the main window), which gets every message the window does not handle.
#pragma once

#include "lib_quro/quro_records.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_platformimage.h"
#include "rv_platform/rv_wnd.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QuroDoc;
class QuroLayer;
class QuroRenderMgrBase;
class RV_Button;
class RV_CheckBox;
class RV_DynamicText;
class RV_MovieWriter;
class RV_PopupMenu;
class RV_TextControl;
class RV_TextList;
struct SWFMovie_s;
struct SWFSoundStream_s;

// One queued document: its path and the options it renders with (frame range and switches).
struct BatchEntry {
    RV_Path fPath;
    QuroRenderOptions fOptions;
    int fLastFrame = 0;  // the document's end frame (not below its start): the fields' bound
};

// The window's only layer: the window background under the controls; Tab moves between fields.
class BatchLayer : public RV_Layer {
public:
    BatchLayer();
    ~BatchLayer() override;
    void InitBackground() override;
    bool TabAdvance() override;
};

// States: idle (0) -> 5402 -> running (1) <-> 5402 -> paused (2); the worker sends 5404 when the
// queue ran empty and the next -1004 tick relabels Start.
//
// RenderLoop, per cycle (window lock: 50 ms for progress, 3000 ms for the queue):
//   kill lock not free     -> stop
//   paused                 -> manager paused, 100 ms, next cycle
//   no document in hand    -> queue empty: finished; else read the top entry (skipped when
//                             unreadable), output path, frame image, movie or SWF, manager
//   Tick true              -> progress label
//   Tick false             -> finish the file, RemoveTopDoc (fRemoveTop for the list)
//   after the loop         -> a stopped document's movie or SWF is finished; 5404 when finished
class BatchWnd : public RV_Wnd {
public:
    static constexpr int kStore = 5401;
    static constexpr int kStart = 5402;
    static constexpr int kSelect = 5403;
    static constexpr int kIdle = 5404;
    static constexpr int kFolder = 5405;
    static constexpr int kRefused = 5406;  // "text": why a document's output was not written
    static constexpr int kFormatBase = 5450;
    static constexpr int kTimer = -1004;
    static constexpr int kSwitchCount = 10;
    static constexpr int kFrameLimit = 1000000;

    enum State { kStateIdle = 0, kStateRunning = 1, kStatePaused = 2 };

    BatchWnd(RV_Rect frame, RV_Handler* owner);
    ~BatchWnd() override;

    void HandleMessage(RV_Message* message) override;
    bool CloseOK() override;
    void OnClose() override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    // Adds the saved document at path to the queue; the point and modifiers are not used.
    void OnFileDrop(const char* path, RV_Point where, unsigned int modifiers) override;
    bool TakesFileDrops() const override { return true; }

    // store: the controls into the shown record (frames clamped silently); else the record into the
    // controls, then the enabling.
    void UpdateOptions(bool store);
    // Worker, under the window lock: drops the top entry and asks the timer to drop its row.
    void RemoveTopDoc();
    static unsigned RenderLoop(void* window);

    int BatchState() const { return fBatchState; }
    bool IsWorkerDone() const { return fWorkerDone; }
    int CountEntries() const { return static_cast<int>(fEntries.size()); }
    BatchEntry* Entry(int index) const
    {
        return index >= 0 && index < CountEntries() ? fEntries[index].get() : nullptr;
    }
    const RV_Path& ExportFolder() const { return fExportFolder; }
    const QuroRenderOptions& WindowOptions() const { return fWindowOptions; }
    RV_Button* StartButton() const { return fStartButton; }
    RV_TextList* List() const { return fList; }
    RV_TextControl* StartField() const { return fStartField; }
    RV_TextControl* EndField() const { return fEndField; }
    RV_PopupMenu* FormatPopup() const { return fFormat; }
    RV_CheckBox* FolderBox() const { return fFolderBox; }
    RV_DynamicText* FolderLabel() const { return fFolderLabel; }
    // antialias, shape effects, layer effects, half size, half frame rate, few particles, extra
    // smooth, NTSC-safe, no premultiply, variable widths.
    RV_CheckBox* Switch(int index) const
    {
        return index >= 0 && index < kSwitchCount ? fSwitches[index] : nullptr;
    }
    // Stops the worker and waits for it; nothing when none runs.
    void StopWorker();

private:
    void Run();
    // Reads the top entry and prepares its render; false when it was dropped or must wait.
    bool BeginDocument();
    // Finishes the movie or SWF file of the document in hand and lets go of it.
    void FinishDocument();
    void StartBatch();
    void ChooseFormat(int position);
    void SetFolder(const char* folder);
    // Drops the list rows of documents the worker has finished; true when there were any.
    bool SyncRows();
    QuroRenderOptions* ShownRecord(bool* isEntry);
    bool SwfChosen() const;

    RV_Handler* fOwner;  // borrows
    std::atomic<int> fBatchState{kStateIdle};
    QuroRenderOptions fWindowOptions;
    int fFormatPosition = 0;  // the format menu's position, for the extension
    RV_Path fExportFolder;
    RV_Path fLastFolder;  // the folder last chosen, kept while the box is unticked: the chooser starts there
    std::vector<std::unique_ptr<BatchEntry>> fEntries;  // the queue, top first
    std::atomic<bool> fWorkerDone{true};
    std::atomic<bool> fRemoveTop{false};
    void* fKillLock = nullptr;  // owns: "Kill Render", recursive
    void* fThread = nullptr;    // owns the handle until joined
    unsigned int fTimer = 0;
    RV_String fProgressLabel;  // written by the worker under the window lock
    RV_String fShownLabel;

    // The worker's document in hand (touched only by the worker while it runs, except that the
    // main thread passes a pause to fManager under fManagerLock).
    std::unique_ptr<QuroDoc> fCurrentDoc;
    std::unique_ptr<QuroRenderMgrBase> fManager;
    std::mutex fManagerLock;  // guards replacing fManager against the main thread's pause
    std::unique_ptr<RV_MovieWriter> fMovieWriter;
    SWFMovie_s* fSwfMovie = nullptr;           // owns
    SWFSoundStream_s* fSoundStream = nullptr;  // owns: the SWF movie's MP3 sound, null when none
    QuroRenderOptions fWorkOptions;            // a copy of the top entry's options with the batch's format
    RV_PlatformImage fCurrentImage;            // the frame image of the document in hand
    RV_BaseImage fScratchImage;

    BatchLayer* fLayer = nullptr;  // borrows: owned by the window; the controls are its children
    RV_Button* fStartButton = nullptr;
    RV_TextList* fList = nullptr;
    RV_TextControl* fStartField = nullptr;
    RV_TextControl* fEndField = nullptr;
    RV_PopupMenu* fFormat = nullptr;
    RV_CheckBox* fFolderBox = nullptr;
    RV_DynamicText* fFolderLabel = nullptr;
    RV_CheckBox* fSwitches[kSwitchCount] = {};
};
