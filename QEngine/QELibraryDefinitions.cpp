// The library definition table: where each category keeps its folder inside a content folder, in
// every language the table holds, and the English/local name maps built from it.

#include "Base/BError.h"
#include "Base/BFileSearch.h"
#include "Base/BMapStringToPtr.h"
#include "Base/BStringUtils.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Console.h"
#include "QEngine/QELibraries.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {
// Table 1032 holds the folder strings: id 46 is the libraries root, and the ids in
// kVerificationOrder are the categories.
constexpr int kFolderTable = 1032;
constexpr int kLibrariesRootId = 46;
constexpr int kFirstNameTable = 1;
constexpr int kLastNameTable = 9;
constexpr int kPoseField = 0, kCameraField = 1, kFiguresField = 2, kLightField = 3, kHandField = 4,
              kFaceField = 5, kHairField = 6, kPropsField = 7, kMaterialsField = 8;

// Category folder strings of the definition table, in the order the folders are verified.
struct CategoryFolderId {
    int id;
    int field;  // index into the manager's category folder paths
};
// The index into this table is the "order" that ReadLibraryString and VerifyCategoryFolders use.
// It differs from both the field and the position: order 1 is the light folder, which is field 3
// and position 6.
const CategoryFolderId kVerificationOrder[] = {
    {47, kPoseField}, {49, kLightField}, {50, kFiguresField}, {48, kCameraField},    {57, kHandField},
    {58, kFaceField}, {59, kHairField},  {60, kPropsField},   {81, kMaterialsField},
};
constexpr int kCategoryFolderCount = 9;
// Table position 0..8 (figures, pose, face, hair, hand, props, light, camera, materials) to field.
const int kFieldOfPosition[kCategoryFolderCount] = {kFiguresField, kPoseField,   kFaceField,
                                                    kHairField,    kHandField,   kPropsField,
                                                    kLightField,   kCameraField, kMaterialsField};

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative char values.
BString Lower(const BString& text)
{
    std::string s = text.c_str();
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return BString(s.c_str());
}

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes at most one slash and leaves a lone "/" alone, so the root never becomes an empty path.
std::string WithoutTrailingSlash(std::string text)
{
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The slash put before the name makes the match cover a whole component: "/x/MyLibraries" does not
// end with "libraries", while "/x/Libraries" does.
bool EndsWithComponentNoCase(const std::string& path, const std::string& name)
{
    const std::string tail = "/" + name;
    return path.size() >= tail.size() &&
           bsStricmp(path.c_str() + path.size() - tail.size(), tail.c_str()) == 0;
}

// Makes a folder with its missing parents.
bool CreateFolder(const std::string& path)
{
    BPath folder(path.c_str(), BPath::kPosixPath);
    // The permission test must stay first, since the short circuit is what keeps CreateDir from
    // running in a refused place. The last test confirms that the folder is really there.
    return QELibraries::MayCreateLibraryFolder(folder) && folder.CreateDir(0777) && IsFolder(path);
}

// The map stores bare pointers but owns the records behind them, so a replaced record is deleted
// here and the rest in DestroyTranslationsMap.
void AddTranslation(BMapStringToPtr* map, const BString& key, int table, const BString& text)
{
    void* old = nullptr;
    const BString lower = Lower(key);
    if (map->Lookup(lower.c_str(), old))
        delete static_cast<QELibraryTranslation*>(old);  // a key met twice keeps the last record
    (*map)[lower.c_str()] = new QELibraryTranslation{table, text};
}

// The key goes to the map as given, whereas AddTranslation stores its keys in lower case.
const QELibraryTranslation* FindTranslation(const BMapStringToPtr* map, const char* key)
{
    void* record = nullptr;
    if (!map || !key || !map->Lookup(key, record))
        return nullptr;
    return static_cast<const QELibraryTranslation*>(record);
}
}  // namespace

// Returns -1 only when the table object cannot be allocated. A missing string is no error: the
// path it would have set keeps its earlier value, which may be null.
int QELibraries::ReadXML()
{
    const BString root = KorvuContentRootPath();
    const BPath file("Runtime\\ui\\libraries.xml", BPath::kWinPath, root.c_str());
    const bool japanese = gXMLStringRes && std::strcmp(gXMLStringRes->getLangString(), "Japanese") == 0;
    delete mDefinitions;
    mDefinitions = new (std::nothrow) XMLStringRes(file.GetFullPath().c_str(), japanese);
    if (!mDefinitions)
        return -1;
    if (gXMLStringRes && !mDefinitions->SetLang(gXMLStringRes->getLangString())) {
        ConsoleMessage("fail to find language %s in  libraries.xml", gXMLStringRes->getLangString());
        mDefinitions->SetLang("English");
    }
    BString text;
    if (mDefinitions->GetStringRes(kFolderTable, kLibrariesRootId, text, true, true)) {
        delete mLibrariesRoot;
        mLibrariesRoot = new BPath(text.c_str(), BPath::kWinPath, root.c_str());
    }
    for (const CategoryFolderId& category : kVerificationOrder) {
        if (mDefinitions->GetStringRes(kFolderTable, category.id, text, true, true)) {
            delete mCategoryFolders[category.field];
            mCategoryFolders[category.field] = new BPath(text.c_str(), BPath::kWinPath, root.c_str());
        }
    }
    return 0;
}

// Reads the string in whatever language mDefinitions is set to, so the caller chooses the language
// first. The existing BPath is changed in place, which keeps pointers to it valid. True means only
// that the order was valid and a table is loaded.
bool QELibraries::ReadLibraryString(int order)
{
    if (!mDefinitions || order < 0 || order >= kCategoryFolderCount)
        return false;
    const CategoryFolderId& category = kVerificationOrder[order];
    BString text;
    if (mDefinitions->GetStringRes(kFolderTable, category.id, text, true, true) &&
        mCategoryFolders[category.field])
        mCategoryFolders[category.field]->SetPath(text.c_str(), BPath::kWinPath);
    return true;
}

void QELibraries::SetupTranslations()
{
    DestroyTranslationsMap(mEnglishToLocal);
    DestroyTranslationsMap(mLocalToEnglish);
    mEnglishToLocal = new BMapStringToPtr(10);
    mLocalToEnglish = new BMapStringToPtr(10);
    // SetLang runs last, after the pointers are known to be set. Any failed condition leaves two
    // new, empty maps, so lookups simply find nothing.
    if (!mDefinitions || !gXMLStringRes || !mNotEnglish ||
        !mDefinitions->SetLang(gXMLStringRes->getLangString()))
        return;
    const int local = mDefinitions->getLang();
    mDefinitions->SetLang("English");
    for (int table = kFirstNameTable; table <= kLastNameTable; ++table) {
        // Ids run from 0 without gaps; the first id with no English string ends the table.
        for (int id = 0;; ++id) {
            BString english;
            if (!mDefinitions->GetStringResNoAssert(table, id, english, false, false))
                break;
            mDefinitions->SetLang(local);
            BString localName;
            mDefinitions->GetStringResNoAssert(table, id, localName, false, false);
            AddTranslation(mEnglishToLocal, english, table, localName);
            AddTranslation(mLocalToEnglish, localName, table, english);
            // The end test of the next round reads English, so the language must be switched back
            // each time. It also stays English after the loops.
            mDefinitions->SetLang("English");
        }
    }
}

void QELibraries::DestroyTranslationsMap(BMapStringToPtr* map)
{
    if (!map)
        return;
    for (__POSITION* pos = map->GetStartPosition(); pos;) {
        BString key;
        void* record = nullptr;
        // This moves pos on to the next entry, so the record can be deleted straight afterwards.
        map->GetNextAssoc(pos, key, record);
        delete static_cast<QELibraryTranslation*>(record);
    }
    delete map;
}

// The record still belongs to the map and is valid only until SetupTranslations runs again.
const QELibraryTranslation* QELibraries::EnglishToLocal(const char* english) const
{
    return FindTranslation(mEnglishToLocal, english);
}

const QELibraryTranslation* QELibraries::LocalToEnglish(const char* local) const
{
    return FindTranslation(mLocalToEnglish, local);
}

// Takes a table position, not a field: position 7 gives field 1, the camera folder. A category
// without a path also gives null.
const BPath* QELibraries::CategoryFolder(int position) const
{
    return position >= 0 && position < kCategoryFolderCount ? mCategoryFolders[kFieldOfPosition[position]]
                                                            : nullptr;
}

void QELibraries::InitCurLibraryPath()
{
    const BPath* figures = mCategoryFolders[kFiguresField];
    if (!figures)
        return;
    const BString root = KorvuContentRootPath();
    delete mCurLibraryPath;
    // A separate copy, so later language changes to the figures path by ReadLibraryString do not
    // move the current library.
    mCurLibraryPath = new BPath(figures->GetPath().c_str(), BPath::kPosixPath, root.c_str());
}

int QELibraries::CheckLibraryType(const BPath& path, bool collections)
{
    BString before;
    BString fromRuntime;
    const BPath::ePathSeparator separator = BPath::kPosixSeparator;
    // Only the part from the rightmost "Runtime" matters. It is set under the main content root
    // because the category folders are rooted there, so an item from another content folder can be
    // matched as well.
    if (!BFileSearch::SplitPathStrForRightmostKeyword(path.GetFullPath(), BString("Runtime"), false, &before,
                                                      &fromRuntime, separator))
        return -1;
    const BString root = KorvuContentRootPath();
    BPath underRoot(fromRuntime.c_str(), BPath::kPosixPath, root.c_str());
    const int count = collections ? 1 : kCategoryFolderCount;
    for (int position = 0; position < count; ++position) {
        BPath* folder = collections ? mCollectionsPath : mCategoryFolders[kFieldOfPosition[position]];
        // The first missing folder ends the search; later positions are not tried.
        if (!folder)
            break;
        if (underRoot.ChildOf(folder)) {
            // sLibraryCategoryMap is read by position, so its entries must stay in the order of
            // kFieldOfPosition.
            const int code = sLibraryCategoryMap[position].id;
            // Id 10 is reported as 0, so 0 is a valid answer and only -1 means no match.
            return code == 10 ? 0 : code;
        }
    }
    return -1;
}

bool QELibraries::SwitchDefinitionsToGlobalLanguage()
{
    return mDefinitions && gXMLStringRes && mDefinitions->SetLang(gXMLStringRes->getLangString());
}

// Accepts a content root, its parent folder of the libraries, or the libraries folder itself. A
// given folder is rewritten to the libraries folder found, but only on success; with null, the
// current content folder is checked.
bool QELibraries::VerifyLibraryFolders(BPath* folder, bool create)
{
    std::string s;
    if (folder) {
        s = folder->GetFullPath().c_str();
    } else if (mCurContentFolder >= 0 && mCurContentFolder < NumFolderItems()) {
        const BString root = KorvuContentRootPath();
        s = BPath(FolderItem(mCurContentFolder).c_str(), BPath::kPosixPath, root.c_str())
                .GetFullPath()
                .c_str();
    }
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    if (!mLibrariesRoot) {
        bWarning("Error initializing libraries.  Is Korvu location properly specified?");
        return false;
    }
    SwitchDefinitionsToGlobalLanguage();

    // r is the whole relative path, n its last component and u the part before it:
    // "Runtime/libraries" gives n "libraries" and u "Runtime".
    const std::string r = WithoutTrailingSlash(mLibrariesRoot->GetPath().c_str());
    const size_t slash = r.rfind('/');
    const std::string n = slash == std::string::npos ? r : r.substr(slash + 1);
    const std::string u = slash == std::string::npos ? std::string() : r.substr(0, slash);
    if (!EndsWithComponentNoCase(s, n)) {
        if (IsFolder(s + "/" + r)) {
            s += "/" + r;
        } else if (IsFolder(s + "/" + n)) {
            s += "/" + n;
        } else {
            // With r "Runtime/libraries" and s "/c", an existing "/c/Runtime" leads to
            // "/c/Runtime/libraries"; without it "/c/libraries" is made.
            const std::string made = (!u.empty() && IsFolder(s + "/" + u)) ? s + "/" + r : s + "/" + n;
            if (!create || !CreateFolder(made))
                return false;
            s = made;
        }
    }
    if (!VerifyCategoryFolders(s, r, create))
        return false;
    if (folder)
        folder->SetPath(s.c_str(), BPath::kPosixPath);
    return true;
}

bool QELibraries::VerifyCategoryFolders(const std::string& librariesFolder, const std::string& r, bool create)
{
    // True while the local name is still to be tried. The order advances only once a folder is
    // found or made, so a category gets at most two rounds, local and then English.
    bool local = mNotEnglish;
    for (int order = 0; order < kCategoryFolderCount;) {
        const BPath* category = mCategoryFolders[kVerificationOrder[order].field];
        if (!category)
            return true;  // the table ends here
        // Must come before GetPath below: it rewrites the very path that category points to, in
        // the language now set.
        ReadLibraryString(order);
        std::string relative = category->GetPath().c_str();
        const size_t at = relative.find(r);
        // The category string may contain the libraries root, which librariesFolder already ends
        // with. For r "Runtime/libraries", "Runtime/libraries/X" becomes "/X".
        if (at != std::string::npos)
            relative.erase(at, r.size());
        const std::string path =
            librariesFolder + (relative.empty() || relative[0] == '/' ? "" : "/") + relative;
        if (IsFolder(WithoutTrailingSlash(path))) {
            ++order;
            continue;
        }
        if (local) {
            // A folder made for English content still serves: try the English name, and keep to
            // English names from here on.
            if (mDefinitions)
                mDefinitions->SetLang("English");
            local = false;
            continue;
        }
        // With a local language set, this is reached only after the English name has failed too,
        // so the new folder gets the English name.
        if (!create || !CreateFolder(WithoutTrailingSlash(path)))
            return false;
        if (mNotEnglish) {
            // After making a folder, the next category starts again with its local name.
            SwitchDefinitionsToGlobalLanguage();
            local = true;
        }
        ++order;
    }
    return true;
}
