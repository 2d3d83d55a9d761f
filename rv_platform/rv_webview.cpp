#include "rv_platform/rv_webview.h"

#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_wnd.h"

#include <string>

bool RV_WebView::fFirstInit = true;

namespace {

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool RVi_WebViewURL(const char* url, RV_String* escaped)
{
    if (!url)
        return false;
    std::string text;
    for (const char* p = url; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c == ' ')
            text += "%20";
        else
            text += char(c);
    }
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
    if (text.empty() || !IsAsciiLetter(static_cast<unsigned char>(text[0])))
        return false;
    size_t i = 1;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            break;
    }
    if (i >= text.size() || text[i] != ':')
        return false;
    if (escaped)
        *escaped = text.c_str();
    return true;
}

RV_WebView::RV_WebView(const char* url, int width, int height, unsigned int flags)
    : RV_View(flags), fURL(url ? url : ""), fSize(width, height)
{
    SetShape(width, height);
}

RV_WebView::~RV_WebView() = default;

RV_Rect RV_WebView::WindowFrame() const
{
    RV_Rect r = Bounds();
    ViewToWnd(r);
    return r;
}

void RV_WebView::AttachedToWindow()
{
    if (fFirstInit) {
        fFirstInit = false;
        RVi_GetBackend()->PrepareWebEngine();
    }
    RV_Wnd* wnd = Window();
    if (RVi_PlatformWindow* platform = wnd ? wnd->PlatformWindow() : nullptr) {
        fWebView = platform->CreateWebView(WindowFrame());
        LoadIntoEngine();
    }
    RV_View::AttachedToWindow();
}

void RV_WebView::DetachedFromWindow()
{
    fWebView.reset();
    RV_View::DetachedFromWindow();
}

void RV_WebView::OnResize(RV_Point oldSize, RV_Point newSize)
{
    if (fWebView)
        fWebView->SetFrame(WindowFrame());
    RV_View::OnResize(oldSize, newSize);
}

void RV_WebView::LoadURL(const char* url)
{
    fURL = url ? url : "";
    LoadIntoEngine();
}

void RV_WebView::LoadIntoEngine()
{
    RV_String escaped;
    if (fWebView && RVi_WebViewURL(fURL.Buffer(), &escaped))
        fWebView->LoadURL(escaped.Buffer());
}

void RV_WebView::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_View::OnMouseDown(where, button, modifiers, message);
}

void RV_WebView::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    if (fWebView && !Bounds().Contains(where) && IsMouseDragging(1)) {
        RV_Point w = where;
        ViewToWnd(w);
        fWebView->ForwardMouse(RVi_NativeWebView::kMouseDragged, w);
    }
    RV_View::OnMouseMove(where, modifiers, message);
}

void RV_WebView::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    if (fWebView && button == 1 && !Bounds().Contains(where)) {
        RV_Point w = where;
        ViewToWnd(w);
        fWebView->ForwardMouse(RVi_NativeWebView::kMouseUp, w);
    }
    RV_View::OnMouseUp(where, button, modifiers, message);
}
