// RV_DockingView: the base of the palettes: one view that lives docked in a layer of the main window
// or floating in a small window of its own, with its floating place and size kept in the user
// preferences under its preference name. Owns nothing of its own; borrows its owner window, the
// layer it is docked in and its floating window (which owns the view while it floats).
#pragma once

#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_view.h"

class RV_DockingWnd;
class RV_Layer;
class RV_Wnd;

// Places: nowhere (after construction, or CloseWindow of a docked palette), docked (fDockLayer), or
// floating (fWindow). Preference points: "<prefName>_shape" width and height, "<prefName>_location"
// the floating window's top-left corner (written and read by the window).
class RV_DockingView : public RV_View {
public:
    // At (0, 0), sized to the stored shape when resizable and one is stored, else to rect's size.
    RV_DockingView(const char* title, RV_Rect rect, bool resizable, unsigned int windowType, RV_Wnd* owner,
                   const char* prefName);

    // Every message goes to the owner window.
    void HandleMessage(RV_Message* message) override;
    // Called when the floating window closes; empty here.
    virtual void OnClose();

    const RV_String& Title() const { return fTitle; }
    // Also the floating window's title while it floats.
    void SetTitle(const char* title);
    bool IsDocked() const { return fDockLayer != nullptr; }
    bool IsFloating() const { return fWindow != nullptr; }
    RV_DockingWnd* FloatingWindow() const { return fWindow; }
    RV_Layer* DockLayer() const { return fDockLayer; }
    const RV_String& PrefName() const { return fPrefName; }

    // A floating palette's window closes without OnClose; the view joins layer with the follow flags.
    void Dock(RV_Layer* layer, unsigned int flags);
    // Into a new floating window at the stored place, else at the construction rectangle's corner.
    void Float();
    // Floating: the window closes and destroys the palette (after OnClose). Docked: the view leaves
    // its layer and survives, detached.
    void CloseWindow();
    // Docked: the size goes to "<prefName>_shape" (nothing for an empty size).
    void StoreWindowShape();

private:
    // Takes the view out of its dock layer, telling the layer first.
    void Undock();

    RV_String fTitle;
    RV_Rect fRect;  // default size and floating position (global)
    bool fResizable;
    unsigned int fWindowType;  // of the floating window
    RV_Wnd* fOwner;            // borrows
    RV_String fPrefName;
    RV_DockingWnd* fWindow;  // borrows; the floating window owns this view through its layer
    RV_Layer* fDockLayer;    // borrows
};
