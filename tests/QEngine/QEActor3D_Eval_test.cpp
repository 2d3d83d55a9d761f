// Actor evaluation: a child stays attached to a scaled parent without taking its scale, world-space
// vertices computed when stale and cached otherwise, polygon normals, the screen projection, and
// many actors computed on worker threads exactly as on one.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A grid of side x side vertices in the z = 0 plane made of quads.
GEOM* MakeGrid(int side)
{
    std::vector<VERTEX> v;
    for (int y = 0; y < side; ++y) {
        // The heights ripple between 0 and 0.004, for example 7 % 5 = 2 gives 0.002 at x = 1, y =
        // 0. The quads therefore do not all share one normal.
        for (int x = 0; x < side; ++x)
            v.push_back(VERTEX{0.01f * x, 0.01f * y, 0.001f * ((x * 7 + y * 3) % 5)});
    }
    std::vector<std::vector<int32_t>> quads;
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const int32_t i = y * side + x;
            // Corners run counter-clockwise seen from +z. With side 32 the first quad is 0, 1, 33,
            // 32.
            quads.push_back({i, i + 1, i + side + 1, i + side});
        }
    }
    return MakeMeshFromLists(v, quads);
}

// Moves its owner along x by its value and counts how often the owner's matrices are made.
class ShiftParm : public QEParm {
public:
    ShiftParm(QEActor3D* owner, float value) : QEParm(0x80001, owner->mScene, nullptr)
    {
        // The parm is initialised and attached to its owner before it gets its value.
        IParm("xShift", 0, 4, owner, 0);
        owner->AddParm(this);
        SetValue(value);
    }
    // The argument is ignored and the value read back through GetValue. It is added to the x
    // translation in the matrix's last row, so applying the parm twice to one matrix would show as
    // a double shift as well as in the counter.
    void DoFunction(float) override
    {
        float v = 0.0f;
        GetValue(&v);
        mActor->mLocalMatrix[3][0] += v;
        ++mApplied;
    }
    int mApplied = 0;
};

TEST(QEActor3DEval, TheSceneComputesItsActorsAndFiguresOnceEach)
{
    // All actors share this one mesh. It is declared before the scene and so outlives it.
    GeomPtr triangle(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    QEScene scene(nullptr, nullptr);
    auto add = [&](QESceneObject::ID id, const char* name, QEActor3D* parent) {
        QEActor3D* actor = new QEActor3D(id, &scene, nullptr);
        actor->SetInternalName(name);
        if (parent != nullptr) {
            // Linking by hand needs both directions, the child's mParent and the parent's child
            // list, after the old link is gone.
            actor->DetachFromParent();
            actor->mParent = parent;
            parent->mChildList->Append(actor);
        }
        actor->mGeom = triangle.get();
        // Creates the edge list, whose workVerts the checks below read.
        EXPECT_TRUE(actor->InitDList()) << name;
        return actor;
    };
    QEActor3D* universe = add(QESceneObject::kPropID, "UNIVERSE", nullptr);
    scene.AddActorToEnd(universe, 0, 0);
    QEActor3D* box = add(QESceneObject::kPropID, "box", nullptr);
    scene.AddActorToEnd(box, 0, 0);
    QEActor3D* lid = add(QESceneObject::kPropID, "lid", box);
    scene.AddActorToEnd(lid, 0, 0);
    QEActor3D* lamp = add(QESceneObject::kLightID, "lamp", box);
    scene.AddLightActor(lamp, 0);
    QEFigure* figure = new QEFigure(QESceneObject::kFigureID, &scene, nullptr);
    scene.mFigureList.Append(figure);
    QEActor3D* hip = add(QESceneObject::kBodyPartID, "hip", box);  // a figure under a free actor
    QEActor3D* chest = add(QESceneObject::kBodyPartID, "chest", hip);
    QEActor3D* loose = add(QESceneObject::kBodyPartID, "loose", nullptr);  // a figure root of its own
    loose->DetachFromParent();
    // The figure gets two separate roots: the hip hangs from the box, which is outside the figure,
    // and loose has no parent at all.
    for (QEActor3D* a : {hip, chest, loose}) {
        a->mFigure = figure;
        figure->mActorList.Append(a);
    }
    ShiftParm* move = new ShiftParm(box, 1.0f);
    ShiftParm* still = new ShiftParm(loose, 0.5f);
    ShiftParm* lidCount = new ShiftParm(lid, 0.0f);
    ShiftParm* chestCount = new ShiftParm(chest, 0.0f);

    // The chest can be reached both through the box's children and through the figure's actor
    // list, yet its parm must be applied just once.
    ASSERT_EQ(scene.ComputeScene(false), 0);
    for (ShiftParm* p : {move, still, lidCount, chestCount})
        EXPECT_EQ(p->mApplied, 1) << p->mActor->GetInternalName();
    struct Expected {
        QEActor3D* actor;
        float x;  // of the first world-space vertex
    };
    // The box's shift of 1 reaches the lid, hip and chest by inheritance, as the parms on the lid
    // and chest add 0. The loose part has its own 0.5, and the universe stays at 0.
    for (const Expected& e : {Expected{box, 1.0f}, Expected{lid, 1.0f}, Expected{hip, 1.0f},
                              Expected{chest, 1.0f}, Expected{loose, 0.5f}, Expected{universe, 0.0f}}) {
        const char* name = e.actor->GetInternalName();
        EXPECT_TRUE(e.actor->mFlags & kActorWorldVertsComputed) << name;
        EXPECT_FALSE(e.actor->mFlags & kActorWorldVertsStale) << name;
        EXPECT_FLOAT_EQ(e.actor->mEdgeList->workVerts[0].x, e.x) << name;
        EXPECT_FLOAT_EQ(e.actor->mEdgeList->workVerts[1].x, e.x + 1.0f) << name;
    }
    EXPECT_FALSE(lamp->mFlags & kActorWorldVertsComputed);  // lights have their own step

    // While tracking, only changed actors are applied: a changed child alone, not its parent.
    Restore<int32_t> tracking(gTrackingOn);
    gTrackingOn = 1;
    BDynamicArray<QEActor3D*>* all = scene.CreateAllActorList();
    // The list counts from 1, and the caller deletes it. With all change marks cleared, the next
    // ComputeScene must apply nothing, so the counters stay at 1.
    for (int32_t i = 1; i <= all->Count(); ++i)
        all->NthItem(i)->SetChanged(false);
    delete all;
    scene.ComputeScene(false);
    for (ShiftParm* p : {move, still, lidCount, chestCount})
        EXPECT_EQ(p->mApplied, 1) << p->mActor->GetInternalName();
    chest->SetChanged(true);
    scene.ComputeScene(false);
    EXPECT_EQ(chestCount->mApplied, 2);
    EXPECT_EQ(move->mApplied, 1);
    // The box was not applied again, so the chest takes its shift of 1 from the parent matrices
    // kept from the first pass.
    EXPECT_FLOAT_EQ(chest->mEdgeList->workVerts[0].x, 1.0f);
}

TEST(QEActor3DEval, AChildKeepsItsScaleWhileItsAttachmentMoves)
{
    QEActor3D parent(QESceneObject::kBodyPartID, nullptr, nullptr);
    QEActor3D child(QESceneObject::kBodyPartID, nullptr, nullptr);
    // Parent and child are joined without a scene, so CalcWorldMat can be called directly. The
    // link is undone on both sides at the end, before either local is destroyed.
    child.mParent = &parent;
    parent.mChildList->Append(&child);
    child.mOrigin = {1.0f, 0.0f, 0.0f};

    parent.ApplyParms();
    EXPECT_FLOAT_EQ(child.mWorldMatrix[3][0], 0.0f);
    MAT_Scale(2.0f, 2.0f, 2.0f, parent.mScaleMatrix);
    // mWorldMatrix holds the extra displacement and not the position: 2 x 1 for the scaled
    // attachment point, less its own origin 1, leaves 1. The diagonal stays 1, as the parent's
    // scale is not passed on.
    child.CalcWorldMat();
    // The attachment point (1, 0, 0) scaled by the parent lands at (2, 0, 0): one unit further.
    EXPECT_FLOAT_EQ(child.mWorldMatrix[3][0], 1.0f);
    EXPECT_FLOAT_EQ(child.mWorldMatrix[0][0], 1.0f);
    EXPECT_FLOAT_EQ(child.mFullWorldMatrix[1][1], 1.0f);
    EXPECT_TRUE(child.Changed());
    EXPECT_EQ(child.CalcInverse(), 0);
    // The inverse of a shift by +1 is a shift by -1; CalcInverse reports success as 0.
    EXPECT_FLOAT_EQ(child.mInverseWorldMatrix[3][0], -1.0f);
    parent.mChildList->Remove(&child);
    child.mParent = nullptr;
}

TEST(QEActor3DEval, WorldSpaceVerticesAreComputedWhenStale)
{
    QEActor3D empty(QESceneObject::kBodyPartID, nullptr, nullptr);
    EXPECT_EQ(empty.WorldSpaceVerts(), nullptr);
    // Without geometry there is nothing to compute, so even a forced call returns 0 and not an
    // error.
    EXPECT_EQ(empty.ComputeWorldSpaceVerts(true), 0);

    GeomPtr cube(MakeCube());
    QEActor3D actor(QESceneObject::kBodyPartID, nullptr, nullptr);
    actor.mGeom = cube.get();
    EXPECT_EQ(actor.ComputeWorldSpaceVerts(false), 0);  // fresh: nothing stale
    actor.SetChanged(true);
    // A stale actor with geometry but no edge list has nowhere to put the results, which gives -1.
    EXPECT_EQ(actor.ComputeWorldSpaceVerts(false), -1);  // no edge list
    ASSERT_TRUE(actor.InitDList());
    MAT_Translate(0.0f, 5.0f, 0.0f, actor.mFullWorldMatrix);
    // Writing the matrix directly does not make the vertices stale; SetChanged does, and without
    // it the old positions would be kept.
    actor.SetChanged(true);
    VERTEX* world = actor.WorldSpaceVerts();
    ASSERT_NE(world, nullptr);
    for (int i = 0; i < cube->numbVerts; ++i)
        EXPECT_FLOAT_EQ(world[i].y, cube->verts[i].y + 5.0f) << i;
    EXPECT_FALSE(actor.mFlags & kActorWorldVertsStale);
    EXPECT_TRUE(actor.mFlags & kActorWorldVertsComputed);

    // Not stale: nothing is computed again.
    MAT_Translate(0.0f, 9.0f, 0.0f, actor.mFullWorldMatrix);
    // The matrix already says 9, but nobody called SetChanged, so the vertices keep their shift of
    // 5.
    EXPECT_EQ(actor.ComputeWorldSpaceVerts(false), 0);
    EXPECT_EQ(actor.WorldSpaceVerts(), world);
    EXPECT_FLOAT_EQ(world[0].y, cube->verts[0].y + 5.0f);

    // Switched off: marked computed, left as it was.
    actor.mFlags |= kActorOff;
    // Cleared so that the check below shows the call itself setting the mark.
    actor.mFlags &= ~kActorWorldVertsComputed;
    actor.SetChanged(true);
    EXPECT_EQ(actor.ComputeWorldSpaceVerts(false), 0);
    EXPECT_TRUE(actor.mFlags & kActorWorldVertsComputed);
    EXPECT_FLOAT_EQ(world[0].y, cube->verts[0].y + 5.0f);
    actor.mFlags &= ~kActorOff;
    // There is no new SetChanged here: the stale mark survived the call made while the actor was
    // off, so the shift of 9 is finally applied.
    EXPECT_EQ(actor.ComputeWorldSpaceVerts(false), 0);
    EXPECT_FLOAT_EQ(world[0].y, cube->verts[0].y + 9.0f);
    // Unit polygon normals of the posed cube.
    for (int p = 0; p < cube->numbElems; ++p) {
        const VERTEX& n = actor.mEdgeList->polyNormals[p];
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << p;
    }
}

TEST(QEActor3DEval, PolygonNormalsAndProjection)
{
    GeomPtr mesh(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}, {0, 2}}));
    VERTEX normals[2];
    // Starting from 9 makes it visible that the entry for the two-corner element really is
    // written.
    unsigned char away[2] = {9, 9};
    ComputePolygonNormals(mesh.get(), true, normals, away);
    EXPECT_FLOAT_EQ(normals[0].z, 1.0f);  // counter-clockwise seen from +z
    EXPECT_FLOAT_EQ(normals[1].x, 0.0f);
    EXPECT_FLOAT_EQ(normals[1].y, 0.0f);
    EXPECT_FLOAT_EQ(normals[1].z, 1.0f);  // two corners: the default normal
    EXPECT_EQ(away[1], 0);
    VERTEX raw;
    // The square has area 1, so the raw normal has length 2.
    ComputePolyNormal(mesh.get(), 0, false, &raw);
    EXPECT_FLOAT_EQ(raw.z, 2.0f);  // twice the area, unnormalised

    float identity[4][4];
    MAT_Identity(identity);
    float shifted[4][4];
    MAT_Translate(1.0f, 2.0f, 3.0f, shifted);
    const VERTEX in[2] = {{1, 1, 1}, {0, 0, 0}};
    VERTEX out[2];
    TransformVertex(in, out, 2, shifted);
    EXPECT_FLOAT_EQ(out[0].x, 2.0f);
    EXPECT_FLOAT_EQ(out[1].z, 3.0f);
    // w is the fourth column: 0 for every point under the identity's fourth column made 0.
    float flat[4][4];
    MAT_Identity(flat);
    flat[3][3] = 0.0f;
    // The origin under this matrix gives w = 0. The result must be plain zeros, with no infinity
    // or NaN from a division by w.
    TransformVertexToScreen(in + 1, out, 1, identity, flat);
    EXPECT_FLOAT_EQ(out[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out[0].y, 0.0f);
    EXPECT_FLOAT_EQ(out[0].z, 0.0f);
    TransformVertexToScreen(in, out, 1, identity, identity);  // w = 1
    // The projection flips the sign of z, so 1 becomes -1, while x is just divided by w = 1.
    EXPECT_FLOAT_EQ(out[0].z, -1.0f);
    EXPECT_FLOAT_EQ(out[0].x, 1.0f);
}

TEST(QEActor3DEval, FourWorkerThreadsComputeWhatOneDoes)
{
    const int kActors = 200;
    GeomPtr grid(MakeGrid(32));  // 1,024 vertices
    std::vector<std::unique_ptr<QEActor3D>> actors;
    for (int i = 0; i < kActors; ++i) {
        actors.emplace_back(new QEActor3D(QESceneObject::kBodyPartID, nullptr, nullptr));
        QEActor3D& a = *actors.back();
        a.mGeom = grid.get();
        ASSERT_TRUE(a.InitDList());
        // Axis, angle and shift vary with the index, so results stored for the wrong actor would
        // show up in the comparison.
        MAT_Rotate(i % 3, 0.01f * i, a.mFullWorldMatrix);
        a.mFullWorldMatrix[3][0] = 0.5f * i;
    }
    auto computeAll = [&](int threads) {
        // Without the change marks the second run would return the cached vertices of the first
        // and prove nothing.
        for (auto& a : actors)
            a->SetChanged(true);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                // Thread t takes t, t + threads, t + 2 x threads and so on; with four threads,
                // thread 1 computes 1, 5, 9. No actor is written by two threads, and the mesh is
                // all they share.
                for (int i = t; i < kActors; i += threads)
                    actors[i]->ComputeWorldSpaceVerts(false);
            });
        }
        // All workers must have finished before their results are read.
        for (auto& w : workers)
            w.join();
        std::vector<VERTEX> result;
        for (auto& a : actors) {
            // The results are copied out because the next run writes into the same edge lists.
            result.insert(result.end(), a->mEdgeList->workVerts, a->mEdgeList->workVerts + grid->numbVerts);
            result.insert(result.end(), a->mEdgeList->vertNormals,
                          a->mEdgeList->vertNormals + grid->numbVerts);
        }
        return result;
    };
    const std::vector<VERTEX> one = computeAll(1);
    const std::vector<VERTEX> four = computeAll(4);
    // Equal sizes come first, since memcmp reads as many bytes from the second vector as the first
    // one holds. The comparison is bit for bit, with no tolerance for rounding.
    ASSERT_EQ(one.size(), four.size());
    EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(VERTEX)), 0);
}

}  // namespace
