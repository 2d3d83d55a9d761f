// RV_BaseWidget: the base of every custom-drawn control: draws itself into its layer's image through
// RedrawMe, keeps a copy of the pixels under it so that it can redraw alone, routes its messages to an
// optional target handler, fixes the shared sizes and frame idioms, and holds the one press-tracking
// routine of all pressable widgets. Owns its background copy; borrows its font and target handler.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_view.h"

class RV_Font;
class RV_Graphics;
class RV_Handler;
class RV_ToolTip;

// Sizes follow H, the FontHeight() of RV_App::gRegularFont (11 when there is none), in single
// precision, rounded half away from zero:
//   tiny and small radius round(H / 11), big radius round(2 H / 11), base height round(20 H / 11).
//
// Press tracking (TrackMouse), the state table every pressable widget shares; a disabled widget
// ignores all three steps:
//   step   state before   what happens                                            result
//   down   any            fPressed = true, Redraw(true)                           kPressed
//   move   any            fPressed = bounds contain the point; a button held:
//                         Redraw(true)                                            kMoved
//   up     any            fPressed = false; the caller redraws and sends          kReleasedInside
//                                                                                  / kReleasedOutside
// The widget looks pressed while fPressed is set and a mouse button is held in its view
// (ShowsPressed), so a release always draws it unpressed.
class RV_BaseWidget : public RV_View {
public:
    enum class MouseStep { kDown, kMove, kUp };
    enum class Tracked { kIgnored, kPressed, kMoved, kReleasedInside, kReleasedOutside };

    RV_BaseWidget(bool saveBackground, unsigned int flags);
    ~RV_BaseWidget() override;

    // With a target handler its SendMessage; else a message to this widget's HandleMessage, which
    // climbs the view tree to the layer.
    void SendMessage(int code) override;
    void SendMessage(RV_Message* message) override;
    // The view's resize; a kept background is reallocated to the new size (undefined pixels).
    void OnResize(RV_Point oldSize, RV_Point newSize) override;
    // Copies the layer's pixels under the widget, draws it, then the children's backgrounds.
    void InitBackground() override;
    // Redraws a widget without children; a widget with children is left to them.
    void OnEnable(bool enabled) override;
    // Draws the content in view coordinates; empty in the base.
    virtual void RedrawMe(RV_Graphics* graphics);

    // Kept background, then RedrawMe; with refresh the area reaches the screen at once. Nothing
    // without a drawing context.
    void Redraw(bool refresh);
    void SetHandler(RV_Handler* handler) { fHandler = handler; }
    RV_Handler* Handler() const { return fHandler; }
    void SetFont(RV_Font* font) { fFont = font; }
    RV_Font* Font() const { return fFont; }
    bool KeepsBackground() const { return fSaveBackground; }
    bool IsPressed() const { return fPressed; }

    static int TinyCornerRadius();
    static int SmallCornerRadius();
    static int BigCornerRadius();
    static int BaseWidgetHeight();
    // H as above.
    static int RegularFontHeight();
    // round(value) half away from zero in single precision.
    static int Round(float value);

    // The shared frame: WidgetShadow around r inset by 1 horizontally, then (enabled only) outline
    // around r inset by 1 vertically, both with the radius.
    static void DrawWidgetFrame(RV_Graphics* graphics, RV_Rect r, int radius, bool enabled,
                                const rgb_color& outline);

protected:
    Tracked TrackMouse(MouseStep step, RV_Point where);
    bool ShowsPressed() const { return fPressed && IsMouseDragging(0); }
    // The tooltip of a hovered widget: when no button is held, the widget is in a window, the text is
    // not empty and the point lies over the widget, tip->Go at the point in window coordinates.
    void HoverToolTip(RV_ToolTip* tip, const RV_String& text, RV_Point where);

    RV_Font* fFont;  // borrows; RV_App::gRegularFont at construction
    bool fSaveBackground;
    RV_BaseImage fBackground;  // owns; the widget's size and the layer image's depth
    RV_Handler* fHandler;      // borrows; null: messages climb the view tree
    bool fPressed;             // the press tracked by TrackMouse is over the widget
};
