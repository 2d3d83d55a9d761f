// The library preferences file: found once at start-up, applied to the folder lists, and kept in
// memory as the preferences tree where later choices are recorded.

#include "Base/BDir.h"
#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "CXML_Tree/CXML_Tree.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "QEngine/QELibraries.h"
#include "QEngine/QELibraryXML.h"
#include "QEngine/QEUniverse.h"
#include "rv_base/rv_replacingset.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

namespace {
constexpr char kPrefsFileName[] = "LibraryPrefs.xml";
constexpr char kErrorCopyPrefix[] = "__XML_ERROR__";

bool IsFile(const BPath& path)
{
    return path.FileExists();
}

// The elements named `name` directly under `parent`, in document order.
template <class Visit>
void ForEachChild(IXML_TreeNode* parent, const BString& name, Visit visit)
{
    // A null parent gives no visits, so callers may pass on an element that was not found. Only
    // elements whose text equals the name exactly, case included, are visited.
    for (IXML_TreeNode* child = parent ? parent->GetFirstChildNode() : nullptr; child;) {
        IXML_TreeNode* next = child->GetNextSiblingNode();  // the visit may destroy the child
        if (child->GetType() == IXML_TreeNode::kXML_Element &&
            std::strcmp(child->GetText(), name.c_str()) == 0)
            visit(child);
        child = next;
    }
}

bool HasChild(IXML_TreeNode* parent, const BString& name)
{
    bool found = false;
    ForEachChild(parent, name, [&](IXML_TreeNode*) { found = true; });
    return found;
}

// Appends an element under `parent`, marked parsed as every node the manager adds.
IXML_TreeNode* AddElement(IXML_TreeNode* parent, const BString& name)
{
    // AddNode hands back the new node's place among the children in `position`, and the node is
    // then fetched by that place. Adding at the end keeps document order the same as the order of
    // the calls. The result is null when there is no parent or the node is refused.
    unsigned position = 0;
    if (!parent || !parent->AddNode(parent, name.c_str(), name.Length(), IXML_TreeNode::kXML_Element,
                                    &position, IXML_TreeNode::kXML_AtEnd))
        return nullptr;
    IXML_TreeNode* node = parent->GetChildNode(position);
    node->SetIsParsed(1);
    return node;
}

int IntAtt(IXML_TreeNode* node, const BString& name, int fallback)
{
    // Starts out as the fallback, which stands unless GetAttValue writes a number over it.
    int value = fallback;
    node->GetAttValue(name.c_str(), &value);
    return value;
}

// "<!-- LibraryPreferences. -->" and the creation time, as the default document opens.
std::string HeaderComment()
{
    char when[64] = "";
    const std::time_t now = std::time(nullptr);
    ctime_r(&now, when);
    std::string created = when;
    // ctime_r ends its text with a newline; it is trimmed so that the closing marker stays on the
    // same line as the time.
    while (!created.empty() && std::isspace(static_cast<unsigned char>(created.back())))
        created.pop_back();
    return "<!-- LibraryPreferences.\t\t\t\t -->\r\n<!-- Created: " + created + "\t\t\t -->\r\n";
}

// The preferences file of the user preferences folder's sibling with the highest number.
BPath HighestNumberedSiblingPrefs(const BPath& userPrefs)
{
    // Lists the folders beside the user's own, sorts their names by number and takes the last. An
    // empty path comes back when none of them holds a preferences file, and the caller then uses
    // the default file.
    BPath parent(userPrefs);
    parent.MoveUpOneFolder();
    BArray<SortableStrItem> names(8, 4);
    BDir listing(parent.GetFullPath());
    BString name;
    for (bool more = listing.GetFirst(&name, BString(""), BDir::kDirFolders); more;
         more = listing.GetNext(&name)) {
        BPath candidate(parent);
        candidate.AppendPath(name.c_str(), BPath::kPosixPath, false);
        candidate.AppendPath(kPrefsFileName, BPath::kPosixPath, false);
        // A folder competes only if it holds the file: with 11, 12 and 13 present and no file in
        // 13, the one in 12 is chosen.
        if (IsFile(candidate))
            names.Append(SortableStrItem{name});
    }
    if (names.Count() == 0)
        return BPath();
    QuickSort(names, 0, names.Count() - 1);
    BPath chosen(parent);
    chosen.AppendPath(names[names.Count() - 1].text.c_str(), BPath::kPosixPath, false);
    chosen.AppendPath(kPrefsFileName, BPath::kPosixPath, false);
    return chosen;
}

// Keeps a copy of a preferences file that does not parse beside it, so what the user had is not
// lost when the defaults take its place. The platform layer's copy makes nothing, so the copy is
// made here.
void KeepUnreadableCopy(const BPath& file)
{
    BString name;
    file.GetFileName(&name, true);
    BString folder;
    file.GetFolderFullPath(&folder);
    std::filesystem::path copy =
        std::filesystem::path(folder.c_str()) / (std::string(kErrorCopyPrefix) + name.c_str());
    // Whole or not at all, as every copy: a part of the user's file would pass for all of it.
    RV_WriteError error;
    // The error is not looked at here: loading goes on to the defaults whether or not the copy
    // could be made.
    RV_CopyOverFile(file.GetFullPath().c_str(), copy.string(), &error);
}
}  // namespace

// Compares as numbers, not as text, so "10" is greater than "9". If either text does not convert,
// the answer is false both ways round, and the sorts then leave such a pair as if equal.
bool SortableStrItem::operator>(const SortableStrItem& other) const
{
    double mine = 0;
    double theirs = 0;
    return text.ToDouble(&mine) && other.text.ToDouble(&theirs) && mine > theirs;
}

// Takes a count, where QuickSort takes the index of the last item. An item moves left only past a
// strictly greater one, so equal items keep their order here, and a count of zero or one does
// nothing.
void InsertionSort(BArray<SortableStrItem>& items, long first, long count)
{
    for (long k = first + 1; k < first + count; ++k) {
        for (long j = k; j > first && items[static_cast<int32_t>(j - 1)] > items[static_cast<int32_t>(j)];
             --j)
            std::swap(items[static_cast<int32_t>(j - 1)], items[static_cast<int32_t>(j)]);
    }
}

// Sorts the inclusive range in ascending order. A range of up to 10 items goes to InsertionSort,
// which also ends the recursion and takes care of an empty range, where `last` is `first` - 1. The
// partition below therefore has at least 11 items to work with.
void QuickSort(BArray<SortableStrItem>& items, long first, long last)
{
    if (last < first + 10) {
        InsertionSort(items, first, last - first + 1);
        return;
    }
    auto at = [&](long i) -> SortableStrItem& { return items[static_cast<int32_t>(i)]; };
    // Orders the first, middle and last items among themselves and takes the middle one as pivot,
    // which keeps input that is already sorted from splitting badly. For 0 to 10 the middle is 5;
    // the pivot is then parked at 9, and the scans start at 1 and 8.
    const long middle = (first + last) / 2;
    if (at(first) > at(middle))
        std::swap(at(first), at(middle));
    if (at(first) > at(last))
        std::swap(at(first), at(last));
    if (at(middle) > at(last))
        std::swap(at(middle), at(last));
    std::swap(at(middle), at(last - 1));
    const long pivot = last - 1;
    long i = first + 1;
    long j = last - 2;
    for (;;) {
        // Both scans stop at an item equal to the pivot, and the index tests keep them inside the
        // range whatever the comparisons answer.
        while (i < pivot && at(pivot) > at(i))
            ++i;
        while (j > first && at(j) > at(pivot))
            --j;
        if (i >= j)
            break;
        std::swap(at(i), at(j));
        // Stepping past the pair just swapped is what guarantees progress when both items equal
        // the pivot; without it the loop would swap them for ever.
        ++i;
        --j;
    }
    // The pivot goes to where the scans met. It is in its final place there, so both recursive
    // calls leave index `i` out.
    std::swap(at(i), at(pivot));
    QuickSort(items, first, i - 1);
    QuickSort(items, i + 1, last);
}

// Searches the tree anew on each call, so no pointer goes stale when mPrefs is replaced. Null
// means that there is no tree or that it has no preferences element, and the methods that record a
// choice then leave the tree alone.
IXML_TreeNode* QELibraries::PrefsElement() const
{
    return mPrefs ? CPB_FindNamedXMLNode(mPrefs->Root(), prefsNodeText.c_str()) : nullptr;
}

// Tries the places in order and stops at the first that has the file: the content root's own Prefs
// folder (only without a product version), the user preferences folder, its highest numbered
// sibling, and last the default file.
void QELibraries::LoadPrefsFile()
{
    const BString root = KorvuContentRootPath();
    const BPath fallback("Runtime/Prefs/DefaultLibraryPrefs.xml", BPath::kPosixPath, root.c_str());
    // Velmora has one edition, so no earlier edition's folder is looked in; without a version the
    // engine's own Runtime/Prefs comes first.
    BPath candidate;
    const QEUniverse* universe = QEUniverse::TheUniverse();
    if (!universe || universe->mProductVersion.IsEmpty())
        candidate = BPath("Runtime/Prefs/LibraryPrefs.xml", BPath::kPosixPath, root.c_str());
    // Also taken when a version is set, since the candidate is then still an empty path.
    if (!IsFile(candidate)) {
        const BPath userPrefs = KorvuUserPrefsPath();
        if (!userPrefs.GetFullPath().IsEmpty()) {
            candidate = userPrefs;
            candidate.AppendPath(kPrefsFileName, BPath::kPosixPath, false);
            if (!IsFile(candidate))
                candidate = HighestNumberedSiblingPrefs(userPrefs);
        }
    }
    // The fallback is passed on without a test; the overload treats a missing file as none and
    // builds the default tree itself.
    LoadPrefsFile(IsFile(candidate) ? candidate : fallback);
}

// Builds the default document from the current member values and makes it the preferences tree.
// Without a libraries root it returns null and leaves mPrefs as it was. Otherwise the old tree is
// deleted, so element pointers taken from it before the call are no longer valid.
IXML_TreeNode* QELibraries::InitPrefsNode()
{
    if (!mLibrariesRoot)
        return nullptr;
    auto* tree = new CXML_Tree();
    IXML_TreeNode* top = tree->Root();
    const std::string header = HeaderComment();
    unsigned position = 0;
    // The header's version attribute (0.01) has no place on a comment node and is not kept.
    if (top->AddNode(top, header.c_str(), static_cast<unsigned>(header.size()), IXML_TreeNode::kXML_RawText,
                     &position, IXML_TreeNode::kXML_AtEnd))
        top->GetChildNode(position)->SetIsParsed(1);
    IXML_TreeNode* element = AddElement(top, prefsNodeText);
    element->SetAtt(curRootText.c_str(), 0);
    element->SetAtt("version", 1);
    element->SetAtt("previewNum", mPreviewCount);
    element->SetAtt("limitPreview", mLimitPreviews ? 1 : 0);
    element->SetAtt("doubleClickReplace", mDoubleClickReplaces ? 1 : 0);
    delete mPrefs;
    // The tree must be in place before the folder entries are added, because the methods below
    // reach their parent through PrefsElement(), which looks in mPrefs.
    mPrefs = tree;

    const BString root = KorvuContentRootPath();
    const BPath downloads("Downloads\\Runtime\\libraries", BPath::kWinPath, root.c_str());
    // Indices 0 and 1 are the two default entries that LoadPrefsFile keeps listed even when their
    // folders do not exist.
    AddPrefsFileContentFolder(mLibrariesRoot->GetFullPath().c_str(), BPath::kPosixPath, 0, true);
    AddPrefsFileContentFolder(downloads.GetFullPath().c_str(), BPath::kPosixPath, 1, true);
    if (mCollectionsPath)
        AddPrefsFileCollectionFolder(mCollectionsPath->GetPath().c_str(), BPath::kPosixPath, 0);
    return element;
}

namespace {
// Appends a folder entry of `kind` with its path in POSIX form and its index; null without a
// "LibraryPreferences" element.
IXML_TreeNode* AddFolderEntry(IXML_TreeNode* element, const BString& kind, const char* folder,
                              BPath::ePathType form, int index)
{
    IXML_TreeNode* entry = AddElement(element, kind);
    if (entry) {
        // Building a BPath from the given form and reading it back with GetPath() is what converts
        // the path, so a Windows form may be passed too. A null folder is stored as an empty path.
        entry->SetAtt(folderText.c_str(), BPath(folder ? folder : "", form).GetPath().c_str());
        entry->SetAtt(indexText.c_str(), index);
    }
    return entry;
}
}  // namespace

// Records the entry in the tree only; the list of content folders in use is not touched. False
// when there is no preferences element or the flag could not be set.
bool QELibraries::AddPrefsFileContentFolder(const char* folder, BPath::ePathType form, int index,
                                            bool searchIndexed)
{
    IXML_TreeNode* entry = AddFolderEntry(PrefsElement(), folderNodeText, folder, form, index);
    return entry && entry->SetAtt(searchIndexedText.c_str(), searchIndexed ? 1 : 0);
}

bool QELibraries::AddPrefsFileCollectionFolder(const char* folder, BPath::ePathType form, int index)
{
    return AddFolderEntry(PrefsElement(), collFolderNodeText, folder, form, index) != nullptr;
}

namespace {
// Removes the entry with this index and lowers the higher ones by one, so the numbering stays
// without a gap: taking 1 out of 0, 1, 2, 3 leaves 0, 1, 2. Entries without an index are passed
// over. The node is destroyed after the walk, once all the others have been renumbered.
bool RemoveIndexedEntry(IXML_TreeNode* element, const BString& kind, int index)
{
    IXML_TreeNode* removed = nullptr;
    ForEachChild(element, kind, [&](IXML_TreeNode* entry) {
        int at = 0;
        if (!entry->GetAttValue(indexText.c_str(), &at))
            return;
        if (at == index)
            removed = entry;
        else if (at > index)
            entry->SetAtt(indexText.c_str(), at - 1);
    });
    if (!removed)
        return false;
    removed->DestroyNode();
    return true;
}
}  // namespace

bool QELibraries::RemovePrefsFileContentFolder(int index)
{
    return RemoveIndexedEntry(PrefsElement(), folderNodeText, index);
}

bool QELibraries::RemovePrefsFileCollectionFolder(int index)
{
    return RemoveIndexedEntry(PrefsElement(), collFolderNodeText, index);
}

// Puts one collection entry into use: its folder is added to the list and becomes the current
// collections path, so the last entry that loads decides that path. An entry without a path or
// with a missing folder gives false but stays in the tree. `changed` may be null and is only ever
// set to true, so the caller must clear it first.
bool QELibraries::LoadContentCollectionPrefs(IXML_TreeNode* element, bool* changed)
{
    char* text = nullptr;
    if (!element || !element->GetAttValue(folderText.c_str(), &text)) {
        if (changed)
            *changed = true;
        return false;
    }
    const BString root = KorvuContentRootPath();
    const BPath folder(text, BPath::kPosixPath, root.c_str());
    const int index = IntAtt(element, indexText, -1);
    if (!folder.DirExists()) {
        if (changed)
            *changed = true;
        return false;
    }
    const int position = static_cast<int>(mCollectionFolders->Add(folder.GetFullPath()));
    delete mCollectionsPath;
    mCollectionsPath = new BPath(folder.GetFullPath().c_str(), BPath::kPosixPath);
    // The stored index follows the position the list gave, so later lookups by index agree with
    // the list.
    if (position != index) {
        element->SetAtt(indexText.c_str(), position);
        if (changed)
            *changed = true;
    }
    return true;
}

// Reads the file or falls back to InitPrefsNode, then fills the folder lists from the tree and
// makes the named folder current. The tree is settled first because everything after it walks the
// entries, including those InitPrefsNode has just made.
void QELibraries::LoadPrefsFile(const BPath& file)
{
    // A missing or empty file counts as none.
    unsigned size = 0;
    bool present = false;
    if (IsFile(file)) {
        CPB_FileSpec spec(file.GetFullPath().c_str());
        CPB_File reader(&spec);
        present = reader.Open(CPB_File::kRead) && reader.Size(&size) && size > 0;
        reader.Close();
    }
    CXML_Tree* tree = present ? CPB_ReadXMLFile(file.GetFullPath().c_str()) : nullptr;
    // Content that gives no tree is what marks the file as unreadable. A missing or empty file has
    // nothing worth keeping and gets no copy.
    if (present && !tree)
        KeepUnreadableCopy(file);
    IXML_TreeNode* element = tree ? CPB_FindNamedXMLNode(tree->Root(), prefsNodeText.c_str()) : nullptr;
    if (element) {
        // mPrefs takes over the new tree here. In the other branch the tree, which may have parsed
        // but lacks the element, is deleted instead.
        delete mPrefs;
        mPrefs = tree;
        element->SetAtt("version", 1);  // any version reads as this one
        element->SetIsParsed(1);
        // A value in the file replaces the member; a missing one is written from the member, so
        // the element is complete afterwards.
        if (!element->GetAttValue("previewNum", &mPreviewCount))
            element->SetAtt("previewNum", mPreviewCount);
        int flag = 0;
        if (element->GetAttValue("limitPreview", &flag))
            mLimitPreviews = flag != 0;
        else
            element->SetAtt("limitPreview", mLimitPreviews ? 1 : 0);
        // Only 1 turns this on, while for "limitPreview" any number but zero does: a stored 2
        // reads as false here and as true there.
        if (element->GetAttValue("doubleClickReplace", &flag))
            mDoubleClickReplaces = flag == 1;
        else
            element->SetAtt("doubleClickReplace", mDoubleClickReplaces ? 1 : 0);
        for (IXML_TreeNode* node = mPrefs->Root(); node; node = node->GetNextNode(mPrefs->Root(), nullptr)) {
            node->SetAutoTab(1);
            node->SetAutoCR(1);
        }
    } else {
        delete tree;
        element = InitPrefsNode();
    }

    // The current folder follows the entry "curFolder" named when entries are renumbered: that
    // entry alone, so a later entry whose old index equals the new position does not take it.
    const int named = element ? IntAtt(element, curRootText, -1) : -1;
    int current = named;
    bool followed = false;
    ForEachChild(element, folderNodeText, [&](IXML_TreeNode* entry) {
        const int index = IntAtt(entry, indexText, -1);
        int indexed = 1;
        if (!entry->GetAttValue(searchIndexedText.c_str(), &indexed))
            entry->SetAtt(searchIndexedText.c_str(), 1);
        char* text = nullptr;
        BKorvuPath folder(entry->GetAttValue(folderText.c_str(), &text) ? text : "");
        if (text)
            entry->SetAtt(folderText.c_str(), folder.GetPath().c_str());
        // The two default entries stay listed even while their folders are missing.
        if (!folder.DirExists() && index != 0 && index != 1)
            return;
        // The list may number an entry differently from the file. If the folder of entry 2 is
        // gone, entry 3 can land at position 2; its stored index becomes 2, and so does `current`
        // if "curFolder" was 3.
        const int position = AppendContentFolder(folder.GetFullPath().c_str(), indexed != 0);
        if (position != index) {
            if (index == named && !followed) {
                current = position;
                followed = true;
            }
            entry->SetAtt(indexText.c_str(), position);
        } else if (index == named) {
            followed = true;
        }
    });
    if (element && !HasChild(element, collFolderNodeText) && mCollectionsPath)
        AddPrefsFileCollectionFolder(mCollectionsPath->GetPath().c_str(), BPath::kPosixPath, 0);
    ForEachChild(element, collFolderNodeText,
                 [&](IXML_TreeNode* entry) { LoadContentCollectionPrefs(entry, nullptr); });

    for (int i = 0; i < NumFolderItems(); ++i)
        AddContentFolderSearchPath(FolderItem(i));
    // A number past the end falls back to the first folder, and the next test turns that into -1
    // when the list is empty.
    if (current >= NumFolderItems())
        current = 0;
    if (NumFolderItems() == 0)
        current = -1;
    if (current != -1) {
        std::string text = FolderItem(current).c_str();
        for (char& c : text) {
            if (c == ':')
                c = '/';
        }
        BKorvuPath contentRoot(text.c_str());
        ContentFolderToSearchPath(contentRoot);
        for (uint32_t type : {kFileTypeAll, kFileTypeGeom, kFileTypeImage})
            BFileSearch::MoveSearchPathsToFront(contentRoot.GetFullPath().c_str(), type);
    }
    // The chosen folder is current only while the folders are verified. The old value has to come
    // back before ChangeLibraryRoot, which returns at once when the index is already current and
    // would then set neither the library path nor "curFolder".
    const int saved = mCurContentFolder;
    mCurContentFolder = current;
    VerifyLibraryFolders(nullptr, true);
    mCurContentFolder = saved;
    mCurCollection = 0;
    ChangeLibraryRoot(current);
}

// Makes a content folder current and records it in the tree. An index out of range means the first
// folder: 7 with three folders gives 0. With no folders at all nothing changes.
void QELibraries::ChangeLibraryRoot(long index)
{
    if (index == mCurContentFolder)
        return;
    if (index < 0 || index >= NumFolderItems())
        index = 0;
    if (NumFolderItems() == 0)
        return;
    SetCurrentLibraryPath(BPath(FolderItem(static_cast<int>(index)).c_str(), BPath::kPosixPath));
    mCurContentFolder = static_cast<int>(index);
    if (IXML_TreeNode* element = PrefsElement())
        element->SetAtt(curRootText.c_str(), static_cast<int>(index));
}

// Finds the element for the current category under the current folder's entry and makes it on
// first request. Null when no category is chosen, when there is no preferences element or when no
// entry has the current folder's index. Of several matches the first is taken.
IXML_TreeNode* QELibraries::LibraryPrefsNode()
{
    IXML_TreeNode* element = PrefsElement();
    if (mCurCategory < 0 || !element)
        return nullptr;
    IXML_TreeNode* folder = nullptr;
    ForEachChild(element, folderNodeText, [&](IXML_TreeNode* entry) {
        if (!folder && IntAtt(entry, indexText, -1) == mCurContentFolder)
            folder = entry;
    });
    if (!folder)
        return nullptr;
    IXML_TreeNode* library = nullptr;
    ForEachChild(folder, libNodeText, [&](IXML_TreeNode* entry) {
        if (!library && IntAtt(entry, libTypeText, -1) == mCurCategory)
            library = entry;
    });
    if (!library && (library = AddElement(folder, libNodeText)))
        library->SetAtt(libTypeText.c_str(), mCurCategory);
    return library;
}

// Without a preferences element this does nothing. The setters below store the member first, so a
// value set that early still reaches the tree when InitPrefsNode writes the members out.
void QELibraries::SetPrefsNumber(const char* name, int value)
{
    if (IXML_TreeNode* element = PrefsElement()) {
        element->SetAtt(name, value);
        element->SetIsParsed(1);
    }
}

void QELibraries::SetMaxPreviewItems(int count)
{
    mPreviewCount = count;
    SetPrefsNumber("previewNum", count);
}

void QELibraries::SetLimitPreviewItems(bool limit)
{
    mLimitPreviews = limit;
    SetPrefsNumber("limitPreview", limit ? 1 : 0);
}

void QELibraries::SetDoubleClickReplace(bool replace)
{
    mDoubleClickReplaces = replace;
    SetPrefsNumber("doubleClickReplace", replace ? 1 : 0);
}

void QELibraries::SetCurrentLibraryPath(const BPath& path)
{
    // The old path is deleted before the copy is made, so `path` must not refer to the object
    // mCurLibraryPath points at.
    delete mCurLibraryPath;
    mCurLibraryPath = new BPath(path);
}
