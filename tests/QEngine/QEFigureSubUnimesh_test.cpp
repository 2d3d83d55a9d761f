// Sub-unimeshes: matching by figure and names, taking over the figure's merged mesh, refreshing
// it from the posed parts, and the empty object a figure without merged mesh leaves.
#include "QEngine/QEFigureSubUnimesh.h"

#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Drives a sub-unimesh through its life against real figures and actors. Creation asks the figure
// to merge its actors, then moves the merged buffers and the actor table into the sub-unimesh, so
// the figure's own fields end up null. Updating rewrites the merged vertices from the parts'
// world-space ones, each part starting at its recorded offset. After freeing, or when nothing was
// merged, updating returns -1.
BArrayString Names(std::initializer_list<const char*> names)
{
    BArrayString out(true);
    for (const char* n : names)
        out.Add(BString(n));
    return out;
}

// A figure that merges its actors' meshes by appending their vertices.
class MergingFigure : public QEFigure {
public:
    MergingFigure() : QEFigure(kFigureID, nullptr, nullptr) {}
    int CreateUniMeshData(const BArrayString&) override
    {
        int32_t total = 0;
        // NthItem counts from 1, while mUniMeshActors below counts from 0, hence the i + 1 there.
        for (int32_t i = 1; i <= mActorList.Count(); ++i)
            total += mActorList.NthItem(i)->mGeom->numbVerts;
        mUniMeshGeom = GEOM_PreAllocate(1, 3, 0);
        // The count has to be in place first, as GEOM_AllocMembers gets no size besides the geom
        // itself.
        mUniMeshGeom->numbVerts = total;
        GEOM_AllocMembers(mUniMeshGeom);
        mUniMeshVertexMap = static_cast<int32_t*>(MEM_Calloc(total, sizeof(int32_t), 0));
        mNumUniMeshActors = mActorList.Count();
        mUniMeshActors = new QEActor3D*[static_cast<size_t>(mNumUniMeshActors)];
        int32_t offset = 0;
        for (int32_t i = 0; i < mNumUniMeshActors; ++i) {
            mUniMeshActors[i] = mActorList.NthItem(i + 1);
            // Running sum of the earlier parts' vertices: parts of 2 and 3 vertices start at 0 and
            // 2, in a mesh of 5.
            mUniMeshActors[i]->mUniMeshVertexOffset = offset;
            offset += mUniMeshActors[i]->mGeom->numbVerts;
        }
        return 0;
    }
};

TEST(QEFigureSubUnimesh, MatchesTheSameFigureAndTheSameNames)
{
    QEFigure a(QESceneObject::kFigureID, nullptr, nullptr), b(QESceneObject::kFigureID, nullptr, nullptr);
    QEFigureSubUnimesh sub(&a);
    sub.CreateUniMeshData(Names({"lHand", "rHand"}));
    // Order of names is irrelevant, but the figure must be the same object and a subset of the
    // names is not enough.
    EXPECT_TRUE(sub.Match(&a, Names({"rHand", "lHand"})));
    EXPECT_FALSE(sub.Match(&b, Names({"lHand", "rHand"})));
    EXPECT_FALSE(sub.Match(&a, Names({"lHand"})));
    EXPECT_EQ(sub.mInUse, 1);
}

TEST(QEFigureSubUnimesh, AFigureWithoutMergedMeshLeavesItEmpty)
{
    QEFigure figure(QESceneObject::kFigureID, nullptr, nullptr);
    EXPECT_EQ(figure.CreateUniMeshData(Names({"hip"})), -1);
    QEFigureSubUnimesh sub(&figure);
    // The result is 0 although the figure's merge gave -1, so emptiness shows only in mActorCount
    // and mGeom.
    EXPECT_EQ(sub.CreateUniMeshData(Names({"hip"})), 0);
    EXPECT_EQ(sub.mActorCount, 0);
    EXPECT_EQ(sub.mGeom, nullptr);
    EXPECT_EQ(sub.UpdateUniMeshData(), -1);
    sub.FreeUniMeshData();
    sub.FreeUniMeshData();
    EXPECT_EQ(sub.UpdateUniMeshData(), -1);
}

TEST(QEFigureSubUnimesh, TakesOverTheFiguresMeshAndRefreshesItFromThePosedParts)
{
    QEScene scene(nullptr, nullptr);
    MergingFigure figure;
    // These pointers own the meshes; the parts merely borrow them.
    std::unique_ptr<GEOM, int (*)(GEOM*)> meshA(GEOM_PreAllocate(1, 3, 0), GEOM_Free),
        meshB(GEOM_PreAllocate(1, 3, 0), GEOM_Free);
    GEOM* meshes[2] = {meshA.get(), meshB.get()};
    std::unique_ptr<QEActor3D> parts[2];
    for (int i = 0; i < 2; ++i) {
        meshes[i]->numbVerts = 2 + i;
        GEOM_AllocMembers(meshes[i]);
        // x runs 0, 1 in the first mesh and 10, 11, 12 in the second, so swapped parts or a wrong
        // offset show up.
        for (int v = 0; v < 2 + i; ++v)
            meshes[i]->verts[v] = {static_cast<float>(10 * i + v), 0.0f, 0.0f};
        parts[i].reset(new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr));
        parts[i]->mGeom = meshes[i];
        ASSERT_TRUE(parts[i]->InitDList());
        MAT_Translate(0.0f, 1.0f, 0.0f, parts[i]->mWorldMatrix);
        MAT_Translate(0.0f, 1.0f, 0.0f, parts[i]->mFullWorldMatrix);
        figure.mActorList.Append(parts[i].get());
    }
    QEFigureSubUnimesh sub(&figure);
    sub.CreateUniMeshData(Names({"a", "b"}));
    ASSERT_EQ(sub.mActorCount, 2);
    EXPECT_EQ(figure.mUniMeshGeom, nullptr);
    EXPECT_EQ(figure.mUniMeshVertexMap, nullptr);
    EXPECT_EQ(figure.mUniMeshActors, nullptr);
    EXPECT_EQ(figure.mNumUniMeshActors, 0);
    EXPECT_EQ(sub.mVertOffsets[1], 2);

    ASSERT_EQ(sub.UpdateUniMeshData(), 0);
    for (int i = 0; i < 2; ++i) {
        VERTEX* posed = parts[i]->WorldSpaceVerts();
        ASSERT_NE(posed, nullptr);
        for (int v = 0; v < 2 + i; ++v) {
            EXPECT_EQ(sub.mGeom->verts[sub.mVertOffsets[i] + v].x, posed[v].x);
            EXPECT_EQ(sub.mGeom->verts[sub.mVertOffsets[i] + v].y, posed[v].y);
        }
    }
    sub.FreeUniMeshData();
    EXPECT_EQ(sub.UpdateUniMeshData(), -1);
    // Detach the borrowed meshes before the parts are destroyed, leaving GEOM_Free to the owners
    // above.
    for (auto& part : parts) {
        part->mGeom = nullptr;
        part->FreeDList();
    }
    // The parts are destroyed before the figure, which was declared earlier, so its list must not
    // keep pointers to them.
    figure.mActorList.RemoveAt(0, figure.mActorList.Count());
}

}  // namespace
