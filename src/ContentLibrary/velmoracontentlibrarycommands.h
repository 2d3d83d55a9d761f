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
#include <mutex>
#include <string>

class LibraryWnd;
class QuroWnd;
struct VelmoraSearchFolder;
class RV_Message;
class RV_Rect;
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
    using Connection = ContentLibraryConnection;
    // window may be null: commands that need the user then answer as cancelled.
    explicit VelmoraContentLibraryCommands(LibraryWnd* window);
    ~VelmoraContentLibraryCommands() override;

    uint16_t MainPort() override { return fMainPort; }
    uint16_t AsyncPort() override { return fAsyncPort; }
    bool ServeAsset(ContentLibraryConnection* connection, const char* name) override;
    // Sends the file as a PNG reply when it lies inside the asset folder; false when it cannot.
    bool ServeFile(ContentLibraryConnection* connection, const char* path);

    // Commands without a body here answer nothing (the table marks them empty) while a window is
    // open; without one they are answered 409, their window missing (AnswerIfNoWindow). The folder
    // commands live in _scan.cpp, the search in _search.cpp, the item operations in _items.cpp,
    // insertion and drags in _insert.cpp, the stored documents in _state.cpp.
    void RestCmdHandler_appConfig(ContentLibraryConnection* connection) override;
    void RestCmdHandler_categories(ContentLibraryConnection* connection) override;
    void RestCmdHandler_librariesChoices(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_removeLibrary(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_addLibraryClick(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_addFolderClick(ContentLibraryConnection* connection) override;
    void RestCmdHandler_moveItemsToFolder(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_poll(ContentLibraryConnection* connection) override;
    void RestCmdHandler_scanFolder(ContentLibraryConnection* connection) override;
    void RestCmdHandler_scanCategory(ContentLibraryConnection* connection) override;
    void RestCmdHandler_refreshItem(ContentLibraryConnection* connection) override;
    void RestCmdHandler_applyItem(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_addItem(Connection* c) override { InsertItem(c, "addItem"); }
    void RestCmdHandler_doubleClickItem(Connection* c) override { InsertItem(c, "doubleClickItem"); }
    void RestCmdHandler_delItem(ContentLibraryConnection* connection) override;
    void RestCmdHandler_saveItem(ContentLibraryConnection* connection) override;
    void RestCmdHandler_addToFavorites(ContentLibraryConnection* connection) override;
    void RestCmdHandler_queryItemOps(ContentLibraryConnection* connection) override;
    void RestCmdHandler_queryItemCategory(ContentLibraryConnection* connection) override;
    void RestCmdHandler_windowDragStart(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_windowDragMove(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_windowDragEnd(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_itemDragStart(ContentLibraryConnection* connection) override;
    void RestCmdHandler_itemDragMove(ContentLibraryConnection* connection) override;
    void RestCmdHandler_itemDragMoveNative(ContentLibraryConnection* connection) override;
    void RestCmdHandler_itemDragEnd(ContentLibraryConnection* connection) override;
    void RestCmdHandler_saveState(ContentLibraryConnection* connection) override;
    void RestCmdHandler_getState(ContentLibraryConnection* connection) override;
    void RestCmdHandler_readXMLDocument(ContentLibraryConnection* connection) override;
    void RestCmdHandler_writeXMLDocument(ContentLibraryConnection* connection) override;
    void RestCmdHandler_filterSearchParams(ContentLibraryConnection* connection) override;
    void RestCmdHandler_search(ContentLibraryConnection* connection) override;
    void RestCmdHandler_continueSearch(ContentLibraryConnection* connection) override;
    void RestCmdHandler_cancelSearch(ContentLibraryConnection* connection) override;
    void RestCmdHandler_openUrl(ContentLibraryConnection* connection) override;
    void RestCmdHandler_keyEvent(Connection* c) override { AnswerIfNoWindow(c); }
    void RestCmdHandler_libraryWindowStateChanged(Connection* c) override { AnswerIfNoWindow(c); }

    // 11730 and 11830 when free; else a free port from 49152 up, and for the async port the first
    // free one above the main port. No main port: the warning, and the main port stays 0.
    void InitPorts() override;
    // The front end's folder: ResourceDir()/LOVGUI.
    BString FlashTrustedDir() override;
    BString FlashPlayerTrustCFGFileName() override { return BString("VelmoraTrust.cfg"); }
    // The content library folder.
    BString ServerRootPathStr() override;

    // Without a window: "409 Conflict" with the text "no content library window"; with one,
    // nothing.
    void AnswerIfNoWindow(ContentLibraryConnection* connection);
    // Both ways of inserting an item ("id", in the library or the assets): <Reply status="OK"
    // op=op id=...>, then the main window gets the file as a drop; any other path is cancelled.
    void InsertItem(ContentLibraryConnection* connection, const char* op);

    // "#rrggbb" in lower-case hexadecimal, alpha dropped.
    static BString RgbToWebColor(rgb_color colour);
    // Adds <Param name="name" value="value"/> to parent; nothing without a parent.
    static void AddAppConfigParamNode(wxXmlNode* parent, const char* name, const char* value);
    // The folder below the content library folder that holds a category's items; null for ids
    // outside the table.
    static const char* CategoryFolder(const char* id);
    // ---- Records of the listings (velmoracontentlibrarycommands_scan.cpp) ----

    enum EntryKind { kFolderEntry, kDocumentEntry, kVideoEntry, kAudioEntry, kImageEntry, kOtherEntry };
    // Decided from the name alone: no extension is a folder, else by the MIME type of the extension.
    static EntryKind Classify(const RV_Path& path);
    // A PNG beside a document, movie or JPEG picture of its base name: the other item's thumbnail.
    static bool IsHiddenPng(const RV_Path& path);
    // <Folder id label [segmentId thumbnail]/>: full with the two empty attributes.
    static wxXmlNode* NewFolderRecord(const char* path, const char* label, bool full);
    // The item record of a listed entry, or null when the entry is not listed (other kinds, hidden
    // PNGs). A search looks for no companion PNG for pictures and keeps a linked thumbnail as is.
    wxXmlNode* NewItemRecord(const RV_Path& path, bool forSearch);
    // The default picture of a kind: an icon of the asset folder, the file itself for a picture,
    // empty for other kinds.
    RV_Path DefaultThumbnail(const RV_Path& path) const;
    // Whether path, with every link resolved, lies strictly inside root (also resolved).
    static bool IsInside(const char* path, const char* root);
    // Whether path lies inside the user's library (or is that folder, with orLibraryItself): the
    // only places a command may write into or list.
    static bool InLibrary(const char* path, bool orLibraryItself);
    // InLibrary, or inside the asset folder: the items a command may read or insert.
    bool InLibraryOrAssets(const char* path, bool orLibraryItself) const;
    // "/thumbnail": the picture when it lies inside the library or the asset folder.
    bool ServeThumbnail(ContentLibraryConnection* connection, const char* path) override;

    // Deletes the search words and queued folders and empties both lists (fSearchLock held, or
    // no server running).
    void ClearSearch();

    // ---- Stored XML documents (velmoracontentlibrarycommands_state.cpp) ----

    // Answers the document name in folder under "OK"; nothing for a null connection.
    void ReadXMLDocument(ContentLibraryConnection* connection, const char* folder, const char* name,
                         const char* op);
    // Stores xml as name in folder (StoreXMLDocument), then answers OK (with what the save told
    // besides, an older file's owner not kept, as its "feedback"), or Error with the reason as its
    // "feedback".
    void WriteXMLDocument(ContentLibraryConnection* connection, const char* folder, const char* name,
                          const char* xml, const char* op);
    // Stores xml, whole and well-formed, as name in folder through a replacing file: "" once it is
    // in place, else why not (a folder that failed its sync after the rename: saved, not flushed).
    // *notice (when given) holds what the save told besides, "" when nothing.
    static std::string StoreXMLDocument(const char* folder, const char* name, const char* xml,
                                        std::string* notice = nullptr);
    // Answers Error under op with why as its "feedback", which the page shows, and reports why
    // through RV_ReportError: for a command whose store failed.
    static void SendFailure(ContentLibraryConnection* connection, const char* op, const std::string& why);
    // A plain file name: not empty, no "/", not "." or "..".
    static bool IsPlainName(const char* name);

    // ---- Where the commands reach the windows (tests replace them) ----

    // Hands message (taken) to the library window and waits for its answer; 0 without a window.
    virtual int HandToLibraryWindow(RV_Message* message);
    // Posts message (taken) to the library window without waiting; dropped without a window.
    virtual void PostToLibraryWindow(RV_Message* message);
    // The main document window (the library window's owner, else the application's): where items
    // are inserted and saved from; may be null.
    virtual QuroWnd* MainWindow();
    // The library window's content in its own coordinates, right and bottom inclusive; false
    // without a window.
    virtual bool LibraryContent(RV_Rect* content);

    // The preference that names the product-support host of the news ticker (empty by default).
    static constexpr const char* kSupportHostPref = "SupportHost";

    uint16_t fMainPort;
    uint16_t fAsyncPort;
    LibraryWnd* fWindow;       // borrows; may be null
    RV_Path fResourceLibrary;  // the asset folder: ResourceDir()/Library
    RV_ArrayList fCategories;  // of VelmoraContentCategory, owned
    RV_Path fDragItem;         // guarded by fDragLock: two drags' requests may overlap
    std::mutex fDragLock;
    RV_Locker fAssetLock;
    RV_Locker fScanLock;
    RV_Locker fDocumentLock;
    bool fSearching;
    RV_ArrayList fSearchWords;  // of RV_String, owned
    int32_t fSearchIndex;
    RV_ArrayList fSearchFolders;  // of VelmoraSearchFolder (a lister and its folder), owned
    RV_Locker fSearchLock;

protected:
    void ShowPortWarning() override;

private:
    // The preference kSupportHostPref, read on the main thread at construction (the replies run
    // on server threads).
    RV_String fSupportHost;
};
