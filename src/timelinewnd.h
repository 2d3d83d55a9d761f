// TimelineWnd: the Timeline palette: the channel rows of the selected layer with their per-frame key
// marks, the frame ruler, the onion strip and the key area, and the key editing operations. Owns its
// row arrays, key images, key menu, tool layouts (children only while shown) and the column image
// under the current-frame line; the other widgets are owned through the view tree; borrows the
// document and the owner window. Also holds the play range and onion settings shared with the main
// layer and the editing views.
#pragma once

#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_dockingview.h"

#include <cstdint>
#include <memory>
#include <vector>

class AnimChannel;
class AudioLayer;
class QuroDoc;
class QuroLayer;
class RV_Graphics;
class RV_Button;
class RV_LayoutView;
class RV_Menu;
class RV_PopupDialog;
class RV_ScrollBar;
class RV_ShortButton;
class RV_TabBar;
class RV_TextControl;
class RV_ToolTip;

// Number of onion-skin slots.
inline constexpr int kOnionSlots = 8;
// A slot value below this is free.
inline constexpr int kFreeOnionSlot = -99999;

extern int gPlayStart;  // first frame of the play range; -1 unset
extern int gPlayEnd;    // last frame of the play range; -1 unset
extern bool gOnionsEnabled;
extern bool gOnionRelative;           // onion frames move with the current frame
extern bool gOnionSelLayer;           // onion skins of the selected layer only
extern int gOnionFrame[kOnionSlots];  // onion frames; -100000 marks a free slot
extern int gMaxOnions;                // slots in use by the drawing (8)
extern bool gChannelOn[150];          // by channel id - 10000: switched on in the timeline settings
extern bool gChannelOnInit;           // gChannelOn was read from the preferences

// Palette coordinates (view coordinates, rectangles inclusive), b = Bounds():
//   name column   x = b.left .. b.left + 27 (icons and names; separator lines at 26 and 27)
//   ToolbarRect   tabs, Delete / Copy / Paste / Onionskins, tool layouts, zoom buttons
//   TimeRect      the frame ruler, fRulerHeight high
//   OnionRect     the onion strip, 16 high
//   KeyframeRect  the key area down to the horizontal scroll bar; rows start fHeaderHeight lower
// Frames: the tick of frame f is at KeyframeRect.left + (f - first + 1) * fFrameWidth; per-row arrays
// are indexed by timeline frame (a layer channel's frame minus the layer's total timing offset; the
// camera rows 10100 to 10103 are not shifted).
//
// Flows:
//   SetDoc -> UpdatePalette -> UpdateChannel (per channel) -> FixupScrollbars
//   SetFrame -> MakeFrameVisible -> DrawMe(playing) -> strip or whole refresh
//   key operations (timelinewnd_keys.cpp) -> channels edited -> Finish -> UpdatePalette, DrawMe
class TimelineWnd : public RV_DockingView {
public:
    static constexpr int kMaxRows = 150;
    static constexpr int kRowHeight = 17;
    static constexpr int kNameColumn = 28;
    static constexpr int kMaxFrame = 1000000;
    static constexpr int kFirstCapacity = 1024;
    static constexpr int kGrowMargin = 48;
    static constexpr int kAllChannelsID = 10021;

    // Mark bits of one row at one frame.
    static constexpr uint8_t kKeyBit = 0x01;
    static constexpr uint8_t kSelectedBit = 0x02;
    static constexpr uint8_t kCopiedBit = 0x04;
    static constexpr uint8_t kCycleBit = 0x08;
    static constexpr uint8_t kReferenceBit = 0x10;
    // fKeyInterp where no key lies.
    static constexpr uint8_t kNoInterp = 255;

    // Modes (fMode).
    enum { kChannelsMode = 1, kGraphMode = 2, kSequencerMode = 3 };

    // Widget codes.
    enum {
        kModeTabsCode = 7001,
        kFrameScrollCode = 7009,
        kRowScrollCode = 7010,
        kZoomOutCode = 7021,
        kZoomInCode = 7022
    };

    struct GraphChannel {
        int id = 0;
        bool shown = false;
        rgb_color color = {255, 255, 255, 255};
    };

    TimelineWnd(RV_Wnd* owner, QuroDoc* doc);
    ~TimelineWnd() override;

    // ---- Virtual operations ----

    // 1006 / 1007 rebuild the rows (1007 keeps the selection), 1009 the selection rows; the scroll
    // bars redraw; zoom steps the frame width; Copy, Paste and Delete run the key operations; the rest
    // goes to the docking view (towards the main window).
    void HandleMessage(RV_Message* message) override;
    void InitBackground() override;
    // Page Up / Down and End step the motion graph; Return focuses the editing view.
    void OnKeyDown(int key, unsigned int modifiers) override;
    // Mouse editing (timelinewnd_mouse.cpp): ruler, onion strip, key selection and drags.
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void OnMouseWheel(float delta, RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnClose() override;

    // ---- Document and frame (timelinewnd.cpp) ----

    void SetDoc(QuroDoc* doc);
    QuroDoc* Doc() const { return fDoc; }
    // playing: a step of playback (the quick redraw and the strip refresh).
    void SetFrame(int frame, bool playing);
    int Frame() const { return fFrame; }
    int PrevFrame() const { return fPrevFrame; }
    int EndFrame() const { return fEndFrame; }
    void UpdatePalette(bool keepSelection);
    void UpdateChannel(int row, AnimChannel* channel);
    void UpdateSelChannels();
    void AddKey(int id);
    bool IsDragging() const { return fMouseDown; }
    bool IsChannelVisible(int row) const;
    int PickChannel(RV_Point p) const;
    int PickFrame(RV_Point p) const;
    // Sequencer rows: p's y already includes fRowScrollOffset. subPos is advanced row by row.
    QuroLayer* PickLayer(RV_Point p);
    QuroLayer* PickSubLayer(RV_Point p, QuroLayer* group, RV_Point* rowTop);
    void VisibleFrameRange(int* first, int* last);
    void MakeFrameVisible(int frame, bool playing);
    // A frame (-1: the current one) entered other than by playback: unless its line already shows
    // in the key area clear of the covers (global rectangles of windows floating over it), the
    // strip scrolls the least, as for a step, or where that would leave the line under a cover,
    // so that it stands in the middle of the widest clear part. Nothing is drawn.
    void ShowFrameClearOf(int frame, const std::vector<RV_Rect>& covers);
    // Where the owner window's floating windows stand on the screen, with room for their title
    // bars and borders.
    std::vector<RV_Rect> FloatingCovers() const;
    void ExpandFrameList(int frames);
    void FixupScrollbars();

    RV_Rect ToolbarRect() const;
    RV_Rect TimeRect() const;
    RV_Rect OnionRect() const;
    RV_Rect KeyframeRect() const;
    RV_Rect ChannelRect() const;

    // ---- Drawing (timelinewnd_draw.cpp) ----

    // quick: playback moved the frame forward; only the ruler strip and the line are repainted.
    void DrawMe(bool quick);
    void DrawStandardMode(RV_image* image, bool quick);
    void DrawCurveKey(RV_Graphics* g, int x, int y, int row, int frame, int offset);
    // Motion Graph (timelinewnd_graph.cpp): reference lines, curves and the active curve's keys.
    void DrawCurveMode(RV_image* image, bool quick);
    // The channel's graph colour (black when unknown); whether its curve is shown.
    bool GetChannelColor(int id, rgb_color* color) const;
    // Sequencer (timelinewnd_seq.cpp): one row per visible layer into the key-area image;
    // fSeqRowCount counts them.
    void DrawSeqMode(RV_image* image, bool quick);
    // One layer's row at the pen's y; the pen moves down past it and any expanded children.
    void DrawSeqLayer(RV_Graphics* g, QuroLayer* layer, RV_Point& pen);
    // The image a Sequencer drag tiles over the moved layer's bar (diagonal stripes, drawn here).
    const RV_BaseImage& MoverImage();
    int SeqRowCount() const { return fSeqRowCount; }
    // The y of a plotted value in a graph image of the height.
    int GraphY(float value, int height) const;
    const RV_image* KeyframeImage(int mode, bool selected) const;
    // Frames between numbered ruler ticks: 6 at width 8, 12 at 4, 24 at 2, 48 at 1.
    static int RulerLabelStep(int frameWidth);
    // The first seconds-grid mark (a frame number, fractional for fractional rates) at or after first.
    static double FirstSecondMark(int first, float fps);
    // The label of a seconds mark: "hh:mm:ss:00" with smpte, else the whole seconds.
    static RV_String SecondsLabel(double mark, float fps, bool smpte);

    // ---- Key editing (timelinewnd_keys.cpp) ----

    void MoveKeys(int from, int to, float delta);
    void ScaleKeys(int handle, int newHandle, int pivot, bool commit);
    void CopyKeys();
    void PasteKeys();
    void DeleteSel();
    void AddNewKey(int row, int frame);
    void SetInterp(int mode, float p1, float p2);
    int SelectedKeysInterpType();
    void SelectedKeysNoiseValues(float& amplitude, float& scale);
    // Gathers each visible row's selected key frames into fSelFrames (the start of a scale drag).
    void GatherSelectedFrames();

    // ---- State read by the drawing, the mouse, the main layer and tests ----

    int Mode() const { return fMode; }
    void SetMode(int mode) { fMode = mode; }
    int FrameWidth() const { return fFrameWidth; }
    void SetFrameWidth(int width);
    int FrameCapacity() const { return fFrameCapacity; }
    int RowCount() const { return fRowCount; }
    const QuroLayerChannel& Row(int row) const { return fRows[row]; }
    int RowKeyCount(int row) const { return fRowKeyCount[row]; }
    // Out of range rows or frames read 0 (marks), 255 (interpolation) and 0 (extents).
    uint8_t KeyMark(int row, int frame) const;
    uint8_t KeyInterp(int row, int frame) const;
    int KeyExtent(int row, int frame) const;
    // Sets or clears bits of one mark (the mouse's selection); out of range does nothing.
    void SetMarkBits(int row, int frame, uint8_t bits, bool on);
    // Every mark of every row keeps only the bits of mask.
    void MaskAllMarks(uint8_t mask);
    int RulerHeight() const { return fRulerHeight; }
    int ToolbarHeight() const { return fToolbarHeight; }
    int HeaderHeight() const { return fHeaderHeight; }
    int OnionStripHeight() const { return fOnionStripHeight; }
    int ScrollBarSize() const { return fScrollBarSize; }
    int RowScrollOffset() const { return fRowScrollOffset; }
    const GraphChannel& GraphEntry(int index) const { return fGraphChannels[index]; }
    float GraphScale() const { return fGraphScale; }
    float GraphCenter() const { return fGraphCenter; }
    int GraphActiveID() const { return fGraphActiveID; }
    void SetGraphActiveID(int id) { fGraphActiveID = id; }
    RV_TextControl* GraphScaleField() const { return fGraphScaleField; }
    RV_TextControl* GraphCenterField() const { return fGraphCenterField; }
    int MenuRow() const { return fMenuRow; }
    int MenuFrame() const { return fMenuFrame; }
    RV_TabBar* ModeTabs() const { return fModeTabs; }
    RV_ScrollBar* FrameScroll() const { return fFrameScroll; }
    RV_ScrollBar* RowScroll() const { return fRowScroll; }
    RV_Menu* KeyMenu() const { return fKeyMenu.get(); }
    const RV_BaseImage& BackImage() const { return fBackImage; }
    RV_PopupDialog* OnionButton() const { return fOnionButton; }

    // ---- Sound levels (timelinewnd_audio.cpp) ----

    bool HasWaveform() const { return fHasWaveform; }
    // The normalised level of a document frame (the loudest 1 / 1.1); 0 out of range.
    float WaveformAt(int frame) const;
    // Rebuilds the per-frame levels: the selected layer's sound alone when it carries one, else the
    // sum of every sound layer; does nothing without a document.
    void UpdateAudioWaveform();
    // Adds one layer's level-weighted sound; nothing without sound data, hidden or silent.
    void UpdateAudioWaveform(AudioLayer* layer);

private:
    // The selected layer's total timing offset, 0 for a camera row (or without a layer).
    int RowShift(int row) const;
    static bool IsCameraRow(int id) { return id >= 10100 && id <= 10103; }
    bool IsMasterRow(int row) const;
    // The row's channel n, or null.
    AnimChannel* RowChannel(int row, int n) const;
    // Every non-null channel of a row of the selected layer, in order.
    std::vector<AnimChannel*> RowChannels(int row) const;
    // Marks the key bit at frame on a row, counting a new key.
    void MarkKey(int row, int frame);
    void BuildWidgets();
    void FillGraphTable();
    // The strip refresh of a playback step, in view coordinates; empty when there is none.
    RV_Rect PlaybackStrip(int first) const;
    // Undo step for the selected layer and the document marked changed.
    void RecordKeyUndo();
    // After a change: the layer re-evaluated, the rows rebuilt and the palette repainted, 1001 and 1000.
    void Finish();
    // The layer evaluated at frame 0 and at the current frame again.
    void Reevaluate();
    void DrawAndRefresh();
    // Sends to the layer holding the palette (docked or floating), else to the palette.
    void SendToLayer(int code);
    // Sets the value at a channel frame from another (or the same) frame, by kind: keys it there.
    static void CopyValue(AnimChannel* channel, int fromFrame, int toFrame);
    // Motion Graph moves: adds delta to the grabbed component of the value at a channel frame.
    void NudgeValue(AnimChannel* channel, int frame, float delta);

    // ---- Mouse and command helpers (timelinewnd_mouse.cpp, timelinewnd_commands.cpp) ----
    // Motion Graph area: top and height; k pixels per value unit (negative).
    void GraphGeometry(int* top, int* height, float* k) const;
    // The row whose id is fGraphActiveID, or -1.
    int ActiveGraphRow() const;
    // The plotted values of a channel at a frame, one per component (booleans 1 or 0); 0 for colours and text.
    static int PlotValues(AnimChannel* channel, int frame, float out[3]);
    // A value as drawn: degrees for angle rows when the timeline uses them.
    float DisplayValue(int row, float v) const;
    void PressRuler(int frame, unsigned button, unsigned modifiers);
    void PressKeyArea(RV_Point p, int frame, unsigned button, unsigned modifiers);
    void StartBand(RV_Point p, unsigned modifiers);
    void EndBand(RV_Point p);
    void ShowKeyMenu(RV_Point p, int row, int frame, bool onKey);
    void ToggleRow(int row);
    void RetargetCycles(int frame);
    void JumpToKey(bool next);
    void SelectAll();
    void ChangeMode();
    void AutoZoom();
    void SetGraphFields();
    RV_Point WindowPoint(RV_Point p) const;

    // ---- Drawing helpers (timelinewnd_draw.cpp) ----
    int TickX(int frame, int first) const;
    void DrawRuler(RV_Graphics* g, int first, int last, bool quickClip);
    void DrawKeyAreaBackground(RV_Graphics* g, int first, int last);
    void DrawSecondsGrid(RV_Graphics* g, int first, int last);
    void DrawChannelColumn();
    void QuickColumn(int first, int last);
    void LoadKeyImages();
    // Tiles the mover image over the rectangle (clipped to it), its pattern starting shift pixels
    // from the rectangle's left edge.
    void TileMover(RV_Graphics* g, RV_Rect r, int shift);

    RV_Wnd* fOwnerWnd;  // borrows
    QuroDoc* fDoc;      // borrows; null disables the palette
    int fFrame;
    int fPrevFrame;  // -1 at construction
    int fEndFrame;
    int fMode;

    // Widgets: children owned through the view tree, except the two tool layouts (owned here, children
    // only while shown), the key menu and the tooltip.
    RV_TabBar* fModeTabs;
    RV_ShortButton* fDeleteButton;
    RV_ShortButton* fCopyButton;
    RV_ShortButton* fPasteButton;
    RV_PopupDialog* fOnionButton;
    std::unique_ptr<RV_LayoutView> fAudioTools;
    RV_ShortButton* fRestartAudioButton;  // borrows: in fAudioTools
    RV_ShortButton* fAudioLevelButton;
    RV_ShortButton* fTrackVideoButton;
    std::unique_ptr<RV_LayoutView> fGraphTools;
    RV_TextControl* fGraphScaleField;  // borrows: in fGraphTools
    RV_TextControl* fGraphCenterField;
    RV_ShortButton* fAutoZoomButton;
    RV_Button* fZoomOutButton;
    RV_Button* fZoomInButton;
    RV_ScrollBar* fFrameScroll;
    RV_ScrollBar* fRowScroll;
    std::unique_ptr<RV_Menu> fKeyMenu;
    std::unique_ptr<RV_ToolTip> fToolTip;

    // Layout sizes (pixels).
    int fScrollBarSize;
    int fToolbarHeight;
    int fRulerHeight;
    int fOnionStripHeight;
    int fHeaderHeight;
    int fFrameWidth;  // pixels per frame: 1, 2, 4 or 8
    int fLayerRowHeight;
    int fSeqRowCount;

    // Rows.
    int fRowCount;
    QuroLayerChannel fRows[kMaxRows];
    int fFrameCapacity;
    std::vector<uint8_t> fKeyMarks[kMaxRows];  // fFrameCapacity entries each
    std::vector<int> fKeyExtent[kMaxRows];
    std::vector<uint8_t> fKeyInterp[kMaxRows];
    int fRowKeyCount[kMaxRows];
    int fSelCount[kMaxRows];
    std::vector<int> fSelFrames[kMaxRows];
    std::vector<float> fWaveform;  // fFrameCapacity entries
    bool fHasWaveform;

    // Motion graph.
    GraphChannel fGraphChannels[kMaxRows];
    int fGraphActiveID;
    float fGraphScale;
    float fGraphCenter;

    // Mouse and drag state (set by the mouse handling; the drawing reads some of it).
    bool fMouseDown;
    bool fScrubbing;
    bool fShiftingLayer;
    bool fDraggingOnion;
    int fOnionIndex;
    bool fBandSelecting;
    RV_Point fBandStart;
    RV_Point fBandEnd;
    bool fDraggingKeys;
    bool fScalingKeys;
    int fScalePivot;
    int fScaleHandle;
    bool fGraphComponentX;
    bool fGraphComponentZ;
    bool fDraggingCycle;
    int fCycleKeyFrame;
    bool fDraggingLayer;
    bool fLayerUndoPending;
    QuroLayer* fDragLayer;  // borrows
    bool fKeyUndoPending;
    int fDragFrame;
    int fDownFrame;
    int fMenuRow;
    int fMenuFrame;
    int fRowScrollOffset;

    // Images: 9 kinds x (normal, selected), drawn at construction; the zoom buttons' faces.
    RV_BaseImage fKeyImages[18];
    RV_BaseImage fZoomImages[2];
    RV_BaseImage fMoverImage;  // drawn on first use
    // The key-area column under the current-frame line (1 x key area height, 32 bits).
    RV_BaseImage fBackImage;

public:
    // Test and mouse access to the drag flags the key operations read.
    void SetKeyUndoPending(bool pending) { fKeyUndoPending = pending; }
    void SetGraphComponents(bool x, bool z)
    {
        fGraphComponentX = x;
        fGraphComponentZ = z;
    }
};
