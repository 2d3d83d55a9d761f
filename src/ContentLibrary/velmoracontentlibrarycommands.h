// VelmoraContentLibraryCommands: the application's content library commands: the category table,
// the configuration, polling and asset replies, the port choice and the trust file, with the state
// the folder, search and item commands share. Owns its categories, search words and listings;
// borrows the library window.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_locker.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "src/ContentLibrary/contentlibrarycommands.h"

#include <cstdint>

class LibraryWnd;
class wxXmlNode;

// One content category: its id, display name and the tooltips of the front end's buttons.
struct VelmoraContentCategory {
    VelmoraContentCategory(const char* id, const char* label, const char* applyTip, const char* addTip,
                           const char* saveTip, const char* deleteTip, const char* favoriteTip)
        : fId(id),
          fLabel(label),
          fApplyTip(applyTip),
          fAddTip(addTip),
          fSaveTip(saveTip),
          fDeleteTip(deleteTip),
          fFavoriteTip(favoriteTip)
    {}

    RV_String fId;
    RV_String fLabel;
    RV_String fApplyTip;
    RV_String fAddTip;
    RV_String fSaveTip;
    RV_String fDeleteTip;
    RV_String fFavoriteTip;
};

class VelmoraContentLibraryCommands : public ContentLibraryCommands {
public:
    // window may be null: commands that need the user then answer as cancelled.
    explicit VelmoraContentLibraryCommands(LibraryWnd* window);
    ~VelmoraContentLibraryCommands() override;

    uint16_t MainPort() override { return fMainPort; }
    uint16_t AsyncPort() override { return fAsyncPort; }
    bool ServeAsset(ContentLibraryConnection* connection, const char* name) override;
    // Sends the file as a PNG reply when it lies inside the asset folder; false when it cannot.
    bool ServeFile(ContentLibraryConnection* connection, const char* path);

    // Commands without a body here answer nothing: those the table marks empty, and the folder,
    // search, item, drag and state commands until their handlers are written.
    void RestCmdHandler_appConfig(ContentLibraryConnection* connection) override;
    void RestCmdHandler_categories(ContentLibraryConnection* connection) override;
    void RestCmdHandler_librariesChoices(ContentLibraryConnection*) override {}
    void RestCmdHandler_removeLibrary(ContentLibraryConnection*) override {}
    void RestCmdHandler_addLibraryClick(ContentLibraryConnection*) override {}
    void RestCmdHandler_addFolderClick(ContentLibraryConnection*) override {}
    void RestCmdHandler_moveItemsToFolder(ContentLibraryConnection*) override {}
    void RestCmdHandler_poll(ContentLibraryConnection* connection) override;
    void RestCmdHandler_scanFolder(ContentLibraryConnection*) override {}
    void RestCmdHandler_scanCategory(ContentLibraryConnection*) override {}
    void RestCmdHandler_refreshItem(ContentLibraryConnection*) override {}
    void RestCmdHandler_applyItem(ContentLibraryConnection*) override {}
    void RestCmdHandler_addItem(ContentLibraryConnection*) override {}
    void RestCmdHandler_doubleClickItem(ContentLibraryConnection*) override {}
    void RestCmdHandler_delItem(ContentLibraryConnection*) override {}
    void RestCmdHandler_saveItem(ContentLibraryConnection*) override {}
    void RestCmdHandler_addToFavorites(ContentLibraryConnection*) override {}
    void RestCmdHandler_queryItemOps(ContentLibraryConnection*) override {}
    void RestCmdHandler_queryItemCategory(ContentLibraryConnection* connection) override;
    void RestCmdHandler_windowDragStart(ContentLibraryConnection*) override {}
    void RestCmdHandler_windowDragMove(ContentLibraryConnection*) override {}
    void RestCmdHandler_windowDragEnd(ContentLibraryConnection*) override {}
    void RestCmdHandler_itemDragStart(ContentLibraryConnection*) override {}
    void RestCmdHandler_itemDragMove(ContentLibraryConnection*) override {}
    void RestCmdHandler_itemDragMoveNative(ContentLibraryConnection*) override {}
    void RestCmdHandler_itemDragEnd(ContentLibraryConnection*) override {}
    void RestCmdHandler_saveState(ContentLibraryConnection*) override {}
    void RestCmdHandler_getState(ContentLibraryConnection*) override {}
    void RestCmdHandler_readXMLDocument(ContentLibraryConnection*) override {}
    void RestCmdHandler_writeXMLDocument(ContentLibraryConnection*) override {}
    void RestCmdHandler_search(ContentLibraryConnection*) override {}
    void RestCmdHandler_continueSearch(ContentLibraryConnection*) override {}
    void RestCmdHandler_cancelSearch(ContentLibraryConnection*) override {}
    void RestCmdHandler_openUrl(ContentLibraryConnection* connection) override;
    void RestCmdHandler_keyEvent(ContentLibraryConnection*) override {}
    void RestCmdHandler_libraryWindowStateChanged(ContentLibraryConnection*) override {}

    // 11730 and 11830 when free; else a free port from 49152 up, and for the async port the first
    // free one above the main port. No main port: the warning, and the main port stays 0.
    void InitPorts() override;
    // The front end's folder: ResourceDir()/LOVGUI.
    BString FlashTrustedDir() override;
    BString FlashPlayerTrustCFGFileName() override { return BString("VelmoraTrust.cfg"); }
    // The content library folder.
    BString ServerRootPathStr() override;

    // "#rrggbb" in lower-case hexadecimal, alpha dropped.
    static BString RgbToWebColor(rgb_color colour);
    // Adds <Param name="name" value="value"/> to parent; nothing without a parent.
    static void AddAppConfigParamNode(wxXmlNode* parent, const char* name, const char* value);
    // The folder below the content library folder that holds a category's items; null for ids
    // outside the table.
    static const char* CategoryFolder(const char* id);
    // The preference that names the product-support host of the news ticker (empty by default).
    static constexpr const char* kSupportHostPref = "SupportHost";

    uint16_t fMainPort;
    uint16_t fAsyncPort;
    LibraryWnd* fWindow;       // borrows; may be null
    RV_Path fResourceLibrary;  // the asset folder: ResourceDir()/Library
    RV_ArrayList fCategories;  // of VelmoraContentCategory, owned
    RV_Path fDragItem;
    RV_Locker fAssetLock;
    RV_Locker fScanLock;
    RV_Locker fDocumentLock;
    bool fSearching;
    RV_ArrayList fSearchWords;  // of RV_String, owned
    int32_t fSearchIndex;
    RV_ArrayList fSearchFolders;  // of RV_FileLister, owned
    RV_Locker fSearchLock;

protected:
    void ShowPortWarning() override;

private:
    // The preference kSupportHostPref, read on the main thread at construction (the replies run
    // on server threads).
    RV_String fSupportHost;
};
