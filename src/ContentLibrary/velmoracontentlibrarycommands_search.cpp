// The search by name: one folder per request, breadth first over the chosen categories, and the
// rewrite of the front end's search options.
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"

#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_filelister.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"
#include "src/quro.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <wx/xml/xml.h>

namespace {

// A link to a folder is not queued: a link to a parent folder would make the search endless.
bool IsLink(const RV_Path& path)
{
    // lstat looks at the link itself; stat would follow it and report the folder behind.
    struct stat st;
    return lstat(path.Buffer(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// A lister does not show its folder's path: each queued folder keeps it beside the lister.
struct VelmoraSearchFolder {
    explicit VelmoraSearchFolder(const RV_Path& folder) : path(folder), lister(folder.Buffer()) {}
    RV_Path path;
    RV_FileLister lister;
};

// The caller holds fSearchLock. The lists store bare pointers, so their elements are deleted here
// by hand; folders already searched are null in the list, and deleting null does nothing.
// fSearchIndex and fSearching are left to the caller.
void VelmoraContentLibraryCommands::ClearSearch()
{
    for (int i = 0; i < fSearchWords.Count(); ++i)
        delete static_cast<RV_String*>(fSearchWords[i]);
    for (int i = 0; i < fSearchFolders.Count(); ++i)
        delete static_cast<VelmoraSearchFolder*>(fSearchFolders[i]);
    fSearchWords.Clear();
    fSearchFolders.Clear();
}

void VelmoraContentLibraryCommands::RestCmdHandler_search(ContentLibraryConnection* connection)
{
    fSearchLock.Lock(-1);
    ClearSearch();
    const RV_String key(connection ? connection->GetVar("key").c_str() : "");
    const RV_String ids(connection ? connection->GetVar("categoryIds").c_str() : "");
    for (int i = 0;; ++i) {
        RV_String word = key.Substring(i, ' ');
        // The first empty piece ends the list. A key without words leaves fSearchWords empty, and
        // then no name matches.
        if (word.IsEmpty())
            break;
        word.ToLower();
        fSearchWords.Add(new RV_String(word));
    }
    const RV_Path library = Quro::QuroApp() ? Quro::QuroApp()->LibraryFolder() : RV_Path();
    for (int i = 0;; ++i) {
        const RV_String id = ids.Substring(i, ',');
        if (id.IsEmpty())
            break;
        if (const char* folder = CategoryFolder(id.Buffer())) {
            RV_Path path = library;
            path.Append(folder);
            fSearchFolders.Add(new VelmoraSearchFolder(path));
        }
    }
    fSearchIndex = 0;
    fSearching = true;
    // Released first because continueSearch takes the same lock itself; its reply already holds
    // the results of the first folder.
    fSearchLock.Unlock();
    RestCmdHandler_continueSearch(connection);
}

// A call lists one queued folder, the one at fSearchIndex, and queues subfolders at the end of the
// list, which makes the order breadth first. With one category holding two non-matching subfolders
// and no folders below them, the first call ends at index 1 of 3 and answers more as true; the
// third ends at 3 of 3 and answers false.
void VelmoraContentLibraryCommands::RestCmdHandler_continueSearch(ContentLibraryConnection* connection)
{
    fSearchLock.Lock(-1);
    wxXmlDocument document;
    document.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "OK");
    document.SetRoot(root);
    root->AddAttribute("op", "search");
    wxXmlNode* last = nullptr;

    if (fSearching && fSearchIndex < fSearchFolders.Count()) {
        auto* queued = static_cast<VelmoraSearchFolder*>(fSearchFolders[fSearchIndex]);
        for (const char* name = queued ? queued->lister.GetNextFile() : nullptr; name;
             name = queued->lister.GetNextFile()) {
            RV_String lower(name);
            lower.ToLower();
            bool matches = false;
            // One matching word is enough: "red car" finds Car.mov, as both sides are lower case
            // by now.
            for (int w = 0; w < fSearchWords.Count() && !matches; ++w)
                matches = lower.Contains(static_cast<RV_String*>(fSearchWords[w])->Buffer());
            RV_Path path = queued->path;
            path.Append(name);
            const bool folder = Classify(path) == kFolderEntry;
            // A folder that matches is reported but not queued, so its contents are not searched;
            // one that does not match is searched in a later call.
            if (!matches) {
                if (folder && !IsLink(path))
                    fSearchFolders.Add(new VelmoraSearchFolder(path));
                continue;
            }
            wxXmlNode* record =
                folder ? NewFolderRecord(path.Buffer(), name, false) : NewItemRecord(path, true);
            if (record)
                ClAppendChild(root, record, &last);
        }
        delete queued;
        // The slot is emptied, not removed: the folders behind it keep their indices, and
        // ClearSearch does not delete this one a second time.
        fSearchFolders.ReplaceAt(fSearchIndex, nullptr);
        ++fSearchIndex;
    }
    // This also holds when no search is running and the queue is empty, as after a cancel: the
    // reply then has no records and more is false.
    if (fSearchIndex >= fSearchFolders.Count()) {
        fSearching = false;
        ClearSearch();
    }
    root->AddAttribute("more", fSearching ? "true" : "false");
    SendXml(connection, document);
    fSearchLock.Unlock();
}

void VelmoraContentLibraryCommands::RestCmdHandler_cancelSearch(ContentLibraryConnection* connection)
{
    fSearchLock.Lock(-1);
    fSearching = false;
    ClearSearch();
    fSearchLock.Unlock();
    wxXmlDocument document;
    document.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "OK");
    document.SetRoot(root);
    root->AddAttribute("op", "cancelSearch");
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_filterSearchParams(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString params = connection->GetVar("params");
    connection->PrintResponseHeader();
    RV_MemStream in;
    if (in.OpenRead(params.c_str(), int(params.Length())) != 0)
        return;
    std::vector<char> line(8192);
    std::string out;
    while (in.ReadLine(int(line.size()), line.data())) {
        out += line.data();
        out += '\n';
        RV_String trimmed(line.data());
        trimmed.TrimLeft();
        trimmed.TrimRight();
        trimmed.ToLower();
        // The trimmed lower-case copy serves the comparison alone; the line itself has already
        // gone to the output with its case and indentation.
        if (trimmed == "<label>software</label>") {
            out += "<values>Velmora~Velmora|Wavefront OBJ~Wavefront OBJ</values>\n";
            // The line after the label is read and dropped, the values line above taking its
            // place; if there is none, the copying ends.
            if (!in.ReadLine(int(line.size()), line.data()))
                break;
        }
    }
    connection->Print(out.c_str());
}
