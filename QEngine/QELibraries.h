// QELibraries: the 3D engine's content library manager: the ten library categories with their
// file types and operation texts (a process-wide table), the content and collection folder lists
// with their search paths, and the manager's start-up and tear-down. The universe makes the one
// manager of the process (QEUniverse::InitLibraries). Used from the engine's thread only.
#pragma once

#include "Base/BArray.h"
#include "Base/BArrayString.h"
#include "Base/BMapPtrToPtr.h"
#include "Base/BMapPtrToString.h"
#include "Base/BPath.h"
#include "Base/BString.h"

#include <cstdint>
#include <string>

class BMapStringToPtr;
class CXML_Tree;
class IXML_TreeNode;
class XMLStringRes;

// What a library browser may do with an item.
enum E_LibraryItemOpType : int32_t {
    kLibraryItemUseFirst = 0,   // "Create New Figure", "Apply Universal Pose", ...
    kLibraryItemUseSecond = 1,  // "Change Figure", "Apply Original Pose", "Apply Library Preset"
    kLibraryItemAdd = 2,
    kLibraryItemDelete = 3,
    kLibraryItemAddToFavorites = 4,
};

typedef bool (*QELibraryCanProc)(void* data);

// One file type of a category: its extension (no dot), the segment it is grouped under, and per
// operation an optional permission callback with its data.
class QELibraryCatTypeInfo {
public:
    QELibraryCatTypeInfo(const char* fileType, const char* segment);
    virtual ~QELibraryCatTypeInfo();
    virtual QELibraryCatTypeInfo* Clone() const;

    // The registered callback's answer; true when none is registered.
    bool Can(E_LibraryItemOpType op) const;
    void SetCanCB(E_LibraryItemOpType op, QELibraryCanProc proc, void* data);

    BString mFileType;
    BString mSegment;
    BMapPtrToPtr mCanProcs;  // operation -> QELibraryCanProc
    BMapPtrToPtr mCanData;   // operation -> the callback's data

private:
    QELibraryCatTypeInfo(const QELibraryCatTypeInfo&) = delete;
    QELibraryCatTypeInfo& operator=(const QELibraryCatTypeInfo&) = delete;
};

// A row of the category table.
struct LibraryCategoryEntry {
    LibraryCategoryEntry(int32_t code, const char* stringId, const char* defaultLabel);
    ~LibraryCategoryEntry();  // deletes its file-type records when the program ends
    LibraryCategoryEntry(const LibraryCategoryEntry&) = delete;
    LibraryCategoryEntry& operator=(const LibraryCategoryEntry&) = delete;

    int32_t id;                               // the category code
    BArray<QELibraryCatTypeInfo*> fileTypes;  // owns its records; filled once per process
    BString strId;
    BString label;
    BMapPtrToString opMessages;  // E_LibraryItemOpType -> text
};

constexpr int kLibraryCategoryCount = 10;
// Positions 0..9: figures, pose, face, hair, hand, props, light, camera, materials, collections.
extern LibraryCategoryEntry sLibraryCategoryMap[kLibraryCategoryCount];
extern bool sLibraryCategoryMapInited;

// The element and attribute names of the library preferences XML.
extern const BString prefsNodeText;       // "LibraryPreferences"
extern const BString curRootText;         // "curFolder"
extern const BString versionText;         // "Version"
extern const BString folderNodeText;      // "ContentFolder"
extern const BString collFolderNodeText;  // "CollectionFolder"
extern const BString folderText;          // "folder"
extern const BString indexText;           // "index"
extern const BString searchIndexedText;   // "searchIndexed"
extern const BString libNodeText;         // "Library"
extern const BString libTypeText;         // "libraryType"
extern const BString curFolderText;       // "curLibraryFolder"
extern const BString fileNodeText;        // "PrefsFile"
extern const BString newRuntimeText;      // "Add New Runtime"
extern const BString newCategoryText;     // "Get this string from resource"

// The table position of a category code (0 for a code not in the table), and the code at a
// position (0 outside 0..9 and for collections).
int KorvuIndexToLibIndex(int code);
int LibIndexToKorvuIndex(int position);
// The engine string table's text (table, id), or `defaultText` when the table or entry is missing.
BString PFLC_GetLocStr(const int& table, const int& id, const char* defaultText);
// Deletes every file-type record of every category; the table stays marked filled.
void SClearLibraryCategoryTypes();

// A translation of a library name: the definition table's string table it came from and the name
// in the other language.
struct QELibraryTranslation {
    int table;
    BString text;
};

// The item names of one category: files of the current library folder, names with extensions and
// no folder; counted from 0.
class QELibrariesItemArray {
public:
    QELibrariesItemArray() : mItems(false) {}
    virtual ~QELibrariesItemArray();
    // The first (or, with `fromEnd`, the last) index of the name; -1 when absent.
    virtual int Find(const char* name, bool caseSensitive, bool fromEnd);
    // By byte value, ascending or descending.
    virtual void Sort(bool ascending);
    virtual void DeleteItem(long index);
    // Rebuilds the list from the plain, visible files of `folder` (POSIX, resolved against `root`)
    // whose lower-case extension is one of `extensions`.
    virtual void IFolder(const char* folder, BArrayString extensions, const char* root);
    virtual void AddArrayEntry(const char* name);
    // The item's path: `folder` under the content root, "/", the name.
    virtual BPath GetArrayItemPath(const char* folder, long index, bool resolve);
    // That path's full text in `buffer`, cut to fit and terminated; false outside the list.
    virtual bool GetArrayItemFileName(const char* folder, long index, char* buffer, int size, bool resolve);
    virtual BString GetArrayItem(long index);  // empty outside the list
    virtual void InsertAtIndex(const char* name, long index);
    long GetNumItems() const { return static_cast<long>(mItems.Count()); }

    BArrayString mItems;
};

// A preferences folder name sorted by its numeric value.
struct SortableStrItem {
    BString text;
    // Greater only when both read as numbers and this one's number is greater.
    bool operator>(const SortableStrItem& other) const;
};
// Sorts items first..last: median of three and partition for eleven or more, else insertion.
void QuickSort(BArray<SortableStrItem>& items, long first, long last);
// Sorts the run of `count` items from `first`.
void InsertionSort(BArray<SortableStrItem>& items, long first, long count);

class QELibraries {
public:
    QELibraries();
    virtual ~QELibraries();
    QELibraries(const QELibraries&) = delete;
    QELibraries& operator=(const QELibraries&) = delete;

    // ---- categories (positions 0..9 unless a code is asked for) --------------------------------
    static int NumCategories(bool withCollections) { return withCollections ? 10 : 9; }
    static BString CategoryLabel(int position);
    static BString CategoryStrId(int position);
    static int CategoryIndexFromStrId(const char* stringId);  // exact; -1 when none
    static BArrayString* CategoryFileTypes(int position);     // new list, caller owns
    static BArrayString* SegmentFileTypes(const char* segment);
    static BArrayString* AllDistinctCategorySegments();
    // Position -1 searches every category; the last match in table order answers.
    static BString CategoryFileTypeSegment(int position, const char* fileType);
    static bool SetCategoryFileTypeCanCB(int position, const char* fileType, E_LibraryItemOpType op,
                                         QELibraryCanProc proc, void* data);
    static bool CategoryFileTypeCan(int position, const char* fileType, E_LibraryItemOpType op);
    static BString CategoryOpMessage(int position, E_LibraryItemOpType op);
    static bool CategoryHasFileType(int code, const char* fileType);
    static int PrimaryCategoryOfFileType(const char* fileType);  // a code; -1 when none
    static bool FileIsMtlCollection(const BPath& path);
    static void FixCapitalization(BString&) {}

    // Fills the category table once per process: file types, labels and operation texts.
    static void SetupLibraryCategories();
    // Fills the category table on the first call in the process, then rebuilds the current
    // category's item list from the current library path (`root` resolves a relative one).
    void SetupLibraryArrays(const char* root);

    // ---- content folders ------------------------------------------------------------------------
    int NumFolderItems() const;
    BString FolderItem(int index) const;  // empty outside the list
    BString CurrentRuntimeLibraries() const;
    int FindPathInContentFolders(const BPath& path) const;
    void RemoveFolder(int index);
    bool ContentFoldersSearchIndexed(const int& index) const;  // true outside the flags
    void SetContentFoldersSearchIndexed(const int& index, bool indexed);
    // Appends a folder text with its search-indexed flag; its position.
    int AppendContentFolder(const char* text, bool indexed);
    int CurrentContentFolder() const { return mCurContentFolder; }
    void SetCurrentContentFolder(int index) { mCurContentFolder = index; }

    // ---- search paths ---------------------------------------------------------------------------
    void AddContentFolderSearchPath(const BString& folder);
    static void ContentFolderToSearchPath(BPath& path);
    void PrepareForLoad(const BPath& item);

    // ---- collections ----------------------------------------------------------------------------
    void InitContentCollectionsPath();
    void InitContentCollections(int index, bool unused);
    void ChangeContentCollectionRoot(long index);
    int NumCollectionFolders() const
    {
        return mCollectionFolders ? static_cast<int>(mCollectionFolders->Count()) : 0;
    }
    int CurrentCollection() const { return mCurCollection; }
    const BPath* CurrentCollectionPath() const { return mCurCollectionPath; }
    const BPath* CollectionsPath() const { return mCollectionsPath; }

    // ---- definition table and category folders ---------------------------------------------------
    // Opens the definition table and makes the libraries-root and category paths; -1 when the
    // table cannot be made.
    int ReadXML();
    // Re-reads the category path of verification order 0..8 in the table's current language.
    bool ReadLibraryString(int order);
    void SetupTranslations();
    static void DestroyTranslationsMap(BMapStringToPtr* map);
    void InitCurLibraryPath();
    // The code of the category folder holding `path` (the collection folder alone when asked);
    // -1 when none does.
    int CheckLibraryType(const BPath& path, bool collections);
    // Finds the libraries folder of a content folder (the current one when `folder` is null) and
    // checks, or with `create` makes, every category folder; `folder` gets the libraries folder.
    bool VerifyLibraryFolders(BPath* folder, bool create);
    const BPath* LibrariesRoot() const { return mLibrariesRoot; }
    // Category folders by table position 0..8 (figures .. materials); null when absent.
    const BPath* CategoryFolder(int position) const;
    const BPath* CurrentLibraryPath() const { return mCurLibraryPath; }
    XMLStringRes* Definitions() const { return mDefinitions; }
    // The translation of a lower-case English or local library name; null when none.
    const QELibraryTranslation* EnglishToLocal(const char* english) const;
    const QELibraryTranslation* LocalToEnglish(const char* local) const;

    // ---- preferences ----------------------------------------------------------------------------
    // Finds the preferences file and loads it.
    void LoadPrefsFile();
    // Reads the file (or makes the default document), applies it and keeps it as the tree.
    void LoadPrefsFile(const BPath& file);
    // The default document as the new tree; its "LibraryPreferences" element, null without a
    // libraries-root path.
    IXML_TreeNode* InitPrefsNode();
    bool AddPrefsFileContentFolder(const char* folder, BPath::ePathType form, int index, bool searchIndexed);
    bool AddPrefsFileCollectionFolder(const char* folder, BPath::ePathType form, int index);
    bool RemovePrefsFileContentFolder(int index);
    bool RemovePrefsFileCollectionFolder(int index);
    // Applies one "CollectionFolder" element; true when its folder exists. `changed` is set when the
    // entry is skipped or its index rewritten.
    bool LoadContentCollectionPrefs(IXML_TreeNode* element, bool* changed);
    IXML_TreeNode* LibraryPrefsNode();
    void SetMaxPreviewItems(int count);
    void SetLimitPreviewItems(bool limit);
    void SetDoubleClickReplace(bool replace);
    void ChangeLibraryRoot(long index);
    // The engine never writes the preferences back; a library browser may save the tree.
    void SavePrefsFile() {}
    CXML_Tree* PrefsTree() const { return mPrefs; }
    // The "LibraryPreferences" element of the tree; null without one.
    IXML_TreeNode* PrefsElement() const;

    // ---- item lists -----------------------------------------------------------------------------
    // The current category's list (codes 1..10); null when outside or not built.
    QELibrariesItemArray* CurArray() const;
    void SortCurArray(bool ascending);
    // Deletes an item file with its preview image and morph data.
    static void DeleteItem(const BPath& item, bool unused);
    void SetCurrentCategory(int code) { mCurCategory = code; }
    void SetCurrentLibraryPath(const BPath& path);

    // Whether the manager may make a missing library folder: anywhere but inside the installed
    // tree (the application folder and the content root it gives), which the engine only reads.
    static bool MayCreateLibraryFolder(const BPath& folder);

    int CurrentCategory() const { return mCurCategory; }
    bool NotEnglish() const { return mNotEnglish; }
    int PreviewCount() const { return mPreviewCount; }
    bool LimitPreviews() const { return mLimitPreviews; }
    bool DoubleClickReplaces() const { return mDoubleClickReplaces; }

private:
    // Runs `VerifyLibraryFolders`' visit of the category folders under the libraries folder S.
    bool VerifyCategoryFolders(const std::string& librariesFolder, const std::string& librariesRoot,
                               bool create);
    bool SwitchDefinitionsToGlobalLanguage();
    // Sets a number of the "LibraryPreferences" element, when there is one, and marks it parsed.
    void SetPrefsNumber(const char* name, int value);

    BMapStringToPtr* mEnglishToLocal = nullptr;  // owns
    BMapStringToPtr* mLocalToEnglish = nullptr;  // owns
    XMLStringRes* mDefinitions = nullptr;        // owns
    BPath* mLibrariesRoot = nullptr;             // owns
    // Category folders, in the order pose, camera, figures, light, hand, face, hair, props,
    // materials; each owned.
    BPath* mCategoryFolders[9] = {};
    BPath* mCollectionsPath = nullptr;  // owns
    // Item lists in the order figures, pose, light, camera, hand, face, hair, props, materials,
    // collections; each owned, made on demand.
    QELibrariesItemArray* mItemLists[10] = {};
    BPath* mCurLibraryPath = nullptr;     // owns
    BPath* mCurCollectionPath = nullptr;  // owns
    int mCurCategory = -1;
    int mCurContentFolder = -1;
    int mCurCollection = -1;
    BArrayString* mContentFolders = nullptr;  // owns
    BArray<bool> mSearchIndexed;
    BArrayString* mCollectionFolders = nullptr;  // owns
    CXML_Tree* mPrefs = nullptr;                 // owns
    int mPreviewCount = 100;
    bool mLimitPreviews = false;
    bool mDoubleClickReplaces = false;
    bool mNotEnglish = false;
};
