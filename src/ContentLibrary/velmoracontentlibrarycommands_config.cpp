// The front end's configuration, the poll, opening an address, and the asset files.
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"

#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_app.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"
#include "src/quro.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <wx/xml/xml.h>

namespace {

// The button images of the front end, in the order of the configuration reply.
const char* const kAssetNames[21] = {
    "applyButtonImage",
    "addButtonImage",
    "saveButtonImage",
    "deleteButtonImage",
    "favoriteButtonImage",
    "addFolderButtonImage",
    "defaultFolderImage",
    "folderIconLarge",
    "upButtonImage",
    "refreshButtonImage",
    "addLibraryButtonImage",
    "removeLibraryButtonImage",
    "missingPreviewImage",
    "topTabLibraryBG",
    "topTabSearchBG",
    "topTabFavoritesBG",
    "itemMenuPopImage",
    "optionsDrawerImage",
    "dragCursor",
    "dropCursor",
    "topTabTailBG",
};

// Holds the address of a colour, not its value, so a reply built from such entries carries the
// colour as it stands when that reply is built.
struct ColourParam {
    const char* name;
    const rgb_color* colour;
};

// One of the two pointers is null in each entry: either keyAndDefault goes through ClText for the
// user's language, or value is sent exactly as written.
struct TextParam {
    const char* name;
    const char* keyAndDefault;  // null: value is the fixed text
    const char* value;
};

// The first string is the parameter name the page receives, the second a text key, "=" and the
// default wording. Everything after the first "=" counts, so the trailing space of "Show Library:
// " is part of the label. The two entries with a null key, idDelimiter and showLibrarySelector,
// are settings rather than wording and must not be translated.
const TextParam kLabelParams[] = {
    {"librarySelectorPrefix", "/Library/ShowLibrary=Show Library: ", nullptr},
    {"libraryTab", "/Library/Library=Library", nullptr},
    {"searchTab", "/Library/Search=Search", nullptr},
    {"favoritesTab", "/Library/Favorites=Favorites", nullptr},
    {"categoryPrefix", "/Library/Category=Category: ", nullptr},
    {"emptyItemLabel", "/Library/Empty=<< empty >>", nullptr},
    {"addLibraryButtonTip", "/Library/AddLibrary=Add Library", nullptr},
    {"removeLibraryButtonTip", "/Library/RemoveLibrary=Remove Library", nullptr},
    {"applyButtonTip", "/Library/ApplyToScene=Apply to Scene (replaces)", nullptr},
    {"addButtonTip", "/Library/AddToSceneTooltip=Add to Scene", nullptr},
    {"deleteButtonTip", "/Library/DeleteFromLibrary=Delete from Library", nullptr},
    {"favoriteButtonTip", "/Library/AddToFavorites=Add to Favorites", nullptr},
    {"saveButtonTip", "/Library/SaveToLibrary=Save to Library", nullptr},
    {"addFolderButtonTip", "/Library/AddAFolder=Add a Folder", nullptr},
    {"searchTextLabel", "/Library/SearchFor=Search For", nullptr},
    {"searchAllPrefix", "/Library/SearchIn=Search in", nullptr},
    {"searchAllLabel", "/Library/AllCategories=All Categories", nullptr},
    {"searchCategoryLabel",
     "/Library/OrSearchOnlyForTheseContentTypes=Or search only for these content types", nullptr},
    {"searchButtonLabel", "/Library/Search=Search", nullptr},
    {"cancelSearchButtonLabel", "/Library/CancelSearch=Cancel Search", nullptr},
    {"cancellingSearchButtonLabel", "/Library/CancellingPleaseWait=Cancelling - please wait", nullptr},
    {"previousSearchTip", "/Library/PreviousSearch=Previous Search", nullptr},
    {"nextSearchTip", "/Library/NextSearch=Next Search", nullptr},
    {"searchLookInLabel", "/Library/LookIn=Look In", nullptr},
    {"searchLocalLabel", "/Library/LocalLibrary=Local Library", nullptr},
    {"searchNMLabel", "/Library/NimbraMarket=Nimbra Market", nullptr},
    {"refreshLabel", "/Library/Refresh=Refresh", nullptr},
    {"locateLabel", "/Library/Locate=Locate", nullptr},
    {"loadingActionLabel", "/Library/Loading=(loading)", nullptr},
    {"newFavoritesFolderLabel", "/Library/NewFolder=<< New Folder >>", nullptr},
    {"idDelimiter", nullptr, "/"},
    {"viewOptionsTip", "/Library/ViewOptions=View Options", nullptr},
    {"itemThumbnailSizeLabel", "/Library/ThumbnailSize=Thumbnail Size", nullptr},
    {"selectedThumbnailSizeLabel", "/Library/SelectedThumbnailSize=Selected Thumbnail Size", nullptr},
    {"showItemDetailsLabel", "/Library/ShowItemDetails=Show Item Details", nullptr},
    {"showPathToolTipLabel", "/Library/ShowPathToolTip=Show Path Tool Tip", nullptr},
    {"toolTipDelayLabel", "/Library/ToolTipDelay=Tool Tip Delay (ms)", nullptr},
    {"treeIndentationLabel", "/Library/TreeIndentation=Tree Indentation", nullptr},
    {"showFolderThumbnailsLabel", "/Library/ShowFolderThumbnails=Show Folder Thumbnails", nullptr},
    {"showFolderCountsLabel", "/Library/ShowFolderCounts=Show Folder Counts", nullptr},
    {"showLibrarySelector", nullptr, "false"},
    {"transactionsPendingLabel", "/Library/TransactionsPending=Transactions Pending:", nullptr},
    {"inProgressLabel", "/Library/InProgress=In Progress:", nullptr},
    {"options_generalLabel", "/Library/General=General", nullptr},
    {"options_alwaysOnTopLabel", "/Library/AlwaysOnTop=Always On Top", nullptr},
    {"options_reopenFoldersLabel", "/Library/ReopenFolders=Reopen Folders", nullptr},
    {"options_detailsLabel", "/Library/Details=Details", nullptr},
    {"options_showImageLabel", "/Library/ShowImage=Show Image", nullptr},
    {"options_maxImageSizeLabel", "/Library/MaxImageSize=Max Image Size", nullptr},
    {"options_displayLabel", "/Library/Display=Display", nullptr},
    {"options_treeLabel", "/Library/Tree=Tree", nullptr},
    {"options_itemListPanelLabel", "/Library/ItemListPanel=Item List Panel", nullptr},
    {"options_extendedDetailsPanelLabel", "/Library/ExtendedDetailsPanel=Extended Details Panel", nullptr},
    {"options_breadcrumbsLabel", "/Library/Breadcrumbs=Breadcrumbs", nullptr},
    {"options_listLabel", "/Library/List=List", nullptr},
    {"options_labelHeightLabel", "/Library/LabelHeight=Label Height", nullptr},
    {"options_horizontalGapLabel", "/Library/HorizontalGap=Horizontal Gap", nullptr},
};

// The news ticker's address on the product-support host.
std::string TickerSource(const char* host)
{
    // The formatted query is 32 characters long, well within the buffer. The host, whose length is
    // not known here, is joined through std::string instead and so cannot be cut off; longer fixed
    // values would have to be checked against the 128.
    char query[128];
    std::snprintf(query, sizeof(query), "?f=ticker&p=%s&v=%s&l=%s&o=%s", "QXR", "8.0.1", "EN", "M");
    return std::string("http://") + host + "/cgi-bin/cscgi.pl" + query;
}

}  // namespace

// Looks up a "key=default" text. The whole string goes to the application, which needs both
// halves; the split below serves only when there is no application object.
std::string ClText(const char* keyAndDefault)
{
    if (RV_App::gApp)
        return RV_App::gApp->AppString(keyAndDefault);
    // Cuts at the first "=", so "/Library/Refresh=Refresh" yields "Refresh" and a default may
    // itself contain "=". A string without one yields an empty text rather than showing the key.
    const char* equals = std::strchr(keyAndDefault, '=');
    return equals ? equals + 1 : "";
}

// Appends child in constant time, where wxXmlNode::AddChild walks the whole list of siblings on
// each call. The caller keeps *last, starts it at null for each parent and must add that parent's
// further children through this function too: a child added in between would be cut out of the
// list by the next SetNext. The parent owns the child afterwards.
void ClAppendChild(wxXmlNode* parent, wxXmlNode* child, wxXmlNode** last)
{
    if (*last)
        (*last)->SetNext(child);
    else
        parent->AddChild(child);
    // SetNext links siblings only; without this a child after the first would have no parent.
    child->SetParent(parent);
    *last = child;
}

// Starts a reply: the root's name carries the outcome ("OK", "Cancel"), and op, when given, tells
// which command it answers. The document owns the returned root, so the pointer is good only while
// the document lives.
wxXmlNode* ClReplyRoot(wxXmlDocument& document, const char* name, const char* op)
{
    document.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    document.SetRoot(root);
    if (op)
        root->AddAttribute("op", op);
    return root;
}

// Turns null into an empty string. FromUTF8 also gives an empty string for bytes that are not
// valid UTF-8, so a file name in another encoding ends up as an empty attribute.
wxString ClUtf8(const char* text)
{
    return wxString::FromUTF8(text ? text : "");
}

// Empty when there is no application; a caller about to append to the result has to test for that
// first, as RestCmdHandler_addToFavorites does, or it would build a relative path.
RV_Path ClLibraryFolder()
{
    Quro* app = Quro::QuroApp();
    return app ? app->LibraryFolder() : RV_Path();
}

// ext brings its own dot. "photo.jpg" with ".png" becomes "photo.png", "a.b.jpg" becomes "a.b.png"
// since only the last dot counts, and a path without a dot simply gets ext added.
RV_Path ClWithExtension(const RV_Path& path, const char* ext)
{
    const int dot = path.ReverseFind('.');
    RV_Path result(dot >= 0 ? path.Left(dot) : RV_String(path));
    result += ext;
    return result;
}

BString VelmoraContentLibraryCommands::RgbToWebColor(rgb_color colour)
{
    // Two digits per channel keep the leading zeros: red 255, green 136, blue 0 gives "#ff8800",
    // where a plain %x would give "#ff880".
    return BString::Format("#%02x%02x%02x", colour.r, colour.g, colour.b);
}

void VelmoraContentLibraryCommands::AddAppConfigParamNode(wxXmlNode* parent, const char* name,
                                                          const char* value)
{
    if (!parent)
        return;
    // Created without a parent and handed over by AddChild below, after which the parent deletes
    // it. A null value is sent as an empty attribute, so the page still finds the parameter.
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "Param");
    node->AddAttribute("name", wxString::FromUTF8(name));
    node->AddAttribute("value", wxString::FromUTF8(value ? value : ""));
    parent->AddChild(node);
}

void VelmoraContentLibraryCommands::RestCmdHandler_appConfig(ContentLibraryConnection* connection)
{
    wxXmlDocument document;
    wxXmlNode* root = ClReplyRoot(document, "OK", "appConfig");
    // Several parameters share one colour, so a change to Text or Selection shows in more than one
    // part of the page.
    const ColourParam colours[] = {
        {"backgroundColor", &RV_ColorOps::WindowBackground},
        {"color", &RV_ColorOps::Text},
        {"selectionColor", &RV_ColorOps::Selection},
        {"rollOverColor", &RV_ColorOps::Text},
        {"treeEvenBackgroundColor", &RV_ColorOps::ButtonGradient1},
        {"treeOddBackgroundColor", &RV_ColorOps::WidgetHighlight},
        {"treeColor", &RV_ColorOps::Text},
        {"treeSelectionColor", &RV_ColorOps::Selection},
        {"itemGridBackgroundColor", &RV_ColorOps::WindowBackground},
        {"extendedDetailsBackgroundColor", &RV_ColorOps::TextBackground},
        {"menuBackgroundColor", &RV_ColorOps::WidgetFill},
        {"menuColor", &RV_ColorOps::Text},
        {"menuSelectionColor", &RV_ColorOps::Selection},
        {"menuRollOverColor", &RV_ColorOps::Selection},
    };
    AddAppConfigParamNode(root, "asyncXMLPort", "");
    for (const ColourParam& c : colours)
        AddAppConfigParamNode(root, c.name, RgbToWebColor(*c.colour).c_str());
    for (const char* name : {"debug", "debugOnFault"})
        AddAppConfigParamNode(root, name, "false");
    for (const char* name : {"useSearch", "useFavorites"})
        AddAppConfigParamNode(root, name, "true");
    // The string ClText returns lives until the call ends, which is long enough for its c_str();
    // keeping that pointer in a variable for later use would leave it dangling.
    for (const TextParam& p : kLabelParams)
        AddAppConfigParamNode(root, p.name, p.keyAndDefault ? ClText(p.keyAndDefault).c_str() : p.value);
    AddAppConfigParamNode(root, "NMTickerSource", TickerSource(fSupportHost.Buffer()).c_str());
    AddAppConfigParamNode(root, "NMTickerBackgroundColor", "#f8f883");
    AddAppConfigParamNode(root, "NMTickerTextColor", "#000000");
    AddAppConfigParamNode(root, "NMTickerTextRolloverColor", "#e2c45a");
    AddAppConfigParamNode(root, "NMTickerInitDisplayState", "false");
    for (const char* asset : kAssetNames) {
        // Uses the port chosen by InitPorts, which therefore has to run before the page asks for
        // its configuration. With port 11730, dragCursor gets an address ending in
        // ":11730/assets/dragCursor.png"; ServeAsset knows the same names without the extension.
        const BString url = BString::Format("http://127.0.0.1:%d/assets/%s.png", int(fMainPort), asset);
        AddAppConfigParamNode(root, asset, url.c_str());
    }
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_poll(ContentLibraryConnection* connection)
{
    wxXmlDocument document;
    // The null op leaves the attribute out: the poll's root is a bare OK whose children are the
    // categories in table order.
    wxXmlNode* root = ClReplyRoot(document, "OK", nullptr);
    wxXmlNode* last = nullptr;
    for (int i = 0; i < fCategories.Count(); ++i) {
        auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "Category");
        node->AddAttribute(
            "id",
            wxString::FromUTF8(static_cast<const VelmoraContentCategory*>(fCategories[i])->fId.Buffer()));
        node->AddAttribute("canSave", "true");
        ClAppendChild(root, node, &last);
    }
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_openUrl(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString url = connection->GetVar("id");
    // The page may only open web addresses, never a local file or another scheme's handler.
    const bool web =
        std::strncmp(url.c_str(), "http://", 7) == 0 || std::strncmp(url.c_str(), "https://", 8) == 0;
    if (web && RV_App::gApp)
        RV_App::gApp->LaunchURL(url.c_str());
    wxXmlDocument document;
    ClReplyRoot(document, "OK", "openUrl");
    SendXml(connection, document);
}

// ---------------------------------------------------------------------------------------------
// Assets
// ---------------------------------------------------------------------------------------------

bool VelmoraContentLibraryCommands::ServeAsset(ContentLibraryConnection* connection, const char* name)
{
    // Tested before the lock is taken. From there to Unlock the function has a single path,
    // because the lock is released by hand: a return added in between would have to release it.
    if (!connection || !name)
        return false;
    fAssetLock.Lock(-1);
    // The requested name is only compared with known names, and a path is built solely after a
    // match, so text from the request cannot choose another file. Empty means no match yet.
    std::string file;
    for (const char* asset : kAssetNames) {
        if (std::strcmp(name, asset) == 0)
            file = std::string(asset) + ".png";
    }
    // Skipped when a button image matched, and left at the first matching category. A category
    // with id X answers to "catIconX" and "catIconXSelected".
    for (int i = 0; file.empty() && i < fCategories.Count(); ++i) {
        const std::string icon =
            std::string("catIcon") + static_cast<const VelmoraContentCategory*>(fCategories[i])->fId.Buffer();
        if (name == icon || name == icon + "Selected")
            file = std::string(name) + ".png";
    }
    // An unknown name still gets a picture, so false comes only from null arguments or from a file
    // ServeFile could not send.
    if (file.empty())
        file = "missing_img.png";
    RV_Path path = fResourceLibrary;
    path.Append(file.c_str());
    const bool sent = ServeFile(connection, path.Buffer());
    fAssetLock.Unlock();
    return sent;
}

bool VelmoraContentLibraryCommands::ServeFile(ContentLibraryConnection* connection, const char* path)
{
    if (!connection || !path)
        return false;
    // Only files that really lie in the asset folder, whatever links the path goes through.
    char resolved[PATH_MAX];
    char root[PATH_MAX];
    // Both sides are resolved because the asset folder may itself be reached through a link;
    // comparing a resolved path with an unresolved root would then refuse its own files. realpath
    // also fails for a file that does not exist, which ends the request here.
    if (!realpath(path, resolved) || !realpath(fResourceLibrary.Buffer(), root))
        return false;
    const size_t rootLength = std::strlen(root);
    // The prefix alone is not enough. With root "/r/Library" (10 characters),
    // "/r/LibraryOld/x.png" has the same prefix but an "O" at index 10, while "/r/Library/x.png"
    // has the "/". The root itself has its terminator there and is refused. Equal prefixes
    // guarantee that the index lies within the string.
    if (std::strncmp(resolved, root, rootLength) != 0 || resolved[rootLength] != '/')
        return false;
    // Opens the resolved path, the one that was checked, rather than the path that was passed in.
    FILE* in = std::fopen(resolved, "rb");
    if (!in)
        return false;
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    // ftell reports failure as -1. The upper limit keeps size + 64 within int, the type in which
    // the lengths are passed to the connection below.
    if (size < 0 || size > INT_MAX - 64) {
        std::fclose(in);
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[size_t(size) + 64]);
    // The length sent is what fread delivered, not the size measured earlier, so header and body
    // agree even if the file changed in between. A file of 1000 bytes gets a buffer of 1064 and
    // normally reads 1000; one that grew meanwhile is read up to 64 bytes further.
    const size_t read = std::fread(buffer.get(), 1, size_t(size) + 64, in);
    std::fclose(in);
    // The header goes out first and announces the length of the body. It says PNG whatever the
    // file holds, so callers should pass only PNG files.
    connection->PrintPngResponseHeader(int(read));
    connection->Write(buffer.get(), int(read));
    return true;
}
