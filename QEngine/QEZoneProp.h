// QEZoneProp: a prop that limits where a deformer prop acts: a falloff curve from the normalised
// distance to the zone's centre (1 = its surface) to a factor, an optional list of vertex groups
// the zone is restricted to, a use count kept by the deformers that take it, its ten transform
// channels and the zone lines of its scene block. Owns the curve and the group names; borrows the
// deletion listener.
#pragma once

#include "QEngine/QEProp.h"

#include <cstdint>
#include <memory>

class BAcmSpline;
class BFile;
class BVoidPtrArray;

class QEZoneProp : public QEProp {
public:
    QEZoneProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    // Frees the names, tells the deletion listener, then the prop goes.
    ~QEZoneProp() override;

    // The prop's set-up, outline display, no depth calculation, own material, no shadow; the
    // default curve, no groups, use count 0.
    virtual void IZoneProp();
    virtual void BuildGeom() {}
    // Uniform, x, y, z propagating scales, y, x, z rotations, x, y, z translations.
    virtual void AddZoneParms();
    virtual void CalcVertFactors(VERTEX*, int, float*, QEActor3D*) {}
    bool RequiresUniverseRecalc() const override { return true; }

    // (0, 1), (0.2, 0.93), (0.8, 0.07), (1, 0).
    void DefaultCurve();
    // 0 beyond 1, the value at 0 below 0, else the curve (clamped into 0 .. 1 when asked).
    float GetFalloffValue(float distance);
    // Centred on the parent's box, 0.8 times its largest extent.
    void PositionToParent();
    // 1 on the vertices of the zone groups the actor's mesh knows, 0 elsewhere.
    void CalcGroupWeight(QEActor3D* actor, float* factors, int count);
    void AddZoneGroup(const char* name);
    void RemoveZoneGroup(const char* name);
    bool IncludesZoneGroup(const char* name, int* index = nullptr) const;
    int ZoneGroupCount() const;
    const char* ZoneGroup(int index) const;  // from 0
    void IncrementUse() { ++mUseCount; }
    void DecrementUse() { --mUseCount; }
    // The falloff curve, the zone groups and "usingGroups"; false when a write failed.
    bool SaveZoneStuff(BFile* file);

    bool mUsingGroups;           // "usingGroups"; false
    BVoidPtrArray* mZoneGroups;  // owns the list and its names (char*); positions from 1
    int32_t mUseCount;           // 0
    std::unique_ptr<BAcmSpline> mFalloffCurve;
    BDependentProvider* mDeletionListener;  // borrows; null for none
    bool mClampFalloff;                     // false
};

// Reader commands of the zone lines: "newFalloffCurve", "falloffCpt x y", "endFalloffCurve",
// "zoneGroups names...", "usingGroups n"; the zone prop is the parser's data.
class QEParser;
long zoneBlockCmd_newFalloffCurve(BFile* file, QEParser* parser, char*, char*, void*);
long zoneBlockCmd_falloffCpt(BFile* file, QEParser* parser, char*, char*, void*);
long zoneBlockCmd_endFalloffCurve(BFile* file, QEParser* parser, char*, char*, void*);
long zoneBlockCmd_zoneGroups(BFile* file, QEParser* parser, char*, char*, void*);
long zoneBlockCmd_usingGroups(BFile* file, QEParser* parser, char*, char*, void*);
