// The front end's stored XML documents in the preferences folder. A save writes a replacing file
// that takes the document's name only once it is whole: an interrupted save, or a rename that
// fails, keeps the older document; a save that stored nothing is answered with an Error the front
// end shows (its "feedback") and is reported through RV_ReportError. Side files an older version's
// interrupted save left (N.writing, half written; N.new, complete) are honoured: a read first
// moves N.new into place, and a save removes both once its document is in place.
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"

#include "rv_base/rv_messagesink.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_platform/rv_app.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace {

const char kStateName[] = "LibraryState.xml";

RV_Path PrefsFolder()
{
    return RV_App::gApp ? RV_App::gApp->PrefsDir() : RV_Path();
}

}  // namespace

bool VelmoraContentLibraryCommands::IsPlainName(const char* name)
{
    return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

void VelmoraContentLibraryCommands::ReadXMLDocument(ContentLibraryConnection* connection, const char* folder,
                                                    const char* name, const char* op)
{
    if (!connection)
        return;
    fDocumentLock.Lock(-1);
    wxXmlDocument reply;
    reply.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "OK");
    reply.SetRoot(root);
    root->AddAttribute("op", ClUtf8(op));
    if (folder && *folder && IsPlainName(name)) {
        RV_Path file(folder);
        file.Append(name);
        // A plain rename: one that fails leaves both files as they were.
        const RV_Path complete(RV_String(file) + ".new");
        if (complete.FileExists())
            std::rename(complete.Buffer(), file.Buffer());
        if (file.FileExists()) {
            wxLogNull quiet;  // a damaged document is answered as a missing one, without a log window
            wxXmlDocument stored;
            if (stored.Load(ClUtf8(file.Buffer()), "UTF-8") && stored.GetRoot())
                root->AddChild(stored.DetachRoot());
        }
    }
    SendXml(connection, reply);
    fDocumentLock.Unlock();
}

void VelmoraContentLibraryCommands::WriteXMLDocument(ContentLibraryConnection* connection, const char* folder,
                                                     const char* name, const char* xml, const char* op)
{
    if (!connection)
        return;
    fDocumentLock.Lock(-1);
    std::string failure;  // why a document was not stored
    if (xml && *xml && folder && *folder && IsPlainName(name)) {
        wxLogNull quiet;
        wxMemoryInputStream in(xml, std::strlen(xml));
        wxXmlDocument parsed;
        if (parsed.Load(in, "UTF-8") && parsed.GetRoot()) {
            RV_Path file(folder);
            file.Append(name);
            errno = 0;
            RV_ReplacingFile replacing(file.Buffer());
            if (replacing.IsMade() && parsed.Save(ClUtf8(replacing.TempPath()), 1) && replacing.Commit()) {
                // Older than what is now in place: a read must not move them over it.
                for (const char* side : {".writing", ".new"})
                    unlink((std::string(file.Buffer()) + side).c_str());
            } else {
                const int error = errno != 0 ? errno : EIO;
                failure = ClText("/Library/NotStored=This could not be saved, and the older copy is kept:") +
                          " " + file.Buffer() + " (" + std::strerror(error) + ")";
            }
        }
    }
    wxXmlDocument reply;
    wxXmlNode* root = ClReplyRoot(reply, failure.empty() ? "OK" : "Error", op);
    if (!failure.empty()) {
        root->AddAttribute("feedback", ClUtf8(failure.c_str()));
        RV_ReportError(failure.c_str());
    }
    SendXml(connection, reply);
    fDocumentLock.Unlock();
}

void VelmoraContentLibraryCommands::RestCmdHandler_getState(ContentLibraryConnection* connection)
{
    ReadXMLDocument(connection, PrefsFolder().Buffer(), kStateName, "getState");
}

void VelmoraContentLibraryCommands::RestCmdHandler_saveState(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    WriteXMLDocument(connection, PrefsFolder().Buffer(), kStateName, connection->GetVar("xml").c_str(),
                     "saveState");
}

void VelmoraContentLibraryCommands::RestCmdHandler_readXMLDocument(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    ReadXMLDocument(connection, PrefsFolder().Buffer(), connection->GetVar("file").c_str(),
                    "readXMLDocument");
}

void VelmoraContentLibraryCommands::RestCmdHandler_writeXMLDocument(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    WriteXMLDocument(connection, PrefsFolder().Buffer(), connection->GetVar("file").c_str(),
                     connection->GetVar("xml").c_str(), "writeXMLDocument");
}
