/*
 * Supplies the content library's command server with its categories, folders and ports, and
 * answers two of its requests in XML. The constructor turns a fixed table into category objects
 * with localized texts; the handlers only read them, and the destructor stops the server before
 * freeing them. InitPorts settles the main port, which the category reply then puts into its icon
 * addresses, so it has to run before that reply is built.
 */
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"

#include "rv_platform/rv_app.h"
#include "rv_platform/rv_filelister.h"
#include "rv_widgets/rv_alert.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"
#include "src/quro.h"

#include <cctype>
#include <cstring>
#include <string>
#include <wx/xml/xml.h>

namespace {

// One category as fixed text. labelKey has the form "key=default text" that ClText takes; the
// order of defaults must match kTipWords and the tip arguments of VelmoraContentCategory.
struct CategoryRow {
    const char* id;
    const char* labelKey;
    const char* folder;
    const char* defaults[5];  // apply, add, save, delete, favourites
};

// The row order is the order of the categories in the reply. An id is also part of the text keys
// and of the icon file names, so changing one means changing those as well.
const CategoryRow kCategoryTable[] = {
    {"chars",
     "/Library/Category/chars/CharacterFiles=Characters",
     "Characters",
     {"Apply Character", "Add Character", "Save Character", "Delete Character from library",
      "Add Character to favorites"}},
    {"props",
     "/Library/Category/props/Props=Props",
     "Props",
     {"Apply prop", "Add prop", "Save prop", "Delete prop from library", "Add prop to favorites"}},
    {"images",
     "/Library/Category/images/Images=Images",
     "Images",
     {"Apply image", "Add image", "Save image", "Delete image from library", "Add image to favorites"}},
    {"audio",
     "/Library/Category/audio/Audio=Audio",
     "Audio",
     {"Apply audio", "Add audio", "Save audio", "Delete audio from library", "Add audio to favorites"}},
    {"video",
     "/Library/Category/video/Video=Video",
     "Video",
     {"Apply video", "Add video", "Save video", "Delete video from library", "Add video to favorites"}},
    {"effects",
     "/Library/Category/effects/Effects=Effects",
     "Effects",
     {"Apply effect", "Add effect", "Save effect", "Delete effect from library", "Add effect to favorites"}},
    {"scenes",
     "/Library/Category/scenes/Scenes=Scenes",
     "Scenes",
     {"Apply scene", "Add scene", "Save scene", "Delete scene from library", "Add scene to favorites"}},
    {"3d",
     "/Library/Category/3d/3D=3D",
     "3D",
     {"Apply 3D", "Add 3D", "Save 3D", "Delete 3D from library", "Add 3D to favorites"}},
};

const char* const kTipWords[5] = {"Apply", "Add", "Save", "Delete", "Favorites"};

// Gives an empty path while there is no application object.
RV_Path LibraryFolder()
{
    Quro* app = Quro::QuroApp();
    return app ? app->LibraryFolder() : RV_Path();
}

}  // namespace

VelmoraContentLibraryCommands::VelmoraContentLibraryCommands(LibraryWnd* window)
    : fMainPort(11730), fAsyncPort(11830), fWindow(window), fSearching(false), fSearchIndex(0)
{
    fResourceLibrary = RV_App::ResourceDir();
    fResourceLibrary.Append("Library");
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Get(kSupportHostPref, &fSupportHost);
    for (const CategoryRow& row : kCategoryTable) {
        const std::string label = ClText(row.labelKey);
        std::string tips[5];
        for (int i = 0; i < 5; ++i) {
            // For the props row and the fourth word this gives
            // "/Library/Category/props/Delete=Delete prop from library".
            const std::string key =
                std::string("/Library/Category/") + row.id + "/" + kTipWords[i] + "=" + row.defaults[i];
            tips[i] = ClText(key.c_str());
        }
        fCategories.Add(new VelmoraContentCategory(row.id, label.c_str(), tips[0].c_str(), tips[1].c_str(),
                                                   tips[2].c_str(), tips[3].c_str(), tips[4].c_str()));
    }
}

VelmoraContentLibraryCommands::~VelmoraContentLibraryCommands()
{
    // The server's workers read the categories: stop it before they go.
    Shutdown();
    // The list holds untyped pointers that this class owns; the cast is needed for the category's
    // destructor to run.
    for (int i = 0; i < fCategories.Count(); ++i)
        delete static_cast<VelmoraContentCategory*>(fCategories[i]);
    ClearSearch();
}

// Matches the id exactly, case included: "props" gives "Props". A null or unknown id gives null.
const char* VelmoraContentLibraryCommands::CategoryFolder(const char* id)
{
    for (const CategoryRow& row : kCategoryTable) {
        if (id && std::strcmp(id, row.id) == 0)
            return row.folder;
    }
    return nullptr;
}

BString VelmoraContentLibraryCommands::ServerRootPathStr()
{
    return BString(LibraryFolder().Buffer());
}

BString VelmoraContentLibraryCommands::FlashTrustedDir()
{
    RV_Path folder = RV_App::ResourceDir();
    folder.Append("LOVGUI");
    return BString(folder.Buffer());
}

// ---------------------------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------------------------

void VelmoraContentLibraryCommands::InitPorts()
{
    // Starting again from the preferred ports makes a repeated call independent of what an earlier
    // one found.
    fMainPort = 11730;
    fAsyncPort = 11830;
    if (!IsOpenPort(fMainPort))
        fMainPort = FindOpenPort(49152);
    // 0 means that no port was found. Without a main port the search for the second one is skipped
    // and the user is told.
    if (fMainPort == 0) {
        ShowPortWarning();
        return;
    }
    // The search begins one past the main port, 49153 after 49152. The sum is tested before the
    // cast, since 65536 would become 0 as an unsigned short. A missing second port leaves 0 here
    // and shows no warning.
    if (!IsOpenPort(fAsyncPort))
        fAsyncPort = fMainPort + 1 > 65535 ? 0 : FindOpenPort(static_cast<unsigned short>(fMainPort + 1));
}

void VelmoraContentLibraryCommands::ShowPortWarning()
{
    const std::string line1 =
        ClText("/Library/PortWarning1=Warning: Cannot find an open port for library communication.");
    const std::string line2 = ClText(
        "/Library/PortWarning2=Please make sure you have no firewall or anti-virus software preventing "
        "communication.");
    const std::string ok = ClText("/Strings/OK=OK");
    RV_Alert(fWindow, 1, line1.c_str(), line2.c_str(), nullptr, ok.c_str(), nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Categories
// ---------------------------------------------------------------------------------------------

void VelmoraContentLibraryCommands::AnswerIfNoWindow(ContentLibraryConnection* connection)
{
    // Sends nothing when a window exists; otherwise the reply below is complete, head and body.
    if (fWindow || !connection)
        return;
    static const char kReply[] = "no content library window";
    // The array's size includes its closing null character, which is not sent: 26 - 1 announces
    // the 25 bytes of the text.
    const std::string head = "HTTP/1.1 409 Conflict\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(sizeof kReply - 1) + "\r\nConnection: close\r\n\r\n";
    connection->Print(head.c_str());
    connection->Print(kReply);
}

void VelmoraContentLibraryCommands::RestCmdHandler_categories(ContentLibraryConnection* connection)
{
    wxXmlDocument document;
    document.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "Categories");
    // The document owns the root from here on and frees the tree with itself, so no node is
    // deleted by hand.
    document.SetRoot(root);
    root->AddAttribute("label", wxString::FromUTF8(ClText("/Library/Categories=Categories").c_str()));
    const std::string folderTip = ClText("/Library/CreateNewFolder=Create New Folder");
    wxXmlNode* last = nullptr;
    for (int i = 0; i < fCategories.Count(); ++i) {
        const auto* c = static_cast<const VelmoraContentCategory*>(fCategories[i]);
        auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "Category");
        // The id "chars" leads to catIconchars.png and catIconcharsSelected.png, fetched from the
        // main port in use at the time of the request.
        const BString icon =
            BString::Format("http://127.0.0.1:%d/assets/catIcon%s.png", int(fMainPort), c->fId.Buffer());
        const BString iconSel = BString::Format("http://127.0.0.1:%d/assets/catIcon%sSelected.png",
                                                int(fMainPort), c->fId.Buffer());
        // These are borrowed pointers into the category and the strings above, valid for this pass
        // of the loop only; AddAttribute gets a wxString made from each.
        const std::pair<const char*, const char*> attributes[] = {
            {"id", c->fId.Buffer()},
            {"label", c->fLabel.Buffer()},
            {"icon", icon.c_str()},
            {"iconSel", iconSel.c_str()},
            {"applyButtonTip", c->fApplyTip.Buffer()},
            {"addButtonTip", c->fAddTip.Buffer()},
            {"addFolderButtonTip", folderTip.c_str()},
            {"saveButtonTip", c->fSaveTip.Buffer()},
            {"deleteButtonTip", c->fDeleteTip.Buffer()},
            {"favoriteButtonTip", c->fFavoriteTip.Buffer()},
        };
        for (const auto& a : attributes)
            node->AddAttribute(a.first, wxString::FromUTF8(a.second));
        ClAppendChild(root, node, &last);
    }
    SendXml(connection, document);
}

// Finds the category from the item's path alone: the first folder name below the library folder,
// in lower case. Neither the disk nor the category table is consulted.
void VelmoraContentLibraryCommands::RestCmdHandler_queryItemCategory(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    RV_Path item(RV_String(connection->GetVar("id").c_str()));
    RV_Path library = LibraryFolder();
    // Both paths are converted the same way, because their lengths are compared next.
    item.GoNative();
    library.GoNative();
    const std::string path = item.Buffer();
    // Counts the characters after the library folder and its separator. With library "/lib" and
    // item "/lib/Props/Hat.x" it is 16 - 4 - 1 = 11, which leaves "Props/Hat.x". The item has to
    // lie under the library, as only the library's length is used, not its text. The arithmetic is
    // signed because the library folder itself gives -1, and then the category stays empty.
    const long n = long(path.size()) - long(std::strlen(library.Buffer())) - 1;
    std::string rest;
    if (n >= long(path.size()))
        rest = path;
    else if (n > 0)
        rest = path.substr(path.size() - size_t(n));
    // Cuts "Props/Hat.x" down to "Props". A name with no separator, such as a top folder itself,
    // is kept whole.
    const size_t separator = rest.find('/');
    if (separator != std::string::npos)
        rest.resize(separator);
    // The cast keeps bytes above 127, as in UTF-8 names, from reaching tolower as negative values,
    // for which it is undefined.
    for (char& c : rest)
        c = char(std::tolower(static_cast<unsigned char>(c)));

    wxXmlDocument document;
    document.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "OK");
    document.SetRoot(root);
    root->AddAttribute("op", "queryItemCategory");
    root->AddAttribute("categoryId", wxString::FromUTF8(rest.c_str()));
    SendXml(connection, document);
}
