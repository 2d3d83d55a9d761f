// The library manager's content and collection folders, and their registration with the file
// search.

#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "Base/BStringUtils.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELibraries.h"
#include "QEngine/QEUniverse.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
namespace fs = std::filesystem;
constexpr char kRuntime[] = "Runtime";

struct StandardSubfolder {
    BPath path;
    uint32_t type;
};

// The folders below a content root where library files find their textures and geometries.
const StandardSubfolder* StandardSubfolders(int* count)
{
    static const StandardSubfolder kFolders[] = {
        {BPath("Runtime\\textures\\", BPath::kWinPath), kFileTypeImage},
        {BPath("Runtime\\Reflection Maps\\", BPath::kWinPath), kFileTypeImage},
        {BPath("Runtime\\Geometries\\", BPath::kWinPath), kFileTypeGeom},
        {BPath("Runtime\\libraries\\Character\\", BPath::kWinPath), kFileTypeGeom},
    };
    *count = static_cast<int>(sizeof kFolders / sizeof kFolders[0]);
    return kFolders;
}

// Removes the last component; false when there was none to remove.
bool MoveUp(BPath& path, BString* removed)
{
    const std::string before = path.GetFullPath().c_str();
    removed->Clear();
    path.MoveUpOneFolder(removed);
    return !removed->IsEmpty() && before != path.GetFullPath().c_str();
}

// An absolute path with "." and ".." worked out and the links of its existing part followed.
fs::path Normal(const char* text)
{
    std::error_code ec;
    fs::path path = fs::weakly_canonical(fs::absolute(text, ec), ec);
    return ec ? fs::absolute(text, ec).lexically_normal() : path.lexically_normal();
}

// Whether `path` is `folder` or lies below it, component by component.
bool Within(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f) {
        if (f->empty())
            continue;  // the empty last component of a folder ending in '/'
        if (p == path.end() || *p != *f)
            return false;
        ++p;
    }
    return true;
}

BString ColonsToSlashes(const BString& text)
{
    std::string s = text.c_str();
    for (char& c : s) {
        if (c == ':')
            c = '/';
    }
    return BString(s.c_str());
}

}  // namespace

bool QELibraries::MayCreateLibraryFolder(const BPath& folder)
{
    // The installed tree is only read: the application folder and the content root it gives are
    // refused whatever the preferences name as content root (the universe names the application
    // folder there when they name none). Links are followed, so a linked prefix is refused too.
    const fs::path path = Normal(folder.GetFullPath().c_str());
    for (const BString& installed : {BKorvuPath::KorvuRootPathStr(), KorvuInstalledContentRootPath()}) {
        if (!installed.IsEmpty() && Within(path, Normal(installed.c_str())))
            return false;
    }
    return true;
}

int QELibraries::NumFolderItems() const
{
    return mContentFolders ? static_cast<int>(mContentFolders->Count()) : 0;
}

BString QELibraries::FolderItem(int index) const
{
    if (index < 0 || index >= NumFolderItems())
        return BString();
    return mContentFolders->Item(static_cast<uint32_t>(index));
}

BString QELibraries::CurrentRuntimeLibraries() const
{
    return FolderItem(mCurContentFolder);
}

int QELibraries::FindPathInContentFolders(const BPath& path) const
{
    for (int i = 0; i < NumFolderItems(); ++i) {
        if (BPath(mContentFolders->Item(static_cast<uint32_t>(i)).c_str(), BPath::kPosixPath).SameAs(path))
            return i;
    }
    return -1;
}

void QELibraries::RemoveFolder(int index)
{
    if (index < 0 || index >= NumFolderItems())
        return;
    mContentFolders->RemoveAt(static_cast<uint32_t>(index));
    if (index == mCurContentFolder)
        mCurContentFolder = index - 1;
}

bool QELibraries::ContentFoldersSearchIndexed(const int& index) const
{
    if (index < 0 || index >= mSearchIndexed.Count())
        return true;
    return mSearchIndexed[index];
}

void QELibraries::SetContentFoldersSearchIndexed(const int& index, bool indexed)
{
    if (index < 0)
        return;
    // Flags that come into being on the way are indexed, as an unlisted position answers.
    while (mSearchIndexed.Count() <= index) {
        if (!mSearchIndexed.Append(true))
            return;
    }
    mSearchIndexed[index] = indexed;
}

int QELibraries::AppendContentFolder(const char* text, bool indexed)
{
    const int position = static_cast<int>(mContentFolders->Add(BString(text ? text : "")));
    SetContentFoldersSearchIndexed(position, indexed);
    return position;
}

void QELibraries::ContentFolderToSearchPath(BPath& path)
{
    BPath root(path);
    BString removed;
    while (MoveUp(root, &removed)) {
        if (bsStricmp(removed.c_str(), kRuntime) == 0)
            break;
    }
    if (root.DirExists())
        path = root;
}

void QELibraries::AddContentFolderSearchPath(const BString& folder)
{
    const BString root = KorvuContentRootPath();
    BPath contentRoot(ColonsToSlashes(folder).c_str(), BPath::kPosixPath, root.c_str());
    ContentFolderToSearchPath(contentRoot);
    BFileSearch::AddSearchPath(contentRoot, kFileTypeAll, false, false);
    if (BFileSearch::FindRootPathStrIndex(contentRoot.GetFullPath()) < 0)
        BFileSearch::AppendRootPathStr(contentRoot.GetFullPath());
    int count = 0;
    const StandardSubfolder* subfolders = StandardSubfolders(&count);
    for (int i = 0; i < count; ++i) {
        BPath sub(contentRoot);
        BPath part(subfolders[i].path);
        sub.AppendPath(&part);
        BFileSearch::AddSearchPath(sub, subfolders[i].type, true, true);
    }
}

void QELibraries::PrepareForLoad(const BPath& item)
{
    BPath folder(item);
    BString removed;
    BString below;  // the component under Runtime on the item's path
    bool found = false;
    for (BString last; MoveUp(folder, &removed); last = removed) {
        if (bsStricmp(removed.c_str(), kRuntime) == 0) {
            below = last;
            found = true;
            break;
        }
    }
    if (!found)
        return;
    folder.AppendPath(removed.c_str(), BPath::kPosixPath, false);
    const int32_t index = BFileSearch::FindRootPathStrIndex(folder.GetFullPath());
    if (index >= 0 && index < BFileSearch::smRootPathStrList.Count())
        BFileSearch::PrioritizeRootPathStr(folder.GetFullPath(), false);
    if (!below.IsEmpty())
        folder.AppendPath(below.c_str(), BPath::kPosixPath, false);
    for (uint32_t type : {kFileTypeAll, kFileTypeGeom, kFileTypeImage})
        BFileSearch::MoveSearchPathsToFront(folder.GetFullPath().c_str(), type);
}

void QELibraries::InitContentCollectionsPath()
{
    const BString root = KorvuContentRootPath();
    delete mCurCollectionPath;
    delete mCollectionsPath;
    mCurCollectionPath = new BPath("Runtime\\libraries\\Collections", BPath::kWinPath, root.c_str());
    mCollectionsPath = new BPath("Runtime\\libraries\\Collections", BPath::kWinPath, root.c_str());
}

void QELibraries::InitContentCollections(int index, bool)
{
    if (mCollectionFolders->IsEmpty() && mCollectionsPath)
        mCollectionFolders->Add(mCollectionsPath->GetFullPath());
    if (index < 0 || index >= NumCollectionFolders())
        return;
    BPath* current =
        new BPath(mCollectionFolders->Item(static_cast<uint32_t>(index)).c_str(), BPath::kPosixPath);
    delete mCurCollectionPath;
    mCurCollectionPath = current;
    // A folder that cannot be made simply does not exist.
    if (!current->DirExists() && MayCreateLibraryFolder(*current))
        current->CreateDir(0777);
    mCurCollection = index;
}

void QELibraries::ChangeContentCollectionRoot(long index)
{
    if (index >= 0 && index < NumCollectionFolders())
        InitContentCollections(static_cast<int>(index), false);
}
