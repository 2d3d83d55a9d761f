// Putting an item into the user's work: the add button, a double click and a drag out of the
// library window all post the item's path to the main window as a file drop.
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"

#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_platform/rv_message.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <wx/xml/xml.h>

namespace {}  // namespace

// ---------------------------------------------------------------------------------------------
// The windows
// ---------------------------------------------------------------------------------------------

QuroWnd* VelmoraContentLibraryCommands::MainWindow()
{
    // The library window belongs to its main window; without one, the application's.
    if (fWindow) {
        if (auto* owner = dynamic_cast<QuroWnd*>(fWindow->Owner()))
            return owner;
    }
    Quro* app = Quro::QuroApp();
    return app ? app->MainWnd() : nullptr;
}

void VelmoraContentLibraryCommands::PostToLibraryWindow(RV_Message* message)
{
    if (fWindow)
        fWindow->PostMessageToQueue(message);
    else
        delete message;
}

bool VelmoraContentLibraryCommands::LibraryContent(RV_Rect* content)
{
    if (!fWindow)
        return false;
    // The cached bounds, read under the window's lock: a server thread must not ask the toolkit.
    const bool locked = fWindow->Lock(1000);
    *content = fWindow->OldBounds();
    if (locked)
        fWindow->Unlock();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Insertion
// ---------------------------------------------------------------------------------------------

namespace {

// The insert message; the main window's event handling deletes it.
void PostInsert(QuroWnd* target, const char* path)
{
    if (!target || !path || !*path)
        return;
    auto* message = new RV_Message(kFileDroppedMsg);
    message->Set("path", path);
    target->PostMessageToQueue(message);
}

}  // namespace

void VelmoraContentLibraryCommands::InsertItem(ContentLibraryConnection* connection, const char* op)
{
    if (!connection)
        return;
    const BString id = connection->GetVar("id");
    wxXmlDocument document;
    if (!InLibraryOrAssets(id.c_str(), false)) {
        ClReplyRoot(document, "Cancel");
        SendXml(connection, document);
        return;
    }
    wxXmlNode* root = ClReplyRoot(document, "OK");
    root->AddAttribute("op", op);
    root->AddAttribute("id", wxString::FromUTF8(id.c_str()));
    SendXml(connection, document);
    PostInsert(MainWindow(), id.c_str());
}

// ---------------------------------------------------------------------------------------------
// Drags
// ---------------------------------------------------------------------------------------------

void VelmoraContentLibraryCommands::RestCmdHandler_itemDragStart(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    // Only the library's items are dragged out of it: another path starts no drag.
    const BString id = connection->GetVar("id");
    const bool known = InLibraryOrAssets(id.c_str(), false);
    {
        std::lock_guard<std::mutex> hold(fDragLock);
        fDragItem = known ? id.c_str() : "";
    }
    wxXmlDocument document;
    ClReplyRoot(document, known ? "OK" : "Cancel");
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_itemDragMove(ContentLibraryConnection* connection)
{
    wxXmlDocument document;
    ClReplyRoot(document, "OK")
        ->AddAttribute("feedback", wxString::FromUTF8(ClText("/Library/AddToScene=Add to scene.").c_str()));
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_itemDragMoveNative(ContentLibraryConnection* connection)
{
    RestCmdHandler_itemDragMove(connection);
}

void VelmoraContentLibraryCommands::RestCmdHandler_itemDragEnd(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    // The page sends page coordinates; the web view fills the window from (0, 0).
    const RV_Point point(RV_String(connection->GetVar("x").c_str()).AsInt(),
                         RV_String(connection->GetVar("y").c_str()).AsInt());
    RV_Rect content;
    const bool backOnLibrary = LibraryContent(&content) && point.x >= content.left &&
                               point.x <= content.right && point.y >= content.top &&
                               point.y <= content.bottom;
    wxXmlDocument document;
    ClReplyRoot(document, backOnLibrary ? "Cancel" : "OK");
    SendXml(connection, document);
    if (backOnLibrary)
        return;
    RV_Path item;
    {
        std::lock_guard<std::mutex> hold(fDragLock);
        item = fDragItem;
    }
    PostInsert(MainWindow(), item.Buffer());
}
