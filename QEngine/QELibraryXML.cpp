/*
 * Loads an XML file from disk into a tree and finds nodes in such a tree by name. CPB_ReadXMLFile
 * checks that the path names an existing file, asks IsAXMLFile for a declaration when the path
 * holds no ".xml", then reads the whole file into memory and parses it there. CPB_FindNamedXMLNode
 * walks an existing chain of nodes without changing it. The functions keep no state between calls.
 */
#include "QEngine/QELibraryXML.h"

#include "CXML_Tree/CXML_Tree.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_File.h"

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {
constexpr unsigned kSniffBytes = 256;
constexpr char kSignatureChars[] = "<?xmlXML";

void Report()
{
    PB_CallAssert_("QEngine/QELibraryXML.cpp", __LINE__);
}
}  // namespace

bool IsAXMLFile(CPB_FileSpec& file)
{
    if (!file.mResolved)
        return false;
    CPB_File reader(&file);
    if (!reader.Open(CPB_File::kRead)) {
        Report();
        return false;
    }
    char bytes[kSniffBytes];
    unsigned count = 0;
    if (!reader.Read(bytes, sizeof bytes, &count)) {
        reader.Close();
        Report();
        return false;
    }
    reader.Close();
    char signature[6] = {};
    int length = 0;
    // Only characters found in kSignatureChars are kept, so a byte order mark or blanks drop out:
    // "< ?xml version" gives "<?xml". The zero test is needed because strchr also matches the
    // terminator of its own string.
    for (unsigned i = 0; i < count && length < 5 && bytes[i] != '\0'; ++i) {
        if (std::strchr(kSignatureChars, bytes[i]))
            signature[length++] = bytes[i];
    }
    return std::strcmp(signature, "<?xml") == 0 || std::strcmp(signature, "<?XML") == 0;
}

IXML_TreeNode* CPB_FindNamedXMLNode(IXML_TreeNode* node, const char* name)
{
    if (!name)
        return nullptr;
    // A chain of siblings is checked first, then the children of its last member, then those of
    // the one before, and so on: the nodes whose children are still to be searched wait here.
    std::vector<IXML_TreeNode*> pending;
    IXML_TreeNode* chain = node;
    while (chain) {
        for (IXML_TreeNode* n = chain; n; n = n->GetNextSiblingNode()) {
            // A node without text counts as having an empty name, since strcmp must not get null.
            const char* text = n->GetText();
            if (std::strcmp(text ? text : "", name) == 0)
                return n;
            pending.push_back(n);
        }
        chain = nullptr;
        // Taking from the back finishes the last sibling's subtree before the earlier siblings'
        // children. With siblings A and B, where B has a child C, the order is A, B, C, C's
        // children, then A's children.
        while (!chain && !pending.empty()) {
            chain = pending.back()->GetFirstChildNode();
            pending.pop_back();
        }
    }
    return nullptr;
}

CXML_Tree* CPB_ReadXMLFile(const char* path)
{
    if (!path) {
        Report();
        return nullptr;
    }
    // CPB_FileSpec creates a missing file it is given; a read must never leave one behind.
    struct stat info;
    if (std::strchr(path, '/') && (stat(path, &info) != 0 || !S_ISREG(info.st_mode))) {
        Report();
        return nullptr;
    }
    CPB_FileSpec spec(path);
    CPB_File file(&spec);
    if (!spec.mResolved || !file.Exists()) {
        Report();
        return nullptr;
    }
    const char* full = spec.FullPathName();
    // The sniff runs before this function opens the file, because IsAXMLFile opens and closes a
    // reader of its own on the same spec. A file that is not XML gives null without a report here.
    if (!std::strstr(full, ".xml") && !std::strstr(full, ".XML") && !IsAXMLFile(spec))
        return nullptr;
    if (!file.Open(CPB_File::kRead)) {
        Report();
        return nullptr;
    }
    auto tree = std::make_unique<CXML_Tree>();
    if (!tree->IsValid()) {
        file.Close();
        Report();
        return nullptr;
    }
    unsigned size = 0;
    if (!file.Size(&size))
        Report();
    if (size == 0) {
        file.Close();
        return nullptr;
    }
    // The extra byte leaves room for the terminator at buffer[read] when all size bytes arrive.
    // Widening before the addition keeps the largest unsigned size from wrapping to 0.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    unsigned read = 0;
    if (!file.Read(buffer.data(), size, &read))
        Report();
    if (!file.Close())
        Report();
    buffer[read] = '\0';
    // On a failed parse the unique_ptr deletes the tree; release passes it to the caller
    // otherwise.
    if (!tree->ParseXML(buffer.data(), read, full, CXML_Tree::kXML_DropWhitespaceText))
        return nullptr;
    return tree.release();
}
