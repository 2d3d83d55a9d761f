// The library category table, its key strings and every query on categories and file types.

#include "Base/BStringUtils.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QELibraries.h"

#include <cstdint>
#include <cstring>

namespace {
// The maps are keyed by pointers, so the operation number itself serves as the key and is never
// dereferenced; operation 0 becomes a null key.
void* OpKey(E_LibraryItemOpType op)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(op));
}

bool ValidPosition(int position)
{
    return position >= 0 && position < kLibraryCategoryCount;
}

// The null test comes first, so a null type matches nothing and never reaches the comparison.
bool SameType(const BString& a, const char* b)
{
    return b && bsStricmp(a.c_str(), b) == 0;
}

// The first record of the category at `position` whose type equals `fileType` ignoring case.
QELibraryCatTypeInfo* FindType(int position, const char* fileType)
{
    // A bad position, -1 included, gives null like an unknown type. The record returned stays
    // owned by the table and dies with SClearLibraryCategoryTypes, so callers must not keep it.
    if (!ValidPosition(position))
        return nullptr;
    const BArray<QELibraryCatTypeInfo*>& types = sLibraryCategoryMap[position].fileTypes;
    for (int32_t i = 0; i < types.Count(); ++i) {
        if (SameType(types[i]->mFileType, fileType))
            return types[i];
    }
    return nullptr;
}

// Looks up by category code, not by position: code 2 is at position 0. FillCategoryTable uses the
// result without a null test, so every code it passes must have a row in sLibraryCategoryMap.
LibraryCategoryEntry* EntryOfCode(int code)
{
    for (LibraryCategoryEntry& entry : sLibraryCategoryMap) {
        if (entry.id == code)
            return &entry;
    }
    return nullptr;
}

struct LocText {
    int table;
    int id;
    const char* text;  // null: the operation has an empty text
};

// What the one-time fill gives each category: its file types and segments, label and the texts
// of its first two operations.
struct CategoryFill {
    int code;
    // Runs parallel to segments. Slots not listed are null, and the fill stops at the first null
    // or after five, so there may be no gap.
    const char* types[5];
    const char* segments[5];
    int labelId;
    LocText first;
    LocText second;
};

// Rows are matched to the table by code, so their order here is free. Collections have no row,
// because their types are cloned from the others.
const CategoryFill kCategoryFills[] = {
    {2,
     {"wf2", "wfz"},
     {"Character", "Character"},
     18,
     {3011, 53, "Create New Figure"},
     {0, 165, "Change Figure"}},
    {1,
     {"wo2", "woz"},
     {"Pose", "Pose"},
     143,
     {3010, 14, "Apply Universal Pose"},
     {3010, 13, "Apply Original Pose"}},
    {3,
     {"wg2", "wgz"},
     {"Light", "Light"},
     144,
     {3010, 48, "Add Preset to Current Scene Lights"},
     {3010, 1, "Apply Library Preset"}},
    {4, {"wk2", "wkz"}, {"Camera", "Camera"}, 145, {0, 0, nullptr}, {3010, 1, "Apply Library Preset"}},
    {5, {"wn2", "wnz"}, {"Hand", "Hand"}, 146, {0, 0, nullptr}, {3010, 1, "Apply Library Preset"}},
    {6, {"we2", "wez"}, {"Face", "Face"}, 19, {0, 0, nullptr}, {3010, 1, "Apply Library Preset"}},
    {7, {"wa2", "waz"}, {"Hair", "Hair"}, 147, {0, 0, nullptr}, {3010, 1, "Apply Library Preset"}},
    {8, {"wr2", "wrz"}, {"Props", "Props"}, 148, {0, 0, nullptr}, {3010, 1, "Apply Library Preset"}},
    {9,
     {"wd5", "wdz", "wyz", "wb6", "wbz"},
     {"Materials", "Materials", "Materials_Collection", "Materials_Collection", "Materials_Collection"},
     149,
     {0, 0, nullptr},
     {3010, 1, "Apply Library Preset"}},
};

// The operations every category but collections offers beside its own two.
const LocText kCommonOps[] = {
    {3010, 4, "Add to Library"},
    {3010, 5, "Delete from Library"},
    {3010, 25, "Add to Favorites"},
};
constexpr int kCollectionsCode = 10;
constexpr int kCollectionsLabelId = 150;
constexpr int kLabelTable = 85;

// A null text still stores an entry, an empty one; otherwise the given text is the fallback for
// the string table's.
void SetOpText(LibraryCategoryEntry& entry, E_LibraryItemOpType op, const LocText& text)
{
    entry.opMessages[OpKey(op)] = text.text ? PFLC_GetLocStr(text.table, text.id, text.text) : BString();
}

// Appends without clearing, so a second run would double the types; SetupLibraryCategories guards
// against that. Labels and operation texts are looked up here once and stored, so the string table
// has to be loaded by then for its texts to be used instead of the defaults.
void FillCategoryTable()
{
    for (const CategoryFill& fill : kCategoryFills) {
        LibraryCategoryEntry* entry = EntryOfCode(fill.code);
        for (int i = 0; i < 5 && fill.types[i]; ++i)
            entry->fileTypes.Append(new QELibraryCatTypeInfo(fill.types[i], fill.segments[i]));
        // The label built into the table serves as the fallback for its own replacement.
        entry->label = PFLC_GetLocStr(kLabelTable, fill.labelId, entry->label.c_str());
        SetOpText(*entry, kLibraryItemUseFirst, fill.first);
        SetOpText(*entry, kLibraryItemUseSecond, fill.second);
        // Relies on kCommonOps following the enum from kLibraryItemAdd on: index 0 is operation 2
        // (add), 1 is 3 (delete), 2 is 4 (favorites).
        for (int op = 0; op < 3; ++op)
            SetOpText(*entry, static_cast<E_LibraryItemOpType>(kLibraryItemAdd + op), kCommonOps[op]);
    }
    // Collections list a copy of every other category's types, each keeping its segment.
    LibraryCategoryEntry* collections = EntryOfCode(kCollectionsCode);
    // Collections must be the last row, since the loop stops just before it, and the other rows
    // must already be filled. As the fills stand, eight categories with two types and materials
    // with five give 21 clones. Clones rather than shared pointers let each row delete its own
    // records.
    for (int position = 0; position < kLibraryCategoryCount - 1; ++position) {
        const BArray<QELibraryCatTypeInfo*>& types = sLibraryCategoryMap[position].fileTypes;
        for (int32_t i = 0; i < types.Count(); ++i)
            collections->fileTypes.Append(types[i]->Clone());
    }
    collections->label = PFLC_GetLocStr(kLabelTable, kCollectionsLabelId, collections->label.c_str());
}
}  // namespace

// The row order is the position that the queries take and return, while the first number is the
// code, so a row moved here changes what positions mean to callers. It also sets the search order,
// with collections last.
LibraryCategoryEntry sLibraryCategoryMap[kLibraryCategoryCount] = {
    {2, "Character", "Figures"},   {1, "Pose", "Pose"},
    {6, "Face", "Face"},           {7, "Hair", "Hair"},
    {5, "Hand", "Hands"},          {8, "Props", "Props"},
    {3, "Light", "Light"},         {4, "Camera", "Camera"},
    {9, "Materials", "Materials"}, {10, "Collections", "Collections"},
};
bool sLibraryCategoryMapInited = false;

const BString prefsNodeText("LibraryPreferences");
const BString curRootText("curFolder");
const BString versionText("Version");
const BString folderNodeText("ContentFolder");
const BString collFolderNodeText("CollectionFolder");
const BString folderText("folder");
const BString indexText("index");
const BString searchIndexedText("searchIndexed");
const BString libNodeText("Library");
const BString libTypeText("libraryType");
const BString curFolderText("curLibraryFolder");
const BString fileNodeText("PrefsFile");
const BString newRuntimeText("Add New Runtime");
const BString newCategoryText("Get this string from resource");

LibraryCategoryEntry::LibraryCategoryEntry(int32_t code, const char* stringId, const char* defaultLabel)
    : id(code), fileTypes(8, 4), strId(stringId), label(defaultLabel), opMessages(10, 17)
{}

// Deletes what is still listed; after SClearLibraryCategoryTypes the list is empty.
LibraryCategoryEntry::~LibraryCategoryEntry()
{
    for (int32_t i = 0; i < fileTypes.Count(); ++i)
        delete fileTypes[i];
}

QELibraryCatTypeInfo::QELibraryCatTypeInfo(const char* fileType, const char* segment)
    : mFileType(fileType ? fileType : ""),
      mSegment(segment ? segment : ""),
      mCanProcs(10, 17),
      mCanData(10, 17)
{}

QELibraryCatTypeInfo::~QELibraryCatTypeInfo() = default;

// Copies the callbacks registered so far, with the same data pointers. Later registrations on
// either record don't reach the other, so a callback set for a type at its own position after the
// fill doesn't apply to its clone in collections.
QELibraryCatTypeInfo* QELibraryCatTypeInfo::Clone() const
{
    auto* copy = new QELibraryCatTypeInfo(mFileType.c_str(), mSegment.c_str());
    for (__POSITION* pos = mCanProcs.GetStartPosition(); pos;) {
        void* key = nullptr;
        void* proc = nullptr;
        mCanProcs.GetNextAssoc(pos, key, proc);
        copy->mCanProcs[key] = proc;
        copy->mCanData[key] = mCanData.GetValueAt(key);
    }
    return copy;
}

bool QELibraryCatTypeInfo::Can(E_LibraryItemOpType op) const
{
    void* proc = nullptr;
    // A callback registered as null counts as none, so the operation is allowed.
    if (!mCanProcs.Lookup(OpKey(op), proc) || !proc)
        return true;
    return reinterpret_cast<QELibraryCanProc>(proc)(mCanData.GetValueAt(OpKey(op)));
}

// Replaces an earlier callback for the operation. Both maps are written together, since Can and
// Clone look up the data under the callback's key. The data is held as a bare pointer and isn't
// freed here, so it must stay valid as long as the callback can be called.
void QELibraryCatTypeInfo::SetCanCB(E_LibraryItemOpType op, QELibraryCanProc proc, void* data)
{
    mCanProcs[OpKey(op)] = reinterpret_cast<void*>(proc);
    mCanData[OpKey(op)] = data;
}

int KorvuIndexToLibIndex(int code)
{
    for (int position = 0; position < kLibraryCategoryCount; ++position) {
        if (sLibraryCategoryMap[position].id == code)
            return position;
    }
    // An unknown code gives the same answer as code 2, figures, so callers can't tell them apart
    // by the result. Code 6 gives position 2.
    return 0;
}

// No category has code 0, so 0 always means no answer: position 2 gives 6, position 9 gives 0.
int LibIndexToKorvuIndex(int position)
{
    if (!ValidPosition(position) || sLibraryCategoryMap[position].id == kCollectionsCode)
        return 0;
    return sLibraryCategoryMap[position].id;
}

BString PFLC_GetLocStr(const int& table, const int& id, const char* defaultText)
{
    return XMLStringResGetLocStr(table, id, defaultText);
}

// Empties the lists after deleting, which keeps the rows from holding dangling pointers. Labels,
// identifiers and operation texts stay.
void SClearLibraryCategoryTypes()
{
    for (LibraryCategoryEntry& entry : sLibraryCategoryMap) {
        for (int32_t i = 0; i < entry.fileTypes.Count(); ++i)
            delete entry.fileTypes[i];
        entry.fileTypes.RemoveAll();
    }
}

BString QELibraries::CategoryLabel(int position)
{
    return ValidPosition(position) ? sLibraryCategoryMap[position].label : BString();
}

BString QELibraries::CategoryStrId(int position)
{
    return ValidPosition(position) ? sLibraryCategoryMap[position].strId : BString();
}

int QELibraries::CategoryIndexFromStrId(const char* stringId)
{
    for (int position = 0; stringId && position < kLibraryCategoryCount; ++position) {
        if (std::strcmp(sLibraryCategoryMap[position].strId.c_str(), stringId) == 0)
            return position;
    }
    return -1;
}

// A bad position gives an empty list, not null, so the caller has a list to delete in every case.
BArrayString* QELibraries::CategoryFileTypes(int position)
{
    auto* list = new BArrayString(false);
    if (ValidPosition(position)) {
        const BArray<QELibraryCatTypeInfo*>& types = sLibraryCategoryMap[position].fileTypes;
        for (int32_t i = 0; i < types.Count(); ++i)
            list->Add(types[i]->mFileType);
    }
    return list;
}

// Also visits the collections row, whose clones keep their segment, so each match is added for its
// own category and again for the clone: "Light" adds wg2, wgz, wg2, wgz.
BArrayString* QELibraries::SegmentFileTypes(const char* segment)
{
    auto* list = new BArrayString(false);
    for (const LibraryCategoryEntry& entry : sLibraryCategoryMap) {
        for (int32_t i = 0; segment && i < entry.fileTypes.Count(); ++i) {
            if (std::strcmp(entry.fileTypes[i]->mSegment.c_str(), segment) == 0)
                list->Add(entry.fileTypes[i]->mFileType);
        }
    }
    return list;
}

BArrayString* QELibraries::AllDistinctCategorySegments()
{
    auto* list = new BArrayString(false);
    for (const LibraryCategoryEntry& entry : sLibraryCategoryMap) {
        for (int32_t i = 0; i < entry.fileTypes.Count(); ++i) {
            const BString& segment = entry.fileTypes[i]->mSegment;
            // The clones in collections bring no new segment, so the list ends up in table order
            // of first appearance.
            if (list->Index(segment.c_str(), true) < 0)
                list->Add(segment);
        }
    }
    return list;
}

BString QELibraries::CategoryFileTypeSegment(int position, const char* fileType)
{
    if (position != -1) {
        const QELibraryCatTypeInfo* type = FindType(position, fileType);
        return type ? type->mSegment : BString();
    }
    // The search runs on after a match, but a clone carries the same segment as its source, so the
    // later collections row doesn't change the answer: "WB6" gives "Materials_Collection".
    BString segment;
    for (const LibraryCategoryEntry& entry : sLibraryCategoryMap) {
        for (int32_t i = 0; i < entry.fileTypes.Count(); ++i) {
            if (SameType(entry.fileTypes[i]->mFileType, fileType))
                segment = entry.fileTypes[i]->mSegment;
        }
    }
    return segment;
}

// Registers on the one record at that position. It returns false for an unknown type, and also
// before the table is filled, when there are no records to hold the callback.
bool QELibraries::SetCategoryFileTypeCanCB(int position, const char* fileType, E_LibraryItemOpType op,
                                           QELibraryCanProc proc, void* data)
{
    QELibraryCatTypeInfo* type = FindType(position, fileType);
    if (!type)
        return false;
    type->SetCanCB(op, proc, data);
    return true;
}

bool QELibraries::CategoryFileTypeCan(int position, const char* fileType, E_LibraryItemOpType op)
{
    const QELibraryCatTypeInfo* type = FindType(position, fileType);
    // An unknown type is refused, whereas a known type without a callback is allowed.
    return type && type->Can(op);
}

// The fill sets no operation texts for collections, so position 9 yields an empty text.
BString QELibraries::CategoryOpMessage(int position, E_LibraryItemOpType op)
{
    BString text;
    if (ValidPosition(position))
        sLibraryCategoryMap[position].opMessages.Lookup(OpKey(op), text);
    return text;
}

bool QELibraries::CategoryHasFileType(int code, const char* fileType)
{
    return FindType(KorvuIndexToLibIndex(code), fileType) != nullptr;
}

// The first match wins, and collections come last, so a type reports its own category: "wb6" gives
// 9, not 10.
int QELibraries::PrimaryCategoryOfFileType(const char* fileType)
{
    for (int position = 0; position < kLibraryCategoryCount; ++position) {
        if (FindType(position, fileType))
            return sLibraryCategoryMap[position].id;
    }
    return -1;
}

bool QELibraries::FileIsMtlCollection(const BPath& path)
{
    // Files carry no type codes here, so the extension alone decides.
    const char* full = path.GetFullPath().c_str();
    // The last dot of the whole path is taken. If it lies in a folder name, as in "/a.b/file", the
    // rest is "b/file", which matches neither extension.
    const char* dot = std::strrchr(full, '.');
    return dot && (bsStricmp(dot + 1, "wb6") == 0 || bsStricmp(dot + 1, "wbz") == 0);
}

// Has to run before the type queries, which find no records until then. The flag is set once the
// fill is done, and further calls return at once.
void QELibraries::SetupLibraryCategories()
{
    if (sLibraryCategoryMapInited)
        return;
    FillCategoryTable();
    sLibraryCategoryMapInited = true;
}
