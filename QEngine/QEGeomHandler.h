// QEGeomHandler: the process's geometry cache. Each OBJ file is read once: a figure's file is split
// into one mesh per group, a prop's file kept whole; every actor that asks for the same file and
// group gets the same GEOM, and the cache counts its holders, keeps the mesh's shared flag set
// exactly while more than one holds it and frees meshes nobody holds. Owns its items and their
// meshes (items still listed at destruction are freed with them).
//
// File locations are kept as one canonical absolute path (links resolved when the file exists);
// relative paths are taken against the application folder, and the working folder is never
// changed. sGeomHandlerSect guards every change of the list and every freeing of a mesh; look-ups
// and use counts run on the thread that reads scenes.
#pragma once

#include "Base/BGeom.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class BVoidPtrArray;
class QEFigure;

class QEGeomItem {
public:
    QEGeomItem(GEOM* geom, const char* name, long type, short id, long vRefNum, long dirID,
               const char* fileName, long figureID);
    // Frees the mesh (through the cache when there is one).
    ~QEGeomItem();
    QEGeomItem(const QEGeomItem&) = delete;
    QEGeomItem& operator=(const QEGeomItem&) = delete;

    bool MatchesPath(const char* fileName, long vRefNum, long dirID) const;
    // The file rule, then the name equal or the item the "*" placeholder of its file.
    bool MatchesNameAndPath(const char* name, const char* fileName, long vRefNum, long dirID) const;
    // Use counts; the mesh is shared exactly while more than one holds it.
    void IncrementUse();
    void DecrementUse();

    GEOM* mGeom;  // owns
    int32_t mUseCount;
    int32_t mResType;
    int16_t mResID;
    char mName[256];  // group name; the path of a whole file; "*" for an unreadable file
    int32_t mVRefNum;
    int32_t mDirID;
    char mFileName[256];    // the file's path as it was given; empty for resource meshes
    std::string mLocation;  // the file's canonical absolute path; empty for resource meshes
    int32_t mFigureID;      // the figure load it came from; -1 for none
};

class QEGeomHandler {
public:
    // Sets gGeomHandlerOffset to (0, 0.3487, 0).
    QEGeomHandler();
    ~QEGeomHandler();
    QEGeomHandler(const QEGeomHandler&) = delete;
    QEGeomHandler& operator=(const QEGeomHandler&) = delete;

    // By file and name (fileName given) or by name and resource key; null when none. addUse gives
    // the item a use; load finds nothing more (meshes from resources are not read).
    GEOM* FindGeomByNameAndType(const char* name, long type, short id, unsigned char load,
                                unsigned char addUse, const char* fileName, long vRefNum, long dirID);
    // Caches the caller's mesh under file and name: 1. When that file and name are cached, that
    // item gets a use instead and the mesh stays the caller's. Null geom: nothing.
    int AddFileGeom(GEOM* geom, const char* name, long vRefNum, long dirID, const char* fileName,
                    long figureID);
    // The same by resource key.
    int AddGeom(GEOM* geom, const char* name, long type, short id, long ref);
    // A whole OBJ file as one mesh named by its path: 1 cached or already cached, 0 unreadable.
    // keep 0: the item waits with no holder.
    int LoadOneGeomFromObjFile(const char* path, unsigned char keep);
    // A figure's OBJ file as one mesh per named group, all with the next figure id; an unreadable
    // file leaves the "*" placeholder for all its groups. path (pathSize bytes) is rewritten when
    // the file search found the file elsewhere. 1, or 0 when a mesh could not be stored.
    int LoadFigureGeomsFromObjFile(char* path, unsigned char keep, size_t pathSize = 256);
    // Packed figure files and resources are not read.
    int LoadFigureGeomsFromWSXFile(long, long, char*, unsigned char) { return 1; }
    int Load1FigureGeomFromRsrc(char*, long, short) { return 0; }
    int LoadFigureGeomsFromRsrc(long, short, unsigned char) { return 0; }
    int FileLoaded(long vRefNum, long dirID, const char* fileName) const;
    int ResLoaded(long type, short id) const;
    // The figure id of the figure's geometry file at the default location; -1 for none.
    long FindFigureID(const QEFigure* figure) const;
    void IncrementUseOfFigure(long id);
    void DecrementUseOfFigure(long id);
    int IncrementUseOfGeom(GEOM* geom);
    // The holder of geom drops a use; at 0 the item goes and its mesh is freed: 1. 0 when no item
    // holds geom (the caller frees it then).
    int DecrementUseOfGeom(GEOM* geom);
    void DeleteGeom(GEOM* geom);
    // Removes every item nobody holds, placeholders included, with its mesh.
    void PurgeUnused();

    int32_t Count() const { return mItemCount; }
    // From 1; null outside.
    QEGeomItem* NthItem(int32_t n) const;

    int32_t mItemCount;
    BVoidPtrArray* mItems;  // owns the list and its items
    uint8_t mPathResolved;  // a figure file was found by search and its path rewritten

private:
    QEGeomItem* FindItem(const char* name, long type, short id, const char* fileName, long vRefNum,
                         long dirID) const;
    QEGeomItem* ItemOf(const GEOM* geom) const;
    // Caches a mesh just read (freed when it cannot be stored); keep 0 leaves it without holder.
    bool CacheLoaded(GEOM* mesh, const char* name, const char* path, long figureID, unsigned char keep);
    void Remove(QEGeomItem* item);
};

// The cache; null before the first universe and after the last.
extern QEGeomHandler* gGeomHandler;
// The figure id of the next figure file read; 1 at start.
extern int32_t gCurGeomHandlerFigureID;
// Guards the cache's list and the freeing of its meshes; recursive for its holder.
extern std::recursive_mutex sGeomHandlerSect;

// The absolute POSIX form of a geometry path: a POSIX relative path beside the scene being read
// when the file is there, else a colon or relative path under the application folder, or under the content root (which holds the shipped Runtime folder apart from the
// program) when only there the file exists; "" for null or "".
std::string QEGeomFullPath(const char* path);
// The canonical absolute form of a geometry path (colon, POSIX or relative to the application
// folder): links resolved when the file exists; "" for null or "".
std::string QEGeomLocation(const char* path);
