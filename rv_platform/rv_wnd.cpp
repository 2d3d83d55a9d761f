// RV_Wnd: construction and destruction, geometry, layers, the modal loop, the lock and the registry
// of live windows. Events are in rv_wnd_events.cpp, timers, clipboard and posting in rv_wnd_timers.cpp.
#include "rv_platform/rv_wnd.h"

#include "rv_base/rv_thread.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_cursor.h"
#include "rv_platform/rv_dc.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_screen.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

bool RV_ForceImmediateRedraw = false;

namespace {

// Live windows by serial, so that work queued for a window (posted messages, redraw requests,
// dropped files) finds out whether it still exists. Posting threads read it; the main thread changes it.
std::mutex gRegistryMutex;
std::unordered_map<uint64_t, RV_Wnd*>& Registry()
{
    static std::unordered_map<uint64_t, RV_Wnd*> registry;
    return registry;
}
std::atomic<uint64_t> gNextSerial{1};

// The windows whose DoModal runs, innermost last (main thread): a loop that ends on top of an outer
// window that was ended meanwhile passes the end on.
std::vector<RV_Wnd*> gModalStack;

// The serial of the window activated last; 0 before any (main thread).
uint64_t gFrontSerial = 0;

// Toolkit coordinates are 16-bit on the original platform; sizes and places are kept in that range.
int Cut16(int v)
{
    return std::clamp(v, -32768, 32767);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------------------------

RV_Wnd::RV_Wnd(const char* title, RV_Rect content, bool resizable, unsigned int type, RV_Wnd* owner)
    : fStopModal(false),
      fCloseAfterModal(false),
      fRunningModal(false),
      fModalResult(0),
      fOwner(owner),
      fFirstShow(true),
      fWindowType(type == 1 && RV_App::gApp ? 0 : type),
      fResizable(resizable),
      fHandlingEvent(0),
      fClosePending(false),
      fPlatformWindow(nullptr),
      fNumLayers(0),
      fLayers{},
      fMouseLayer(nullptr),
      fMouseInside(true),
      fLeftDown(false),
      fMiddleDown(false),
      fRightDown(false),
      fInMouseDown(false),
      fPressCount(0),
      fMouseUpPending(false),
      fMousePt(0, 0),
      fLastDownPt(0, 0),
      fLastDownTime(-1e9),
      fModifiers(0),
      fCursor(nullptr),
      fDragging(false),
      fDragMessage(nullptr),
      fModalLockCount(0),
      fLock(RV_CreateMutex("Window Lock")),
      fSerial(gNextSerial.fetch_add(1))
{
    {
        std::lock_guard<std::mutex> guard(gRegistryMutex);
        Registry()[fSerial] = this;
    }
    content.Normalize();
    RVi_WindowParams params;
    params.title = title ? title : "";
    params.content =
        RV_Rect(Cut16(content.left), Cut16(content.top), Cut16(content.right), Cut16(content.bottom));
    params.resizable = resizable;
    params.type = fWindowType;
    params.owner = owner ? owner->fPlatformWindow : nullptr;
    fPlatformWindow = RVi_GetBackend()->CreateWindow(this, params);
    fFirstShow = true;
    // The first resize check compares with the size the window was made with.
    Bounds();
    // Documents handed over before any window existed may open in this one.
    RVi_GetBackend()->DocumentsMayOpen();
}

RV_Wnd::~RV_Wnd()
{
    for (;;) {
        RV_WndTimer* first = static_cast<RV_WndTimer*>(fTimers[0]);
        if (!first)
            break;
        const unsigned id = first->fID;
        KillTimer(id);
        if (fTimers[0] == first)  // KillTimer(0) of a broken record: drop it anyway
            delete static_cast<RV_WndTimer*>(fTimers.RemoveAt(0));
    }
    DestroyLayers();
    PlatformDestructor();
    delete fPlatformWindow;
    fPlatformWindow = nullptr;
    RV_DestroyMutex(fLock);
}

void RV_Wnd::PlatformDestructor()
{
    {
        std::lock_guard<std::mutex> guard(gRegistryMutex);
        Registry().erase(fSerial);
    }
    // Backend timers of this window (a timer record whose window timer was never killed).
    for (int i = gTimerList.Count() - 1; i >= 0; --i) {
        RVi_PlatformTimer* record = static_cast<RVi_PlatformTimer*>(gTimerList[i]);
        if (record && record->fWindow == this)
            PlatformKillTimer(record->fID);
    }
    if (fPlatformWindow && fPlatformWindow->Wnd()) {
        RV_Message* prefs = RV_App::gApp ? RV_App::gApp->Prefs() : nullptr;
        const RV_Rect b = Bounds();
        if (prefs && !fLocationName.IsEmpty()) {
            // The frame's corner, as the window manager reports it: where the window reopens.
            const RV_Rect frame = fPlatformWindow->FrameRect();
            prefs->Set(fLocationName + "_location", RV_Point(frame.left, frame.top));
        }
        if (prefs && !fShapeName.IsEmpty() && b.Width() > 0 && b.Height() > 0)
            prefs->Set(fShapeName + "_shape", RV_Point(b.Width(), b.Height()));
        fPlatformWindow->Detach();
    }
    if (gTimerWindow == this)
        gTimerWindow = nullptr;
}

RV_Wnd* RV_Wnd::FromSerial(uint64_t serial)
{
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    auto found = Registry().find(serial);
    return found == Registry().end() ? nullptr : found->second;
}

RV_Wnd* RV_Wnd::FrontWindow()
{
    if (RV_Wnd* front = FromSerial(gFrontSerial))
        return front;
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    RV_Wnd* oldest = nullptr;
    for (const auto& entry : Registry()) {
        if (!oldest || entry.first < oldest->fSerial)
            oldest = entry.second;
    }
    return oldest;
}

bool RV_Wnd::ModalLoopRunning()
{
    return !gModalStack.empty() || RVi_GetBackend()->NativeDialogRunning();
}

void RV_Wnd::NoteActivated()
{
    gFrontSerial = fSerial;
}

void RV_Wnd::CloseWindow()
{
    OnClose();
    DestroyLayers();
    if (fHandlingEvent > 0) {
        fClosePending = true;
        return;
    }
    PlatformDestructor();
    delete fPlatformWindow;
    fPlatformWindow = nullptr;
    delete this;
}

void RV_Wnd::SetEventHandling(bool on)
{
    if (on) {
        ++fHandlingEvent;
        return;
    }
    if (fHandlingEvent > 0)
        --fHandlingEvent;
    if (fHandlingEvent == 0 && fClosePending) {
        fClosePending = false;
        CloseWindow();
    }
}

// ---------------------------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------------------------

void RV_Wnd::HandleMessage(RV_Message* message)
{
    if (fOwner) {
        fOwner->HandleMessage(message);
        return;
    }
    RV_App* app = RV_App::gApp;
    if (app && app->Lock(-1)) {
        app->HandleMessage(message);
        app->Unlock();
    }
}

void RV_Wnd::OnCreate() {}

bool RV_Wnd::CloseOK()
{
    for (int i = fNumLayers - 1; i >= 1; --i) {
        if (fLayers[i]->IsModal())
            return false;
    }
    return !fRunningModal;
}

void RV_Wnd::OnClose() {}

void RV_Wnd::GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize)
{
    if (minSize)
        minSize->Set(64, 8);
    if (maxSize)
        maxSize->Set(8192, 8192);
}

void RV_Wnd::OnActivateWindow() {}

void RV_Wnd::DoLayout()
{
    if (fNumLayers != 1)
        return;
    fLayers[0]->DoLayout();
    const RV_Rect frame = fLayers[0]->Frame();
    SetShape(frame.Width(), frame.Height());
}

// ---------------------------------------------------------------------------------------------
// Geometry and appearance
// ---------------------------------------------------------------------------------------------

void RV_Wnd::Show()
{
    if (!fPlatformWindow)
        return;
    if (fFirstShow) {
        fFirstShow = false;
        RV_Message* prefs = RV_App::gApp ? RV_App::gApp->Prefs() : nullptr;
        RV_Point p;
        if (prefs && !fLocationName.IsEmpty() && prefs->Get(fLocationName + "_location", &p))
            fPlatformWindow->MoveFrame(Cut16(p.x), Cut16(p.y));
        if (prefs && !fShapeName.IsEmpty() && prefs->Get(fShapeName + "_shape", &p))
            SetShape(p.x, p.y);
        Lock(-1);
        OnCreate();
        Unlock();
    }
    // Move a window that reaches past the screen fully onto it (the screen's right and bottom lie
    // one past its last pixel); one larger than the screen keeps its top-left corner on it.
    const RV_Rect s = RV_Screen::Bounds();
    const RV_Rect f = fPlatformWindow->FrameRect();
    int left = f.left, top = f.top;
    if (f.right > s.right - 1)
        left -= f.right - (s.right - 1);
    if (f.bottom > s.bottom - 1)
        top -= f.bottom - (s.bottom - 1);
    left = std::max(left, static_cast<int>(s.left));
    top = std::max(top, static_cast<int>(s.top));
    if (left != f.left || top != f.top)
        fPlatformWindow->MoveFrame(left, top);
    fPlatformWindow->Show();
}

void RV_Wnd::Hide()
{
    if (fPlatformWindow)
        fPlatformWindow->Hide();
}

void RV_Wnd::SetTitle(const char* title)
{
    if (fPlatformWindow)
        fPlatformWindow->SetTitle(title ? title : "");
}

void RV_Wnd::SetShape(int width, int height)
{
    if (fPlatformWindow)
        fPlatformWindow->Resize(std::max(0, Cut16(width)), std::max(0, Cut16(height)));
}

void RV_Wnd::SetLocation(int x, int y)
{
    if (fPlatformWindow)
        fPlatformWindow->Move(Cut16(x), Cut16(y));
}

RV_Rect RV_Wnd::Bounds()
{
    if (fPlatformWindow) {
        const RV_Rect content = fPlatformWindow->ContentRect();
        if (content.Width() > 0 && content.Height() > 0)
            fBounds.Set(0, 0, content.Width() - 1, content.Height() - 1);
    }
    return fBounds;
}

RV_Rect RV_Wnd::GlobalContent() const
{
    return fPlatformWindow ? fPlatformWindow->ContentRect() : RV_Rect();
}

void RV_Wnd::CenterOnScreen()
{
    const RV_Rect s = RV_Screen::MainScreenBounds();
    const RV_Rect w = Bounds();
    const int x = s.left + (s.right - s.left) / 2 - w.Width() / 2;
    const int y = s.top + (s.bottom - s.top) / 2 - w.Height() / 2;
    SetLocation(x, y);
}

void RV_Wnd::FillMainScreen()
{
    const RV_Rect s = RV_Screen::MainScreenBounds();
    SetLocation(s.left, s.top);
    // The screen's right and bottom lie one past its last pixel.
    SetShape(s.right - s.left, s.bottom - s.top);
}

void RV_Wnd::RestoreLocation(const char* name)
{
    fLocationName = name;
}

void RV_Wnd::RestoreShape(const char* name)
{
    fShapeName = name;
}

bool RV_Wnd::HasFocus() const
{
    return fPlatformWindow && fPlatformWindow->HasFocus();
}

void RV_Wnd::SetFocus()
{
    if (fPlatformWindow)
        fPlatformWindow->Focus();
}

void RV_Wnd::Invalidate()
{
    if (!fPlatformWindow)
        return;
    const uint64_t serial = fSerial;
    RVi_GetBackend()->Post([serial] {
        if (RV_Wnd* wnd = RV_Wnd::FromSerial(serial)) {
            RVi_WindowEvent event(RVi_WindowEvent::kDrawContent);
            RVi_WindowEventHandler(wnd, &event);
        }
    });
}

void RV_Wnd::Redraw(RV_Rect r)
{
    r.Normalize();
    for (int i = 0; i < fNumLayers; ++i) {
        RV_Layer* layer = fLayers[i];
        RV_Rect part = r;
        if (!layer->Frame().Clip(part))
            continue;
        part.OffsetBy(-layer->Frame().left, -layer->Frame().top);
        layer->OnDraw(part);
    }
}

void RV_Wnd::SetCursor(RV_Cursor* cursor)
{
    fCursor = cursor;
    if (fPlatformWindow)
        fPlatformWindow->SetCursor(cursor);
}

// ---------------------------------------------------------------------------------------------
// Layers
// ---------------------------------------------------------------------------------------------

void RV_Wnd::AddLayer(RV_Layer* layer)
{
    if (!layer || fNumLayers >= kMaxLayers)
        return;
    layer->fWindow = this;
    fLayers[fNumLayers++] = layer;
    layer->AttachedToWindow();
    layer->OnDraw(layer->Bounds());
    RaiseLayerParts();
}

void RV_Wnd::RaiseLayerParts()
{
    if (!fPlatformWindow)
        return;
    std::vector<RV_Rect> parts;
    for (int i = 0; i < fNumLayers; ++i) {
        if (fLayers[i]->ShowsAboveWindows())
            parts.push_back(fLayers[i]->Frame());
    }
    fPlatformWindow->SetRaisedParts(parts);
}

void RV_Wnd::RemoveLayer(RV_Layer* layer)
{
    if (fMouseLayer == layer)
        fMouseLayer = nullptr;
    int index = -1;
    for (int i = 0; i < fNumLayers; ++i) {
        if (fLayers[i] == layer) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    for (int i = index; i + 1 < fNumLayers; ++i)
        fLayers[i] = fLayers[i + 1];
    fLayers[--fNumLayers] = nullptr;
    layer->DetachedFromWindow();
    layer->fWindow = nullptr;
    Redraw(layer->Frame());
    RaiseLayerParts();
}

void RV_Wnd::DestroyLayers()
{
    fMouseLayer = nullptr;
    for (int i = fNumLayers - 1; i >= 0; --i) {
        RV_Layer* layer = fLayers[i];
        fLayers[i] = nullptr;
        // A layer with an owner survives the window: it must not keep pointing at it.
        layer->DetachedFromWindow();
        layer->fWindow = nullptr;
        if (!layer->HasOwner())
            delete layer;
    }
    fNumLayers = 0;
    RaiseLayerParts();
}

RV_DC* RV_Wnd::DC(RV_Layer* layer)
{
    if (!fPlatformWindow)
        return nullptr;
    RV_DC* dc = new RV_DC;
    dc->window = this;
    dc->layer = layer;
    dc->AttachToWindow(fPlatformWindow);
    return dc;
}

void RV_Wnd::ReleaseDC(RV_DC* dc)
{
    delete dc;
}

// ---------------------------------------------------------------------------------------------
// Modal loop
// ---------------------------------------------------------------------------------------------

int RV_Wnd::DoModal(bool fade)
{
    RVi_Backend* backend = RVi_GetBackend();
    if (fade && fPlatformWindow)
        fPlatformWindow->SetAlpha(0);
    fRunningModal = true;
    fStopModal = false;
    fCloseAfterModal = true;
    fModalResult = 0;
    RV_Wnd* owner = fOwner;
    if (owner) {
        owner->ModalLock();
        owner->Unlock();
    }
    Show();
    if (fade && fPlatformWindow) {
        for (int step = 0; step <= 100; step += 10) {
            fPlatformWindow->SetAlpha(step / 100.0f);
            RV_Snooze(10);
        }
    }
    gModalStack.push_back(this);
    if (fPlatformWindow)
        fPlatformWindow->BeginAppModal();
    while (!fStopModal)
        backend->RunEventLoop();
    if (fPlatformWindow)
        fPlatformWindow->EndAppModal();
    gModalStack.pop_back();
    // An outer modal window ended while this loop ran: its loop has to end too.
    if (!gModalStack.empty() && gModalStack.back()->fStopModal)
        backend->QuitEventLoop();
    if (owner) {
        owner->Lock(-1);
        owner->ModalUnlock();
    }
    const int result = fModalResult;
    fRunningModal = false;
    if (fCloseAfterModal) {
        if (fade && fPlatformWindow) {
            for (int step = 100; step >= 0; step -= 10) {
                fPlatformWindow->SetAlpha(step / 100.0f);
                RV_Snooze(10);
            }
        }
        CloseWindow();
    }
    // Documents handed over while the loop ran open once the last loop has ended.
    if (gModalStack.empty())
        backend->DocumentsMayOpen();
    return result;
}

void RV_Wnd::EndModal(int result, bool close)
{
    fModalResult = result;
    fStopModal = true;
    fCloseAfterModal = close;
    if (fRunningModal)
        RVi_GetBackend()->QuitEventLoop();
}

// ---------------------------------------------------------------------------------------------
// Lock
// ---------------------------------------------------------------------------------------------

bool RV_Wnd::Lock(int timeout)
{
    return RV_LockMutex(fLock, timeout);
}

void RV_Wnd::Unlock()
{
    RV_UnlockMutex(fLock);
}
