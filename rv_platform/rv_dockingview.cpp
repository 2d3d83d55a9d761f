/*
 * Moves a palette view between a dock layer and a floating window of its own. At most one of
 * fDockLayer and fWindow is set, and Dock and Float each leave the old place before entering the
 * new one. Whichever layer holds the view as a child also owns it, so a move takes the view out
 * before the old holder can be destroyed.
 */
#include "rv_platform/rv_dockingview.h"

#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingwnd.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"

namespace {

constexpr unsigned kFollowAll = FOLLOW_LEFT | FOLLOW_TOP | FOLLOW_RIGHT | FOLLOW_BOTTOM;

RV_Message* UserPrefs()
{
    // Without an application there are no preferences; the callers then keep the default size or
    // store nothing.
    return RV_App::gApp ? RV_App::gApp->Prefs() : nullptr;
}

}  // namespace

RV_DockingView::RV_DockingView(const char* title, RV_Rect rect, bool resizable, unsigned int windowType,
                               RV_Wnd* owner, const char* prefName)
    : RV_View(kFollowAll),
      fTitle(title ? title : ""),
      fRect(rect),
      fResizable(resizable),
      fWindowType(windowType),
      fOwner(owner),
      fPrefName(prefName ? prefName : ""),
      fWindow(nullptr),
      fDockLayer(nullptr)
{
    SetLocation(0, 0);
    RV_Point shape(rect.Width(), rect.Height());
    RV_Message* prefs = UserPrefs();
    RV_Point stored;
    // A 200 by 300 rect with a stored shape of 250 by 400 gives a 250 by 400 view; fRect itself
    // keeps the default.
    if (fResizable && !fPrefName.IsEmpty() && prefs && prefs->Get(fPrefName + "_shape", &stored))
        shape = stored;
    SetShape(shape.x, shape.y);
}

void RV_DockingView::HandleMessage(RV_Message* message)
{
    if (fOwner)
        fOwner->HandleMessage(message);
}

void RV_DockingView::OnClose() {}

void RV_DockingView::Undock()
{
    RV_Layer* layer = fDockLayer;
    if (!layer)
        return;
    // Cleared before the calls, so a nested Undock returns at once. The layer hears of it while
    // the view is still its child, and nothing is deleted here.
    fDockLayer = nullptr;
    layer->UndockView(this);
    layer->RemoveChild(this);
}

void RV_DockingView::Dock(RV_Layer* layer, unsigned int flags)
{
    if (!layer)
        return;
    if (RV_DockingWnd* wnd = fWindow) {
        fWindow = nullptr;
        // The view must leave the floating layer before the window closes, or it would be
        // destroyed with that layer. SetView(nullptr) keeps OnClose from being called for a mere
        // move.
        if (RV_Layer* floating = Layer())
            floating->RemoveChild(this);
        wnd->SetView(nullptr);
        wnd->CloseWindow();
    }
    // Docked elsewhere already: the old layer lets go first, so that no layer holds the view twice.
    if (fDockLayer)
        Undock();
    // Only the four follow bits are replaced; other bits in flags are ignored, and other bits in
    // fFlags survive.
    fFlags = (fFlags & ~kFollowAll) | (flags & kFollowAll);
    fDockLayer = layer;
    layer->AddChild(this);
    layer->DockView(this);
    layer->InitBackground();
    layer->Refresh();
}

void RV_DockingView::Float()
{
    if (fWindow)
        return;
    if (RV_Layer* layer = fDockLayer) {
        // The old layer is repainted once the view is out, so that the place it covered shows
        // background again.
        Undock();
        layer->InitBackground();
        layer->Refresh();
    }
    fFlags = (fFlags & ~kFollowAll) | kFollowAll;
    TabbingLayer* tabbing = new TabbingLayer(kFollowAll);
    SetLocation(0, 0);
    const RV_Point size = Shape();
    tabbing->SetShape(size.x, size.y);
    tabbing->AddChild(this);
    RV_Rect content = Bounds();
    // The window takes the view's current size but the corner of the construction rectangle; a
    // stored location, restored below before Show, replaces that corner.
    content.OffsetTo(fRect.left, fRect.top);
    fWindow = new RV_DockingWnd(fTitle, content, fResizable, fWindowType, fOwner, this);
    fWindow->AddLayer(tabbing);
    fWindow->RestoreLocation(fPrefName);
    if (fResizable)
        fWindow->RestoreShape(fPrefName);
    fWindow->Show();
}

void RV_DockingView::CloseWindow()
{
    if (RV_DockingWnd* wnd = fWindow) {
        // The window destroys this view with its layer.
        fWindow = nullptr;
        // This object may be gone when the call returns, so no member is touched after it.
        wnd->CloseWindow();
        return;
    }
    Undock();
}

void RV_DockingView::StoreWindowShape()
{
    if (fWindow) {
        fWindow->StoreWindowShape();
        return;
    }
    const RV_Point size = Shape();
    RV_Message* prefs = UserPrefs();
    if (!fPrefName.IsEmpty() && size.x > 0 && size.y > 0 && prefs)
        prefs->Set(fPrefName + "_shape", size);
}

void RV_DockingView::SetTitle(const char* title)
{
    fTitle = title ? title : "";
    if (fWindow)
        fWindow->SetTitle(fTitle);
}
