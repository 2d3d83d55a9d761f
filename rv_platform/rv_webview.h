// RV_WebView: a view that shows a web page in a framework window by laying the toolkit's HTML engine
// view over its rectangle; the engine paints itself above the window's pixels. Owns the engine view
// while attached to a window.
#pragma once

#include "rv_base/rv_point.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_view.h"

#include <memory>

class RVi_NativeWebView;

class RV_WebView : public RV_View {
public:
    // width × height is the view's shape and every size it asks of a layout.
    RV_WebView(const char* url, int width, int height, unsigned int flags);
    ~RV_WebView() override;

    // Creates the engine view over the view's rectangle and loads the URL.
    void AttachedToWindow() override;
    // Removes and releases the engine view.
    void DetachedFromWindow() override;
    RV_Point MinSize() override { return fSize; }
    RV_Point PreferredSize() override { return fSize; }
    RV_Point MaxSize() override { return fSize; }
    // Keeps the engine view on the view's rectangle.
    void OnResize(RV_Point oldSize, RV_Point newSize) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    // Outside the page the pointer reaches the framework window, not the engine: the end of a primary
    // drag that began on the page is forwarded to the engine so that the page sees it end.
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;

    // Stores url and, while attached, loads it at once.
    void LoadURL(const char* url);
    const RV_String& URL() const { return fURL; }
    // The engine view while attached and the toolkit has an engine, else null.
    RVi_NativeWebView* EngineView() const { return fWebView.get(); }

    // Cleared once the engine has been readied for the process.
    static bool fFirstInit;

private:
    // The view's bounds in window coordinates.
    RV_Rect WindowFrame() const;
    void LoadIntoEngine();

    RV_String fURL;
    RV_Point fSize;
    std::unique_ptr<RVi_NativeWebView> fWebView;  // owns; null while detached
};

// url with every space written as "%20", when the result is a URL the engine may load: an RFC 3986
// scheme, then ":", and no control characters. Nothing else is escaped: a URL may carry its own "%"
// escapes and "#" fragment. False for anything else (and for null).
bool RVi_WebViewURL(const char* url, RV_String* escaped);
