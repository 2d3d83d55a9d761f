// KorvuLibraryLayer: the library window's web front end: the command server and the web view that
// shows our page from it. Owns the command object; the web view is one of its child views.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_platform/rv_layer.h"

class LibraryWnd;
class RV_WebView;
class VelmoraContentLibraryCommands;

class KorvuLibraryLayer : public RV_Layer {
public:
    // Starts the command server with window as its owner window and adds the web view on the page.
    explicit KorvuLibraryLayer(LibraryWnd* window);
    // Shuts the server down (it waits for its threads) before the command object goes.
    ~KorvuLibraryLayer() override;

    void Refresh(RV_Rect) override {}
    void InitBackground() override;

    void FitWebView(int width, int height);

    // "http://127.0.0.1:<port>/LOVGUI/LOVGUI_MAC.html?myport=<port>&token=<token>" with every blank
    // as "%20".
    static RV_String PageAddress(unsigned port, const char* token);

    VelmoraContentLibraryCommands* Commands() const { return fCommands; }
    RV_WebView* WebView() const { return fWebView; }

private:
    VelmoraContentLibraryCommands* fCommands;  // owns
    RV_WebView* fWebView;                      // borrows: a child view of the layer
};
