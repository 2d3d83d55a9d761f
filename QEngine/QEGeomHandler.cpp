/*
 * Keeps loaded meshes in one list of counted items, so that users of the same mesh share one copy.
 * A lookup goes by name plus resolved file location, or by name, type and id when no file is
 * given. The two OBJ loaders check the list first, read the file on a miss and hand the mesh over
 * through CacheLoaded, which settles its starting use count. Counts then rise and fall per mesh or
 * per figure; an item goes, and its mesh with it, when DecrementUseOfGeom brings it to zero or
 * PurgeUnused sweeps it up. Positions in the list start at 1.
 */
#include "QEngine/QEGeomHandler.h"

#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "Base/BVoidPtrArray.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParser.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QEUniverse.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

QEGeomHandler* gGeomHandler = nullptr;
int32_t gCurGeomHandlerFigureID = 1;
// Has to be recursive: DecrementUseOfGeom and PurgeUnused hold it while Remove deletes an item,
// whose destructor calls DeleteGeom, which locks it again on the same thread.
std::recursive_mutex sGeomHandlerSect;

namespace {

// Copies at most size - 1 characters and terminates explicitly, since strncpy leaves a cut text
// open: a 256-byte buffer keeps 255 characters. Null is copied as an empty text, and size must be
// at least 1.
void CopyCut(char* out, size_t size, const char* text)
{
    std::strncpy(out, text != nullptr ? text : "", size - 1);
    out[size - 1] = '\0';
}

}  // namespace

std::string QEGeomFullPath(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return std::string();
    if (path[0] == '/')
        return path;
    // A POSIX relative name (a gathered scene's "Geometry/Figure.obj") is first taken beside the
    // scene being read, so that a folder and its scene travel together.
    if (std::strchr(path, ':') == nullptr && gSceneFolder[0] != '\0') {
        const std::string beside = std::string(gSceneFolder) + "/" + path;
        if (BPath(beside.c_str(), BPath::kPosixPath).FileExists())
            return beside;
    }
    const BKorvuPath app(path, BPath::kAutoPath);
    // The content root is tried only when the plain reading of the path names no existing file. If
    // both miss, the plain reading is still returned, so a non-empty result does not mean that the
    // file exists.
    if (!app.FileExists()) {
        const BPath content(path, BPath::kAutoPath, KorvuContentRootPath().c_str());
        if (content.FileExists())
            return content.GetFullPath().c_str();
    }
    return app.GetFullPath().c_str();
}

// The form in which cached files are compared. realpath resolves links and ".." parts, so two
// spellings of one existing file give the same text; it fails for a missing file, and then the
// unresolved full path serves as the key.
std::string QEGeomLocation(const char* path)
{
    const std::string full = QEGeomFullPath(path);
    if (full.empty())
        return full;
    char resolved[PATH_MAX];
    if (realpath(full.c_str(), resolved) != nullptr)
        return resolved;
    return full;
}

// ==== items ======================================================================================

QEGeomItem::QEGeomItem(GEOM* geom, const char* name, long type, short id, long vRefNum, long dirID,
                       const char* fileName, long figureID)
    : mGeom(geom),
      mUseCount(1),
      mResType(static_cast<int32_t>(type)),
      mResID(id),
      mVRefNum(static_cast<int32_t>(vRefNum)),
      mDirID(static_cast<int32_t>(dirID)),
      mLocation(QEGeomLocation(fileName)),
      mFigureID(static_cast<int32_t>(figureID))
{
    CopyCut(mName, sizeof mName, name);
    CopyCut(mFileName, sizeof mFileName, fileName);
}

QEGeomItem::~QEGeomItem()
{
    if (gGeomHandler != nullptr)
        gGeomHandler->DeleteGeom(mGeom);
    else if (mGeom != nullptr)
        GEOM_Free(mGeom);
    mGeom = nullptr;
}

// The item's location was fixed when it was made, while the name asked for is resolved now,
// against the current scene folder. "Geometry/Figure.obj" in two scene folders that both hold the
// file is therefore two different entries. An item made without a file has an empty location and
// matches no path.
bool QEGeomItem::MatchesPath(const char* fileName, long vRefNum, long dirID) const
{
    return !mLocation.empty() && fileName != nullptr && mLocation == QEGeomLocation(fileName) &&
           mDirID == dirID && mVRefNum == vRefNum;
}

// An item named "*" answers to any name within its file; LoadFigureGeomsFromObjFile stores its
// placeholder that way.
bool QEGeomItem::MatchesNameAndPath(const char* name, const char* fileName, long vRefNum, long dirID) const
{
    return MatchesPath(fileName, vRefNum, dirID) &&
           ((name != nullptr && std::strcmp(mName, name) == 0) || std::strcmp(mName, "*") == 0);
}

void QEGeomItem::IncrementUse()
{
    // An item starts with one use, so the first increment makes it 2 and marks the mesh shared.
    ++mUseCount;
    if (mGeom != nullptr)
        GEOM_SetShared(mGeom, mUseCount > 1);
}

// The count stops at 0 and the shared mark is cleared from one user down: 2 becomes 1 and the mesh
// is unshared. Nothing is deleted here; that is left to the cache.
void QEGeomItem::DecrementUse()
{
    mUseCount = mUseCount > 1 ? mUseCount - 1 : 0;
    if (mUseCount <= 1 && mGeom != nullptr)
        GEOM_SetShared(mGeom, false);
}

// ==== the cache ==================================================================================

QEGeomHandler::QEGeomHandler() : mItemCount(0), mItems(new BVoidPtrArray(8)), mPathResolved(0)
{
    gGeomHandlerOffset[0] = 0.0f;
    gGeomHandlerOffset[1] = 0.3487f;
    gGeomHandlerOffset[2] = 0.0f;
}

QEGeomHandler::~QEGeomHandler()
{
    std::lock_guard<std::recursive_mutex> hold(sGeomHandlerSect);
    while (mItems->Count() > 0) {
        QEGeomItem* item = static_cast<QEGeomItem*>(mItems->NthItem(mItems->Count()));
        mItems->Remove(item);
        if (item != nullptr) {
            // The mesh is freed here and the pointer cleared before the delete, so the item's
            // destructor has nothing left to free and does not depend on gGeomHandler still being
            // set.
            GEOM_Free(item->mGeom);
            item->mGeom = nullptr;
            delete item;
        }
    }
    delete mItems;
}

QEGeomItem* QEGeomHandler::NthItem(int32_t n) const
{
    return n >= 1 && n <= mItems->Count() ? static_cast<QEGeomItem*>(mItems->NthItem(n)) : nullptr;
}

QEGeomItem* QEGeomHandler::FindItem(const char* name, long type, short id, const char* fileName, long vRefNum,
                                    long dirID) const
{
    for (int32_t i = 1; i <= mItems->Count(); ++i) {
        QEGeomItem* item = NthItem(i);
        if (item == nullptr)
            continue;
        // With a file name, type and id play no part; without one, all three of name, type and id
        // must agree.
        if (fileName != nullptr) {
            if (item->MatchesNameAndPath(name, fileName, vRefNum, dirID))
                return item;
        } else if (name != nullptr && std::strcmp(item->mName, name) == 0 && item->mResType == type &&
                   item->mResID == id) {
            return item;
        }
    }
    return nullptr;
}

QEGeomItem* QEGeomHandler::ItemOf(const GEOM* geom) const
{
    for (int32_t i = 1; geom != nullptr && i <= mItems->Count(); ++i) {
        QEGeomItem* item = NthItem(i);
        if (item != nullptr && item->mGeom == geom)
            return item;
    }
    return nullptr;
}

// Deleting the item also frees its mesh, so pointers to that mesh are dead after this call.
void QEGeomHandler::Remove(QEGeomItem* item)
{
    mItems->Remove(item);
    mItemCount = mItems->Count();
    delete item;
}

// The mesh returned still belongs to the cache. With addUse the caller holds a use to be given
// back through DecrementUseOfGeom; without it the count is unchanged, and the mesh lasts only as
// long as its item.
GEOM* QEGeomHandler::FindGeomByNameAndType(const char* name, long type, short id, unsigned char,
                                           unsigned char addUse, const char* fileName, long vRefNum,
                                           long dirID)
{
    QEGeomItem* item = FindItem(name, type, id, fileName, vRefNum, dirID);
    if (item == nullptr)
        return nullptr;
    if (addUse)
        item->IncrementUse();
    return item->mGeom;
}

// On a new entry the item takes over the mesh with a use count of 1. If the name and file are
// already cached, that entry gains a use instead and the mesh passed in does not enter the list. A
// result of 0 means no item could be made and the mesh is still the caller's.
int QEGeomHandler::AddFileGeom(GEOM* geom, const char* name, long vRefNum, long dirID, const char* fileName,
                               long figureID)
{
    if (geom == nullptr)
        return 1;
    std::lock_guard<std::recursive_mutex> hold(sGeomHandlerSect);
    if (QEGeomItem* cached = FindItem(name, 0, 0, fileName, vRefNum, dirID)) {
        cached->IncrementUse();
        return 1;
    }
    QEGeomItem* item = new (std::nothrow) QEGeomItem(geom, name, 0, 0, vRefNum, dirID, fileName, figureID);
    if (item == nullptr)
        return 0;
    mItems->Append(item);
    mItemCount = mItems->Count();
    return 1;
}

int QEGeomHandler::AddGeom(GEOM* geom, const char* name, long type, short id, long ref)
{
    if (geom == nullptr)
        return 1;
    if (QEGeomItem* cached = FindItem(name, type, id, nullptr, 0, 0)) {
        cached->IncrementUse();
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(sGeomHandlerSect);
    // No file and figure id -1: the item can be found by name, type and id only, and the
    // per-figure counting passes it by.
    QEGeomItem* item = new (std::nothrow) QEGeomItem(geom, name, type, id, ref, 0, nullptr, -1);
    if (item == nullptr)
        return 0;
    mItems->Append(item);
    mItemCount = mItems->Count();
    return 1;
}

int QEGeomHandler::LoadOneGeomFromObjFile(const char* path, unsigned char keep)
{
    if (path == nullptr)
        return 0;
    if (FileLoaded(gDefaultVolumeRefNum, gDefaultDirID, path))
        return 1;
    GEOM* mesh = GEOM_ReadWavefront(QEGeomFullPath(path).c_str(), nullptr);
    if (mesh == nullptr)
        return 0;
    // Runs before the purge, so that a mesh read without materials has one by then.
    if (mesh->NumMaterials() == 0)
        GEOM_MakeDefaultMaterial(mesh);
    GEOM_PurgeUnusedMaterials(mesh);
    return CacheLoaded(mesh, path, path, -1, keep) ? 1 : 0;
}

bool QEGeomHandler::CacheLoaded(GEOM* mesh, const char* name, const char* path, long figureID,
                                unsigned char keep)
{
    if (!AddFileGeom(mesh, name, gDefaultVolumeRefNum, gDefaultDirID, path, figureID)) {
        GEOM_Free(mesh);
        return false;
    }
    // Without keep, the use a new item starts with is dropped, 1 to 0. The item stays findable,
    // but the next PurgeUnused removes it unless someone has taken a use.
    if (!keep) {
        if (QEGeomItem* item = ItemOf(mesh))
            item->DecrementUse();
    }
    return true;
}

// Caches each named group of the file as its own item, all under one figure id. The path buffer
// may be rewritten with the located name, so callers should go on with its new content; pathSize
// is its full size.
int QEGeomHandler::LoadFigureGeomsFromObjFile(char* path, unsigned char keep, size_t pathSize)
{
    if (path == nullptr || pathSize == 0)
        return 0;
    if (FileLoaded(gDefaultVolumeRefNum, gDefaultDirID, path))
        return 1;
    GEOM* whole = GEOM_ReadWavefront(QEGeomFullPath(path).c_str(), nullptr);

    // A file the search found elsewhere is cached and named under the place it was found.
    BString found;
    bool located = BFileSearch::CheckFileFound(BString(path), found);
    if (!located && path[0] != '/')
        located = BFileSearch::CheckFileFound(BString(QEGeomFullPath(path).c_str()), found);
    if (located) {
        BKorvuPath relative(found.c_str(), BPath::kPosixPath);
        relative.MakeRelative();
        const BString given = BPath(path, BPath::kAutoPath).GetMacPath();
        // A script name equal to the path as given follows it to the new name, so the two keep
        // agreeing.
        if (std::strcmp(gFigureScriptName, given.c_str()) == 0)
            CopyCut(gFigureScriptName, sizeof gFigureScriptName, relative.GetMacPath().c_str());
        CopyCut(path, pathSize, relative.GetMacPath().c_str());
        mPathResolved = 1;
    }

    if (whole == nullptr) {
        GEOM* placeholder = GEOM_MakeOriginGeom(0.05f);
        return placeholder != nullptr && CacheLoaded(placeholder, "*", path, -1, keep) ? 1 : 0;
    }
    int result = 1;
    const int32_t slots = whole->NumGroupNames();
    for (int32_t i = 0; i < slots; ++i) {
        const char* slotName = whole->GroupName(i);
        if (slotName == nullptr || slotName[0] == '\0')
            continue;
        char name[256];
        CopyCut(name, sizeof name, slotName);
        // A group name that occurs twice in the file is cached once.
        if (FindGeomByNameAndType(name, 0, 0, 0, 0, path, gDefaultVolumeRefNum, gDefaultDirID) != nullptr)
            continue;
        GEOM* group = GEOM_GetGroup(whole, name, 1);
        if (group == nullptr || !CacheLoaded(group, name, path, gCurGeomHandlerFigureID, keep)) {
            result = 0;
            break;
        }
    }
    // The whole mesh only served as the source of the groups and goes on failure too. Groups
    // cached before a failure stay, and the id still advances, so the next figure never shares
    // theirs.
    DeleteGeom(whole);
    ++gCurGeomHandlerFigureID;
    return result;
}

int QEGeomHandler::FileLoaded(long vRefNum, long dirID, const char* fileName) const
{
    if (fileName == nullptr)
        return 0;
    for (int32_t i = 1; i <= mItems->Count(); ++i) {
        const QEGeomItem* item = NthItem(i);
        if (item != nullptr && item->MatchesPath(fileName, vRefNum, dirID))
            return 1;
    }
    return 0;
}

int QEGeomHandler::ResLoaded(long type, short id) const
{
    for (int32_t i = 1; i <= mItems->Count(); ++i) {
        const QEGeomItem* item = NthItem(i);
        if (item != nullptr && item->mResType == type && item->mResID == id)
            return 1;
    }
    return 0;
}

// The first item from the figure's file decides, as its groups were cached under one id. A result
// of -1 means not cached or cached without a figure, and the two use-counting methods below ignore
// it.
long QEGeomHandler::FindFigureID(const QEFigure* figure) const
{
    if (figure == nullptr)
        return -1;
    for (int32_t i = 1; i <= mItems->Count(); ++i) {
        const QEGeomItem* item = NthItem(i);
        if (item != nullptr && item->MatchesPath(figure->mFigureResFile, gDefaultVolumeRefNum, gDefaultDirID))
            return item->mFigureID;
    }
    return -1;
}

void QEGeomHandler::IncrementUseOfFigure(long id)
{
    for (int32_t i = 1; id != -1 && i <= mItems->Count(); ++i) {
        QEGeomItem* item = NthItem(i);
        if (item != nullptr && item->mFigureID == id)
            item->IncrementUse();
    }
}

// Items that reach zero stay in the list until PurgeUnused, unlike in DecrementUseOfGeom, so the
// positions do not shift during this loop.
void QEGeomHandler::DecrementUseOfFigure(long id)
{
    for (int32_t i = 1; id != -1 && i <= mItems->Count(); ++i) {
        QEGeomItem* item = NthItem(i);
        if (item != nullptr && item->mFigureID == id)
            item->DecrementUse();
    }
}

int QEGeomHandler::IncrementUseOfGeom(GEOM* geom)
{
    QEGeomItem* item = ItemOf(geom);
    if (item == nullptr)
        return 0;
    item->IncrementUse();
    return 1;
}

int QEGeomHandler::DecrementUseOfGeom(GEOM* geom)
{
    std::lock_guard<std::recursive_mutex> hold(sGeomHandlerSect);
    QEGeomItem* item = ItemOf(geom);
    if (item == nullptr)
        return 0;
    item->DecrementUse();
    if (item->mUseCount == 0)
        Remove(item);
    return 1;
}

void QEGeomHandler::DeleteGeom(GEOM* geom)
{
    if (geom == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> hold(sGeomHandlerSect);
    GEOM_Free(geom);
}

void QEGeomHandler::PurgeUnused()
{
    std::lock_guard<std::recursive_mutex> hold(sGeomHandlerSect);
    // The position advances only when nothing was removed, because the next item moves into the
    // freed place: after item 3 goes, the former item 4 is looked at as 3.
    for (int32_t i = 1; i <= mItems->Count();) {
        QEGeomItem* item = NthItem(i);
        if (item != nullptr && item->mUseCount <= 0)
            Remove(item);
        else
            ++i;
    }
}
