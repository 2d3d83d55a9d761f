// The folder and category listings, the records they and the search answer with, and the pictures
// the page shows for them.
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"

#include "rv_platform/rv_filelister.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"
#include "src/quro.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/xml/xml.h>

namespace {

// XML 1.0 has no way to write control characters other than tab, newline and return, not even as
// references; one such file name would make the whole reply unreadable.
bool XmlCanCarry(const char* name)
{
    // Read as unsigned bytes: where char is signed, the UTF-8 bytes of an accented letter would be
    // negative, fall below 0x20 and get the name refused.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
        if (*c < 0x20 && *c != '\t' && *c != '\n' && *c != '\r')
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

VelmoraContentLibraryCommands::EntryKind VelmoraContentLibraryCommands::Classify(const RV_Path& path)
{
    if (path.Extension().IsEmpty())
        return kFolderEntry;
    if (path.Type() == gProjMimeType)
        return kDocumentEntry;
    const RV_String super = path.Supertype();
    if (super == "video")
        return kVideoEntry;
    if (super == "audio")
        return kAudioEntry;
    if (super == "image")
        return kImageEntry;
    return kOtherEntry;
}

// A PNG beside a file of the same base name counts as that file's picture: with clip.mov and
// clip.png in one folder, clip.png gets no record of its own, and NewItemRecord shows it as the
// thumbnail of clip.mov.
bool VelmoraContentLibraryCommands::IsHiddenPng(const RV_Path& path)
{
    if (path.Type() != "image/png")
        return false;
    for (const char* ext : {".vlmr", ".quro", ".mov", ".avi", ".jpg"}) {
        if (ClWithExtension(path, ext).FileExists())
            return true;
    }
    return false;
}

// The node belongs to the caller, who hangs it into the reply. The folder listing asks for the
// full form; the category listing and the search do not.
wxXmlNode* VelmoraContentLibraryCommands::NewFolderRecord(const char* path, const char* label, bool full)
{
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "Folder");
    node->AddAttribute("id", ClUtf8(path));
    node->AddAttribute("label", ClUtf8(label));
    if (full) {
        node->AddAttribute("segmentId", "");
        node->AddAttribute("thumbnail", "");
    }
    return node;
}

// An image stands for itself; documents and videos share one icon. The icons lie in
// fResourceLibrary, a root ServeThumbnail accepts besides the library.
RV_Path VelmoraContentLibraryCommands::DefaultThumbnail(const RV_Path& path) const
{
    RV_Path icon = fResourceLibrary;
    switch (Classify(path)) {
        case kDocumentEntry:
        case kVideoEntry:
            icon.Append("DocumentIcon.png");
            return icon;
        case kAudioEntry:
            icon.Append("AudioIcon.png");
            return icon;
        case kImageEntry:
            return path;
        default:
            return RV_Path();
    }
}

// Null means the entry is not shown as an item, so callers must test the result before appending
// it.
wxXmlNode* VelmoraContentLibraryCommands::NewItemRecord(const RV_Path& path, bool forSearch)
{
    const EntryKind kind = Classify(path);
    if (kind == kFolderEntry || kind == kOtherEntry || IsHiddenPng(path))
        return nullptr;
    RV_Path thumbnail = DefaultThumbnail(path);
    // A PNG would find itself as companion. For photo.jpg with photo.png beside it, the listing
    // shows photo.png while the search keeps photo.jpg, since there no image looks for a
    // companion.
    const bool lookForCompanion = forSearch ? kind != kImageEntry : path.Type() != "image/png";
    if (lookForCompanion) {
        const RV_Path companion = ClWithExtension(path, ".png");
        if (companion.FileExists())
            thumbnail = companion;
    }
    if (!forSearch && thumbnail.IsAlias())
        thumbnail = thumbnail.OriginalFile();
    // For an alias the label is the original's name, while the id stays the alias's own path.
    const RV_Path labelled = path.IsAlias() ? path.OriginalFile() : path;
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "Item");
    node->AddAttribute("id", ClUtf8(path.Buffer()));
    node->AddAttribute("label", ClUtf8(labelled.Name().BaseName().Buffer()));
    node->AddAttribute("segmentId", "");
    node->AddAttribute("thumbnail", ClUtf8(thumbnail.Buffer()));
    node->AddAttribute("details", "");
    return node;
}

namespace {

// The path with every link resolved; a path that does not exist (yet) resolves through its
// longest existing folder, the missing rest kept as written but never with a "." or ".." step.
// Empty when nothing of it resolves.
std::string ResolvedPath(const char* path)
{
    // Steps move from head to rest until head exists. If /lib exists but /lib/new does not,
    // /lib/new/a.png leaves first /a.png and then /new/a.png in rest; /lib then resolves and the
    // rest is put back behind it.
    std::string head = path;
    std::string rest;
    for (;;) {
        std::unique_ptr<char, decltype(&std::free)> real(realpath(head.c_str(), nullptr), &std::free);
        if (real)
            return rest.empty() ? std::string(real.get()) : std::string(real.get()) + rest;
        const size_t slash = head.rfind('/');
        // No slash is left, or just the leading one: a missing relative name, or a path such as
        // /nosuch/a whose first folder is missing, gives the empty string.
        if (slash == std::string::npos || slash == 0)
            return std::string();
        const std::string step = head.substr(slash + 1);
        // The rest is not resolved, so a ".." kept in it could make a path start with the root's
        // text and yet lead out of the root.
        if (step == "." || step == "..")
            return std::string();
        if (!step.empty())
            rest = "/" + step + rest;
        head.resize(slash);
    }
}

}  // namespace

// The root itself does not count as inside. Both sides are compared with links resolved, so a link
// in the root that points elsewhere is judged by its target.
bool VelmoraContentLibraryCommands::IsInside(const char* path, const char* root)
{
    if (!path || !root || !*path || !*root)
        return false;
    // Heap buffers: the server's worker threads have small stacks.
    std::unique_ptr<char, decltype(&std::free)> resolvedRoot(realpath(root, nullptr), &std::free);
    const std::string resolved = ResolvedPath(path);
    if (resolved.empty() || !resolvedRoot)
        return false;
    const size_t n = std::strlen(resolvedRoot.get());
    if (n == 1)  // the root folder "/" holds every other path
        return resolved.size() > 1;
    // The slash after the prefix keeps siblings out. With root /lib, n is 4: /lib/a has a slash at
    // index 4 and passes, /library has an r there and does not.
    return resolved.compare(0, n, resolvedRoot.get()) == 0 && resolved.size() > n && resolved[n] == '/';
}

// False means nothing was written to the connection, so the caller can still answer in another
// way.
bool VelmoraContentLibraryCommands::ServeThumbnail(ContentLibraryConnection* connection, const char* path)
{
    if (!connection || !path || Classify(RV_Path(path)) != kImageEntry)
        return false;
    const RV_Path library = ClLibraryFolder();
    if (!IsInside(path, library.Buffer()) && !IsInside(path, fResourceLibrary.Buffer()))
        return false;
    // Opened without waiting, as opening a FIFO would block the worker until a writer comes; only
    // regular files are read.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    // fdopen takes over the descriptor, so fclose later closes it too; when in stays null, the
    // descriptor is still ours and is closed by hand.
    FILE* in = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!in) {
        close(fd);
        return false;
    }
    std::string bytes;
    std::vector<char> chunk(65536);  // not on the worker thread's small stack
    size_t n;
    // The size stays below INT_MAX / 2 plus one chunk of 65536, so the casts to int for header and
    // body do not overflow; for a larger file reading stops there.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0 && bytes.size() < size_t(INT_MAX) / 2)
        bytes.append(chunk.data(), n);
    std::fclose(in);
    // The page's <img> decodes by the bytes it gets, whatever image kind the header names.
    connection->PrintPngResponseHeader(int(bytes.size()));
    connection->Write(bytes.data(), int(bytes.size()));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Listings
// ---------------------------------------------------------------------------------------------

void VelmoraContentLibraryCommands::RestCmdHandler_scanFolder(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString folder = connection->GetVar("id");
    wxXmlDocument document;
    if (!InLibraryOrAssets(folder.c_str(), true)) {
        ClReplyRoot(document, "Cancel", "scanFolder");
        SendXml(connection, document);
        return;
    }
    wxXmlNode* root = ClReplyRoot(document, "OK", "scanFolder");
    root->AddAttribute("id", ClUtf8(folder.c_str()));
    wxXmlNode* last = nullptr;

    fScanLock.Lock(-1);
    RV_FileLister lister(folder.c_str());
    const char* name = lister.GetNextFile();
    // The first name is fetched ahead to tell an empty folder from one with entries; the loop
    // below then starts with that same name. A folder whose entries are all skipped gets no
    // placeholder.
    if (!name) {
        auto* empty = new wxXmlNode(wxXML_ELEMENT_NODE, "Item");
        empty->AddAttribute("label", ClUtf8(ClText("/Library/Empty=<< empty >>").c_str()));
        ClAppendChild(root, empty, &last);
    }
    for (; name; name = lister.GetNextFile()) {
        if (!XmlCanCarry(name))
            continue;
        RV_Path path(folder.c_str());
        path.Append(name);
        wxXmlNode* record = Classify(path) == kFolderEntry ? NewFolderRecord(path.Buffer(), name, true)
                                                           : NewItemRecord(path, false);
        if (record)
            ClAppendChild(root, record, &last);
    }
    // Released before sending, so a slow connection does not hold up other scans.
    fScanLock.Unlock();
    SendXml(connection, document);
}

void VelmoraContentLibraryCommands::RestCmdHandler_refreshItem(ContentLibraryConnection* connection)
{
    // The reply is that of a folder scan, its op included: scanFolder, not refreshItem.
    RestCmdHandler_scanFolder(connection);
}

void VelmoraContentLibraryCommands::RestCmdHandler_scanCategory(ContentLibraryConnection* connection)
{
    if (!connection)
        return;
    const BString id = connection->GetVar("id");
    wxXmlDocument document;
    wxXmlNode* root;
    RV_Path folder = ClLibraryFolder();

    fScanLock.Lock(-1);
    // The id Collections is answered under another op and without an id attribute. Its folder is
    // created first, so that there is one to list.
    if (std::strcmp(id.c_str(), "Collections") == 0) {
        root = ClReplyRoot(document, "OK", "scanFavorites");
        folder.Append("Favorites");
        folder.CreateDir();
    } else {
        root = ClReplyRoot(document, "OK", "scanFolder");
        root->AddAttribute("id", ClUtf8(id.c_str()));
        folder.Append(CategoryFolder(id.c_str()));  // null appends nothing: the library folder
    }
    wxXmlNode* last = nullptr;
    RV_FileLister lister(folder.Buffer());
    for (const char* name = lister.GetNextFile(); name; name = lister.GetNextFile()) {
        RV_Path path = folder;
        path.Append(name);
        // Files are left out, by the same extension test Classify uses for folders.
        if (path.Extension().IsEmpty() && XmlCanCarry(name))
            ClAppendChild(root, NewFolderRecord(path.Buffer(), name, false), &last);
    }
    fScanLock.Unlock();
    SendXml(connection, document);
}
