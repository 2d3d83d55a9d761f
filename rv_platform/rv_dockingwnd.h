// RV_DockingWnd: the small window of a floating palette, whose only layer is a TabbingLayer (a layer
// in which Tab moves the keyboard focus). Owns its layers (and through them the palette view); borrows
// the palette to tell it of the close.
#pragma once

#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"

class RV_DockingView;

class RV_DockingWnd : public RV_Wnd {
public:
    RV_DockingWnd(const char* title, RV_Rect rect, bool resizable, unsigned int type, RV_Wnd* owner,
                  RV_DockingView* view);

    // Hides the window, tells the palette (when still set), then the window's own close.
    void OnClose() override;

    RV_DockingView* View() const { return fView; }
    // Null: closing the window no longer tells the palette.
    void SetView(RV_DockingView* view) { fView = view; }

private:
    RV_DockingView* fView;  // borrows
};

class TabbingLayer : public RV_Layer {
public:
    explicit TabbingLayer(unsigned int flags) : RV_Layer(flags) {}
    bool TabAdvance() override { return true; }
};
