// The wx backend's engine view: a wxWebView on WebKit2GTK, a child of the window's canvas, so that
// GTK paints it above the framework's pixels and gives it the mouse inside its rectangle.
#include "rv_platform/rv_backend_wx.h"

#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_backend_wx_window_linux.h"
#include "rv_platform/rv_wnd.h"

#include <cstdint>
#include <wx/weakref.h>
#include <wx/webview.h>

// GTK's own call, declared here as the window backend declares its: the toolkit headers are not
// among the framework's.
extern "C" void gtk_drag_dest_unset(void* widget);

void RVi_WxBackend::PrepareWebEngine()
{
    fWebEngine = wxWebView::IsBackendAvailable(wxWebViewBackendDefault);
}

namespace {

// The page takes the keys while it has the focus; the menus' shortcuts that it leaves alone reach
// the menus first, as they do from the window's own views.
class RVi_WxWebView : public RVi_NativeWebView {
public:
    RVi_WxWebView(RVi_WxWindow* window, wxWindow* canvas, const RV_Rect& frame)
        : fWindow(window), fSerial(window->Wnd() ? window->Wnd()->Serial() : 0)
    {
        wxWebView* view =
            wxWebView::New(canvas, wxID_ANY, wxWebViewDefaultURLStr, wxPoint(frame.left, frame.top),
                           wxSize(frame.Width(), frame.Height()), wxWebViewBackendDefault);
        if (view) {
            // A file dragged onto the page would replace the page with the file: the drag goes
            // on to the window, which takes the file or refuses it.
            if (void* engine = view->GetNativeBackend())
                gtk_drag_dest_unset(engine);
            view->Bind(wxEVT_KEY_DOWN, &RVi_WxWebView::OnKey, this);
            view->Show();
            view->Raise();
        }
        fView = view;
    }
    ~RVi_WxWebView() override
    {
        if (wxWebView* view = fView.get()) {
            view->Unbind(wxEVT_KEY_DOWN, &RVi_WxWebView::OnKey, this);
            view->Hide();
            // Deferred: a detach may happen inside the toolkit's own events.
            if (wxTheApp)
                wxTheApp->ScheduleForDestruction(view);
            else
                view->Destroy();
        }
    }
    bool IsValid() const { return fView.get() != nullptr; }

    void SetFrame(const RV_Rect& frame) override
    {
        if (wxWebView* view = fView.get())
            view->SetSize(frame.left, frame.top, frame.Width(), frame.Height());
    }
    void LoadURL(const char* utf8) override
    {
        if (wxWebView* view = fView.get())
            view->LoadURL(wxString::FromUTF8(utf8));
    }
    // GTK's implicit pointer grab already gives the page the moves and the release of a drag that
    // leaves it, so there is nothing to send.
    void ForwardMouse(int, RV_Point) override {}

private:
    void OnKey(wxKeyEvent& key)
    {
        // The framework may close the window, and this view with it, while it handles the key.
        RV_Wnd* wnd = RV_Wnd::FromSerial(fSerial);
        if (!wnd || wnd->PlatformWindow() != fWindow || !fWindow->OfferShortcut(key))
            key.Skip();
    }

    RVi_WxWindow* fWindow;       // borrows; checked through fSerial
    uint64_t fSerial;            // the framework window's
    wxWeakRef<wxWebView> fView;  // the toolkit destroys it with the frame
};

}  // namespace

std::unique_ptr<RVi_NativeWebView> RVi_WxWindow::CreateWebView(const RV_Rect& frame)
{
    auto* backend = dynamic_cast<RVi_WxBackend*>(RVi_GetBackend());
    wxWindow* canvas = Canvas();
    if (!backend || !backend->HasWebEngine() || !canvas)
        return nullptr;
    auto view = std::make_unique<RVi_WxWebView>(this, canvas, frame);
    if (!view->IsValid())
        return nullptr;
    return view;
}
