// The wx window: frame styles by window type, the canvas that paints the memory surface, and GTK
// input mapped to the framework's events (Ctrl the command key 2, Alt the option key 4, Shift 1;
// Ctrl-click stays a left click).
#include "rv_platform/rv_backend_wx_window_linux.h"

#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_backend_x11_presses_linux.h"
#include "rv_platform/rv_cursor.h"
#include "rv_platform/rv_wnd.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>
#include <wx/dnd.h>
#include <wx/graphics.h>
#include <wx/popupwin.h>
#include <wx/rawbmp.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

// GTK 3, whose widgets wx hands out through GetHandle(). wx's SetFocus leaves the GtkWindow without a
// focus widget until the window manager's focus events arrive, and keys reach no widget meanwhile
// (or never, without a window manager); the canvas takes the toolkit focus itself.
extern "C" void gtk_widget_grab_focus(void* widget);
// A window running modally stays above its owner: a click on the disabled owner would otherwise raise
// it over the only window that takes input.
extern "C" void gtk_window_set_transient_for(void* window, void* parent);
// Cairo, which the toolkit's paint context draws with: the surface's rows go straight into an image
// surface of its own and onto the window, without a wxImage, pixbuf and cairo copy each paint.
extern "C" {
void* cairo_image_surface_create_for_data(unsigned char* data, int format, int width, int height, int stride);
void cairo_surface_destroy(void* surface);
void cairo_save(void* cr);
void cairo_restore(void* cr);
void cairo_set_source_surface(void* cr, void* surface, double x, double y);
void cairo_rectangle(void* cr, double x, double y, double width, double height);
void cairo_fill(void* cr);
}
constexpr int kCairoRgb24 = 1;  // CAIRO_FORMAT_RGB24: 32-bit words 0xXXRRGGBB, the top byte unused

// ---------------------------------------------------------------------------------------------
// Frame and canvas
// ---------------------------------------------------------------------------------------------

namespace {
void ActivatedUnderModalRun(wxFrame* frame);
}  // namespace

class RVi_WxFrame : public wxFrame {
public:
    RVi_WxFrame(RVi_WxWindow* owner, wxWindow* parent, const wxString& title, long style)
        : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style), fOwner(owner)
    {
        Bind(wxEVT_CLOSE_WINDOW, &RVi_WxFrame::OnCloseBox, this);
        Bind(wxEVT_ACTIVATE, &RVi_WxFrame::OnActivate, this);
        Bind(wxEVT_MOVE, &RVi_WxFrame::OnMoved, this);
    }
    ~RVi_WxFrame() override
    {
        if (fOwner)
            fOwner->FrameGone();
    }

    RVi_WxWindow* fOwner;  // borrows; null once the window let go of the frame

private:
    void OnCloseBox(wxCloseEvent& event)
    {
        if (!fOwner || !fOwner->Wnd() || !event.CanVeto()) {
            event.Skip();
            return;
        }
        RVi_WindowEvent close(RVi_WindowEvent::kClose);
        if (fOwner->Dispatch(&close) == 0)
            event.Veto();  // refused; otherwise the window is gone and the frame with it
    }
    void OnActivate(wxActivateEvent& event)
    {
        event.Skip();
        if (fOwner && event.GetActive() && !IsEnabled())
            ActivatedUnderModalRun(this);
        if (fOwner && event.GetActive()) {
            // The window manager can activate the frame before the toolkit has a focus widget in
            // it (on its first activation above all), and the keys typed then would reach none.
            if (IsEnabled())
                fOwner->TakeKeys();
            RVi_WindowEvent activated(RVi_WindowEvent::kActivated);
            fOwner->Dispatch(&activated);
        }
    }
    void OnMoved(wxMoveEvent& event)
    {
        event.Skip();
        if (fOwner)
            fOwner->FrameMoved();
    }
};

namespace {

// The character of a key that the framework names (RVi_TranslateKeyCode's table), or 0.
unsigned NamedKey(int code, unsigned* functionKeys)
{
    *functionKeys = 0;
    if (code >= WXK_F1 && code <= WXK_F12) {
        *functionKeys = 1u << (code - WXK_F1);
        return 16;
    }
    switch (code) {
        case WXK_RETURN:
            return 13;
        case WXK_NUMPAD_ENTER:
            return 3;
        case WXK_ESCAPE:
            return 27;
        case WXK_TAB:
        case WXK_NUMPAD_TAB:
            return 9;
        case WXK_BACK:
            return 8;
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
            return 127;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            return 1;
        case WXK_END:
        case WXK_NUMPAD_END:
            return 4;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            return 11;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            return 12;
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            return 28;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            return 30;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            return 29;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            return 31;
        default:
            return 0;
    }
}

unsigned Modifiers(const wxKeyboardState& state)
{
    // RawControlDown is the Ctrl key itself (ControlDown means the command key elsewhere).
    return RVi_ModifierBits(state.ShiftDown(), state.RawControlDown(), state.AltDown());
}

// A letter as a key with Ctrl or Alt held, or on release: lower case unless Shift is held; 0 for
// characters outside the 8-bit range.
unsigned PlainCharacter(const wxKeyEvent& event)
{
    const wxChar uni = event.GetUnicodeKey();
    if (uni == WXK_NONE || uni > 255)
        return 0;
    unsigned c = static_cast<unsigned>(uni);
    if (!event.ShiftDown() && c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    return c;
}

}  // namespace

class RVi_WxDropTarget : public wxFileDropTarget {
public:
    explicit RVi_WxDropTarget(RVi_WxCanvas* canvas) : fCanvas(canvas) {}
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override
    {
        return Takes() ? wxFileDropTarget::OnEnter(x, y, def) : wxDragNone;
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override
    {
        return Takes() ? wxFileDropTarget::OnDragOver(x, y, def) : wxDragNone;
    }
    bool OnDrop(wxCoord x, wxCoord y) override { return Takes() && wxFileDropTarget::OnDrop(x, y); }
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override;

private:
    bool Takes() const;

    RVi_WxCanvas* fCanvas;  // borrows
};

namespace {

// The toolkit's mouse button as the window events number it: 1 primary, 2 secondary, 3 middle.
unsigned MouseButton(const wxMouseEvent& mouse)
{
    switch (mouse.GetButton()) {
        case wxMOUSE_BTN_RIGHT:
            return 2;
        case wxMOUSE_BTN_MIDDLE:
            return 3;
        default:
            return 1;
    }
}

}  // namespace

class RVi_WxCanvas : public wxWindow {
public:
    RVi_WxCanvas(RVi_WxWindow* owner, wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE),
          fOwner(owner)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &RVi_WxCanvas::OnPaint, this);
        Bind(wxEVT_SIZE, &RVi_WxCanvas::OnSize, this);
        for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK,
                                 wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_DCLICK})
            Bind(type, &RVi_WxCanvas::OnMouseDown, this);
        for (const auto& type : {wxEVT_LEFT_UP, wxEVT_RIGHT_UP, wxEVT_MIDDLE_UP})
            Bind(type, &RVi_WxCanvas::OnMouseUp, this);
        Bind(wxEVT_MOTION, &RVi_WxCanvas::OnMotion, this);
        Bind(wxEVT_MOUSEWHEEL, &RVi_WxCanvas::OnWheel, this);
        Bind(wxEVT_ENTER_WINDOW, &RVi_WxCanvas::OnEnter, this);
        Bind(wxEVT_LEAVE_WINDOW, &RVi_WxCanvas::OnLeave, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
        Bind(wxEVT_KEY_DOWN, &RVi_WxCanvas::OnKeyDown, this);
        Bind(wxEVT_CHAR, &RVi_WxCanvas::OnChar, this);
        Bind(wxEVT_KEY_UP, &RVi_WxCanvas::OnKeyUp, this);
        SetDropTarget(new RVi_WxDropTarget(this));
    }

    RVi_WxWindow* fOwner;  // borrows; null once the window let go of the frame

    void TakeFocus()
    {
        if (void* widget = GetHandle())
            gtk_widget_grab_focus(widget);
    }

private:
    std::vector<int> fKeysDown;  // key codes pressed and not yet released
    bool fRepeating = false;     // the last key down was an auto-repeat (its character event follows)

    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        if (fOwner)
            fOwner->Paint(dc, GetUpdateRegion());
    }
    void OnSize(wxSizeEvent& event)
    {
        event.Skip();
        if (fOwner) {
            const wxSize size = GetClientSize();
            fOwner->CanvasResized(size.x, size.y);
        }
    }

    static void Where(RVi_WindowEvent& ev, const wxMouseEvent& mouse)
    {
        ev.hasWhere = true;
        ev.where = RV_Point(mouse.GetX(), mouse.GetY());
        ev.modifiers = Modifiers(mouse);
    }

    void OnMouseDown(wxMouseEvent& mouse)
    {
        if (!fOwner)
            return;
        TakeFocus();
        if (!HasCapture())
            CaptureMouse();
        RVi_WindowEvent ev(RVi_WindowEvent::kMouseDown);
        Where(ev, mouse);
        ev.button = MouseButton(mouse);
        fOwner->Dispatch(&ev);
    }
    void OnMouseUp(wxMouseEvent& mouse)
    {
        if (HasCapture() && !mouse.ButtonIsDown(wxMOUSE_BTN_ANY))
            ReleaseMouse();
        if (!fOwner)
            return;
        RVi_WindowEvent ev(RVi_WindowEvent::kMouseUp);
        Where(ev, mouse);
        ev.button = MouseButton(mouse);
        fOwner->Dispatch(&ev);
    }
    void OnMotion(wxMouseEvent& mouse)
    {
        if (!fOwner)
            return;
        RVi_WindowEvent ev(mouse.Dragging() ? RVi_WindowEvent::kMouseDragged : RVi_WindowEvent::kMouseMoved);
        Where(ev, mouse);
        fOwner->Dispatch(&ev);
    }
    void OnWheel(wxMouseEvent& mouse)
    {
        if (!fOwner)
            return;
        RVi_WindowEvent ev(RVi_WindowEvent::kMouseWheel);
        Where(ev, mouse);
        ev.wheelAxis = mouse.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL ? 1 : 2;
        ev.wheelDelta = mouse.GetWheelRotation();  // positive: away from the user, as the framework counts
        fOwner->Dispatch(&ev);
    }
    void OnEnter(wxMouseEvent& mouse)
    {
        mouse.Skip();
        if (!fOwner)
            return;
        RVi_WindowEvent ev(RVi_WindowEvent::kMouseEnter);
        fOwner->Dispatch(&ev);
    }
    void OnLeave(wxMouseEvent& mouse)
    {
        mouse.Skip();
        if (!fOwner)
            return;
        RVi_WindowEvent ev(RVi_WindowEvent::kMouseExit);
        fOwner->Dispatch(&ev);
    }

    void SendKey(RVi_WindowEvent::Kind kind, unsigned character, unsigned functionKeys, const wxKeyEvent& key)
    {
        if (!fOwner)
            return;
        RVi_WindowEvent ev(kind);
        ev.hasCharacter = true;
        ev.character = character;
        ev.functionKeys = functionKeys;
        ev.modifiers = Modifiers(key);
        fOwner->Dispatch(&ev);
    }
    // Named keys and keys with Ctrl or Alt are taken here; plain typing waits for the character
    // event, which carries the keyboard layout's character.
    void OnKeyDown(wxKeyEvent& key)
    {
        // A second press of a key that is still down is the keyboard's auto-repeat. (The toolkit's
        // own repeat flag is left unset on GTK, so it is not read.)
        const int code = key.GetKeyCode();
        fRepeating = std::find(fKeysDown.begin(), fKeysDown.end(), code) != fKeysDown.end();
        if (!fRepeating)
            fKeysDown.push_back(code);
        const auto kind = fRepeating ? RVi_WindowEvent::kKeyRepeat : RVi_WindowEvent::kKeyDown;
        unsigned functionKeys = 0;
        if (const unsigned named = NamedKey(key.GetKeyCode(), &functionKeys)) {
            SendKey(kind, named, functionKeys, key);
            return;
        }
        if (key.RawControlDown() || key.AltDown()) {
            if (const unsigned c = PlainCharacter(key)) {
                SendKey(kind, c, 0, key);
                return;
            }
        }
        key.Skip();
    }
    void OnChar(wxKeyEvent& key)
    {
        const wxChar uni = key.GetUnicodeKey();
        if (uni == WXK_NONE || uni < 32 || uni > 255)
            return;
        SendKey(fRepeating ? RVi_WindowEvent::kKeyRepeat : RVi_WindowEvent::kKeyDown,
                static_cast<unsigned>(uni), 0, key);
    }
    void OnKeyUp(wxKeyEvent& key)
    {
        fKeysDown.erase(std::remove(fKeysDown.begin(), fKeysDown.end(), key.GetKeyCode()), fKeysDown.end());
        fRepeating = false;
        unsigned functionKeys = 0;
        unsigned c = NamedKey(key.GetKeyCode(), &functionKeys);
        if (!c)
            c = PlainCharacter(key);
        if (c)
            SendKey(RVi_WindowEvent::kKeyUp, c, functionKeys, key);
    }
};

// A part of a window's content shown above every other window: a borderless override-redirect
// window that paints the window's surface there and hands the pointer's events to the window in
// its content's coordinates, so that an open menu shows, and takes clicks, over a floating palette.
class RVi_WxRaised : public wxPopupWindow {
public:
    RVi_WxRaised(RVi_WxWindow* owner, wxWindow* parent, const RV_Rect& part)
        : wxPopupWindow(parent, wxBORDER_NONE), fOwner(owner), fPart(part)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            if (fOwner)
                fOwner->Paint(dc, GetUpdateRegion(), RV_Point(fPart.left, fPart.top));
        });
        for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK,
                                 wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_DCLICK})
            Bind(type, [this](wxMouseEvent& mouse) { Forward(RVi_WindowEvent::kMouseDown, mouse); });
        for (const auto& type : {wxEVT_LEFT_UP, wxEVT_RIGHT_UP, wxEVT_MIDDLE_UP})
            Bind(type, [this](wxMouseEvent& mouse) { Forward(RVi_WindowEvent::kMouseUp, mouse); });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& mouse) {
            Forward(mouse.Dragging() ? RVi_WindowEvent::kMouseDragged : RVi_WindowEvent::kMouseMoved, mouse);
        });
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    }

    RVi_WxWindow* fOwner;  // borrows; null once the window let go of this part
    RV_Rect fPart;         // content coordinates of the window, inclusive

private:
    void Forward(RVi_WindowEvent::Kind kind, const wxMouseEvent& mouse)
    {
        if (kind == RVi_WindowEvent::kMouseDown && !HasCapture())
            CaptureMouse();
        if (kind == RVi_WindowEvent::kMouseUp && HasCapture() && !mouse.ButtonIsDown(wxMOUSE_BTN_ANY))
            ReleaseMouse();
        if (!fOwner)
            return;
        RVi_WindowEvent ev(kind);
        ev.hasWhere = true;
        ev.where = RV_Point(mouse.GetX() + fPart.left, mouse.GetY() + fPart.top);
        ev.modifiers = Modifiers(mouse);
        ev.button = MouseButton(mouse);
        fOwner->Dispatch(&ev);  // may let go of this part: its deletion waits for the toolkit
    }
};

bool RVi_WxDropTarget::Takes() const
{
    RVi_WxWindow* owner = fCanvas->fOwner;
    return owner && owner->Wnd() && owner->Wnd()->TakesFileDrops();
}

bool RVi_WxDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    RVi_WxWindow* owner = fCanvas->fOwner;
    if (!owner || !owner->Wnd())
        return false;
    std::vector<wxScopedCharBuffer> utf8;
    std::vector<const char*> paths;
    for (const wxString& name : names)
        utf8.push_back(name.utf8_str());
    for (const wxScopedCharBuffer& path : utf8)
        paths.push_back(path.data());
    RVi_DragReceiveHandler(owner->Wnd(), paths.data(), static_cast<int>(paths.size()));
    return true;
}

// ---------------------------------------------------------------------------------------------
// RVi_WxWindow
// ---------------------------------------------------------------------------------------------

namespace {

// The frame extents the window manager gave the last frame shown: a new frame, not decorated yet,
// is placed with them. Main thread.
RV_Rect gLastExtents(0, 0, 0, 0);

// The frames running modally, innermost last: a window shown during a modal run stays below it.
std::vector<wxWeakRef<wxFrame>> gModalFrames;

wxFrame* TopModalFrame()
{
    while (!gModalFrames.empty() && !gModalFrames.back())
        gModalFrames.pop_back();
    return gModalFrames.empty() ? nullptr : gModalFrames.back().get();
}

// Runs `act` on the modal window's backend after the current event is over (raising in the midst of
// an activation loses to the window manager's own order), if it is still the top modal window then.
template <class Act>
void LaterOnTopModal(wxFrame* modal, Act act)
{
    wxWeakRef<wxFrame> alive(modal);
    modal->CallAfter([alive, act] {
        auto* top = dynamic_cast<RVi_WxFrame*>(alive.get());
        if (top && top->fOwner && top == TopModalFrame())
            act(top->fOwner);
    });
}

// A window that a modal run disabled became active: the window manager gives it the keyboard when
// it is clicked or shown, though it takes no input, and the keys would reach nothing. The modal
// window takes them back.
void ActivatedUnderModalRun(wxFrame* frame)
{
    wxFrame* modal = TopModalFrame();
    if (modal && modal != frame)
        LaterOnTopModal(modal, [](RVi_WxWindow* window) { window->Focus(); });
}

// A press on a window that a modal run disabled: the modal window hears of a press beside it (a
// welcome screen closes on a click elsewhere) and takes the keys. A press, not an activation: the
// window manager also activates the main window when it first shows, beneath the welcome screen.
void PressedUnderModalRun(unsigned long xWindow, unsigned int xButton)
{
    wxFrame* modal = TopModalFrame();
    // X's buttons: 1 left, 2 middle, 3 right; the wheel's steps come as presses of 4 to 7.
    if (!modal || xButton < 1 || xButton > 3)
        return;
    wxWindow* pressed = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        if (rvi_x11::WindowOf(window->GetHandle()) == xWindow)
            pressed = window;
    }
    if (!pressed || pressed == modal || pressed->IsEnabled())
        return;
    const unsigned int button = xButton == 3 ? 2 : xButton == 2 ? 3 : 1;
    LaterOnTopModal(modal, [button](RVi_WxWindow* window) {
        window->Focus();
        RVi_WindowEvent beside(RVi_WindowEvent::kPressBeside);
        beside.hasWhere = true;
        beside.where = window->MousePosition();
        beside.button = button;
        window->Dispatch(&beside);
    });
}

long FrameStyle(const RVi_WindowParams& params)
{
    const long resize = params.resizable ? wxRESIZE_BORDER | wxMAXIMIZE_BOX : 0;
    const long floating = params.owner ? wxFRAME_FLOAT_ON_PARENT : 0;
    switch (params.type) {
        case 2:
        case 3:
            return wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | resize;
        // The splash and the welcome screen: a picture of their own, no title bar and no task bar
        // entry; a click or a key closes them.
        case 4:
            return wxBORDER_NONE | wxFRAME_NO_TASKBAR;
        case 5:
            return wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW | floating | resize;
        case 6:
            return wxCAPTION | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW | floating | resize;
        case 7:
            return wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW | floating | wxRESIZE_BORDER;
        default:
            return wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX | resize;
    }
}

}  // namespace

RVi_WxWindow::RVi_WxWindow(RV_Wnd* wnd, const RVi_WindowParams& params)
    : RVi_PlatformWindow(wnd),
      fFrame(nullptr),
      fCanvas(nullptr),
      fContent(params.content),
      fReported(params.content.Width(), params.content.Height()),
      fLastCursor(nullptr),
      fLastRecord{},
      fDamagePosted(false),
      fExtents(gLastExtents)
{
    wxWindow* parent = nullptr;
    if (RVi_WxWindow* owner = dynamic_cast<RVi_WxWindow*>(params.owner))
        parent = owner->Frame();
    long style = FrameStyle(params);
    if (!parent)
        style &= ~wxFRAME_FLOAT_ON_PARENT;
    fCaptioned = (style & wxCAPTION) != 0;
    fFrame = new RVi_WxFrame(this, parent, wxString::FromUTF8(params.title ? params.title : ""), style);
    // A dialog frame is transient for its owner from the start, so the window manager places it
    // over the owner and keeps it there.
    if (parent && params.type >= 2 && params.type <= 4 && fFrame->GetHandle() && parent->GetHandle())
        gtk_window_set_transient_for(fFrame->GetHandle(), parent->GetHandle());
    fCanvas = new RVi_WxCanvas(this, fFrame);
    const int width = std::max(1, fContent.Width());
    const int height = std::max(1, fContent.Height());
    fFrame->SetClientSize(width, height);
    fCanvas->SetSize(0, 0, width, height);
    fFrame->Move(fContent.left, fContent.top);
    ResizeSurface(width, height);
}

RVi_WxWindow::~RVi_WxWindow()
{
    DropRaisedParts();
    fModal.reset();
    if (fCanvas)
        fCanvas->fOwner = nullptr;
    if (fFrame) {
        fFrame->fOwner = nullptr;
        fFrame->Hide();
        fFrame->Destroy();  // deferred by the toolkit: safe inside the frame's own events
    }
    ReturnFocus();
}

wxFrame* RVi_WxWindow::Frame() const
{
    return fFrame;
}

wxWindow* RVi_WxWindow::Canvas() const
{
    return fCanvas;
}

void RVi_WxWindow::FrameGone()
{
    if (fCanvas)
        fCanvas->fOwner = nullptr;
    fFrame = nullptr;
    fCanvas = nullptr;
}

int RVi_WxWindow::Dispatch(RVi_WindowEvent* event)
{
    RV_Wnd* wnd = Wnd();
    if (!wnd)
        return RVi_kEventNotHandled;
    return RVi_WindowEventHandler(wnd, event);
}

void RVi_WxWindow::Show()
{
    if (!fFrame)
        return;
    if (RV_Wnd* wnd = Wnd()) {
        RVi_WindowEvent query(RVi_WindowEvent::kMinimumSize);
        RVi_WindowEventHandler(wnd, &query);
        fFrame->SetMinClientSize(wxSize(query.minimumSize.x, query.minimumSize.y));
    }
    fFrame->Show();
    fFrame->Raise();
    // A palette opened while a modal window is up goes below it, as the modal window has the user.
    if (wxFrame* modal = TopModalFrame(); modal && modal != fFrame) {
        modal->Raise();
        return;
    }
    // A field made while the window was hidden could not take the focus then.
    if (wxWindow* field = fTextField.get())
        field->SetFocus();
    else if (fCanvas)
        fCanvas->TakeFocus();
}

void RVi_WxWindow::Hide()
{
    if (fFrame)
        fFrame->Hide();
    ReturnFocus();
}

bool RVi_WxWindow::IsVisible() const
{
    return fFrame && fFrame->IsShown();
}

void RVi_WxWindow::SetTitle(const char* utf8)
{
    if (fFrame)
        fFrame->SetTitle(wxString::FromUTF8(utf8 ? utf8 : ""));
}

void RVi_WxWindow::Move(int x, int y)
{
    fContent.OffsetTo(x, y);
    if (!fFrame)
        return;
    // The frame's position is its outer corner; the content lies inside the decorations.
    wxPoint offset(fExtents.left, fExtents.top);
    if (fFrame->IsShown() && fCanvas)
        offset = fCanvas->GetScreenPosition() - fFrame->GetPosition();
    fFrame->Move(x - offset.x, y - offset.y);
}

RV_Rect RVi_WxWindow::FrameRect() const
{
    return RV_Rect(fContent.left - fExtents.left, fContent.top - fExtents.top,
                   fContent.right + fExtents.right, fContent.bottom + fExtents.bottom);
}

void RVi_WxWindow::MoveFrame(int x, int y)
{
    fContent.OffsetTo(x + fExtents.left, y + fExtents.top);
    if (fFrame)
        fFrame->Move(x, y);
}

void RVi_WxWindow::LearnExtents()
{
    if (!fFrame || !fCanvas || !fFrame->IsShown())
        return;
    const wxPoint outer = fFrame->GetPosition();
    const wxPoint inner = fCanvas->GetScreenPosition();
    const wxSize outerSize = fFrame->GetSize();
    const wxSize innerSize = fCanvas->GetSize();
    const int left = inner.x - outer.x;
    const int top = inner.y - outer.y;
    const int right = std::max(0, outerSize.x - innerSize.x - left);
    const int bottom = std::max(0, outerSize.y - innerSize.y - top);
    // Before the window manager framed it, a frame reports no extents; never more than a border.
    if (left < 0 || top < 0 || left > 256 || top > 256 || right > 256 || bottom > 256)
        return;
    // After a move by the window manager (a drag of the title bar, a modal dialog's end) the toolkit
    // may report the frame at the content's corner for a while: a framed window keeps its title
    // bar's extents, or the next opening would place it that much lower.
    // So does a window with a title bar of its own, once any window of the run was seen framed:
    // its first reading may come after such a move, before one that shows the title bar.
    if (top == 0 && (fSeenFramed || (fCaptioned && gLastExtents.top > 0)))
        return;
    fExtents = RV_Rect(left, top, right, bottom);
    if (top > 0) {
        fSeenFramed = true;
        gLastExtents = fExtents;
    }
}

void RVi_WxWindow::Resize(int width, int height)
{
    width = std::max(1, width);
    height = std::max(1, height);
    fContent.right = fContent.left + width - 1;
    fContent.bottom = fContent.top + height - 1;
    if (fFrame) {
        fFrame->SetClientSize(width, height);
        if (fCanvas)
            fCanvas->SetSize(0, 0, width, height);
    }
    CanvasResized(width, height);
}

void RVi_WxWindow::CanvasResized(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    fContent.right = fContent.left + width - 1;
    fContent.bottom = fContent.top + height - 1;
    ResizeSurface(width, height);
    if (fReported == RV_Point(width, height))
        return;
    fReported = RV_Point(width, height);
    RVi_WindowEvent changed(RVi_WindowEvent::kBoundsChanged);
    Dispatch(&changed);
}

void RVi_WxWindow::FrameMoved()
{
    if (!fCanvas || !fFrame || !fFrame->IsShown())
        return;
    const wxPoint p = fCanvas->GetScreenPosition();
    fContent.OffsetTo(p.x, p.y);
    LearnExtents();
}

RV_Rect RVi_WxWindow::ContentRect() const
{
    return fContent;
}

bool RVi_WxWindow::IsActive() const
{
    // X11 focus arrives after the click that gives it; a shown window takes clicks at once.
    return fFrame && fFrame->IsShown();
}

bool RVi_WxWindow::HasFocus() const
{
    return fFrame && fFrame->IsActive();
}

void RVi_WxWindow::Focus()
{
    if (fFrame && fFrame->IsShown()) {
        fFrame->Raise();
        TakeKeys();
    }
}

void RVi_WxWindow::TakeKeys()
{
    if (wxWindow* field = fTextField.get())
        field->SetFocus();
    else if (fCanvas)
        fCanvas->TakeFocus();
}

void RVi_WxWindow::SetAlpha(float alpha)
{
    if (!fFrame || !fFrame->CanSetTransparent())
        return;
    fFrame->SetTransparent(static_cast<wxByte>(std::clamp(alpha, 0.0f, 1.0f) * 255 + 0.5f));
}

void RVi_WxWindow::SetCursor(const RV_Cursor* cursor)
{
    if (!fCanvas)
        return;
    const uint8_t* record = cursor ? cursor->PlatformCursor() : nullptr;
    if (!record) {
        if (fLastCursor) {
            fLastCursor = nullptr;
            fCanvas->SetCursor(wxNullCursor);
        }
        return;
    }
    if (cursor == fLastCursor && memcmp(record, fLastRecord, sizeof fLastRecord) == 0)
        return;
    // A 16 x 16 image: black and white pixels, the rest masked out (magenta is never used).
    wxImage image(16, 16);
    image.SetMaskColour(255, 0, 255);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (!cursor->IsMasked(x, y))
                image.SetRGB(x, y, 255, 0, 255);
            else if (cursor->IsBlack(x, y))
                image.SetRGB(x, y, 0, 0, 0);
            else
                image.SetRGB(x, y, 255, 255, 255);
        }
    }
    const RV_Point hot = cursor->HotSpot();
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hot.x);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hot.y);
    fShownCursor = wxCursor(image);
    fCanvas->SetCursor(fShownCursor);
    fLastCursor = cursor;
    memcpy(fLastRecord, record, sizeof fLastRecord);
}

RV_Point RVi_WxWindow::MousePosition() const
{
    if (!fCanvas)
        return RV_Point(0, 0);
    const wxPoint p = fCanvas->ScreenToClient(wxGetMousePosition());
    return RV_Point(p.x, p.y);
}

void RVi_WxWindow::BeginAppModal()
{
    RVi_WxWindow* active = Active();
    fReturnFocus = active && active != this && active->Wnd() ? active->Wnd()->Serial() : 0;
    if (fFrame) {
        if (wxWindow* owner = fFrame->GetParent(); owner && fFrame->GetHandle() && owner->GetHandle())
            gtk_window_set_transient_for(fFrame->GetHandle(), owner->GetHandle());
        fModal = std::make_unique<wxWindowDisabler>(fFrame);
        rvi_x11::WatchButtonPresses(PressedUnderModalRun);
        // A dialog opened from a modal one was shown below it like a palette; once its own
        // modal run begins it is the one the user works in, so it comes to the top with the keys.
        const bool nested = TopModalFrame() != nullptr;
        gModalFrames.emplace_back(fFrame);
        if (nested) {
            fFrame->Raise();
            if (wxWindow* field = fTextField.get())
                field->SetFocus();
            else if (fCanvas)
                fCanvas->SetFocus();
        }
    }
}

void RVi_WxWindow::EndAppModal()
{
    fModal.reset();
    for (size_t i = gModalFrames.size(); i-- > 0;) {
        if (!gModalFrames[i] || gModalFrames[i].get() == fFrame)
            gModalFrames.erase(gModalFrames.begin() + static_cast<ptrdiff_t>(i));
    }
}

// A window that ran modally gives the keyboard back when it goes, not when its modal run ends: a
// render window stays open in front after rendering modally.
void RVi_WxWindow::ReturnFocus()
{
    const uint64_t serial = fReturnFocus;
    fReturnFocus = 0;
    if (RV_Wnd* back = serial ? RV_Wnd::FromSerial(serial) : nullptr)
        back->SetFocus();
}

RVi_WxWindow* RVi_WxWindow::Active()
{
    for (wxWindow* top : wxTopLevelWindows) {
        auto* frame = dynamic_cast<RVi_WxFrame*>(top);
        if (frame && frame->fOwner && frame->IsShown() && frame->IsActive())
            return frame->fOwner;
    }
    return nullptr;
}

RVi_WxFocusReturn::RVi_WxFocusReturn()
{
    RVi_WxWindow* active = RVi_WxWindow::Active();
    fSerial = active && active->Wnd() ? active->Wnd()->Serial() : 0;
}

RVi_WxFocusReturn::~RVi_WxFocusReturn()
{
    if (RV_Wnd* back = fSerial ? RV_Wnd::FromSerial(fSerial) : nullptr)
        back->SetFocus();
}

// ---------------------------------------------------------------------------------------------
// Damage and painting
// ---------------------------------------------------------------------------------------------

void RVi_WxWindow::OnDamage()
{
    if (wxIsMainThread()) {
        ShowDamage();
        return;
    }
    // A worker drew: the main thread asks the toolkit for the paint. One request at a time.
    RV_Wnd* wnd = Wnd();
    if (!wnd || fDamagePosted.exchange(true))
        return;
    const uint64_t serial = wnd->Serial();
    RVi_GetBackend()->Post([serial] {
        RV_Wnd* target = RV_Wnd::FromSerial(serial);
        if (!target)
            return;
        if (RVi_WxWindow* window = dynamic_cast<RVi_WxWindow*>(target->PlatformWindow()))
            window->ShowDamage();
    });
}

void RVi_WxWindow::PresentNow()
{
    ShowDamage();
    // Paints what was just invalidated at once; the toolkit's own event loop is not entered.
    if (fCanvas)
        fCanvas->Update();
}

void RVi_WxWindow::ShowDamage()
{
    fDamagePosted = false;
    RV_Rect damage;
    {
        auto lock = LockSurface();
        if (!TakeDamage(&damage))
            return;
    }
    if (fCanvas)
        fCanvas->RefreshRect(wxRect(damage.left, damage.top, damage.Width(), damage.Height()), false);
    for (RVi_WxRaised* raised : fRaised) {
        RV_Rect shown = damage;
        if (raised->fPart.Clip(shown))
            raised->RefreshRect(wxRect(shown.left - raised->fPart.left, shown.top - raised->fPart.top,
                                       shown.Width(), shown.Height()),
                                false);
    }
}

void RVi_WxWindow::SetRaisedParts(const std::vector<RV_Rect>& parts)
{
    const auto same = [](const RV_Rect& a, const RV_Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (std::equal(parts.begin(), parts.end(), fRaisedParts.begin(), fRaisedParts.end(), same))
        return;
    DropRaisedParts();
    fRaisedParts = parts;
    if (!fFrame || !fCanvas || !fFrame->IsShown())
        return;
    for (const RV_Rect& part : parts) {
        if (part.Width() <= 0 || part.Height() <= 0)
            continue;
        auto* raised = new RVi_WxRaised(this, fFrame, part);
        const wxPoint at = fCanvas->ClientToScreen(wxPoint(part.left, part.top));
        raised->SetSize(at.x, at.y, part.Width(), part.Height());
        raised->Show();
        fRaised.push_back(raised);
    }
}

void RVi_WxWindow::DropRaisedParts()
{
    for (RVi_WxRaised* raised : fRaised) {
        raised->fOwner = nullptr;
        raised->Hide();
        // A part let go of in its own event (the click that closes a menu) goes after it.
        wxWeakRef<wxWindow> later(raised);
        wxTheApp->CallAfter([later] {
            if (later)
                later->Destroy();
        });
    }
    fRaised.clear();
    fRaisedParts.clear();
}

namespace {

// The surface's bytes A, R, G, B read as one word are cairo's x, R, G, B reversed (its top byte
// unused): a byte swap per pixel, four at a time where SSE2 is (the compiler keeps the plain loop
// scalar, and a whole window's pixels pass here on every move of a pan).
void SwapPixelBytes(const uint8_t* src, uint32_t* out, int count)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cairo's words are little-endian here");
    int x = 0;
#if defined(__SSE2__)
    const __m128i second = _mm_set1_epi32(0x0000ff00);
    const __m128i third = _mm_set1_epi32(0x00ff0000);
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        const __m128i ends = _mm_or_si128(_mm_slli_epi32(v, 24), _mm_srli_epi32(v, 24));
        const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, 8), third),
                                            _mm_and_si128(_mm_srli_epi32(v, 8), second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(ends, middle));
    }
#endif
    for (; x < count; ++x) {
        uint32_t word;
        std::memcpy(&word, src + 4 * x, sizeof word);
        out[x] = __builtin_bswap32(word);
    }
}

}  // namespace

void RVi_WxWindow::Paint(wxDC& dc, const wxRegion& region, RV_Point origin)
{
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    void* cr = gc ? gc->GetNativeContext() : nullptr;
    std::vector<wxRect> rects;
    for (wxRegionIterator it(region); it; ++it)
        rects.push_back(it.GetRect());
    for (const wxRect& r : rects) {
        wxImage image;
        int left = 0, top = 0, width = 0, height = 0;
        {
            auto lock = LockSurface();
            const RV_BaseImage& surface = Surface();
            if (!surface.IsValid())
                return;
            left = std::max(0, r.x + origin.x);
            top = std::max(0, r.y + origin.y);
            width = std::min(surface.Width(), r.x + origin.x + r.width) - left;
            height = std::min(surface.Height(), r.y + origin.y + r.height) - top;
            if (width <= 0 || height <= 0)
                continue;
            if (cr) {
                fPainted.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
                uint32_t* out = fPainted.data();
                for (int y = top; y < top + height; ++y) {
                    SwapPixelBytes(surface.PixelPtr(left, y), out, width);
                    out += width;
                }
            } else {
                image.Create(width, height, false);
                unsigned char* rgb = image.GetData();
                for (int y = top; y < top + height; ++y) {
                    const uint8_t* src = surface.PixelPtr(left, y);
                    for (int x = 0; x < width; ++x, src += 4) {
                        *rgb++ = src[1];
                        *rgb++ = src[2];
                        *rgb++ = src[3];
                    }
                }
            }
        }
        // Surface pixels (left, top) go to the dc at (x, y).
        const int x = left - origin.x;
        const int y = top - origin.y;
        if (!cr) {
            dc.DrawBitmap(wxBitmap(image), x, y, false);
            continue;
        }
        void* source = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(fPainted.data()),
                                                           kCairoRgb24, width, height, width * 4);
        cairo_save(cr);
        cairo_set_source_surface(cr, source, x, y);
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_surface_destroy(source);
    }
}

// ---------------------------------------------------------------------------------------------
// Native edit field
// ---------------------------------------------------------------------------------------------

namespace {

// A key with Ctrl that the edit field passes on (menu shortcuts): its character, or 0 for the field's
// own editing keys (select all, copy, paste, cut) and keys without one.
unsigned ShortcutCharacter(const wxKeyEvent& key)
{
    const unsigned c = PlainCharacter(key);
    const unsigned lower = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return lower == 'a' || lower == 'c' || lower == 'v' || lower == 'x' ? 0 : c;
}

// A wxTextCtrl over the canvas. Return (single-line), Escape and Tab go to the framework window as
// keys, so that dialogs press their buttons and move the focus as they do for their own views; so
// do keys with Ctrl other than the field's editing keys, so that menu shortcuts work while it types.
class RVi_WxTextField : public RVi_NativeTextField {
public:
    RVi_WxTextField(RVi_WxWindow* window, wxWindow* canvas, const RVi_TextFieldParams& params)
        : fWindow(window),
          fSerial(window->Wnd() ? window->Wnd()->Serial() : 0),
          fCanvas(canvas),
          fMultiLine(params.multiLine)
    {
        long style = wxBORDER_NONE;
        if (params.password)
            style |= wxTE_PASSWORD;
        if (params.multiLine)
            style |= wxTE_MULTILINE;
        const RV_Rect& r = params.frame;
        wxTextCtrl* control =
            new wxTextCtrl(canvas, wxID_ANY, wxString::FromUTF8(params.text ? params.text : ""),
                           wxPoint(r.left, r.top), wxSize(r.Width(), r.Height()), style);
        control->SetForegroundColour(wxColour(params.foreground.r, params.foreground.g, params.foreground.b));
        control->SetBackgroundColour(wxColour(params.background.r, params.background.g, params.background.b));
        control->Bind(wxEVT_KEY_DOWN, &RVi_WxTextField::OnKey, this);
        control->SetFocus();
        control->SelectAll();
        fControl = control;
        window->SetTextField(control);
    }
    ~RVi_WxTextField() override
    {
        if (wxTextCtrl* control = fControl.get()) {
            control->Unbind(wxEVT_KEY_DOWN, &RVi_WxTextField::OnKey, this);
            const bool focused = wxWindow::FindFocus() == control;
            if (RVi_WxWindow* window = LiveWindow())
                window->SetTextField(nullptr);
            // Deferred: the field may be disposed of from inside its own key event.
            control->Hide();
            if (wxTheApp)
                wxTheApp->ScheduleForDestruction(control);
            else
                control->Destroy();
            if (focused && fCanvas)
                fCanvas->SetFocus();
        }
    }
    bool GetText(RV_String* utf8) override
    {
        wxTextCtrl* control = fControl.get();
        if (!control || !utf8)
            return false;
        // The buffer may point into the string: the string must outlive it.
        const wxString value = control->GetValue();
        const wxScopedCharBuffer bytes = value.utf8_str();
        *utf8 = bytes.data() ? bytes.data() : "";
        return true;
    }
    void SetText(const char* utf8) override
    {
        if (wxTextCtrl* control = fControl.get())
            control->ChangeValue(wxString::FromUTF8(utf8 ? utf8 : ""));
    }

private:
    void OnKey(wxKeyEvent& key)
    {
        const int code = key.GetKeyCode();
        unsigned character = 0;
        if (code == WXK_ESCAPE)
            character = 27;
        else if (code == WXK_TAB || code == WXK_NUMPAD_TAB)
            character = 9;
        else if (!fMultiLine && (code == WXK_RETURN || code == WXK_NUMPAD_ENTER))
            character = 13;
        else if (key.RawControlDown())
            character = ShortcutCharacter(key);
        if (!character) {
            key.Skip();
            return;
        }
        RVi_WindowEvent ev(RVi_WindowEvent::kKeyDown);
        ev.hasCharacter = true;
        ev.character = character;
        ev.modifiers = RVi_ModifierBits(key.ShiftDown(), key.RawControlDown(), key.AltDown());
        // The framework may dispose of this field while it handles the key.
        if (RVi_WxWindow* window = LiveWindow())
            window->Dispatch(&ev);
    }
    // The window, unless it went before this field.
    RVi_WxWindow* LiveWindow() const
    {
        RV_Wnd* wnd = RV_Wnd::FromSerial(fSerial);
        return wnd && wnd->PlatformWindow() == fWindow ? fWindow : nullptr;
    }

    RVi_WxWindow* fWindow;  // borrows; checked through fSerial
    uint64_t fSerial;       // the framework window's
    wxWeakRef<wxWindow> fCanvas;
    wxWeakRef<wxTextCtrl> fControl;  // the toolkit destroys it with the frame
    bool fMultiLine;
};

}  // namespace

bool RVi_WxWindow::OfferShortcut(const wxKeyEvent& key)
{
    const unsigned character = key.RawControlDown() ? ShortcutCharacter(key) : 0;
    if (!character)
        return false;
    RVi_WindowEvent ev(RVi_WindowEvent::kKeyDown);
    ev.hasCharacter = true;
    ev.character = character;
    ev.modifiers = RVi_ModifierBits(key.ShiftDown(), key.RawControlDown(), key.AltDown());
    return Dispatch(&ev) == 0;
}

std::unique_ptr<RVi_NativeTextField> RVi_WxWindow::CreateTextField(const RVi_TextFieldParams& params)
{
    if (!fCanvas)
        return nullptr;
    return std::make_unique<RVi_WxTextField>(this, fCanvas, params);
}
