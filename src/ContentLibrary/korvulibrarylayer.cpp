/*
 * Starts a command server for the window and shows that server's page in a child web view. The
 * order in the constructor matters: Startup comes before the port and token are read, as both
 * become part of the page address. The command object lives as long as the layer.
 */
#include "src/ContentLibrary/korvulibrarylayer.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_platform/rv_webview.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"

#include <string>

KorvuLibraryLayer::KorvuLibraryLayer(LibraryWnd* window) : RV_Layer(15), fCommands(nullptr), fWebView(nullptr)
{
    fCommands = new VelmoraContentLibraryCommands(window);
    fCommands->Startup();
    // The page comes from the server itself, so its requests are same-origin; the token lets it
    // command the server.
    const RV_String address = PageAddress(fCommands->MainPort(), fCommands->Token().c_str());
    fWebView = new RV_WebView(address.Buffer(), 64, 64, 15);
    AddChild(fWebView);
}

KorvuLibraryLayer::~KorvuLibraryLayer()
{
    fCommands->Shutdown();
    delete fCommands;
    fCommands = nullptr;
}

void KorvuLibraryLayer::InitBackground()
{
    if (LayerImage()->IsValid())
        RV_ImageOps::Clear(LayerImage()->Image(), RV_ColorOps::WindowBackground);
    RV_Layer::InitBackground();
}

void KorvuLibraryLayer::FitWebView(int width, int height)
{
    // The web view takes the full size given, without any margin.
    if (fWebView)
        fWebView->SetShape(width, height);
}

RV_String KorvuLibraryLayer::PageAddress(unsigned port, const char* token)
{
    const std::string number = std::to_string(port);
    // The port is both where the page is loaded from and what it is told as myport. Port 8080 with
    // token "a b" ends in "?myport=8080&token=a%20b"; a null token leaves the value empty.
    std::string address = "http://127.0.0.1:" + number + "/LOVGUI/LOVGUI_MAC.html?myport=" + number +
                          "&token=" + (token ? token : "");
    std::string escaped;
    for (const char c : address) {
        if (c == ' ')
            escaped += "%20";
        else
            escaped += c;
    }
    return RV_String(escaped.c_str());
}
