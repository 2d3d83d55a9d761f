// ContentLibraryCommands: the content library's command server: civetweb behind our own listener
// on the loopback address, the port choice, the per-run request token, the dispatch of command
// names to the handlers, the reply helpers and the Flash Player trust file. Abstract: the
// application's class fills the handlers. Owns the server context and the front listener; the
// connections it makes live for one request.
//
// Request flow: ContentLibraryFront accepts at the main port and relays each request, once its head
// has arrived, to civetweb's private Unix socket; then (server worker threads, several at once):
//   RestCmdHandler          "/apps/lms/api.py": body limit, token check, then HandleCommand("op")
//     HandleCommand         the table of 37 names -> RestCmdHandler_<name>
//   RestCmdHandler_Assets   "/assets/*": the name after the last "/" before the last "." -> ServeAsset
//   RestCmdHandler_Thumbnail "/thumbnail": token check, then ServeThumbnail("path"), else 404
//   RestCmdHandler_FrontEnd "/LOVGUI/*": the page files of FlashTrustedDir() (FrontEndFile), else 404
#pragma once

#include "Base/BString.h"
#include "src/ContentLibrary/contentlibraryconnection.h"
#include "src/ContentLibrary/contentlibraryfront.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct mg_connection;
struct mg_context;
class wxXmlDocument;

class ContentLibraryCommands {
public:
    ContentLibraryCommands() = default;
    virtual ~ContentLibraryCommands();
    ContentLibraryCommands(const ContentLibraryCommands&) = delete;
    ContentLibraryCommands& operator=(const ContentLibraryCommands&) = delete;

    virtual uint16_t MainPort() = 0;
    virtual uint16_t AsyncPort() = 0;
    // Chooses the ports, writes the trust file, makes a new token and starts the server on
    // 127.0.0.1 at the main port (stopping a running one first). Without a port, after the alert,
    // no server runs.
    virtual void Startup();
    virtual void Shutdown();
    // True when an asset file was sent.
    virtual bool ServeAsset(ContentLibraryConnection* connection, const char* name) = 0;
    // "/thumbnail?path=...&token=...": true when the picture was sent (a page served over http
    // cannot read files from disk).
    virtual bool ServeThumbnail(ContentLibraryConnection*, const char*) { return false; }

    // ---- Command handlers, in table order of the virtual table ----
    virtual void RestCmdHandler_appConfig(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_categories(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_librariesChoices(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_removeLibrary(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_addLibraryClick(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_addFolderClick(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_moveItemsToFolder(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_poll(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_scanFolder(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_scanCategory(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_refreshItem(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_applyItem(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_addItem(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_doubleClickItem(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_delItem(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_saveItem(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_addToFavorites(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_queryItemOps(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_queryItemCategory(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_windowDragStart(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_windowDragMove(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_windowDragEnd(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_itemDragStart(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_itemDragMove(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_itemDragMoveNative(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_itemDragEnd(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_saveState(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_getState(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_readXMLDocument(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_writeXMLDocument(ContentLibraryConnection*) = 0;
    // The XML reply header, then the query variable "params" unchanged.
    virtual void RestCmdHandler_filterSearchParams(ContentLibraryConnection* connection);
    virtual void RestCmdHandler_search(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_continueSearch(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_cancelSearch(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_openUrl(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_keyEvent(ContentLibraryConnection*) = 0;
    virtual void RestCmdHandler_libraryWindowStateChanged(ContentLibraryConnection*) = 0;

    virtual void InitPorts() = 0;
    virtual BString FlashTrustedDir() = 0;
    virtual BString FlashPlayerTrustCFGFileName() = 0;
    virtual BString ServerRootPathStr() { return BString(); }
    virtual BString AccessLogPathStr() { return BString(); }
    virtual BString ErrorLogPathStr() { return BString(); }
    virtual BString WriteLogPathStr() { return BString(); }
    virtual bool WantLogging() { return false; }
    virtual void StartupScanFolderPopThread() {}
    virtual void CleanupScanFolderPopThread() {}
    virtual void StartupAsyncXMLSocketServer() {}
    virtual void CleanupAsyncXMLSocketServer() {}
    // Makes sure the trust file lists FlashTrustedDir(); every failure is silent.
    virtual void GuaranteeFlashPlayerTrust();
    virtual void InitAssetData() {}
    virtual void ClearAssetData() {}
    virtual void InitLogging() {}

    // Runs the handler of command (case-sensitive); true when it is in the table or empty (an empty
    // name writes nothing), false otherwise (nothing written either).
    bool HandleCommand(BString& command, ContentLibraryConnection* connection);
    // The URI handlers given to civetweb; userData is the command object.
    static int RestCmdHandler(mg_connection* connection, void* userData);
    static int RestCmdHandler_Assets(mg_connection* connection, void* userData);
    static int RestCmdHandler_Thumbnail(mg_connection* connection, void* userData);
    // "/LOVGUI/<file>": the front end's page files from FlashTrustedDir(), else 404.
    static int RestCmdHandler_FrontEnd(mg_connection* connection, void* userData);
    // The file that the decoded request path rawUri ("/LOVGUI/...") names inside folder, or empty
    // when it has a "..", an empty segment, a leading "/", a backslash or a NUL (rawQuoted: the
    // request as sent, where a NUL is still "%00"), or lies outside the folder once resolved.
    static std::string FrontEndFile(const char* folder, const char* rawUri, const char* rawQuoted);

    // The per-run token every command request carries in its variable "token": 32 lower-case hex
    // digits of 16 random bytes, new at each Startup; empty before.
    const BString& Token() const { return fToken; }
    bool IsRunning() const { return fContext != nullptr; }
    // The private Unix socket the front listener relays to; empty while no server runs.
    const std::string& BackendPath() const { return fBackendPath; }

    // Writes text through print in pieces of at most 10,000 bytes (civetweb's formatted print cuts
    // at 16,383); the bytes written.
    static int MgPrintNoLimit(const std::function<int(const char*, size_t)>& print, const BString& text);
    static int MgPrintNoLimit(mg_connection* connection, const BString& text);
    // Whether a TCP socket binds to 127.0.0.1 at port and listens.
    static bool IsOpenPort(unsigned short port);
    // The first free port of 49152 to 65535 from start (at least 49152), wrapping; 0 when none.
    static unsigned short FindOpenPort(unsigned short start);

    // The request body limit; a larger body gets "413".
    static constexpr size_t kMaxBody = 8u << 20;

protected:
    // The alert that no port is free: after the port probe, or when the server cannot bind.
    virtual void ShowPortWarning() {}
    // Writes the XML reply header and the document (declaration, one space of indentation).
    static void SendXml(ContentLibraryConnection* connection, wxXmlDocument& document);

    mg_context* fContext = nullptr;  // owns; null while no server runs
    BString fToken;

private:
    // Stops the listener and the server; removes the private socket.
    void StopServer();

    std::unique_ptr<ContentLibraryFront> fFront;  // the listener at the main port
    std::string fBackendPath;
    int fBackendListener = -1;  // borrows: civetweb's listening socket while the server runs
    int fBackendLock = -1;      // owns: the lock of the backend socket's folder while it is ours
};
