// KvrActor: the public wrapper of one engine actor: a snapshot of its matrices, points and names
// taken when it is bound, its channels (built only while the scene's hierarchy is queried), its
// materials, parent and children. Owns its channel wrappers; borrows the actor, the materials and
// the other wrappers. KvrBodyPart, KvrProp, KvrHairProp, KvrLight and KvrCamera are its kinds.
#pragma once

#include "Plugin/KorvuSdk/KvrSceneObject.h"
#include "Plugin/KorvuSdk/KvrShaderTree.h"

#include <cstdint>
#include <vector>

class GEOM;
class KvrParm;
class MEMaterial;
class QEActor3D;

class KvrActor : public KvrSceneObject {
public:
    // While on (only during KvrScene::QuerySceneHierarchy) new actor wrappers build their
    // channel lists.
    static bool sdkQueryMode;

    explicit KvrActor(QEActor3D* actor = nullptr, E_SO_TYPE type = kSOUndetermined);
    ~KvrActor() override;
    KvrActor(const KvrActor&) = delete;
    KvrActor& operator=(const KvrActor&) = delete;

    // Up to eight; the count the engine keeps.
    virtual long NumWeldGoalActors() const;
    // Null for i >= 8, beyond the count or for an empty slot.
    virtual const char* WeldGoalActorInternalName(long i) const;
    // The goal's per-vertex map; null for i >= 8 or beyond the count.
    virtual const int32_t* WeldGoals(long i) const;
    // -1 without name or out, -2 unbound; else out is bound to the channel; 0.
    virtual long GetParmByInternalName(char* name, KvrParm* out);

    // Takes the snapshot and the names; the type code is derived only while undetermined.
    void SetInternalsFromQEActor(QEActor3D* actor);
    // Binds the wrapper to the actor (null unbinds): snapshot and names, type from the actor.
    void Bind(QEActor3D* actor);
    // The type code and snapshot again from the bound actor.
    void Refresh();
    QEActor3D* Actor() const { return mActor; }

    // Channels of the engine actor that are not hidden; 0 unbound.
    long NumParms() const;
    const std::vector<KvrParm*>& Parms() const { return mParms; }
    const std::vector<MEMaterial*>& Materials() const { return mMaterials; }
    const std::vector<KvrActor*>& Children() const { return mChildren; }
    KvrActor* Parent() const { return mParentWrapper; }
    // The tree links the hierarchy query sets.
    void SetParentWrapper(KvrActor* parent) { mParentWrapper = parent; }
    void AddChildWrapper(KvrActor* child) { mChildren.push_back(child); }
    KvrParm* QueryFirstParmByCode(int code);
    // The first channel wrapper of a simple number channel (code 103) of that subtype.
    KvrParm* QuerySpecialSimpleParmByType(int type);
    // Empties out and appends every channel wrapper of that code; the number appended.
    long QueryAllParmsByCode(int code, std::vector<KvrParm*>& out);
    // Untouched when unbound.
    void QueryJECenterPoint(float& x, float& y, float& z) const;
    void QueryJEEndPoint(float& x, float& y, float& z) const;
    void QueryJEOrientation(float& x, float& y, float& z) const;
    // Only for twist channels (codes 33 to 35); false leaves the outputs.
    bool QueryJETwist(KvrParm* parm, float& start, float& end) const;
    // The joint channel of that code's four angles; false when none.
    bool QueryJEJointAngles(int code, float& a0, float& a1, float& a2, float& a3) const;
    // The zone bounds of a smooth-scale channel; false leaves the outputs.
    bool QueryJESmoothScale(KvrParm* parm, float& z0, float& z1, float& z2, float& z3) const;
    // One weight per mesh vertex of the joint channel of that code; false (out empty) otherwise.
    bool QueryJEJointVertexWeights(int code, std::vector<float>& out) const;
    // The engine actor's first vertex in its figure's merged mesh; 0 unbound.
    long GetUnimeshVertsOffset() const;

    // Snapshot, in the engine's order: local, (full) world-with-scale, scale, world, inverse.
    long mChildCount = 0;
    GEOM* mGeom = nullptr;
    float mWorldEndPoint[3] = {0, 0, 0};
    float mMatrices[5][4][4] = {};
    float mOrigin[3] = {0, 0, 0};
    long mRotationOrder[3] = {0, 1, 2};
    QEActor3D* mActor = nullptr;         // borrows; null when unbound
    QEActor3D* mEngineParent = nullptr;  // borrows

private:
    friend class KvrScene;
    friend class KvrFigure;
    void DestroyParms();

    std::vector<MEMaterial*> mMaterials;  // borrows
    std::vector<KvrParm*> mParms;         // owns
    std::vector<KvrActor*> mChildren;     // borrows
    KvrActor* mParentWrapper = nullptr;   // borrows
};

class KvrBodyPart : public KvrActor {
public:
    explicit KvrBodyPart(QEActor3D* actor = nullptr) : KvrActor(actor, kSOBodyPart) {}
};

class KvrProp : public KvrActor {
public:
    explicit KvrProp(QEActor3D* actor = nullptr, E_SO_TYPE type = kSOProp) : KvrActor(actor, type) {}
};

// The hair growth group's values (0 without prop or group) and the colours of its "Hair" node.
class KvrHairProp : public KvrProp {
public:
    explicit KvrHairProp(QEActor3D* actor = nullptr) : KvrProp(actor, kSOHairProp) {}
    float RootWidth() const;
    float TipWidth() const;
    float RootWidthScale();
    float TipWidthScale();
    long NumbPopHairs() const;
    // 0, -1 without prop, -2 without growth group.
    long SetRootWidthScale(float scale);
    long SetTipWidthScale(float scale);
    // 0; -1 without prop, -2 without growth group, -3 no "Hair" material, -4 no node tree, -5 no
    // "Hair" node, -6 no such input, -7 not a colour input.
    long GetRootColor(COLOR4& out);
    long GetTipColor(COLOR4& out);
};

class KvrLight : public KvrActor {
public:
    explicit KvrLight(QEActor3D* actor = nullptr) : KvrActor(actor, kSOLight) {}
    long LightType() const;  // -1 unbound
    // The translation of the snapshot's world matrix (x, y, z).
    const float* LightPosition() const { return mMatrices[3][3]; }
    // 0, -1 unbound.
    long GetLightColor(float* red, float* green, float* blue, float* intensity) const;
    float FalloffStart() const;
    float FalloffEnd() const;
    float AttenStart() const;
    float AttenEnd() const;
};

class KvrCamera : public KvrActor {
public:
    explicit KvrCamera(QEActor3D* actor = nullptr) : KvrActor(actor, kSOCamera) {}
};
