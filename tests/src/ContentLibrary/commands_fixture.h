// Test world for the content library commands without a server: a connection in memory that holds
// the request's variables and collects the reply, a command object whose library window answers
// from a script, and reading the reply's XML. Owns the application object and a private folder.
#pragma once

#include "rv_base/rv_rect.h"
#include "rv_platform/rv_message.h"
#include "src/ContentLibrary/contentlibraryconnection.h"
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"
#include "src/quro.h"
#include "tests/common/temp_folder.h"
#include "tests/src/ContentLibrary/library_app_fixture.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

class MemoryConnection : public ContentLibraryConnection {
public:
    explicit MemoryConnection(std::map<std::string, std::string> vars = {}) : fVars(std::move(vars)) {}
    bool IsValid() override { return true; }
    BString GetVar(const char* name) override
    {
        const auto it = fVars.find(name);
        return it == fVars.end() ? BString() : BString(it->second.c_str());
    }
    int PrintResponseHeader() override { return Print(kClXmlHeader.c_str()); }
    int PrintPngResponseHeader(const int& length) override
    {
        return Print(("PNG " + std::to_string(length) + "\n").c_str());
    }
    int Print(const char* text) override
    {
        fOut += text ? text : "";
        return text ? int(std::strlen(text)) : 0;
    }
    int Write(const void* data, int length) override
    {
        fOut.append(static_cast<const char*>(data), size_t(length));
        return length;
    }

    std::map<std::string, std::string> fVars;
    std::string fOut;
};

// One hand-off the library window received: its code and values.
struct HandedMessage {
    int what;
    std::string path;
};

// The library window's side played by a script: each hand-off takes the next answer (0 when the
// script has run out). A new-folder hand-off answered 1 names and makes the folder as the window
// would, with the script's folder name.
class ScriptedCommands : public VelmoraContentLibraryCommands {
public:
    ScriptedCommands() : VelmoraContentLibraryCommands(nullptr) {}

    int HandToLibraryWindow(RV_Message* message) override
    {
        const char* path = "";
        message->Get("path", &path);
        fHanded.push_back({message->what, path});
        int answer = 0;
        if (!fAnswers.empty()) {
            answer = fAnswers.front();
            fAnswers.pop_front();
        }
        RV_String pointer;
        if (answer == 1 && message->what == 9307 && message->Get("path_ptr", &pointer)) {
            auto* folder = reinterpret_cast<RV_Path*>(
                static_cast<intptr_t>(std::strtoll(pointer.Buffer(), nullptr, 10)));
            folder->Append(fFolderName.c_str());
            folder->CreateDir();
        }
        delete message;
        return answer;
    }
    void PostToLibraryWindow(RV_Message* message) override
    {
        const char* path = "";
        message->Get("path", &path);
        fPosted.push_back({message->what, path});
        delete message;
    }
    QuroWnd* MainWindow() override { return fMain; }
    bool LibraryContent(RV_Rect* content) override
    {
        if (!fHasWindow)
            return false;
        *content = fContent;
        return true;
    }

    std::deque<int> fAnswers;
    std::string fFolderName = "New Folder";
    std::vector<HandedMessage> fHanded;
    std::vector<HandedMessage> fPosted;
    QuroWnd* fMain = nullptr;
    bool fHasWindow = false;
    RV_Rect fContent;
};

// The XML of a reply (its header taken off); the document is not OK when the body does not parse.
struct ClXml {
    explicit ClXml(const std::string& reply)
    {
        body = reply.compare(0, kClXmlHeader.size(), kClXmlHeader) == 0 ? reply.substr(kClXmlHeader.size())
                                                                        : reply;
        wxStringInputStream in(wxString::FromUTF8(body.c_str()));
        document.Load(in);
    }
    wxXmlNode* Root() const { return document.GetRoot(); }
    std::string RootName() const { return Root() ? Root()->GetName().ToStdString() : "<none>"; }
    std::vector<wxXmlNode*> Children(const wxXmlNode* parent = nullptr) const
    {
        std::vector<wxXmlNode*> nodes;
        if (!parent)
            parent = Root();
        for (wxXmlNode* n = parent ? parent->GetChildren() : nullptr; n; n = n->GetNext()) {
            if (n->GetType() == wxXML_ELEMENT_NODE)
                nodes.push_back(n);
        }
        return nodes;
    }
    std::string body;
    wxXmlDocument document;
};

// Every attribute of a node as "name=value" in order, joined by " ".
inline std::string ClAttributes(const wxXmlNode* node)
{
    std::string text;
    for (wxXmlAttribute* a = node ? node->GetAttributes() : nullptr; a; a = a->GetNext()) {
        if (!text.empty())
            text += " ";
        text += a->GetName().ToStdString() + "=" + a->GetValue().utf8_string();
    }
    return text;
}

inline std::string ClAttr(const wxXmlNode* node, const char* name)
{
    return node ? node->GetAttribute(name, "<none>").utf8_string() : "<none>";
}

// The application object on private folders and the scripted command object.
class CommandsTest : public LibraryAppTest {
protected:
    CommandsTest() : LibraryAppTest("velmora-cl") {}
    void SetUp() override
    {
        LibraryAppTest::SetUp();
        if (HasFatalFailure())
            return;
        fCommands = std::make_unique<ScriptedCommands>();
        fLibrary = fApp->LibraryFolder().Buffer();
    }
    void TearDown() override
    {
        fCommands.reset();
        fApp.reset();
    }

    // Runs handler with the variables; the whole reply.
    std::string Run(void (VelmoraContentLibraryCommands::*handler)(ContentLibraryConnection*),
                    std::map<std::string, std::string> vars = {})
    {
        MemoryConnection connection(std::move(vars));
        (fCommands.get()->*handler)(&connection);
        return connection.fOut;
    }

    // Writes a file (its folders made) below the library folder; its full path.
    std::string Put(const std::string& rel, const std::string& bytes = "x")
    {
        const std::string path = fLibrary + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Lib(const std::string& rel) const { return fLibrary + "/" + rel; }

    std::unique_ptr<ScriptedCommands> fCommands;
    std::string fLibrary;
};
