// QuroDoc: the document: project settings, camera channels, shared styles, the tree of layers under
// an ordered list of top-level layers, the selection, the current frame and the file's path and
// name. Owns its top-level layers (a group owns its children), its styles, its render style and the
// gathered-name strings; the selected layer, the drawing order and the secondary selection only point
// into the tree. gFileSaveDoc borrows the document being written.
//
// One thread uses a document at a time. A render worker that reads the open document (to copy it)
// holds the document's lock meanwhile, as does the editing side while it changes the document under
// a running render.
#pragma once

#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/quro_records.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_locker.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct RV_WriteError;

class GroupLayer;
class M_Mesh;
class M_Style;
class QuroLayer;
class RV_IoStream;
class RV_Matrix;
class RV_Message;

// The camera's default distance from the picture plane and its field of view (60 degrees, radians):
// at that distance the view at depth 0 is two units high.
inline constexpr float gDefaultCameraDistance = 1.7321f;
inline constexpr float gDefaultFieldOfView = 1.0471976f;
// The field of view a zoom may reach, in radians: 0.25 and 160 degrees.
inline constexpr float gMinFieldOfView = 0.004363323f;
inline constexpr float gMaxFieldOfView = 2.792527f;

// Stereo output: 0 none, 1 red/blue anaglyph, 2 side by side, 3 cross-eyed.
enum QuroStereoMode : int32_t {
    STEREO_NONE = 0,
    STEREO_ANAGLYPH = 1,
    STEREO_SIDE_BY_SIDE = 2,
    STEREO_CROSS_EYED = 3
};

// The eye being rendered: 0 none, 1 and 2 the camera shifted by half the separation either way.
enum QuroStereoView : int32_t { STEREO_VIEW_NONE = 0, STEREO_VIEW_FIRST = 1, STEREO_VIEW_SECOND = 2 };

class QuroDoc {
public:
    // Every default of a new document (872 x 486, frames 1 to 240 at 24 fps, white, "Untitled.vlmr").
    QuroDoc();
    // Every default, then Load: the caller checks IsCorrupt() and takes the stream's message.
    explicit QuroDoc(RV_IoStream* stream);
    ~QuroDoc();  // destroys the styles and layers, the last ones first
    QuroDoc(const QuroDoc&) = delete;
    QuroDoc& operator=(const QuroDoc&) = delete;

    // ---- Settings ----

    bool IsCorrupt() const { return fCorrupt; }
    int Version() const { return fVersion; }
    int CurFrame() const { return fCurFrame; }
    bool IsDirty() const { return fDirty; }
    void SetDirty(bool dirty = true) { fDirty = dirty; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    void GetShape(int* width, int* height) const;
    void SetShape(int width, int height);
    float AspectRatio() const { return static_cast<float>(fWidth) / static_cast<float>(fHeight); }
    // The furthest frame from 0 a range may name (a document's, the command line's): a day of
    // frames at over a hundred per second. A document whose frame_range passes it is not read.
    static constexpr int kMaxFrame = 10000000;
    // Whether frame lies within -kMaxFrame .. kMaxFrame.
    static bool FrameInBounds(int64_t frame) { return frame >= -kMaxFrame && frame <= kMaxFrame; }
    int StartFrame() const { return fStartFrame; }
    void SetStartFrame(int frame) { fStartFrame = frame; }
    int EndFrameValue() const { return fEndFrame; }
    void SetEndFrame(int frame) { fEndFrame = frame; }
    // The stored end frame, or the last keyed frame when it is 0 or less.
    int EndFrame();
    float Fps() const { return fFps; }
    void SetFps(float fps) { fFps = fps; }
    rgb_color BackCol() const { return fBackCol; }
    void SetBackCol(rgb_color colour) { fBackCol = colour; }
    int NoiseGrain() const { return fNoiseGrain; }
    void SetNoiseGrain(int grain) { fNoiseGrain = grain; }
    bool Allow3D() const { return fAllow3D; }
    void SetAllow3D(bool allow) { fAllow3D = allow; }
    bool IsDepthSorted() const { return fDepthSorted; }
    void SetDepthSorted(bool sorted);  // then FullDepthSort
    bool IsDistanceSorted() const { return fDistanceSorted; }
    void SetDistanceSorted(bool sorted) { fDistanceSorted = sorted; }
    // Whether depth of field is on; fills the focus distance, focus range and maximum blur radius.
    bool GetDepthOfField(float* distance, float* range, float* blur) const;
    void SetDepthOfField(bool on, float distance, float range, float blur);
    QuroStereoMode StereoMode() const { return fStereoMode; }
    void SetStereoMode(QuroStereoMode mode) { fStereoMode = mode; }
    float StereoSeparation() const { return fStereoSeparation; }
    void SetStereoSeparation(float separation) { fStereoSeparation = separation; }
    QuroStereoView CurrentStereoView() const { return fCurrentStereoView; }
    void SetCurrentStereoView(QuroStereoView view) { fCurrentStereoView = view; }
    bool ExtraSWFFrame() const { return fExtraSWFFrame; }
    void SetExtraSWFFrame(bool on) { fExtraSWFFrame = on; }
    QuroRenderStyle* GlobalRenderStyle() const { return fGlobalRenderStyle.get(); }
    // The name of the main window's active tool, written when a tool is activated.
    const char* CurrentTool() const { return fCurrentTool; }
    void SetCurrentTool(const char* name) { fCurrentTool = name; }

    const char* Path() const { return fPath; }
    bool HasPath() const { return !fPath.IsEmpty(); }
    // Sets the path and names the document after the path's file name.
    void SetPath(const char* path);
    const char* Name() const { return fName; }
    void SetName(const char* name) { fName = name; }

    // A render worker holds the lock while it reads the open document (timeout in ms: negative
    // waits as long as it takes).
    bool Lock(int timeout) { return fLock.Lock(timeout); }
    void Unlock() { fLock.Unlock(); }

    // ---- Document file (qurodoc_io.cpp) ----

    // Writes the document text at frame 0 (the current frame is set again after); a comment adds
    // its line and the creation time. gFileSaveDoc points at the document meanwhile. Returns 0.
    int Save(RV_IoStream* stream, const char* comment);
    // Writes the document to its own path: into a new file in the same folder, renamed over the old
    // one only once complete (paths in the text are relative to the final path), together with the
    // files its layers write beside it (a figure's scene). Then the version is 31 and the document
    // clean. Returns 0, or -7 when it could not all be written: then no file changed, and
    // SaveError names the file and the cause.
    int Save(const char* comment);
    // A document of its own with this one's content, made from its text in memory (floats keep
    // every bit; the copy has no path); null when memory runs out or the text does not read back.
    std::unique_ptr<QuroDoc> CopyInMemory(const char* comment);
    // A save of the document at path that was killed while its files took their names is
    // finished: before the document's own rename every file gets its older one back, one notice
    // per such file; after it the new files stand. The new document of a save killed before that
    // goes. A set whose older files cannot be put back (a folder that cannot be written to) gets
    // one notice naming which file is which, also left in *outOfStep when given and empty.
    // Opening a disk file and Save(comment) call it.
    static void RecoverInterruptedSave(const char* path, std::vector<RV_String>* notices,
                                       RV_String* outOfStep = nullptr);
    // When this document was read from disk: the notice of a cut-short save whose files stay out
    // of step (RecoverInterruptedSave); empty otherwise. What it renders would mix two saves.
    const RV_String& UnfinishedSave() const { return fUnfinishedSave; }
    // The document's own description: the "# ..." lines (not "### ...") read before its first
    // section's keywords, as they were written; Save writes them back after its header lines.
    const std::vector<std::string>& Description() const { return fDescription; }
    // What the last Save(comment) had to tell the user although the document was written.
    const std::vector<RV_String>& SaveNotices() const { return fSaveNotices; }
    // The media files a gather could not copy, each "<file> could not be copied to <copy>
    // (<reason>)"; the gathered document still names them where they are (QuroGatherFile).
    const std::vector<RV_String>& GatherNotices() const { return fGatherNotices; }
    void AddGatherNotice(const RV_String& notice) { fGatherNotices.push_back(notice); }
    // Why the last Save(comment) failed: the file and the cause; empty after a good save.
    const RV_String& SaveError() const { return fSaveError; }
    // For a layer writing during Save(comment): a complete temporary file beside target, renamed
    // onto it once the document's own file is complete (committed runs then), else removed.
    // False outside Save(comment): the caller renames it itself.
    bool AddSaveCompanion(const std::string& temporary, const std::string& target,
                          std::function<void()> committed);
    // Within Save(comment): companions are taken and a failure fails the save.
    bool SavingWithCompanions() const { return fCollectingCompanions; }
    // For a figure layer within a write of the document (Save(stream, comment)): takes the scene
    // file at path (absolute, links followed) for this write; false when another layer of the
    // write took it, so that no two layers key into one file. Outside a write every path is free.
    bool TakeSceneFile(const std::string& path);
    // For a layer writing during Save(comment): a file the document needs could not be written;
    // the save fails with this message (the first one is kept).
    void FailSave(const char* message);
    // Reads a document into this freshly initialised one. False and corrupt at the first fault,
    // with one message on the stream; what was read before stays.
    bool Load(RV_IoStream* stream);

    // ---- Camera and outside views (qurodoc_camera.cpp) ----

    // Multiplies `out` (callers pass an identity) by the camera's projection and view at a frame.
    void GetCameraMatrix(int frame, RV_Matrix* out);
    // (0, 0, -1) turned by the current pan and tilt.
    RV_Vector3 GetCameraDirection();
    // Makes the editing view current and gives it one of the four slots (a new view: outside view
    // off; with all slots taken by other views they are all emptied first).
    void SetCurView(void* view);
    bool IsOutsideViewEnabled() const { return fOutsideViewOn[fViewSlot]; }
    void SetOutsideView(float angle1, float angle2, float distance);
    // The current slot's flag; fills the angles (radians about x, then y), distance and target.
    bool GetOutsideView(float* angle1, float* angle2, float* distance, RV_Vector3* target) const;
    // On: the orbit is reset and framed around the visible layers (refused without 3D). Re-sorts.
    void EnableOutsideView(bool on);
    // Reset, then the outside view's projection and look-at; identity while it is off.
    void GetOutsideViewMatrix(RV_Matrix* out);
    // Full sort of the document (no group) or of a group, then of every group inside.
    void FullDepthSortAllGroups(GroupLayer* group = nullptr);

    // ---- Layers ----

    int CountLayers() const { return fLayers.Count(); }
    // The top-level layer at an index (0 is the bottom layer); out of range prints
    // "QuroDoc:Layer - out of range" and gives null.
    QuroLayer* Layer(int index) const;
    // Entry of the drawing order; out of range "QuroDoc:LayerByDepth - out of range", null.
    QuroLayer* LayerByDepth(int index) const;
    int LayerID(QuroLayer* layer) const;             // top-level index, or -1
    QuroLayer* LayerByName(const char* name) const;  // first top-level layer of exactly that name
    // Appends the layer as the top layer and takes ownership: the layer gets the document, the
    // drawing order is rebuilt when asked, and the layer is set to the current frame. Returns true.
    bool AddLayer(QuroLayer* layer, bool sort = false);
    // Takes ownership of the layer at the reference's index, one further with `after`; an index
    // outside the list appends on top.
    void InsertLayer(QuroLayer* layer, QuroLayer* reference, bool after, bool sort);
    // Gives up the first occurrence (not destroyed); it also leaves the drawing order.
    void RemoveLayer(QuroLayer* layer, bool sort);

    // Absolute ids number the layers depth first from 0: each top-level layer in list order, and
    // right after a group-kind layer its children, recursively. The file stores these numbers for
    // references between layers.
    QuroLayer* LayerByAbsoluteID(int id) const;
    int LayerAbsoluteID(QuroLayer* layer) const;  // -1 when the layer is not in the document
    // True when the layer is a top-level layer or lies inside one of the document's groups.
    bool IsLayerValid(QuroLayer* layer) const;

    // The drawing order: FullDepthSort refills it with the top-level layers in stacking order and
    // sorts; DepthSort orders it by depth from the eye (farther first) when depth sorting is on,
    // never moving layers immune to the camera (qurodoc_camera.cpp).
    void FullDepthSort();
    void DepthSort();

    // ---- Selection ----

    QuroLayer* SelLayer() const { return fSelLayer; }
    // Selects a layer (null is ignored) and makes it visible; layers editing different actions are
    // returned to their main timelines first.
    void SetSelLayer(QuroLayer* layer);
    QuroLayer* SelLayerTopmostAncestor() const;
    // Without a group: collects the secondary selection of the whole tree and returns its count
    // when above 1, else 1 with a selected layer and 0 without. With a group: appends that group's
    // descendants and returns -1.
    int CountSelectedLayers(GroupLayer* group = nullptr);
    QuroLayer* GetSelectedLayer(int i) const;
    void ClearSecondarySelection(GroupLayer* group = nullptr);

    // ---- Shared styles ----

    int CountStyles() const { return fStyles.Count(); }
    M_Style* Style(int index) const;         // null out of range, silently
    M_Style* Style(const char* name) const;  // first style of exactly that name
    void AddStyle(M_Style* style);           // appends and takes ownership
    // These visit every shape of every vector layer of the tree, or of the layer and its
    // descendants; a shape refers to up to two shared styles by stored name and resolved pointer.
    bool IsStyleUsed(M_Style* style, QuroLayer* layer = nullptr);
    // Resolves both references of every shape from their names (an unknown name gives null).
    void RelinkStyles(QuroLayer* layer = nullptr);
    // Renames the shapes' stored names (not the style's own); the document level relinks after.
    void RenameStyle(const char* oldName, const char* newName, QuroLayer* layer = nullptr);
    // Clears the first references to the style; the document level then gives the style up (not
    // destroyed) and relinks, so a second reference keeps its name but loses its pointer.
    void RemoveStyle(M_Style* style, QuroLayer* layer = nullptr);

    // ---- Undo history (qurodoc_undo.cpp) ----
    //
    // A step is a text snapshot of the layers an edit is about to change (their own Save, children
    // included) and of the four camera channels; undo loads it back into the same layers and keeps
    // the replaced state for redo.

    static constexpr int kUndoSteps = 32;
    static constexpr int kUndoSlots = 256;  // layers one step records; more are left out
    // Records one layer; null clears the history (the streams stay allocated).
    void PrepUndo(QuroLayer* layer);
    // Records the secondary selection (none: the camera channels only).
    void PrepMultiUndo();
    void Undo();
    void Redo();
    bool IsUndoable() const { return fUndoCount > 0; }
    bool IsRedoable() const;
    int CountUndoSteps() const { return fUndoCount; }
    // How many steps were recorded or restored so far: the layers may have changed behind a view
    // that keeps its picture whenever this did (an undo while a drag or a pan is held).
    uint64_t HistoryChanges() const { return fHistoryChanges; }
    // How many steps undo and redo have loaded back so far: a held drag that began before the
    // latest one keeps start values of layers that were replaced.
    uint64_t RestoredSteps() const { return fRestoredSteps; }
    // A gesture that recorded a step and changed nothing would leave an undo (or, taken back by an
    // undo, a redo) that visibly does nothing: the newest undo step, or the redo step above it,
    // goes when the layers and camera it holds are as it holds them. True when it went.
    bool DropUnchangedUndoStep();
    bool DropUnchangedRedoStep();

    // ---- Frames ----

    // The camera, the shared styles and every visible top-level layer that is not render-only.
    void SetCurFrame(int frame);
    void Refresh() { SetCurFrame(fCurFrame); }
    void ClearAnimation();
    int AnimDuration();
    void UpdateExternalDependencies();

    // ---- Tree queries (a group limits them to its descendants) ----

    bool UsesEmbeddedScripts(GroupLayer* group = nullptr);
    bool UsesKorvu(GroupLayer* group = nullptr);
    // Whether a frame can depend on the frames before it: a layer script (scripts keep state),
    // physics simulated rather than played from keys, particles, bone dynamics, motion tracking or
    // a 3D figure scene. Renders of such a document step through every frame to the one they
    // draw; any other frame is the same reached directly.
    bool DependsOnEarlierFrames();
    // Whether any group simulates physics at the frame (negative: at any key).
    bool UsesPhysics(int frame, GroupLayer* group = nullptr);
    void UseBakedPhysics(bool on, GroupLayer* group = nullptr);
    // Append the matching layers depth first, each before its children; without a group the list
    // is emptied first. The list borrows the layers.
    void Gather3DLayers(RV_ArrayList& list, GroupLayer* group = nullptr);
    void GatherAudioLayers(RV_ArrayList& list, GroupLayer* group = nullptr);
    void GatherVideoLayers(RV_ArrayList& list, GroupLayer* group = nullptr);
    // Reads every image layer's picture (as its first drawing would) and gives one notice for each
    // source that cannot be read, naming it and the reader's reason, each source once.
    std::vector<RV_String> UnreadablePictures();
    // Removes the temporaries a save killed before its journal left beside the files the layers
    // write with the document (a figure's scene and morph file).
    void RemoveStaleLayerTemporaries();

    // ---- Media files ----

    // Copies every layer's media files into the folder (for a self-contained copy of the document).
    void GatherMediaFiles(const char* folder);
    // The file name a source gets in the folder during one gathering: the same source always gets
    // the same name; a name already on disk gets "_2", "_3", ... before its extension.
    void MakeUniqueGatheredName(const char* source, const char* folder, RV_String& name);

    // ---- Exports and vector import (qurodoc_export.cpp) ----

    // Type 2 writes the POV-Ray scene header; then, for every type, each top-level layer adds
    // itself in index order with one message shared by the whole export.
    void Export(RV_IoStream* stream, QuroExportType type);
    // The export written to path, replacing an older file only once whole; for OBJ with the MTL
    // file beside the file path leads to, the two replacing the older ones together: 0, or -7 with
    // errno set, ExportError naming the file and the cause, and every older file as it was. The
    // MTL takes Mesh3DLayer::MtlPathFor's name unless that is the OBJ's own or another OBJ's MTL
    // (a file the older OBJ does not name): then the first free "_2", "_3", ... before ".mtl". An
    // OBJ with materials whose name is a link into another folder is refused (its "mtllib" could
    // not lead to the MTL from both folders).
    int ExportFile(const char* path, QuroExportType type);
    // Why the last ExportFile failed: the file and the cause; empty after a good export.
    const RV_String& ExportError() const { return fExportError; }
    // Mixes every audio layer for the document frames start ... end into a 44,100 Hz stereo 16-bit
    // PCM WAV (samples beyond +-1 clip). False, with nothing written, without audio layers, for an
    // empty range or a file that cannot be made. *error, when given, takes the failed call when the
    // file could not be made or written; it stays unset where there was nothing to mix.
    bool ExportSoundtrack(const char* path, int start, int end, RV_WriteError* error = nullptr);
    // Adds the shapes of an Illustrator or EPS file to the selected vector layer, or to a new one
    // (always with newLayer); fillColour (may be null) keys the new shapes' fill, normalise fits the
    // layer's points into -1 ... 1. progress (may be null) gets (true, 0) for a file that cannot
    // be opened, else (true, 1) at the end. EPS that is not in the statement form the reader knows
    // is converted first (QuroEpsStatements). The number of shapes added.
    int ImportIllustrator(const char* path, bool newLayer, rgb_color* fillColour, bool fewerPoints,
                          bool normalise, void (*progress)(bool, float), bool noPointLimit);
    // The importer the application installs at start-up (lib_quro cannot reach it): adds the file's
    // paths to the mesh at frame 0, scale 1, line widths divided by docHeight. Without one an import
    // adds nothing.
    using IllustratorImporter = void (*)(M_Mesh* mesh, RV_IoStream& stream, int docHeight, bool fewerPoints,
                                         void (*progress)(bool, float), bool noPointLimit);
    static void SetIllustratorImporter(IllustratorImporter importer);

    // ---- Time codes and colour ----

    // "hh:mm:ss:ff" at the document's frame rate.
    void FrameToSMPTE(int frame, RV_String& text) const;
    // Parses "h:m:s:f", "m:s:f", "s:f" or "f"; -1 when the text holds no number.
    void SMPTEToFrame(const char* text, int& frame) const;
    static void AICmykToRgb(const float* cmyk, float* rgb);

    // ---- Camera channels (document frames) ----

    AnimVec3 fCameraTrack;    // position, (0, 0, 1.7321) at frame 0
    AnimVal fCameraZoom;      // the field of view is 60 degrees divided by it
    AnimVal fCameraRoll;      // radians about the view axis
    AnimVec2 fCameraPanTilt;  // radians about x, then about y

protected:
    RV_String fCurrentTool;
    int32_t fWidth;  // pixels
    int32_t fHeight;
    int32_t fStartFrame;
    int32_t fEndFrame;  // 0 or less: up to the last key
    float fFps;
    rgb_color fBackCol;
    int32_t fNoiseGrain;
    bool fAllow3D;
    bool fDepthSorted;
    bool fDistanceSorted;
    bool fDepthOfField;
    float fFocusDistance;
    float fFocusRange;
    float fMaxBlurRadius;
    QuroStereoMode fStereoMode;
    float fStereoSeparation;
    bool fExtraSWFFrame;
    std::unique_ptr<QuroRenderStyle> fGlobalRenderStyle;
    RV_Path fSoundtrackPath;  // only read from old files
    RV_ArrayList fStyles;     // owns the M_Style items, in creation order
    RV_ArrayList fLayers;     // owns the QuroLayer items; index 0 is the bottom layer
    bool fCorrupt;
    int32_t fVersion;
    bool fDirty;
    std::vector<RV_String> fSaveNotices;
    std::vector<RV_String> fGatherNotices;  // GatherNotices()
    std::vector<std::string> fDescription;  // Description()
    struct SaveCompanion {
        std::string temporary, target;
        std::function<void()> committed;
    };
    bool fCollectingCompanions = false;         // within Save(comment)
    bool fWriting = false;                      // within Save(stream, comment)
    std::vector<std::string> fTakenSceneFiles;  // TakeSceneFile, for the current write
    std::vector<SaveCompanion> fSaveCompanions;
    RV_String fSaveError;
    RV_String fExportError;
    RV_String fUnfinishedSave;
    int32_t fCurFrame;
    RV_Path fPath;
    RV_String fName;
    QuroLayer* fSelLayer;          // borrows; may be nested
    RV_ArrayList fDrawOrder;       // borrows the top-level layers, drawing order
    RV_ArrayList fSelectedLayers;  // borrows: the secondary selection
    QuroStereoView fCurrentStereoView;
    RV_ArrayList fGatheredNames;  // owns RV_String pairs (source, file name)
    RV_Locker fLock;

    // Views (only compared, never used): the current one and the four slots with their orbits.
    static constexpr int kViewSlots = 4;
    void* fCurView;
    int32_t fViewSlot;  // 0 ... 3
    void* fViews[kViewSlots];
    bool fOutsideViewOn[kViewSlots];
    float fOutsideAngle1[kViewSlots];  // radians about x
    float fOutsideAngle2[kViewSlots];  // radians about y
    float fOutsideDistance[kViewSlots];
    RV_Vector3 fOutsideTarget[kViewSlots];

    // The history: fUndoCount recorded steps, the redo steps above them. fUndoLayers borrows.
    int32_t fUndoCount = 0;
    uint64_t fHistoryChanges = 0;
    uint64_t fRestoredSteps = 0;
    std::vector<std::array<QuroLayer*, kUndoSlots>> fUndoLayers;  // kUndoSteps once used
    std::unique_ptr<RV_MemStream> fUndoStreams[kUndoSteps];       // owns; made on first use
    std::unique_ptr<RV_MemStream> fUndoSwap;                      // owns: the replaced state

private:
    // The end of every read, whole or failed: drawing order, selection, stereo mode, style links.
    void FinishLoad(int selectedIndex, bool haveSelected);
    bool LoadFrameRange(RV_IoStream* s);
    bool LoadKeyword(RV_IoStream* s, const RV_String& word, int& selectedIndex, bool& haveSelected);
    void RecordStep(QuroLayer* const* layers, int count);
    void DropOldestStep();
    void ClearStepSlots(int step);
    void WriteSnapshot(RV_MemStream* stream, int step);
    void RestoreStep(int step);
    // Whether the state step holds is the present state of its layers and the camera.
    bool StepIsPresent(int step);
    // Whether step `other` records a descendant of a layer of step `step`.
    bool StepHoldsDescendant(int other, int step) const;
    void CommonInitialization();
    void ClearGatheredNames();
    void CollectSelected(GroupLayer* group);
    // Export's text with the message the layers pass on (the MTL file, index bases).
    void ExportWith(RV_IoStream* stream, QuroExportType type, RV_Message& message);
    // ExportFile's OBJ and its MTL file, replaced as one set.
    int ExportObjFiles(const char* path);
};

// The document being written by QuroDoc::Save, or null; borrowed.
extern QuroDoc* gFileSaveDoc;
