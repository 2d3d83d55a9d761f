// KvrFigure: the public wrapper of one engine figure: its actor wrappers (owned, built by the
// scene's hierarchy query), its materials and root actor wrapper, its IK chains, the zero pose for
// reading joint matrices, and its unified mesh (the engine's, or one of its own made from the
// body parts' world-space meshes). Borrows the figure, the materials and the root wrapper.
#pragma once

#include "Base/BDynamicArray.h"
#include "Plugin/KorvuSdk/KvrSceneObject.h"

#include <vector>

class GEOM;
class KvrActor;
class MEMaterial;
class QEActor3D;
class QEFigure;

// An entry of the polygon look-up table: an actor and its first vertex in the unified mesh.
struct KvrActorVOffset {
    QEActor3D* actor;
    long offset;
};

// Orders table entries by offset, ascending (a qsort comparison).
int ActorVOffsetCompare(const void* a, const void* b);

class KvrFigure : public KvrSceneObject {
public:
    explicit KvrFigure(QEFigure* figure = nullptr);
    ~KvrFigure() override;
    KvrFigure(const KvrFigure&) = delete;
    KvrFigure& operator=(const KvrFigure&) = delete;

    // -1 without out, -2 unbound or without actor list; out bound to the root actor; 0.
    virtual long GetRootActor(KvrActor* out) const;

    QEFigure* Figure() const { return mFigure; }
    const std::vector<KvrActor*>& Actors() const { return mActors; }
    const std::vector<MEMaterial*>& Materials() const { return mMaterials; }
    KvrActor* RootActorWrapper() const { return mRootWrapper; }
    long NumBodyParts() const;
    long GetNumIkChains() const;
    // Null unbound or beyond the count.
    const char* GetIkChainName(int i) const;
    // The wrappers of chain i's link actors in order, then of its goal.
    void GetIKChainActors(int i, std::vector<KvrActor*>& out) const;
    // The wrapper of the actor's non-IK parent (else its parent); null when none.
    KvrActor* QueryActorNonIKParent(KvrActor* actor) const;
    // The figure in its zero pose with the IK chains off, every wrapper rebound to it; End puts the
    // pose and the chains back.
    void BeginQueryJointMatrices();
    void EndQueryJointMatrices();

    // The engine's merged mesh (own false) or one the wrapper makes (own true); null on failure.
    GEOM* CreateUnimesh(bool own);
    // The mesh's vertices from the current pose; 0.
    long UpdateUnimesh();
    void FreeUnimesh();
    // The internal name of the actor that polygon `polygon` of the unified mesh comes from.
    const char* QueryActorInternalNameFromPolyId(GEOM* mesh, long polygon);

private:
    friend class KvrScene;
    void DestroyActors();
    // The look-up table of `which` offsets, built on first use.
    const std::vector<KvrActorVOffset>& OffsetTable(bool own);

    QEFigure* mFigure;                           // borrows
    std::vector<KvrActor*> mActors;              // owns
    std::vector<MEMaterial*> mMaterials;         // borrows
    std::vector<KvrActorVOffset> mPolyTable;     // from the engine's merged-mesh offsets
    std::vector<KvrActorVOffset> mOwnPolyTable;  // from the own mesh's offsets
    bool mPolyTableBuilt = false;
    bool mOwnPolyTableBuilt = false;
    KvrActor* mRootWrapper = nullptr;          // borrows one of mActors
    GEOM* mUnimesh = nullptr;                  // owns when mOwnUnimesh, else the engine figure's
    BDynamicArray<QEActor3D*> mUnimeshActors;  // borrows
    std::vector<long> mUnimeshOffsets;         // per member actor, its first vertex
    bool mOwnUnimesh = false;
};
