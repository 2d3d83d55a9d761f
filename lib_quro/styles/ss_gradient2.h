// SS_Gradient2 (effect id 9): a multi-stop gradient (linear, radial, reflected or angle) between the
// shape's two effect handles, drawn through a grid of triangles that bends with a parent skeleton;
// it replaces the fill, or with transparency allowed also sets its alpha. SS_Gradient2Dlog edits it
// on an interactive bar of stops. The effect owns its stops and borrows every image it processes; the
// dialog owns its private copy and borrows the document's effect and its controls (in its view tree).
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"
#include "rv_base/rv_stopwatch.h"

#include <memory>
#include <vector>

class RV_PopupMenu;

// One stop: its place along the gradient (0 ... 1) and its colour with alpha.
struct GradientEntry {
    bool fSelected = false;  // the stop chosen in the editor
    AnimVal fPosition;
    AnimColor fColor;
};

class SS_Gradient2 : public M_ShapeStyle {
public:
    enum { kLinear = 0, kRadial = 1, kReflected = 2, kAngle = 3 };

    // Linear, no transparency, white at 0 and black at 1 keyed at frame 0.
    SS_Gradient2();

    int StyleID() const override { return 9; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    int Duration() override;
    bool IsPositionDependent() const override { return true; }
    bool CanDisplayOnCanvas() const override { return true; }
    // Channel 2i is stop i's position, 2i + 1 its colour.
    int CountChannels() override { return 2 * CountEntries(); }
    AnimChannel* GetChannel(int i) override;

    int GradientType() const { return fType; }
    int CountEntries() const { return static_cast<int>(fEntries.size()); }
    // Null when out of range.
    GradientEntry* GetEntry(int i) const;
    // A new stop keyed at frame, appended (the caller sorts); owned by the effect.
    GradientEntry* AddEntry(float position, rgb_color color, int frame);
    // Removes and deletes stop i; nothing when out of range.
    void RemoveEntry(int i);

    // The colour at gradient value x from the stops' current values; out untouched without stops.
    void ValueToColor(float x, RV_ColorVector* out) const;
    // Stable insertion sort by current position.
    void SortEntries();
    void PurgeEntries();
    // Sets every stop's channels to frame and sorts, unless frame is the cached one.
    void SetCurFrame(int frame);

    int fType = kLinear;
    std::vector<std::unique_ptr<GradientEntry>> fEntries;  // sorted at fCachedFrame
    bool fAllowTransparency = false;  // the gradient's alpha also makes the shape transparent
    int fCachedFrame = -1;            // -1: none
};

// The rasteriser's texture callback while a gradient renders: the colour at value u (reduced by 1
// above 1 for the angle type) in 8 bits; v is not used.
rgb_color SS_Gradient2TextureCallback(float u, float v, void* gradient);

// The type menu, the transparency switch, the selected stop's colour and a 256 x 24 bar with the
// stops as markers under it: a press between markers adds a stop, on a marker selects and drags it
// (with Option: a copy of it), a double click opens the colour picker, Delete removes the selected
// stop while three or more are left.
class SS_Gradient2Dlog : public StyleDlog {
public:
    static constexpr int kTypeCode = 8000;  // + type
    static constexpr int kColorCode = 8004;
    static constexpr int kBarWidth = 256;
    static constexpr int kBarHeight = 24;

    SS_Gradient2Dlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                     SS_Gradient2* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    bool ValidateData() override { return true; }
    void ApplyStyle() override;
    void InitBackground() override;
    void HandleMessage(RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;

    // The bar's frame in the dialog's (layer) coordinates.
    RV_Rect BarRect() const;
    // Bar column to gradient value, clamped to 0 ... 1, and back (rounded, clamped to the bar).
    float XToLocation(int x) const;
    int LocationToX(float v) const;
    // The bar, its checkerboard and the markers into the dialog's backing image.
    void DrawGradient();

    int fDragged = -1;      // stop being dragged, -1 when none
    int fLastClicked = -1;  // for double clicks: the stop of the last click and the clicks on it
    int fClickCount = 0;
    RV_Stopwatch fClickTimer;  // seconds since the first click of the series
    SS_Gradient2 fStyleCopy;
    SS_Gradient2* fDocStyle;  // borrows
    RV_PopupMenu* fTypeMenu = nullptr;
    RV_CheckBox* fTransparency = nullptr;
    RV_ColorSwatch* fColor = nullptr;
    RV_PadView* fBar = nullptr;

private:
    // The stop's marker column, and the bar redrawn and shown.
    int MarkerX(int i) const;
    void BarChanged(bool notify);
};
