// MEObject: one drawable thing of the mesh-engine scene: a display mesh placed by a transform,
// with names, visibility, an optional subdivided copy of its mesh, its own display material, a
// cache of silhouette edges and the owner's callbacks that bracket every drawing use. Owns
// mSubdivGeom always and mGeom unless mGeomNotOwned; borrows the callback data.
//
// Drawing bracket (the scene's Draw, crease preparation):
//   PrepareForDrawing() -> mPrepareProc (outermost bracket only)
//     ... ComputeSilhouette / drawing ...
//   EndDrawing()        -> mEndProc (when the nesting returns to 0)
#pragma once

#include "Base/BArray.h"
#include "Base/BString.h"
#include "MEngine/source/MEMaterial.h"

#include <cstdint>

class MEGeom;
struct EDGELIST;

enum : uint32_t {
    kMEObjChanged = 0x1,
    kMEObjVisible = 0x2,
    kMEObjSilhouetteDirty = 0x4,
    kMEObjCastsShadow = 0x8  // 0x20 and higher bits belong to the owner
};

class MEObject {
public:
    typedef int (*PrepareProc)(MEObject* object, void* data);  // 0: ready to draw
    typedef void (*EndProc)(MEObject* object, void* data);

    // A display-list handle of the drawing back end and whether it is current.
    struct DisplayList {
        int32_t mHandle = 0;
        bool mValid = false;
    };

    MEObject();
    virtual ~MEObject();
    MEObject(const MEObject&) = delete;
    MEObject& operator=(const MEObject&) = delete;

    // ---- flags ----
    void SetVisible(bool on) { SetFlag(kMEObjVisible, on); }
    void SetCastsShadow(bool on) { SetFlag(kMEObjCastsShadow, on); }
    void SetSilhouetteDirty(bool on) { SetFlag(kMEObjSilhouetteDirty, on); }
    bool IsVisible() const { return (mObjFlags & kMEObjVisible) != 0; }
    // True also marks the silhouette dirty, invalidates the display lists and flags the current
    // scene for redraw.
    void SetChanged(bool changed);

    // ---- geometry ----
    // With `copy` the object owns a clone; otherwise it borrows geom. The last argument has no
    // effect. -1 when a requested copy fails.
    int SetGeom(MEGeom* geom, bool copy, bool);
    bool GetBounds(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ, float* cX,
                   float* cY, float* cZ);
    void Weld(float tolerance);

    // ---- subdivision ----
    void SetNumSubDivLevels(int levels);
    int SetSubdivGeom(MEGeom* geom);
    int RebuildSubDiv();
    void Idle();

    // ---- drawing ----
    int NumbDrawGeoms() const { return 2; }
    MEGeom* DrawGeom(int pass) const;
    bool ForceLinesOnly(int pass) const;
    int PrepareForDrawing();
    void EndDrawing();
    void ComputeSilhouette(float (*view)[4]);
    bool PrepareCreaseEdgesFromDisplayList(EDGELIST* list);

    bool mGeomNotOwned;
    uint8_t mOwnerByte;
    MEGeom* mGeom;           // owns unless mGeomNotOwned
    MEGeom* mSubdivGeom;     // owns
    float mTransform[4][4];  // worldFromObject, row vectors
    int32_t mOwnerValues[3];
    BString mInternalName;  // how the scene finds the object
    BString mExternalName;  // display name
    DisplayList mDisplayLists[4];
    uint32_t mObjFlags;
    int32_t mNumSubDivLevels;  // 0: off
    PrepareProc mPrepareProc;
    void* mPrepareData;  // borrows
    EndProc mEndProc;
    void* mEndData;        // borrows
    MEMaterial mMaterial;  // smooth lined, following the scene's display mode
    int32_t mOwnerValue;
    BArray<int> mSilhouetteEdges;  // edge indices of mGeom
    int32_t mDrawNesting;

private:
    void SetFlag(uint32_t bit, bool on) { mObjFlags = on ? (mObjFlags | bit) : (mObjFlags & ~bit); }
};
