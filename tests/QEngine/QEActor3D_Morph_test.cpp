// Morph targets of an actor: reordering a target by the paired edge walk, adding targets from a
// mesh, a file and the current shape, baking constant targets, and actor names from OBJ objects.
#include "QEngine/QEActor3D_Morph.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BPath.h"
#include "MEngine/source/MEGeom.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A grid of w × h quads in the xy plane; vertex (i, j) is number j * (w + 1) + i unless a
// renumbering is given (new number of each old one).
struct Grid {
    std::vector<VERTEX> points;
    std::vector<std::vector<int32_t>> quads;
};

Grid MakeGrid(int w, int h)
{
    Grid g;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i)
            g.points.push_back({static_cast<float>(i), static_cast<float>(j),
                                0.01f * static_cast<float>((i * 7 + j * 3) % 5)});
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int32_t a = j * (w + 1) + i;
            g.quads.push_back({a, a + 1, a + w + 2, a + w + 1});
        }
    return g;
}

// The same surface with vertex k renamed perm[k]: corner lists renamed, positions moved along.
GEOM* Renumbered(const Grid& g, const std::vector<int32_t>& perm, const std::vector<VERTEX>& shape)
{
    std::vector<VERTEX> points(shape.size());
    for (size_t k = 0; k < shape.size(); ++k)
        points[static_cast<size_t>(perm[k])] = shape[k];
    std::vector<std::vector<int32_t>> quads = g.quads;
    for (auto& q : quads)
        for (int32_t& c : q)
            c = perm[static_cast<size_t>(c)];
    return MakeMeshFromLists(points, quads);
}

std::vector<VERTEX> Moved(const std::vector<VERTEX>& points)
{
    std::vector<VERTEX> out = points;
    for (size_t k = 0; k < out.size(); ++k)
        out[k].z += 0.5f + 0.001f * static_cast<float>(k);
    return out;
}

std::vector<int32_t> Identity(size_t n)
{
    std::vector<int32_t> perm(n);
    for (size_t k = 0; k < n; ++k)
        perm[k] = static_cast<int32_t>(k);
    return perm;
}

void ExpectPositions(const GEOM* g, const std::vector<VERTEX>& expected)
{
    ASSERT_EQ(g->numbVerts, static_cast<int32_t>(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(g->verts[k].x, expected[k].x) << k;
        EXPECT_EQ(g->verts[k].y, expected[k].y) << k;
        EXPECT_EQ(g->verts[k].z, expected[k].z) << k;
    }
}

struct Reorder {
    explicit Reorder(const Grid& g) : baseMesh(MakeMeshFromLists(g.points, g.quads)), base(baseMesh.get()) {}
    GeomPtr baseMesh;
    MEGeom base;  // a copy of the mesh with its edge list
};

TEST(MorphReorder, TargetsComeOutInTheBaseOrder)
{
    const Grid g = MakeGrid(2, 1);
    Reorder r(g);
    const std::vector<VERTEX> shape = Moved(g.points);

    // Already in base order: unchanged.
    GeomPtr same(Renumbered(g, Identity(shape.size()), shape));
    QEAutoReorderMorph(same.get(), &r.base);
    ExpectPositions(same.get(), shape);

    // The far column renumbered (2 <-> 5): the walk from the shared first edge puts every
    // position back where the base has that vertex.
    std::vector<int32_t> swap = Identity(shape.size());
    std::swap(swap[2], swap[5]);
    GeomPtr swapped(Renumbered(g, swap, shape));
    QEAutoReorderMorph(swapped.get(), &r.base);
    ExpectPositions(swapped.get(), shape);

    // Every number shifted by one: no i-th edges join the same pair, nothing changes.
    std::vector<int32_t> shift(shape.size());
    for (size_t k = 0; k < shift.size(); ++k)
        shift[k] = static_cast<int32_t>((k + 1) % shift.size());
    GeomPtr shifted(Renumbered(g, shift, shape));
    const std::vector<VERTEX> before(shifted->verts, shifted->verts + shifted->numbVerts);
    QEAutoReorderMorph(shifted.get(), &r.base);
    ExpectPositions(shifted.get(), before);

    // Another vertex count: nothing.
    const Grid other = MakeGrid(3, 1);
    GeomPtr larger(MakeMeshFromLists(Moved(other.points), other.quads));
    const std::vector<VERTEX> largerBefore(larger->verts, larger->verts + larger->numbVerts);
    QEAutoReorderMorph(larger.get(), &r.base);
    ExpectPositions(larger.get(), largerBefore);
    QEAutoReorderMorph(nullptr, &r.base);
}

TEST(MorphReorder, AWalkOverTwoHundredThousandEdgesNeedsNoDeepRecursion)
{
    const Grid g = MakeGrid(320, 320);  // 205,440 edges
    Reorder r(g);
    ASSERT_GT(r.base.mEdgeList.NumEdges(), 200000);
    const std::vector<VERTEX> shape = Moved(g.points);
    std::vector<int32_t> perm = Identity(shape.size());
    // The last row's numbers reversed: reached only at the far end of the walk.
    const int32_t first = 320 * 321, last = 321 * 321 - 1;
    for (int32_t k = 0; k <= 320; ++k)
        perm[static_cast<size_t>(first + k)] = last - k;
    GeomPtr target(Renumbered(g, perm, shape));
    QEAutoReorderMorph(target.get(), &r.base);
    ExpectPositions(target.get(), shape);
}

struct MorphActor : ::testing::Test {
    void SetUp() override
    {
        grid = MakeGrid(2, 1);
        base = MakeMeshFromLists(grid.points, grid.quads);
        actor = fixture.actor;
        actor->mGeom = base;
    }
    void TearDown() override
    {
        actor->mGeom = nullptr;
        GEOM_Free(base);
    }
    QETargetParm* Morph(const char* name, const std::vector<VERTEX>& shape)
    {
        GeomPtr target(MakeMeshFromLists(shape, grid.quads));
        return actor->AddMorphTargetGeom(target.get(), name, false, false);
    }
    std::string WriteObj(const std::string& file, const std::vector<VERTEX>& points)
    {
        std::string text;
        char line[96];
        for (const VERTEX& p : points) {
            std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", p.x, p.y, p.z);
            text += line;
        }
        text += "f 1 2 5 4\nf 2 3 6 5\n";
        return folder.Write(file, text);
    }

    LayerScene fixture;
    Grid grid;
    GEOM* base = nullptr;
    QEActor3D* actor = nullptr;
    TempFolder folder;
};

TEST_F(MorphActor, TargetsFromMeshesAndFiles)
{
    QETargetParm* smile = Morph("smile", Moved(grid.points));
    ASSERT_NE(smile, nullptr);
    EXPECT_STREQ(smile->GetInternalName(), "smile");
    EXPECT_EQ(smile->DeltaCount(), 6);
    EXPECT_EQ(actor->FindParmByInternalName("smile"), smile);
    float tracking = 0;
    smile->GetTrackingScale(&tracking);
    EXPECT_FLOAT_EQ(tracking, 0.02f);

    // Another vertex count: no channel.
    const Grid other = MakeGrid(3, 1);
    GeomPtr wrong(MakeMeshFromLists(other.points, other.quads));
    EXPECT_EQ(actor->AddMorphTargetGeom(wrong.get(), "wide", false, false), nullptr);
    EXPECT_EQ(actor->FindParmByInternalName("wide"), nullptr);
    EXPECT_EQ(actor->AddMorphTargetGeom(nullptr, "none", false, false), nullptr);

    // Two unnamed file targets: the second gets a name of its own.
    const std::string path = WriteObj("shape.obj", Moved(grid.points));
    QETargetParm* one = actor->AddMorphTargetFile(BPath(path.c_str()), nullptr, true);
    QETargetParm* two = actor->AddMorphTargetFile(BPath(path.c_str()), "", true);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(one->GetInternalName(), "Shape1");
    EXPECT_STRNE(two->GetInternalName(), "Shape1");
    EXPECT_EQ(two->DeltaCount(), 6);

    // An unreadable file makes nothing.
    const int count = actor->GetParmList()->Count();
    EXPECT_EQ(actor->AddMorphTargetFile(BPath(folder.File("missing.obj").c_str()), "gone", false), nullptr);
    EXPECT_EQ(actor->GetParmList()->Count(), count);
}

TEST_F(MorphActor, TheCurrentShapeTakesMorphsButNotJoints)
{
    actor->mEdgeList = EDGE_BuildEdgeList(base);
    ASSERT_NE(actor->mEdgeList, nullptr);
    QEActor3D* parent = fixture.NewActor("abdomen");
    actor->SetParentByName("abdomen");
    ASSERT_EQ(actor->mParent, parent);
    QEParm* joint = actor->CreateJoint(0);
    ASSERT_NE(joint, nullptr);
    joint->SetValue(40.0f);
    QETargetParm* lift = Morph("lift", Moved(grid.points));
    ASSERT_NE(lift, nullptr);

    // Bent joint, morph at 0: the base shape, so no deltas at all.
    char plain[] = "plain";
    QETargetParm* atRest = actor->CreateMorphTargetFromCurrentState(plain);
    ASSERT_NE(atRest, nullptr);
    EXPECT_EQ(atRest->DeltaCount(), 0);

    // The morph at 1: the new target carries its deltas.
    lift->SetValue(1.0f);
    char lifted[] = "lifted";
    QETargetParm* copy = actor->CreateMorphTargetFromCurrentState(lifted);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->DeltaCount(), lift->DeltaCount());
    const std::vector<VERTEX> moved = Moved(grid.points);
    for (int32_t i = 0; i < copy->DeltaCount(); ++i) {
        const int32_t k = copy->Indices()[i];
        EXPECT_NEAR(copy->Deltas()[i].z,
                    moved[static_cast<size_t>(k)].z - grid.points[static_cast<size_t>(k)].z, 1e-6);
    }
    EDGE_FreeEdgeList(actor->mEdgeList);
    actor->mEdgeList = nullptr;

    char none[] = "none";
    EXPECT_EQ(actor->CreateMorphTargetFromCurrentState(none), nullptr);  // no edge list
}

TEST_F(MorphActor, ConstantTargetsAreBakedIntoTheBase)
{
    std::vector<VERTEX> up = grid.points;
    for (VERTEX& p : up)
        p.y += 1.0f;
    QETargetParm* changing = Morph("changing", up);
    QETargetParm* constant = Morph("constant", up);
    QETargetParm* zero = Morph("zero", up);
    ASSERT_TRUE(changing && constant && zero);
    fixture.Frame(0);
    changing->SetValue(0.5f);
    constant->SetValue(0.5f);
    zero->SetValue(0.0f);
    fixture.Frame(10);
    changing->SetValue(0.6f);
    constant->SetValue(0.5f);
    zero->SetValue(0.0f);
    fixture.Frame(0);

    EXPECT_TRUE(AbsorbConstantMorphTargets(actor));
    for (size_t k = 0; k < grid.points.size(); ++k)
        EXPECT_FLOAT_EQ(base->verts[k].y, grid.points[k].y + 0.5f) << k;
    EXPECT_EQ(actor->FindParmByInternalName("constant"), constant);  // the channel stays

    constant->SetValueAllKeys(0.0f);
    EXPECT_FALSE(AbsorbConstantMorphTargets(actor));
}

TEST(MorphActorNames, FromObjectNames)
{
    const struct {
        const char* object;
        const char* actor;
    } cases[] = {{"lHand_IK", "lHand"}, {"my_arm_proxy", "my_arm"}, {"arm_ik", "arm_ik"}, {"_IK", ""},
                 {"hip_origin", "hip"}, {"neck_IKPROXY", "neck"},   {"chest", "chest"},   {"", ""},
                 {nullptr, ""}};
    for (const auto& c : cases) {
        BString out("old");
        Korvu6_ActorNameFromObjectName(c.object, out);
        EXPECT_STREQ(out.c_str(), c.actor) << (c.object ? c.object : "null");
    }
}

}  // namespace
