// Operations on single items and folders: the buttons that apply, deleting, new folders, favourites
// and saving the selected layer as an item. Questions go to the library window, whose thread asks
// the user while the server thread waits.
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_replacingset.h"
#include "rv_platform/rv_message.h"
#include "src/ContentLibrary/librarymessages.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"
#include "src/quro.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <wx/xml/xml.h>

namespace {

bool Present(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// Where a saved layer becomes an item: "<name>.vlmr" in folder, or "<name> 2.vlmr" and so on when
// that is taken. An item already there (shipped content, another of the user's) is never replaced.
RV_Path FreeItemPath(const char* folder, const std::string& name)
{
    for (int n = 1;; ++n) {
        RV_Path path(folder);
        const std::string file = (n == 1 ? name : name + " " + std::to_string(n)) + ".vlmr";
        path.Append(file.c_str());
        if (!Present(path.Buffer()))
            return path;
    }
}

// Whether both paths lead to one file (links followed).
bool SameFile(const char* a, const char* b)
{
    struct stat x, y;
    return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Whether path holds a plain file of exactly these bytes (no link followed): a favourite's picture
// copied there before.
bool HoldsCopyOf(const RV_Path& path, const RV_Path& original)
{
    return RV_IsCopyOf(path.Buffer(), original.Buffer());
}
// "<what> <path> (<reason>)", error being the failed call's errno.
std::string NotDone(int error, const char* keyAndDefault, const RV_Path& path)
{
    return ClText(keyAndDefault) + " " + path.Buffer() + " (" + std::strerror(error) + ")";
}

const char kNotFavourite[] = "/Library/NotFavourite=This could not be added to the favourites:";

}  // namespace

// Items that are deleted must lie inside the library; folders written into may be the library
// folder itself.
bool VelmoraContentLibraryCommands::InLibrary(const char* path, bool orLibraryItself)
{
    const RV_Path library = ClLibraryFolder();
    if (IsInside(path, library.Buffer()))
        return true;
    if (!orLibraryItself || !path || !*path)
        return false;
    std::unique_ptr<char, decltype(&std::free)> a(realpath(path, nullptr), &std::free);
    std::unique_ptr<char, decltype(&std::free)> b(realpath(library.Buffer(), nullptr), &std::free);
    return a && b && std::strcmp(a.get(), b.get()) == 0;
}

bool VelmoraContentLibraryCommands::InLibraryOrAssets(const char* path, bool orLibraryItself) const
{
    return InLibrary(path, orLibraryItself) || IsInside(path, fResourceLibrary.Buffer());
}

int VelmoraContentLibraryCommands::HandToLibraryWindow(RV_Message* message)
{
    if (!fWindow) {
        delete message;
        return 0;
    }
    return fWindow->WaitForMessage(message);
}

void VelmoraContentLibraryCommands::RestCmdHandler_queryItemOps(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString id = connection->GetVar("id");
    connection->GetVar("categoryId");
    wxXmlDocument document;
    wxXmlNode* root = ClReplyRoot(document, "OK", "queryItemOps");
    root->AddAttribute("id", ClUtf8(id.c_str()));
    root->AddAttribute("canAdd", "true");
    root->AddAttribute("canApply", "false");
    root->AddAttribute("canDelete", "true");
    root->AddAttribute("canFavorite", "true");
    root->AddAttribute("extendedDetails", "");
    SendXml(connection, document);
    // The window plays what it is given: only a sound of the library or the assets.
    if (RV_Path(id.c_str()).Supertype() == "audio" && InLibraryOrAssets(id.c_str(), false)) {
        auto* play = new RV_Message(kLibraryPlaySoundMsg);
        play->Set("path", id.c_str());
        PostToLibraryWindow(play);
    }
}

void VelmoraContentLibraryCommands::RestCmdHandler_delItem(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString id = connection->GetVar("id");
    int result = 0;
    if (InLibrary(id.c_str(), false)) {
        auto* ask = new RV_Message(kLibraryDeleteItemMsg);
        ask->Set("path", id.c_str());
        result = HandToLibraryWindow(ask);
    }
    wxXmlDocument document;
    if (result == 1) {
        ClReplyRoot(document, "OK", "delItem")->AddAttribute("id", ClUtf8(id.c_str()));
    } else {
        ClReplyRoot(document, "Cancel", nullptr);
    }
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_addFolderClick(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString folderId = connection->GetVar("folderId");
    wxXmlDocument document;
    if (!InLibrary(folderId.c_str(), true)) {
        ClReplyRoot(document, "Cancel", nullptr);
        SendXml(connection, document);
        return;
    }
    wxXmlNode* root = ClReplyRoot(document, "OK", "addFolderClick");
    // One per request: the window's thread writes it while this thread waits.
    RV_Path folder(folderId.c_str());
    auto* ask = new RV_Message(kLibraryNewFolderMsg);
    ask->Set("path", folder.Buffer());
    ask->SetPtr("path_ptr", &folder);
    if (HandToLibraryWindow(ask) == 1) {
        wxXmlNode* made = new wxXmlNode(wxXML_ELEMENT_NODE, "Folder");
        made->AddAttribute("label", ClUtf8(folder.Name().Buffer()));
        made->AddAttribute("id", ClUtf8(folder.Buffer()));
        auto* empty = new wxXmlNode(wxXML_ELEMENT_NODE, "Item");
        empty->AddAttribute("label", "<< empty >>");
        made->AddChild(empty);
        root->AddChild(made);
    }
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_addToFavorites(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString folderId = connection->GetVar("folderId");
    const RV_Path item(connection->GetVar("selectedItemId").c_str());
    const bool makeNewFolder = std::strcmp(connection->GetVar("makeNewFolder").c_str(), "true") == 0;
    wxXmlDocument document;

    RV_Path target(folderId.c_str());
    if (target.IsEmpty() || target == "*") {
        target = ClLibraryFolder();
        if (!target.IsEmpty()) {
            target.Append("Favorites");
            if (mkdir(target, 0777) != 0 && errno != EEXIST) {
                SendFailure(connection, "addToFavorites", NotDone(errno, kNotFavourite, target));
                return;
            }
        }
    }
    // The linked item must be one of the library's (the page only offers those), or Favorites
    // would link, and /thumbnail then serve, any file of the user's.
    if (!InLibrary(target.Buffer(), true) || !InLibraryOrAssets(item.Buffer(), false)) {
        ClReplyRoot(document, "Cancel", nullptr);
        SendXml(connection, document);
        return;
    }
    wxXmlNode* root = ClReplyRoot(document, "OK", nullptr);
    if (makeNewFolder) {
        auto* ask = new RV_Message(kLibraryNewFolderMsg);
        ask->Set("path", target.Buffer());
        ask->SetPtr("path_ptr", &target);
        if (HandToLibraryWindow(ask) != 1) {
            SendXml(connection, document);
            return;
        }
    }
    RV_Path link = target;
    link.Append(item.Name().Buffer());
    // A link that could not be made is no favourite: the page is told why instead of the record.
    if (!Present(link.Buffer()) && item.CreateAlias(link.Buffer()) != 0) {
        SendFailure(connection, "addToFavorites", NotDone(errno, kNotFavourite, link));
        return;
    }

    RV_Path thumbnail;
    const RV_Path picture = ClWithExtension(item, ".png");
    if (picture.FileExists() && !(picture == item)) {
        // The copy belongs beside the link to this item, and goes only where nothing stands. What
        // is there already (another item's picture, the user's own file, a link to a library or
        // installed item) is read, never written: the item's own picture stands in for the copy.
        const RV_Path copy = ClWithExtension(link, ".png");
        const bool copied = SameFile(link, item) && (Present(copy) ? HoldsCopyOf(copy, picture)
                                                                   : picture.CopyFile(copy.Buffer()) == 0);
        thumbnail = copied ? copy : picture;
    } else {
        thumbnail = DefaultThumbnail(item);
    }
    auto* record = new wxXmlNode(wxXML_ELEMENT_NODE, "Item");
    record->AddAttribute("label", ClUtf8(item.BaseName().Buffer()));
    record->AddAttribute("id", ClUtf8(item.Buffer()));
    record->AddAttribute("trueId", ClUtf8(link.Buffer()));
    record->AddAttribute("thumbnail", ClUtf8(thumbnail.Buffer()));
    if (makeNewFolder) {
        auto* folder = new wxXmlNode(wxXML_ELEMENT_NODE, "Folder");
        folder->AddAttribute("label", ClUtf8(target.Name().Buffer()));
        folder->AddAttribute("id", ClUtf8(target.Buffer()));
        folder->AddChild(record);
        root->AddChild(folder);
    } else {
        root->AddChild(record);
    }
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_saveItem(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString folderId = connection->GetVar("folderId");
    connection->GetVar("categoryId");
    connection->GetVar("itemId");
    wxXmlDocument document;
    if (!InLibrary(folderId.c_str(), true)) {
        ClReplyRoot(document, "Cancel", nullptr);
        SendXml(connection, document);
        return;
    }
    wxXmlNode* root = ClReplyRoot(document, "Item", nullptr);
    QuroWnd* main = MainWindow();
    const bool locked = main && main->Lock(5000);
    QuroDoc* doc = locked ? main->Doc() : nullptr;
    QuroLayer* layer = doc ? doc->SelLayer() : nullptr;
    const std::string name = layer && layer->Name() ? layer->Name() : "";
    // The name is the file name as it is; one that would leave the folder saves nothing.
    const bool plainName = IsPlainName(name.c_str());
    if (layer && plainName) {
        auto* copy = new QuroDoc();
        copy->SetFps(doc->Fps());
        copy->SetShape(doc->Width(), doc->Height());
        copy->SetStartFrame(doc->StartFrame());
        copy->SetEndFrame(doc->EndFrameValue());
        copy->SetBackCol(doc->BackCol());
        const RV_Path path = FreeItemPath(folderId.c_str(), name);

        // The styles stay the document's: the copy borrows them for the save and gives them back.
        std::vector<M_Style*> styles;
        for (int i = 0; i < doc->CountStyles(); ++i) {
            styles.push_back(doc->Style(i));
            copy->AddStyle(doc->Style(i));
        }
        QuroLayer* parent = layer->Parent();
        copy->AddLayer(layer, true);
        // The item is a document of its own, read back from memory: gathering its media into the
        // library changes the item's layer, never the user's, and the item is saved once it names
        // the copies.
        std::unique_ptr<QuroDoc> item = copy->CopyInMemory(QuroWnd::kSaveComment);
        // The layer leaves before the styles: removing a style unlinks it from every layer left.
        copy->RemoveLayer(layer, true);
        for (M_Style* style : styles)
            copy->RemoveStyle(style);
        delete copy;
        layer->SetDoc(doc);
        layer->SetParent(parent);
        layer->SetCurFrame(doc->CurFrame());
        // An item that could not be saved is no item: the page adds nothing and shows why.
        std::string failure = ClText("/Library/ItemNotCopied=The item could not be copied (out of memory).");
        if (item) {
            item->GatherMediaFiles(path.Parent().Buffer());
            item->SetPath(path.Buffer());
            failure.clear();
            if (item->Save(QuroWnd::kSaveComment) != 0)
                failure = !item->SaveError().IsEmpty()
                              ? item->SaveError().Buffer()
                              : ClText("/Library/ItemNotSaved=The item could not be saved.");
        }
        if (!failure.empty()) {
            if (locked)
                main->Unlock();
            SendFailure(connection, "saveItem", failure);
            return;
        }

        RV_Path icon = fResourceLibrary;
        icon.Append("DocumentIcon.png");
        root->AddAttribute("label", ClUtf8(path.BaseName().Buffer()));
        root->AddAttribute("id", ClUtf8(path.Buffer()));
        root->AddAttribute("thumbnail", ClUtf8(icon.Buffer()));
    }
    if (locked)
        main->Unlock();
    SendXml(connection, document);
}
