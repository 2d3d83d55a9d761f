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
#include <string>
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

// Why the document xml could not be stored as name in folder; empty once it is (the side files of
// an older version then gone). The text is serialised in memory first and written through the
// replacing file's own writes, so every failure is the failed call's.
std::string VelmoraContentLibraryCommands::StoreXMLDocument(const char* folder, const char* name,
                                                            const char* xml, std::string* notice)
{
    if (!xml || !*xml)
        return ClText("/Library/NothingToStore=This could not be saved: there was nothing to store.");
    if (!folder || !*folder)
        return ClText("/Library/NoPrefsFolder=This could not be saved: there is no preferences folder.");
    if (!IsPlainName(name))
        return ClText("/Library/NotPlainName=This could not be saved: the name is not a plain file name.");
    wxLogNull quiet;
    wxMemoryInputStream in(xml, std::strlen(xml));
    wxXmlDocument parsed;
    if (!parsed.Load(in, "UTF-8") || !parsed.GetRoot())
        return ClText("/Library/NotXml=This could not be saved: it is not well-formed XML.");
    wxMemoryOutputStream out;
    if (!parsed.Save(out, 1) || out.GetLength() == 0)
        return ClText("/Library/NotXml=This could not be saved: it is not well-formed XML.");
    std::string text(out.GetLength(), '\0');
    out.CopyTo(&text[0], text.size());
    RV_Path file(folder);
    file.Append(name);
    RV_ReplacingFile replacing(file.Buffer());
    if (replacing.IsMade() && replacing.Write(text.data(), text.size()) && replacing.Commit()) {
        // What every writer tells besides (an older file's owner not kept) goes with the answer.
        for (const std::string& told : replacing.Notices())
            if (notice)
                *notice += (notice->empty() ? "" : " ") + told;
        // Older than what is now in place: a read must not move them over it.
        for (const char* side : {".writing", ".new"})
            unlink((std::string(file.Buffer()) + side).c_str());
        return std::string();
    }
    const RV_WriteError& error = replacing.Error();
    if (error.inPlace)
        return error.Message(file.Buffer());
    return error.Message(
        file.Buffer(),
        ClText("/Library/NotStored=This could not be saved, and the older copy is kept:").c_str());
}

void VelmoraContentLibraryCommands::WriteXMLDocument(ContentLibraryConnection* connection, const char* folder,
                                                     const char* name, const char* xml, const char* op)
{
    if (!connection)
        return;
    fDocumentLock.Lock(-1);
    std::string notice;
    const std::string failure = StoreXMLDocument(folder, name, xml, &notice);
    if (failure.empty()) {
        wxXmlDocument reply;
        wxXmlNode* root = ClReplyRoot(reply, "OK", op);
        if (!notice.empty())
            root->AddAttribute("feedback", ClUtf8(notice.c_str()));
        SendXml(connection, reply);
    } else {
        SendFailure(connection, op, failure);
    }
    fDocumentLock.Unlock();
}

void VelmoraContentLibraryCommands::SendFailure(ContentLibraryConnection* connection, const char* op,
                                                const std::string& why)
{
    wxXmlDocument reply;
    ClReplyRoot(reply, "Error", op)->AddAttribute("feedback", ClUtf8(why.c_str()));
    RV_ReportError(why.c_str());
    SendXml(connection, reply);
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
