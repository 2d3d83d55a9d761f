// The library's item lists: the files of the current library folder that belong to a category,
// and the folder tree of the shared content.

#include "QEngine/QELibraryItems.h"

#include "Base/BDir.h"
#include "Base/BSimpleTreeNode.h"
#include "QEngine/QELibraries.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

QELibrariesItemArray::~QELibrariesItemArray() = default;

int QELibrariesItemArray::Find(const char* name, bool caseSensitive, bool fromEnd)
{
    return name ? mItems.Index(name, caseSensitive, fromEnd) : -1;
}

void QELibrariesItemArray::Sort(bool ascending)
{
    // The array's own flag has the opposite sense, hence the negation.
    mItems.Sort(!ascending);
}

void QELibrariesItemArray::DeleteItem(long index)
{
    if (index >= 0 && index < GetNumItems())
        mItems.RemoveAt(static_cast<uint32_t>(index));
}

// Rebuilds the list from scratch, so a missing folder leaves it empty. The extensions must be
// lower case and without a dot, because only the file's own extension is lowered: "A.CR2" is
// compared as "cr2".
void QELibrariesItemArray::IFolder(const char* folder, BArrayString extensions, const char* root)
{
    mItems.Clear();
    const BPath path(folder ? folder : "", BPath::kPosixPath, root);
    if (!path.DirExists())
        return;
    BDir listing(path.GetFullPath());
    BString name;
    // Plain, visible files only; sub-folders are not entered.
    for (bool more = listing.GetFirst(&name, BString(""), BDir::kDirFiles); more;
         more = listing.GetNext(&name)) {
        // The last dot counts, so "a.b.cr2" has the extension "cr2"; names without a dot are
        // skipped.
        const char* dot = std::strrchr(name.c_str(), '.');
        if (!dot)
            continue;
        std::string extension = dot + 1;
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (uint32_t i = 0; i < extensions.Count(); ++i) {
            if (extension == extensions.Item(i).c_str()) {
                AddArrayEntry(name.c_str());
                // Stops at the first match, so an extension listed twice does not add the file
                // twice.
                break;
            }
        }
    }
}

void QELibrariesItemArray::AddArrayEntry(const char* name)
{
    mItems.Add(BString(name ? name : ""));
}

// An index out of range yields the folder's own path, since GetArrayItem then returns an empty
// name.
BPath QELibrariesItemArray::GetArrayItemPath(const char* folder, long index, bool resolve)
{
    const BString root = KorvuContentRootPath();
    BPath path(folder ? folder : "", BPath::kPosixPath, root.c_str());
    const BString name = GetArrayItem(index);
    if (!name.IsEmpty())
        path.AppendPath(name.c_str(), BPath::kPosixPath, resolve);
    return path;
}

bool QELibrariesItemArray::GetArrayItemFileName(const char* folder, long index, char* buffer, int size,
                                                bool resolve)
{
    if (!buffer || size <= 0)
        return false;
    // Emptied before the index test, so the caller has a terminated string even when false is
    // returned.
    buffer[0] = '\0';
    if (index < 0 || index >= GetNumItems())
        return false;
    const BString full = GetArrayItemPath(folder, index, resolve).GetFullPath();
    // size includes the terminator: with size 8 and a path of 20 bytes, 7 are copied. A shortened
    // path still returns true.
    const size_t n = std::min(static_cast<size_t>(size - 1), static_cast<size_t>(full.Length()));
    std::memcpy(buffer, full.c_str(), n);
    buffer[n] = '\0';
    return true;
}

BString QELibrariesItemArray::GetArrayItem(long index)
{
    if (index < 0 || index >= GetNumItems())
        return BString();
    return mItems.Item(static_cast<uint32_t>(index));
}

void QELibrariesItemArray::InsertAtIndex(const char* name, long index)
{
    // An index equal to the count is allowed and appends.
    if (index >= 0 && index <= GetNumItems())
        mItems.Insert(BString(name ? name : ""), static_cast<uint32_t>(index));
}

// Rebuilds the list of the current category only. mCurCategory counts from 1, and
// KorvuIndexToLibIndex turns it into the slot index.
void QELibraries::SetupLibraryArrays(const char* root)
{
    SetupLibraryCategories();
    if (mCurCategory < 1 || mCurCategory > kLibraryCategoryCount || !mCurLibraryPath)
        return;
    BArrayString* types = CategoryFileTypes(KorvuIndexToLibIndex(mCurCategory));
    auto* list = new QELibrariesItemArray();
    list->IFolder(mCurLibraryPath->GetPath().c_str(), *types, root);
    // CategoryFileTypes hands over its array, which must be deleted here; IFolder worked on its
    // own copy.
    delete types;
    list->Sort(true);
    QELibrariesItemArray*& slot = mItemLists[KorvuIndexToLibIndex(mCurCategory)];
    // Pointers obtained earlier from CurArray for this category become invalid here.
    delete slot;
    slot = list;
}

// The list stays owned by mItemLists, and the result can be null, as SortCurArray allows for.
QELibrariesItemArray* QELibraries::CurArray() const
{
    if (mCurCategory < 1 || mCurCategory > kLibraryCategoryCount)
        return nullptr;
    return mItemLists[KorvuIndexToLibIndex(mCurCategory)];
}

void QELibraries::SortCurArray(bool ascending)
{
    if (QELibrariesItemArray* list = CurArray())
        list->Sort(ascending);
}

void QELibraries::DeleteItem(const BPath& item, bool)
{
    // Missing files are passed over.
    BPath path(item);
    path.DeleteThisFile();
    for (const char* companion : {"png", "wvd"}) {
        // Each round starts from a fresh copy because ForceExtension changes the path: "a.cr2"
        // leads to "a.png" and "a.wvd".
        BPath other(item);
        other.ForceExtension(BString(companion), true);
        other.DeleteThisFile();
    }
}

QELibraryDirTreeTraverser::QELibraryDirTreeTraverser(BSimpleTreeNode* root)
    : mCurParent(root), mLastNode(nullptr)
{}

QELibraryDirTreeTraverser::~QELibraryDirTreeTraverser() = default;

int QELibraryDirTreeTraverser::OnRef(const BFSRef&, const BString& name, int entryFlags)
{
    if (entryFlags & BDir::kDirFolders) {
        auto* node = new BSimpleTreeNode(mCurParent);
        node->SetName(name.c_str());
        node->SetData(new QELibraryDirData(mDepth), true);
        // Remembered so that OnPush, if the traversal enters this folder, can make it the parent
        // of what follows.
        mLastNode = node;
    }
    return 1;
}

// Relies on OnRef having just seen the folder being entered. After OnRef for A and a push, a
// folder B becomes a child of A; the pop returns to A's parent.
void QELibraryDirTreeTraverser::OnPush()
{
    ++mDepth;
    mCurParent = mLastNode;
    mLastNode = nullptr;
}

void QELibraryDirTreeTraverser::OnPop()
{
    --mDepth;
    mCurParent = mCurParent ? mCurParent->GetParent() : nullptr;
    mLastNode = nullptr;
}

// Returns the number of nodes visited, the start included: a root with two children gives 3, null
// gives 0.
int RecurseSimpleTree(BSimpleTreeNode* node)
{
    // Depth first without recursion: a deep folder tree cannot exhaust the stack.
    int visited = 0;
    std::vector<BSimpleTreeNode*> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        BSimpleTreeNode* next = pending.back();
        pending.pop_back();
        ++visited;
        // Children are pushed last to first, so the first child is popped and visited first.
        for (int32_t i = next->ChildCount(); i > 0; --i)
            pending.push_back(next->Child(i - 1));
    }
    return visited;
}

// The caller owns the returned root, which is never null; a folder that cannot be opened gives a
// root without children. Files are traversed too, but OnRef makes nodes only for folders.
BSimpleTreeNode* QELibraryBuildDirTree(const BString& folder)
{
    auto* root = new BSimpleTreeNode(nullptr);
    QELibraryDirTreeTraverser traverser(root);
    BDir start(folder);
    if (start.IsOpened())
        start.RefTraverse(traverser, nullptr, BDir::kDirFiles | BDir::kDirFolders | BDir::kDirHidden, false);
    return root;
}

void QELibraryCreateDirTree()
{
    // The shared content folder is our content root.
    const BString start = KorvuContentRootPath() + "Runtime";
    BSimpleTreeNode* root = QELibraryBuildDirTree(start);
    RecurseSimpleTree(root);
    delete root;
}
