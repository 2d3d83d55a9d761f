// RV_Wnd: the window event handler, the key code table, the window-level mouse state (capture layer,
// button flags, double clicks), the routing through the layers, palettes' key forwarding, resizing
// and dropped files.
#include "rv_platform/rv_wnd.h"

#include "rv_base/rv_thread.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_messagecodes.h"
#include "rv_platform/rv_view.h"

#include <cstdlib>

namespace {

// Command ids of the three application commands.
constexpr unsigned FourCC(char a, char b, char c, char d)
{
    // The first character lands in the highest byte, so the id does not depend on the machine's
    // byte order: 'abou' is 0x61626F75.
    return static_cast<unsigned>(a) << 24 | static_cast<unsigned>(b) << 16 | static_cast<unsigned>(c) << 8 |
           static_cast<unsigned>(d);
}
constexpr unsigned kAboutCommand = FourCC('a', 'b', 'o', 'u');
constexpr unsigned kPrefsCommand = FourCC('p', 'r', 'e', 'f');
constexpr unsigned kQuitCommand = FourCC('q', 'u', 'i', 't');

constexpr double kDoubleClickSeconds = 0.5;
constexpr int kDoubleClickPixels = 2;
// These two bits must agree with the values RVi_ModifierBits builds, since RouteKey and
// MenuBarTakesKey test the modifiers against them.
constexpr unsigned kCommandBit = 2;
constexpr unsigned kOptionBit = 4;

// A key goes to the top layer. A palette (types 5 and 6) passes it on to its owner as well when,
// after that, none of its views holds the focus, or when it is a command or option shortcut other
// than the editing keys (select all, copy, paste, cut). The layer may remove itself meanwhile.
void RouteKey(RV_Wnd* wnd, int key, unsigned int modifiers, void (RV_Layer::*toLayer)(int, unsigned int),
              void (RV_Wnd::*toOwner)(int, unsigned int))
{
    // The count is taken before the layer sees the key, because the comparison after the call uses
    // it to tell whether a layer went away.
    const int n = wnd->CountLayers();
    if (n == 0)
        return;
    // Ctrl+S (modifiers 2) counts as a shortcut and reaches a palette's owner even while one of
    // its views has the focus. Ctrl+C does not, so a copy in a focused text view is not repeated
    // in the owner.
    const bool shortcut = (modifiers & (kCommandBit | kOptionBit)) && key != 'A' && key != 'C' &&
                          key != 'V' && key != 'X' && key != 'a' && key != 'c' && key != 'v' && key != 'x';
    (wnd->LayerAt(n - 1)->*toLayer)(key, modifiers);
    // The window is still read after the layer has handled the key. During an event this holds
    // because a close asked for by the layer leaves the deletion to the event's end.
    RV_Wnd* owner = wnd->Owner();
    // A count of exactly n - 1 means the key made a layer go, for instance Escape closing a
    // pop-up; that key is used up and the owner does not get it.
    if ((wnd->WindowType() == 5 || wnd->WindowType() == 6) && owner && wnd->CountLayers() != n - 1) {
        // LayerAt(-1) gives null when the stack has become empty, and the key is then forwarded as
        // if no view had the focus.
        RV_Layer* top = wnd->LayerAt(wnd->CountLayers() - 1);
        if (!top || !top->FocusView() || shortcut)
            (owner->*toOwner)(key, modifiers);
    }
}

// A key with Ctrl in the menu layer's window, in a floating window that window owns (a palette,
// or the floating window class of the content library), or in a window that asked to pass them
// (the batch window), goes to the menu bar first, as the menu bar catches command keys before the
// window sees them.
bool MenuBarTakesKey(RV_Wnd* wnd, int key, unsigned int modifiers)
{
    if (!(modifiers & kCommandBit) || !gMenuLayer || !gMenuBar)
        return false;
    RV_Wnd* menuWnd = gMenuLayer->Window();
    const int type = wnd->WindowType();
    const bool palette =
        ((type == 5 || type == 6 || type == 7) && wnd->Owner() == menuWnd) || wnd->PassesMenuShortcuts();
    // The null test matters here: with no menu window, a floating window without an owner would
    // have matched above, as null equals null.
    if (!menuWnd || (wnd != menuWnd && !palette))
        return false;
    // A menu bar that does not implement RVi_ShortcutTaker yields null, and the key then takes the
    // normal way to the window.
    RVi_ShortcutTaker* taker = dynamic_cast<RVi_ShortcutTaker*>(gMenuBar);
    return taker && taker->TakeShortcut(key, modifiers);
}

// The framework's button code of a toolkit button: 1 primary, 2 secondary, 4 middle.
unsigned ButtonCode(const RVi_WindowEvent& event)
{
    // The numbers cross over here: toolkit button 3 becomes code 4 and code 3 is not used. Any
    // number other than 2 and 3 counts as the primary button.
    switch (event.button) {
        case 2:
            return 2;
        case 3:
            return 4;
        default:
            return 1;
    }
}

void RouteMouse(RV_Wnd* wnd, RVi_WindowEvent* event)
{
    RVi_PlatformWindow* platform = wnd->PlatformWindow();
    // A window that is not active ignores all mouse input, releases and wheel turns included.
    if (!platform || !platform->IsActive())
        return;
    // The message lives on the stack for this one event. Layers and views get a pointer to it,
    // which they must not keep after their handler returns.
    RV_Message message;
    const RV_Point where = event->hasWhere ? event->where : RV_Point(0, 0);
    const unsigned button = ButtonCode(*event);
    const unsigned modifiers = event->modifiers;
    message.Set("where", where);
    message.Set("modifiers", static_cast<int>(modifiers));
    if (event->hasPressure) {
        float pressure = event->pressure;
        // Written as a negated comparison so that NaN, which fails every comparison, also becomes
        // 0.
        if (!(pressure >= 0))
            pressure = 0;
        if (pressure > 1)
            pressure = 1;
        message.Set("pressure", pressure);
    }
    switch (event->kind) {
        case RVi_WindowEvent::kMouseDown:
            // While the modal lock count is above zero presses are dropped before any state
            // changes; moves, releases and wheel turns still go through.
            if (wnd->ModalLockCount() > 0)
                return;
            platform->Focus();
            wnd->OnMouseDown(where, button, modifiers, &message);
            // A handler may ask during the press for a release to follow at once. The flag is
            // cleared before the release is sent, so the request serves one press, and the release
            // carries the same point and button.
            if (wnd->IsMouseUpPending()) {
                wnd->SendMouseUpAfterMouseDown(false);
                wnd->OnMouseUp(where, button, modifiers, &message);
            }
            break;
        case RVi_WindowEvent::kMouseUp:
            wnd->OnMouseUp(where, button, modifiers, &message);
            break;
        case RVi_WindowEvent::kMouseMoved:
        case RVi_WindowEvent::kMouseDragged:
            wnd->OnMouseMove(where, modifiers, &message);
            // OnMouseMove clears the window's cursor before it asks the layers. If it is still
            // null afterwards nobody under the mouse wants a cursor of its own, and the arrow has
            // to be put back.
            if (!wnd->Cursor())
                platform->SetCursor(nullptr);
            break;
        case RVi_WindowEvent::kMouseWheel: {
            if (event->wheelAxis != 0 && event->wheelAxis != 1)
                return;
            if (event->wheelDelta == 0)
                return;
            // Just the sign of the delta survives: -3 and -120 both become -1.0, so one event is
            // one step whatever its size.
            const float distance = event->wheelDelta < 0 ? -1.0f : 1.0f;
            message.Set("wheelDistance", distance);
            wnd->OnMouseWheel(distance, where, modifiers, &message);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Key codes and modifiers
// ---------------------------------------------------------------------------------------------

int RVi_TranslateKeyCode(unsigned long character, unsigned functionKeys)
{
    switch (character) {
        case 13:
        case 3:
            return -1;
        case 27:
            return -2;
        case 9:
            return -3;
        case 8:
            return -4;
        case 127:
            return -5;
        case 1:
            return -6;
        case 4:
            return -7;
        case 11:
            return -8;
        case 12:
            return -9;
        case 28:
            return -10;
        case 30:
            return -11;
        case 29:
            return -12;
        case 31:
            return -13;
        case 16:
            // The lowest set bit wins when several keys are held: with functionKeys 0x006 (F2 and
            // F3) the loop stops at i = 1 and returns -21. F12 alone is bit 11 and gives -31.
            for (int i = 0; i < 12; ++i) {
                if (functionKeys & (1u << i))
                    return -20 - i;
            }
            return 16;
        default:
            // The mask keeps the low byte, so a plain character is never negative and cannot
            // collide with the special codes: 0x141 comes out as 65.
            return static_cast<int>(character & 0xFF);
    }
}

unsigned RVi_ModifierBits(bool shift, bool ctrl, bool alt)
{
    // The bits add up freely; shift with option gives 1 | 4 = 5.
    return (shift ? 1u : 0u) | (ctrl ? kCommandBit : 0u) | (alt ? kOptionBit : 0u);
}

// ---------------------------------------------------------------------------------------------
// The event handler
// ---------------------------------------------------------------------------------------------

int RVi_WindowEventHandler(RV_Wnd* wnd, RVi_WindowEvent* event)
{
    if (!event)
        return RVi_kEventNotHandled;
    if (wnd) {
        // The lock comes before the event count, so the count changes under the lock. wnd may be
        // null: a menu-enable event still updates the menus then, and the window-bound cases test
        // for it.
        wnd->Lock(-1);
        wnd->SetEventHandling(true);
    }
    // A case has to set 0 to stop the toolkit's own handling. Mouse and ordinary key events leave
    // this value, so the toolkit goes on with them after the layers have had their turn.
    int result = RVi_kEventNotHandled;
    switch (event->kind) {
        case RVi_WindowEvent::kCommand:
            if (!wnd || !event->hasCommand)
                break;
            if (event->command == kAboutCommand) {
                wnd->SendMessage(kAboutMsg);
                result = 0;
            } else if (event->command == kPrefsCommand) {
                wnd->SendMessage(kPreferencesMsg);
                result = 0;
            } else if (event->command == kQuitCommand) {
                wnd->SendMessage(kQuitMsg);
                result = 0;
            } else if (gMenuLayer && gMenuBar) {
                // Other command ids go to the menu layer as message codes, and the result stays
                // "not handled", unlike the three application commands above.
                gMenuLayer->SendMessage(static_cast<int>(event->command));
            }
            break;
        case RVi_WindowEvent::kMenuEnable:
            if (gMenuLayer)
                gMenuLayer->UpdateMenus();
            break;
        case RVi_WindowEvent::kKeyDown:
        case RVi_WindowEvent::kKeyRepeat:
            if (wnd && event->hasCharacter) {
                const int key = RVi_TranslateKeyCode(event->character, event->functionKeys);
                // A key the menu bar takes is reported as handled and does not reach the layers.
                // Its release is not filtered and still arrives through OnKeyUp.
                if (MenuBarTakesKey(wnd, key, event->modifiers))
                    result = 0;
                else
                    wnd->OnKeyDown(key, event->modifiers);
            }
            break;
        case RVi_WindowEvent::kKeyUp:
            if (wnd && event->hasCharacter)
                wnd->OnKeyUp(RVi_TranslateKeyCode(event->character, event->functionKeys), event->modifiers);
            break;
        case RVi_WindowEvent::kMouseDown:
        case RVi_WindowEvent::kMouseUp:
        case RVi_WindowEvent::kMouseMoved:
        case RVi_WindowEvent::kMouseDragged:
        case RVi_WindowEvent::kMouseWheel:
            if (wnd)
                RouteMouse(wnd, event);
            break;
        case RVi_WindowEvent::kMouseEnter:
            if (wnd)
                wnd->OnMouseEnter();
            break;
        case RVi_WindowEvent::kMouseExit:
            if (wnd)
                wnd->OnMouseExit();
            break;
        case RVi_WindowEvent::kDrawContent:
            if (wnd) {
                // The size check comes first so that the layers have their new frames before they
                // are painted.
                wnd->CheckResize();
                wnd->Redraw(wnd->Bounds());
            }
            break;
        case RVi_WindowEvent::kBoundsChanged:
            if (wnd) {
                wnd->CheckResize();
                wnd->Redraw(wnd->Bounds());
            }
            result = 0;
            break;
        case RVi_WindowEvent::kPressBeside:
            if (wnd && wnd->IsRunningModal())
                wnd->OnPressBeside(event->hasWhere ? event->where : RV_Point(-1, -1), ButtonCode(*event),
                                   event->modifiers);
            result = 0;
            break;
        case RVi_WindowEvent::kActivated:
            if (wnd) {
                // Recorded before the virtual call, so an override of OnActivateWindow that asks
                // for the front window already finds this one.
                wnd->NoteActivated();
                wnd->OnActivateWindow();
            }
            break;
        case RVi_WindowEvent::kClose:
            if (!wnd)
                break;
            if (!wnd->CloseOK()) {
                // A window in its modal run takes its close box as the Escape key, as a desktop user
                // expects: a dialog cancels, an alert gives its cancelling answer, an open pop-up closes.
                if (wnd->IsRunningModal()) {
                    constexpr int kEscapeKey = -2;
                    // The code is the one RVi_TranslateKeyCode gives for Escape. The key-down may
                    // already end the modal run and ask for a close; the release can still be sent
                    // because the deletion waits while this event is counted.
                    wnd->OnKeyDown(kEscapeKey, 0);
                    wnd->OnKeyUp(kEscapeKey, 0);
                }
                // Reported as handled, so the toolkit does not go on to close a window that
                // refused.
                result = 0;
                break;
            }
            wnd->OnClose();
            // The window goes without the frame's last two steps; inside an outer event of the same
            // window (a nested loop) the deletion waits for that event's end.
            wnd->Unlock();
            // With a nested loop the count falls from 2 to 1: the window is marked, and the outer
            // event's SetEventHandling(false) carries out the close. At 0 it is deleted here, and
            // the direct return keeps the end of the function from touching it.
            if (--wnd->fHandlingEvent > 0) {
                wnd->fClosePending = true;
                return RVi_kEventNotHandled;
            }
            delete wnd;
            return RVi_kEventNotHandled;
        case RVi_WindowEvent::kMinimumSize:
            if (wnd) {
                // GetMinMaxSize fills both limits, but the event carries back just the minimum.
                RV_Point minSize, maxSize;
                wnd->GetMinMaxSize(&minSize, &maxSize);
                event->minimumSize = minSize;
            }
            result = 0;
            break;
        case RVi_WindowEvent::kPostedMessage:
            if (wnd && event->message) {
                void* handler = nullptr;
                RV_Handler* receiver = wnd;
                // The stored pointer is cast straight back from void*, with no adjustment of the
                // address. Whoever posts must therefore store it as an RV_Handler*, not as a
                // pointer to a derived class, and the handler must still exist at delivery.
                if (event->message->GetPtr("handler", &handler) && handler)
                    receiver = static_cast<RV_Handler*>(handler);
                receiver->SendMessage(event->message);
            }
            break;
    }
    if (wnd) {
        // The order matters: SetEventHandling(false) may delete the window and its lock with it,
        // so the lock is released first and wnd is not used afterwards.
        wnd->Unlock();
        wnd->SetEventHandling(false);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

bool RV_Wnd::IsMouseDragging(unsigned int button) const
{
    switch (button) {
        case 1:
            return fLeftDown;
        case 2:
            return fRightDown;
        case 4:
            return fMiddleDown;
        default:
            return fLeftDown || fRightDown || fMiddleDown;
    }
}

void RV_Wnd::BeginDrag(RV_Message* message)
{
    // The message is only pointed to and must stay valid until the next release. A new press
    // cancels the drag by clearing the flag, without telling the message's owner.
    fDragging = true;
    fDragMessage = message;
}

void RV_Wnd::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    // A layer's OnMouseDownOutside may hand the press to the window again (a menu closing): that
    // nested call routes the same press, so it neither repeats the owner's notice nor counts as a
    // double click, and the outer call leaves the routing to it.
    const bool nested = fInMouseDown;
    fInMouseDown = true;
    // The count lets an outer call notice that a nested one has already routed the press; see the
    // comparison with "before" below.
    ++fPressCount;
    if (fOwner && !nested) {
        // A click outside everything of the owner: its open pop-ups and edits end.
        const RV_Point outside(-100, -100);
        RV_Message down;
        // The owner runs its own full OnMouseDown, so the notice climbs a whole chain of owners.
        // The far-off point also becomes the owner's last press position, so the next real click
        // there does not pair with an earlier one.
        fOwner->OnMouseDown(outside, 1, 0, &down);
        RV_Message up;
        // The matching release clears the left-button flag that the press set in the owner and
        // lets go of its capture layer; without it the owner would believe a drag was going on.
        fOwner->OnMouseUp(outside, 1, 0, &up);
    }
    fModifiers = modifiers;
    if (!nested) {
        const double now = RVi_GetBackend()->Now();
        // A press at (100, 50) followed 0.3 s later by one at (102, 49) is a double click; at
        // (103, 50) it is not. Since each outer press becomes the new reference, a quick third
        // press counts as a double click too.
        const bool doubleClick = now - fLastDownTime < kDoubleClickSeconds &&
                                 std::abs(where.x - fLastDownPt.x) <= kDoubleClickPixels &&
                                 std::abs(where.y - fLastDownPt.y) <= kDoubleClickPixels;
        if (message)
            message->Set("doubleclick", doubleClick);
        fLastDownTime = now;
        fLastDownPt = where;
    }
    fMousePt = where;
    // Both are reset before routing, since the layer that takes the press may start a drag from
    // within its handler.
    fDragging = false;
    fMouseLayer = nullptr;

    if (fNumLayers > 0) {
        RV_Layer* top = fLayers[fNumLayers - 1];
        RV_Point local = where;
        top->WndToLayer(local);
        // Frames are in window coordinates, so the hit test uses the unconverted point; the
        // converted copy is what the layer receives.
        if (top->Frame().Contains(where)) {
            // The capture is set before the handler runs, so code called from the press already
            // sees this layer as the mouse layer. It then gets the following moves and the
            // release, even outside its frame.
            fMouseLayer = top;
            top->OnMouseDown(local, button, modifiers, message);
        } else {
            // If the top layer hands the press back to the window, fPressCount goes from, say, 7
            // to 8, the loop below does not start, and the press is not delivered twice.
            const unsigned before = fPressCount;
            top->OnMouseDownOutside(local, button, modifiers, message);
            // The top layer may have removed itself (a pop-up closing): search the stack as it is now.
            for (int i = fNumLayers - 1; i >= 0 && fPressCount == before; --i) {
                RV_Layer* layer = fLayers[i];
                if (!layer->Frame().Contains(where))
                    continue;
                fMouseLayer = layer;
                RV_Point inner = where;
                layer->WndToLayer(inner);
                layer->OnMouseDown(inner, button, modifiers, message);
                break;
            }
        }
    }
    // The flags are set after routing, so while a layer handles the press IsMouseDragging does not
    // yet report that button.
    switch (button) {
        case 1:
            fLeftDown = true;
            break;
        case 2:
            fRightDown = true;
            break;
        case 4:
            fMiddleDown = true;
            break;
        default:
            break;
    }
    // A nested call puts back true, so the flag stays up until the outermost press has finished.
    fInMouseDown = nested;
}

void RV_Wnd::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    fModifiers = modifiers;
    fCursor = nullptr;
    fMousePt = where;
    RV_Layer* capture = fMouseLayer;
    // The capture layer hears the move first, wherever the mouse is, and the walk below skips it
    // so that it does not get the same move twice.
    if (capture) {
        RV_Point local = where;
        capture->WndToLayer(local);
        capture->OnMouseMove(local, modifiers, message);
    }
    for (int i = fNumLayers - 1; i >= 0; --i) {
        if (i >= fNumLayers)
            continue;  // layers above went away during the move
        RV_Layer* layer = fLayers[i];
        if (layer != capture) {
            RV_Point local = where;
            layer->WndToLayer(local);
            layer->OnMouseMove(local, modifiers, message);
        }
        // The stack is compared before the layer is touched: its handler may have removed and
        // deleted it. The walk ends at the topmost layer under the mouse, so layers covered at
        // that point hear nothing.
        if (i < fNumLayers && fLayers[i] == layer && layer->Frame().Contains(where))
            break;
    }
    // The view holding the mouse has the last word on the cursor, over anything set during the
    // walk. The field is read again because the handlers may have changed the capture.
    if (fMouseLayer && fMouseLayer->MouseView() && fMouseLayer->MouseView()->Cursor())
        fCursor = fMouseLayer->MouseView()->Cursor();
}

void RV_Wnd::OnPressBeside(RV_Point where, unsigned int button, unsigned int modifiers)
{
    // Unlike OnMouseDown this leaves the mouse position, the button flags and the capture alone
    // and does not search lower layers, so no release has to follow.
    if (fNumLayers <= 0)
        return;
    RV_Layer* top = fLayers[fNumLayers - 1];
    RV_Point local = where;
    top->WndToLayer(local);
    RV_Message message;
    message.Set("where", where);
    message.Set("modifiers", static_cast<int>(modifiers));
    top->OnMouseDownOutside(local, button, modifiers, &message);
}

void RV_Wnd::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    fModifiers = modifiers;
    fMousePt = where;
    switch (button) {
        case 1:
            fLeftDown = false;
            break;
        case 2:
            fRightDown = false;
            break;
        case 4:
            fMiddleDown = false;
            break;
        default:
            break;
    }
    if (fNumLayers > 0) {
        // Without a capture layer, as after a press that hit no layer, the release goes to the top
        // layer even if the point lies outside it.
        RV_Layer* layer = fMouseLayer ? fMouseLayer : fLayers[fNumLayers - 1];
        RV_Point local = where;
        layer->WndToLayer(local);
        layer->OnMouseUp(local, button, modifiers, message);
        fMouseLayer = nullptr;
    }
    // The drop follows the ordinary release. The flag is cleared first, so the receiver may begin
    // a new drag, and the layers are counted again because the release may have removed some. A
    // drop outside the top layer's frame goes nowhere.
    if (fDragging) {
        fDragging = false;
        if (fNumLayers > 0) {
            RV_Layer* top = fLayers[fNumLayers - 1];
            if (top->Frame().Contains(where)) {
                RV_Point local = where;
                top->WndToLayer(local);
                top->OnMessageDrop(fDragMessage, local, modifiers);
            }
        }
    }
}

void RV_Wnd::OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message)
{
    fModifiers = modifiers;
    fCursor = nullptr;
    fMousePt = where;
    // The wheel goes by position alone and ignores the capture layer. Layers above the one under
    // the mouse hear it too, and the walk copes with layers vanishing as in OnMouseMove.
    for (int i = fNumLayers - 1; i >= 0; --i) {
        if (i >= fNumLayers)
            continue;
        RV_Layer* layer = fLayers[i];
        RV_Point local = where;
        layer->WndToLayer(local);
        layer->OnMouseWheel(distance, local, modifiers, message);
        if (i < fNumLayers && fLayers[i] == layer && layer->Frame().Contains(where))
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Keys, drops and resizing
// ---------------------------------------------------------------------------------------------

void RV_Wnd::OnKeyDown(int key, unsigned int modifiers)
{
    fModifiers = modifiers;
    // The second pointer names a virtual function, so an owner that overrides OnKeyDown gets its
    // own version called. An owner that is itself a palette passes the key further up the same
    // way.
    RouteKey(this, key, modifiers, &RV_Layer::OnKeyDown, &RV_Wnd::OnKeyDown);
}

void RV_Wnd::OnKeyUp(int key, unsigned int modifiers)
{
    fModifiers = modifiers;
    RouteKey(this, key, modifiers, &RV_Layer::OnKeyUp, &RV_Wnd::OnKeyUp);
}

void RV_Wnd::OnFileDrop(const char* path, RV_Point where, unsigned int modifiers)
{
    fModifiers = modifiers;
    for (int i = fNumLayers - 1; i >= 0; --i) {
        RV_Layer* layer = fLayers[i];
        // The topmost layer containing the point gets the file and the search ends there; a drop
        // on bare window area is ignored.
        if (!layer->Frame().Contains(where))
            continue;
        RV_Point local = where;
        layer->WndToLayer(local);
        layer->OnFileDrop(path, local, modifiers);
        return;
    }
}

void RV_Wnd::ResizeLayer(RV_Layer* layer, RV_Point oldSize, RV_Point newSize)
{
    const RV_Rect f = RVi_FollowedFrame(layer->Frame(), layer->Flags(), oldSize, newSize);
    // The layer is told while it still has its old shape, so its handler can compare the two
    // sizes; position and size change afterwards, and the background is set up last, for the final
    // size.
    layer->OnResize(layer->Shape(), RV_Point(f.Width(), f.Height()));
    layer->fFrame.OffsetTo(f.left, f.top);
    layer->SetShape(f.Width(), f.Height());
    layer->InitBackground();
}

void RV_Wnd::OnResize(RV_Point oldSize, RV_Point newSize)
{
    for (int i = 0; i < fNumLayers; ++i)
        ResizeLayer(fLayers[i], oldSize, newSize);
    // Painted once after all layers have moved, so no half-arranged state is shown.
    Redraw(Bounds());
}

void RV_Wnd::CheckResize()
{
    // The old value has to be copied first, because Bounds asks the toolkit and can replace the
    // remembered rectangle. Both start at (0, 0), so right and bottom tell the size: a content
    // widened from 800 to 1000 shows as 799 against 999.
    const RV_Rect old = OldBounds();
    const RV_Rect now = Bounds();
    if (old.right != now.right || old.bottom != now.bottom)
        OnResize(RV_Point(old.Width(), old.Height()), RV_Point(now.Width(), now.Height()));
}

void RVi_DragReceiveHandler(RV_Wnd* wnd, const char* const* paths, int count)
{
    if (!wnd || !paths)
        return;
    for (int i = 0; i < count; ++i) {
        if (!paths[i] || !*paths[i])
            continue;
        RVi_DropRecord* record = new RVi_DropRecord;
        record->fWindow = wnd->Serial();
        record->fPath = paths[i];
        // This is a plain call, not a new thread: the files are delivered one after another, each
        // with its own pause, and the record no longer exists when it returns.
        DragDropThread(record);
    }
}

void DragDropThread(RVi_DropRecord* record)
{
    if (!record)
        return;
    RV_Snooze(10);
    // The window is looked up by number after the pause; as numbers are not reused, a window that
    // has gone gives null and the file is dropped silently.
    RV_Wnd* wnd = RV_Wnd::FromSerial(record->fWindow);
    if (wnd && wnd->Lock(-1)) {
        wnd->SetEventHandling(true);
        // The position is read at delivery, not when the files were let go, and no modifier keys
        // are reported.
        RV_Point where = wnd->PlatformWindow() ? wnd->PlatformWindow()->MousePosition() : RV_Point();
        wnd->OnFileDrop(record->fPath, where, 0);
        // Same order as at the end of the event handler: the last step may delete the window, so
        // the lock must be free by then.
        wnd->Unlock();
        wnd->SetEventHandling(false);
    }
    delete record;
}
