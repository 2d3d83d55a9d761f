// MainLayer: the content layer of the main document window: the tool options bar, the status bar,
// the control bar with the playback controls, the viewport bar, the paths check box and the display
// quality button, one to four editing views and the palettes docked into it. Owns its bars, controls
// and views through the layer's view tree; borrows the document, the current tool (owned by the
// script manager) and the docked palettes (owned by the window's palette pointers).
#pragma once

#include "rv_base/rv_memstream.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_platform/rv_eventstopwatch.h"
#include "rv_platform/rv_layer.h"

#include <cstddef>
#include <memory>
#include <vector>

class CtrlView;
class QuroDoc;
class QuroView;
class QuroWnd;
class RV_Button;
class RV_CheckBox;
class RV_DockingView;
class RV_LayoutView;
class RV_Menu;
class RV_MenuBar;
class RV_PopupDialog;
class RV_SoundMixer;
class RV_StaticPicture;
class RV_TextControl;
class RV_ToolBar;
class StatusBar;
class ToolScript;
class ToolWnd;

// Layout, in layer coordinates (rectangles inclusive). L is the bold small font's line-to-line
// height; every docked palette hangs under a title bar L + 3 high, so its top lies L + 4 below the
// edge it hangs from. T is the bottom of the status bar when it is on top, else of the top bar; B is
// the layer's bottom with the status bar on top, else the status bar's top.
//
//   menu bar       (0, 0), full width (the platform has no menu bar outside the window)
//   top bar        directly below the menu bar, full width, button height + 8
//   status bar     below the top bar or at the foot, regular line height * 5/4
//   control bar    directly above B, or above the docked timeline's title bar
//   tools          (0, T + L + 4)                      style, layers   right column, Wc wide
//   timeline       (0, B - height), beside the layers column
//   views          the viewport area: T + 1 .. control bar top - 1, between the columns; neighbouring
//                  views 5 pixels apart, split at left + W/2 - 2 (and top + H/2 - 2)
//
// Splitter drags (fDragMode): 1 the vertical split between views, 2 the horizontal one, 4 the top
// of the docked timeline, 8 the left edge of the right column. A view never gets narrower or lower
// than 64 pixels on the right or bottom side of a split.
class MainLayer : public RV_Layer {
public:
    static constexpr int kMinViewSize = 64;
    static constexpr int kViewGap = 5;

    // Everything of the layout with the window's bounds; no view and no document yet.
    explicit MainLayer(RV_Rect bounds);
    ~MainLayer() override;

    // ---- The layer's operations ----

    // The command dispatch (mainlayer_commands.cpp): content items, menu scripts, button tools,
    // tool widgets, then the Edit, Draw, Bone, Animation, View, viewport, tool and notification
    // codes; the rest goes on to the window.
    void HandleMessage(RV_Message* message) override;
    // The children follow their edges, the playback controls are centred again, and split views
    // keep at least 64 pixels on their right and bottom sides.
    void OnResize(RV_Point oldSize, RV_Point newSize) override;
    // Both lay out every docked palette again (the argument is not used).
    void DockView(RV_DockingView* view) override;
    void UndockView(RV_DockingView* view) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    // Window background, splitter strip, view frames and the palettes' title bars, then the children.
    void InitBackground() override;
    bool TabAdvance() override { return true; }
    // Keys (mainlayer_tools.cpp): playback keys, tool shortcuts, line width, timeline keys, the
    // special keys, then the current tool and the layer base.
    void OnKeyDown(int key, unsigned int modifiers) override;
    // The space bar's tap (play) or hold (one space key for the tool); other keys to the layer base.
    void OnKeyUp(int key, unsigned int modifiers) override;
    // An open, or an import by the file's kind; the point and modifiers are not used.
    void OnFileDrop(const char* path, RV_Point where, unsigned int modifiers) override;
    // Enables and checks the items of the bar by the document's state.
    void UpdateMenus() override;

    // ---- Document and tool ----

    QuroDoc* Doc() const { return fDoc; }
    ToolScript* CurTool() const { return fCurTool; }
    // Makes the tool current in every view, names it in the document and fills the top bar with
    // its options; null deactivates. In beginner mode other than beginner tools are refused.
    void ActivateTool(ToolScript* tool);
    // The first tool of the current list with the script name, chosen as a shortcut chooses it.
    void ActivateToolByName(const char* name);
    // Recomputes the current tool list; the palette and the current tool follow a change.
    void UpdateRelevantTools();
    // Says in the status bar why a tool that cannot be used at this frame is refused, and how to
    // change that; nothing for a tool that is usable.
    void ExplainDisabledTool(ToolScript* tool);
    // A tool changed the current layer's channels or keys: the timeline rebuilds its rows, keeping
    // its key selection.
    void ChannelsChanged();
    // During playback: inserts the selected layer's action whose performance key is key.
    bool ProcessPerformanceKey(int key, unsigned int modifiers);
    bool IsCopyable();
    bool IsPasteable();
    // Both act on a bone layer away from frame 0 (mainlayer_commands.cpp).
    void KeyframeBone(bool selectedOnly);
    void ResetBone(bool selectedOnly);
    // Attaches the document: one viewport, controls enabled, 1006 and 1004 sent.
    void OnFileOpen(QuroDoc* doc);
    // Detaches the document: status texts cleared, the views deleted, controls disabled, 1000 sent.
    void OnFileClose();
    void OnLayerChange();
    // The enabled state and values of the controls.
    void Disenable();
    void RedrawEditViews();
    // What was drawn goes to the screen now, ahead of the toolkit's lower-priority repaint.
    void PresentNow();

    // ---- Menus (mainlayer_menus.cpp) ----

    // label is localised; its last character is the shortcut (a space: none), except for a label
    // of one character. modifiers 0 Ctrl, 1 Ctrl+Shift, 4 Ctrl+Alt.
    static void AddMenuItem(RV_Menu* menu, const char* label, int code, unsigned int modifiers);
    void BuildScriptMenu(RV_Menu* menu);
    // Adds the documents and media under folder (sub-folders as sub-menus) as items 11000 and up.
    void BuildContentMenu(RV_Menu* menu, const char* folder);
    void UpdateRecentFilesMenu();
    RV_MenuBar* GetMenuBar() const { return fMenuBar; }
    RV_Menu* RecentMenu() const { return fRecentMenu; }
    int CountContentItems() const { return static_cast<int>(fContentPaths.size()); }
    const RV_Path& ContentPath(int n) const { return fContentPaths[n]; }

    // ---- Layout (mainlayer_layout.cpp) ----

    RV_Rect ViewportBounds() const;
    // Replaces the views by count (1 to 4) new ones over the viewport area.
    void CreateViewports(int count);
    int MaxTimelineHeight() const;
    // The room the control bar's parts need side by side: playback controls, display quality
    // button, viewport bar, paths box and picture, plus 40.
    int ControlsMinWidth() const;
    // The splitter strip left of the right column, or a rectangle no point of the layer hits.
    RV_Rect LayerResizeBounds() const;
    void RepositionPlaybackControls();
    // The current view's flags, or the application's without a view.
    int QualityFlags() const;
    // Into the current view (or the application without one); with one viewport also into the
    // application's flags.
    void SetQualityFlags(int flags);

    int ViewportCount() const { return fViewportCount; }
    QuroView* View(int index) const { return index >= 0 && index < 4 ? fViews[index] : nullptr; }
    QuroView* CurView() const { return fCurView; }
    // A frame key pressed while a tool's drag is held waits for the release: the drag keys the
    // frame it began on, whole. The view's release runs the waiting keys in order.
    bool HoldsToolDrag() const;
    void RunFrameKeysAfterDrag();
    CtrlView* ToolOptionsBar() const { return fToolOptionsBar; }
    CtrlView* ControlBar() const { return fControlBar; }
    StatusBar* GetStatusBar() const { return fStatusBar; }
    RV_PopupDialog* DisplayQualityButton() const { return fDisplayQualityButton; }
    RV_CheckBox* PathsCheckBox() const { return fPathsCheckBox; }
    RV_StaticPicture* PathsPicture() const { return fPathsPicture; }
    RV_ToolBar* ViewportBar() const { return fViewportBar; }
    RV_LayoutView* PlaybackControls() const { return fPlaybackControls; }
    RV_TextControl* FrameField() const { return fFrameField; }
    RV_TextControl* EndFrameField() const { return fEndFrameField; }
    bool IsDragging() const { return fDragging; }
    int DragMode() const { return fDragMode; }
    bool IsPlaying() const { return fPlaying; }
    bool SpaceTap() const { return fSpaceTap; }
    const RVi_EventStopwatch& SpaceWatch() const { return fSpaceWatch; }
    RV_MemStream* PointClipboard(bool alternate)
    {
        return alternate ? &fAltPointClipboard : &fPointClipboard;
    }
    RV_MemStream* BoneClipboard() { return &fBoneClipboard; }

    // L: the bold small font's line-to-line height (0 without the font).
    static int PaletteTitleLine();

    // ---- Playback, sound and preview (mainlayer_playback.cpp) ----

    // The mixer, made on first use unless playback is stopping (then null while none exists).
    RV_SoundMixer* SoundMixer();
    // The mixer's tracks rebuilt from the document's audio layers.
    void UpdateSoundMixer();
    // Stops playback and takes every track off the mixer (none is made when there is none).
    void StopPlaybackAndEmptyMixer();
    // Track levels, stereo positions and start offsets for a frame; true when an offset changed.
    bool UpdateAudioLevels(int frame);
    // Renders a half-size movie of the play range into a new temporary file and opens it.
    void AnimationPreview();
    unsigned int PlayTimer() const { return fPlayTimer; }
    float PlayTimerPeriod() const { return fPlayTimerPeriod; }
    float MeasuredFps() const { return fMeasuredFps; }
    // What a playback tick decided, on the playback's own watch (since Play or the last loop).
    struct PlaybackTickRecord {
        int frame = 0;         // the frame shown
        int slot = -1;         // its slot on the watch (slot n begins n / fps s after the watch's
                               // start); -1 where the sound or the recording window chose the frame
        int watchFrame = 0;    // the frame shown when the watch started (slot 0)
        double chosen = 0;     // seconds on the watch when the tick chose the frame
        double presented = 0;  // seconds on the watch once the frame was on the screen
    };
    // The ticks since Play that showed a frame, oldest first: the last kPlaybackRecordLength.
    std::vector<PlaybackTickRecord> PlaybackRecord() const;
    static constexpr size_t kPlaybackRecordLength = 512;

    // ---- Read by the editing views ----

    // The space bar is held: the views' presses navigate instead of reaching the tool.
    bool IsSpaceHeld() const { return fSpaceTap; }
    void SetSpaceHeld(bool held) { fSpaceTap = held; }

private:
    // The palette of the window's slot while it exists and is docked in this layer, else null.
    RV_DockingView* DockedTools() const;
    RV_DockingView* DockedLayers() const;
    RV_DockingView* DockedTimeline() const;
    RV_DockingView* DockedStyle() const;
    RV_DockingView* DockedHere(RV_DockingView* palette) const;
    QuroWnd* MainWindow() const;
    ToolWnd* Tools() const;
    RV_DockingView* TimelinePalette() const;

    // ---- mainlayer_menus.cpp ----
    void BuildMenus();
    // Sends the content item's import code with its path to the window.
    void ChooseContentItem(int n);

    // ---- mainlayer_tools.cpp ----
    // A tool of the current list chosen by code or shortcut: a button tool runs through the main
    // layer, another goes to the tools palette or becomes current.
    void ChooseTool(int index, ToolScript* tool);
    void ReloadScripts();
    // 3008 Reset Tool, 3009 Reset All Tools, 3010 beginner mode.
    void ToolCommand(int code);
    // The current tool receives the key with the current view; 1006 follows.
    void SendKeyToTool(int key, unsigned int modifiers);
    void ChooseToolByShortcut(int key);
    bool SpecialKey(int key, unsigned int modifiers, RV_DockingView* timeline);

    // ---- mainlayer_playback.cpp ----
    // The playback, frame field and sound codes; false for any other code.
    bool PlaybackCommand(RV_Message* message);
    // Its parts: play, stop and the tick; the stepping buttons; the two frame fields; the audio
    // commands and the preview. Each is false for a code it does not handle.
    bool PlayStopCommand(int code);
    bool SteppingCommand(int code);
    bool FrameFieldCommand(int code);
    bool SoundCommand(int code);
    void StartPlayback();
    void StopPlayback();
    void PlaybackTick();
    // The tick's frame slot has come on the clock since Play; a tick before it shows nothing.
    bool NextSlotDue(float fps) const;
    // The frame a tick shows at the watch's time now: the next slot's, past the slots already lost
    // when frames may be skipped, or the sound's while the mixer plays; synced tells which.
    int NextPlaybackFrame(int f0, float fps, double now, bool skipping, bool* synced);
    // Adds the tick's decision to the playback record (a ring of kPlaybackRecordLength).
    void RecordPlaybackTick(const PlaybackTickRecord& tick);
    // The document's end frame taken into the control bar's "of N" field: every road that changes
    // the end frame reaches it through 1000.
    void ShowEndFrame();
    // Stops playback, sets the frame, sends 1004 and, when asked, redraws the palettes in full.
    void StepTo(int frame, bool fullRedraw);
    void FullPaletteRedraw();
    // The timeline told the frame of a 1004, and the scrub sound while stopped.
    void FrameChangedPlayback(int frame);
    // The selected layer's current action, or false (the main timeline).
    bool EditsAction() const;

    // ---- mainlayer_commands.cpp ----
    // The preferences dialog, at the tab the message names; the status bar follows its setting.
    void OpenPreferences(RV_Message* message);
    void CopyPoints(RV_Message* message, bool cut);
    void Paste(RV_Message* message);
    void SelectCommand(int code);
    void DrawCommand(int code, class M_Mesh* mesh);
    // 3150: the Insert Text dialog; on OK the text's shapes go into mesh at the current frame.
    void InsertText(class M_Mesh* mesh);
    void BoneCommand(int code);
    void AnimationCommand(int code);
    void ViewCommand(int code);
    void FrameChanged();
    // Records an undo step of layer and marks the document changed.
    void RecordUndo(class QuroLayer* layer);
    // The selected layer's frame set to 0 and back, so everything it derives is recomputed.
    void RecomputeFrame();
    template <typename Act>
    void ForEachPosedBone(bool selectedOnly, Act act);

    int TopEdge() const;     // T
    int BottomEdge() const;  // B for a layer of the given height
    int BottomEdge(int layerHeight) const;
    // The viewport area for a layer of the given size.
    RV_Rect ViewportArea(RV_Point layerSize) const;
    // Centres the playback controls under r, clear of the viewport bar.
    void PlaceControlsUnder(RV_Rect r);
    // Places the views on either side of a split at s (mode bit 1: columns, 2: rows) inside r.
    void PlaceSplit(int mode, int s, RV_Rect r);
    // The minimum split position rule: left + 62 when the far side would be under 64 pixels wide.
    static int SplitForMinimum(int low, int high);
    // What a point over the views or splitters starts: a drag mode, 0 for none.
    int DragModeAt(RV_Point where) const;
    void SetDragCursor(RV_Point where);
    void BuildControlBar();
    void DeleteViews();

    QuroDoc* fDoc;  // borrows; null without a document
    bool fUsesPhysics;
    int fEndFrame;                          // 1 without a document
    RV_MenuBar* fMenuBar;                   // borrows: in the view tree; null until the menus exist
    RV_Menu* fRecentMenu;                   // borrows; null until the menus exist
    StatusBar* fStatusBar;                  // borrows: in the view tree
    CtrlView* fControlBar;                  // borrows: in the view tree
    RV_Button* fLibraryButton;              // borrows: in the top bar
    RV_Button* fWizardButton;               // borrows: in the top bar
    RV_PopupDialog* fDisplayQualityButton;  // borrows: in the control bar; owns the popup
    RV_CheckBox* fPathsCheckBox;
    RV_StaticPicture* fPathsPicture;
    RV_ToolBar* fViewportBar;
    RV_LayoutView* fPlaybackControls;
    RV_Button* fPrevKeyButton;
    RV_Button* fRewindButton;
    RV_Button* fStepBackButton;
    RV_Button* fPlayButton;
    RV_Button* fStepForwardButton;
    RV_Button* fForwardButton;
    RV_Button* fNextKeyButton;
    RV_Button* fMuteButton;
    RV_TextControl* fFrameField;
    RV_TextControl* fEndFrameField;
    CtrlView* fToolOptionsBar;  // borrows: in the view tree
    int fViewportCount;         // 1 to 4
    QuroView* fViews[4];        // borrows: in the view tree; empty slots null
    QuroView* fCurView;         // one of fViews, or null
    ToolScript* fCurTool;       // borrows; null when none
    bool fDragging;
    int fDragMode;
    RV_Point fLastMouse;  // layer coordinates
    bool fSWFOptimized;
    RV_MemStream fPointClipboard;     // copied points (a mesh saved as text); closed until a copy
    RV_MemStream fAltPointClipboard;  // the "alternate" copies of scripts
    RV_MemStream fBoneClipboard;      // copied bones (a skeleton saved as text)
    std::vector<int> fContentCodes;   // 11000 + n; at most 8999 items
    std::vector<RV_Path> fContentPaths;
    bool fSpaceTap;                  // the space bar went down; its release is awaited
    RVi_EventStopwatch fSpaceWatch;  // times the press of the space bar (event clock)
    bool fPlaying;
    std::vector<int> fFrameKeysAfterDrag;  // the codes of frame keys a held drag keeps waiting
    int fLastFrame;                        // frame of the previous 1004
    float fMeasuredFps;
    bool fCursorSet;  // the layer set a resize cursor on the window

    // Playback (mainlayer_playback.cpp).
    struct SoundMixerDeleter {
        void operator()(RV_SoundMixer* mixer) const;
    };
    bool fStopping = false;         // playback is stopping: the mixer is not rebuilt
    unsigned int fPlayTimer = 0;    // the window timer sending 1108, 0 none
    float fPlayTimerPeriod = 0;     // seconds
    RVi_EventStopwatch fPlayWatch;  // since playback (or the last loop) started, event clock
    int fFramesPlayed = 0;          // frame slots passed since the watch started, shown or skipped
    int fFramesShown = 0;           // frames shown since the watch started, its first one not counted
    int fSkipAhead = 0;             // slots lost to slow drawing, skipped by the tick
    int fActionEnd = 1;             // the current action's last frame while one is edited
    int fWatchFrame = 0;            // the frame shown when the watch started
    std::vector<PlaybackTickRecord> fPlaybackRecord;  // a ring, its oldest at fPlaybackRecordNext when full
    size_t fPlaybackRecordNext = 0;
    std::unique_ptr<RV_SoundMixer, SoundMixerDeleter> fSoundMixer;
};
