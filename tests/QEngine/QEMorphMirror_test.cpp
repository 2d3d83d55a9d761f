// Mirroring of "Custom_Morph": source sides, symmetry axes, the nearest-neighbour tolerance,
// mirroring within an actor, onto the counterpart and over a figure, damaged morphs, and the
// shipped test figure's chest brushed on one side, mirrored and read back by assimp.
#include "Base/BEdgeList.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMorphCreationMode.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/BrushFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Mirror = QEMorphCreationModeData::E_MirrorType;

class MirrorTest : public BrushFixture {};

// The actor's Custom_Morph with the given deltas (vertex, offset).
QETargetParm* Sculpt(QEActor3D* a, const std::vector<std::pair<int, VERTEX>>& deltas)
{
    // ASSERT macros compile only in functions returning void, so a failed creation is recorded
    // with EXPECT and the null pointer goes back to the caller. An empty delta list still creates
    // the morph, which is how a destination actor gets the Custom_Morph that mirroring onto it
    // requires.
    QETargetParm* morph = CreateTargetParmForMorphCreation(a);
    EXPECT_NE(morph, nullptr) << a->GetInternalName();
    if (morph != nullptr)
        for (const auto& [v, d] : deltas)
            morph->AddDelta(v, &d, true);
    return morph;
}

// The ASSERT on a missing delta leaves this helper only; the calling test runs on and reports its
// other vertices too. Missing and zero are different results here: a vertex without an entry fails
// even when the expected offset is zero.
void ExpectDelta(QETargetParm* morph, int vertex, VERTEX expected, const char* what)
{
    const VERTEX* d = morph->GetDelta(vertex, true);
    ASSERT_NE(d, nullptr) << what << " vertex " << vertex;
    EXPECT_NEAR(d->x, expected.x, 1e-6) << what << " vertex " << vertex;
    EXPECT_NEAR(d->y, expected.y, 1e-6) << what << " vertex " << vertex;
    EXPECT_NEAR(d->z, expected.z, 1e-6) << what << " vertex " << vertex;
}

// The start values are the opposite of what a refused call must report (notDone true, the other
// two false), so a call that leaves one of them untouched shows up in the tests of refused actors.
struct Flags {
    bool notDone = false, unmatched = true, ambiguous = true;
};

TEST(QEMorphMirrorSides, EachActorTypeHasOneStrictSourceSide)
{
    // One point on each side of each axis, then the origin. The origin's column is false in every
    // row below: a vertex lying on the mirror plane belongs to neither side.
    const VERTEX points[] = {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0},
                             {0, 0, 0.5f}, {0, 0, -0.5f}, {0, 0, 0}};
    // Row: mirror type; columns: the points above.
    const bool source[8][7] = {
        {true, false, false, false, false, false, false},  {false, false, true, false, false, false, false},
        {false, false, false, false, true, false, false},  {false, true, false, false, false, false, false},
        {false, false, false, true, false, false, false},  {false, false, false, false, false, true, false},
        {false, false, false, false, false, false, false}, {false, false, false, false, false, false, false},
    };
    // Rows 0 to 2 take the positive side of x, y and z, rows 3 to 5 the negative side in the same
    // order. Types 6 and 7 accept none of the points, so a vertex loop run with them finds no
    // source.
    for (int t = 0; t < 8; ++t) {
        const Mirror type = static_cast<Mirror>(t);
        for (int p = 0; p < 7; ++p)
            EXPECT_EQ(QEMorphCreationModeData::VertIsOnSrcSideOfMirror(type, &points[p]), source[t][p])
                << "type " << t << " point " << p;
        // A null vertex is on no side, whatever the type.
        EXPECT_FALSE(QEMorphCreationModeData::VertIsOnSrcSideOfMirror(type, nullptr));
    }
}

// GeomAxisOfSymmetry mirrors the vertices of the first mesh and looks for partners in the second.
// It answers 0, 1 or 2 for x, y or z when one axis has more pairs than the others, and -1 for a
// tie, no pairs or unusable input.
TEST(QEMorphMirrorSymmetry, TheAxisWithTheMostPairsAloneWins)
{
    // These boxes are centred on zero along just the axes in their names. Mirroring xOnly across x
    // maps its 8 corners onto each other (x -0.1 and 0.1), while across y the corners at 0.4 and
    // 0.55 would need partners at -0.4 and -0.55.
    GeomPtr xOnly(MakeBox({-0.1f, 0.4f, 0.1f}, {0.1f, 0.55f, 0.3f}));
    GeomPtr xAndY(MakeBox({-0.1f, -0.2f, 0.1f}, {0.1f, 0.2f, 0.3f}));
    GeomPtr all(MakeBox({-0.1f, -0.2f, -0.3f}, {0.1f, 0.2f, 0.3f}));
    GeomPtr yOnly(MakeBox({0.1f, -0.2f, 0.1f}, {0.3f, 0.2f, 0.2f}));
    GeomPtr zOnly(MakeBox({0.1f, 0.1f, -0.2f}, {0.3f, 0.2f, 0.2f}));
    GeomPtr none(MakeBox({0.1f, 0.1f, 0.1f}, {0.3f, 0.2f, 0.2f}));
    // The two boxes share their y and z ranges, and the x range 0.2 to 0.4 negated is -0.4 to
    // -0.2. They are symmetric as a pair across x, though neither is symmetric on its own.
    GeomPtr left(MakeBox({0.2f, 0.1f, 0.1f}, {0.4f, 0.3f, 0.2f}));
    GeomPtr right(MakeBox({-0.4f, 0.1f, 0.1f}, {-0.2f, 0.3f, 0.2f}));
    GeomPtr empty(GEOM_Alloc());
    // The cases borrow raw pointers from the GeomPtr variables above, which own the meshes until
    // the test ends. A tie counts as no symmetry: xAndY pairs its 8 corners across x and across y
    // alike, so neither axis wins.
    const struct {
        const char* name;
        GEOM* a;
        GEOM* b;
        int axis;
    } cases[] = {
        {"x only", xOnly.get(), xOnly.get(), 0},
        {"as many y-pairs as x-pairs", xAndY.get(), xAndY.get(), -1},
        {"all three equal", all.get(), all.get(), -1},
        {"y only", yOnly.get(), yOnly.get(), 1},
        {"z only", zOnly.get(), zOnly.get(), 2},
        {"no symmetry", none.get(), none.get(), -1},
        {"left onto right", left.get(), right.get(), 0},
        {"left onto itself", left.get(), left.get(), -1},
        {"no first mesh", nullptr, left.get(), -1},
        {"no second mesh", left.get(), nullptr, -1},
        {"no vertices", empty.get(), left.get(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeomAxisOfSymmetry(c.a, c.b), c.axis) << c.name;
}

TEST(QEMorphMirrorNeighbours, TheNearestEdgeNeighbourPassesOverCoincidentOnes)
{
    // Vertex 0 joined to 1 (0.3 away), 2 (coincident) and 3 (0.2 away), whatever the order of
    // its edges; 4 joined to 5 (coincident) and 7 (0.1 away); 6 joined to nothing; 8 only to
    // vertices at its own place.
    GEOM* g = MakeMeshFromLists({{0, 0, 0},
                                 {0.3f, 0, 0},
                                 {0, 0, 0},
                                 {0, 0.2f, 0},
                                 {1, 1, 1},
                                 {1, 1, 1},
                                 {5, 5, 5},
                                 {1.1f, 1, 1},
                                 {7, 7, 7},
                                 {7, 7, 7},
                                 {7, 7, 7.0005f}},
                                {{0, 1, 2}, {0, 2, 3}, {4, 5, 7}, {8, 9, 10}});
    // The source mesh is freed at once and the queries below go to the MEGeom, so they rely on it
    // keeping its own data.
    MEGeom mesh(g);
    GEOM_Free(g);
    // Neighbours are found through the edge list, so it has to be built before the first query.
    ASSERT_EQ(mesh.BuildEdgeList(), 0);
    // One array serves all the calls below, so what an earlier call left in it must not change a
    // later result.
    BArray<unsigned int> scratch;
    // The triangles give vertex 0 the neighbours 1, 2 and 3 at 0.3, 0 and 0.2. The zero distance
    // is skipped and the smaller of the other two is the answer.
    EXPECT_NEAR(ClosestAdjacentDist(&mesh, 0, scratch), 0.2f, 1e-6);
    EXPECT_NEAR(ClosestAdjacentDist(&mesh, 1, scratch), 0.3f, 1e-6);
    EXPECT_NEAR(ClosestAdjacentDist(&mesh, 4, scratch), 0.1f, 1e-6) << "the coincident 5 is passed over";
    EXPECT_EQ(ClosestAdjacentDist(&mesh, 6, scratch), 0.0f) << "no neighbours";
    // Vertex 10 lies 0.0005 from vertex 8 and still counts as coincident, so the comparison allows
    // a small gap and is not a test for exactly zero.
    EXPECT_EQ(ClosestAdjacentDist(&mesh, 8, scratch), 0.0f) << "coincident neighbours only";
    // Index 99 is past the 11 vertices. It gives 0, the same answer as a vertex without usable
    // neighbours, and so does a null mesh on the next line.
    EXPECT_EQ(ClosestAdjacentDist(&mesh, 99, scratch), 0.0f);
    EXPECT_EQ(ClosestAdjacentDist(nullptr, 0, scratch), 0.0f);
}

// A source vertex s = (0.25, 0, 0) whose nearest neighbour n lies 0.01 away (and t farther), and
// destinations whose mirror images lie 0.004 (a) and 0.005 (b) from s.
TEST_F(MirrorTest, ADestinationPairsOnlyWithinHalfTheNearestNeighbourDistance)
{
    FigureScene s;
    SceneEventLog events;
    // The handler is a local declared after the scene and is destroyed before it, so the test
    // takes it out of the scene again at the end.
    s.scene.mHandler = &events;
    GeomPtr mesh(MakeMeshFromLists({{0.25f, 0, 0},
                                    {0.26f, 0, 0},
                                    {0.25f, 0.1f, 0},
                                    {-0.25f, 0.004f, 0},
                                    {-0.25f, -0.005f, 0},
                                    {-0.5f, 0.5f, 0}},
                                   {{0, 1, 2}, {3, 4, 5}}));
    QEActor3D* a = ShowMesh(s.FreeActor("plate"), mesh.get());
    MEGeom* display = a->mMeshObject->mGeom;
    // The tolerance is measured along the edges of the display mesh, so the test first makes sure
    // that showing the mesh has built them.
    ASSERT_GT(display->mEdgeList.NumVerts(), 0) << "the display mesh has its edges";
    BArray<unsigned int> scratch;
    // Half of 0.01 gives a limit of 0.005. The image of vertex 0 is (-0.25, 0, 0): vertex 3 at
    // 0.004 is inside. As floats 0.26 - 0.25 comes out slightly under 0.01, which puts vertex 4 at
    // 0.005 just outside.
    ASSERT_NEAR(ClosestAdjacentDist(display, 0, scratch), 0.01f, 1e-6);
    // The three components differ and none is zero, so a wrong sign or a swapped component in the
    // mirrored delta would show.
    QETargetParm* morph = Sculpt(a, {{0, {0.02f, 0.01f, -0.03f}}});
    Flags f;
    Brush().MirrorActorMorph(a, Mirror::kMirrorXPositive, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_FALSE(f.notDone);
    EXPECT_FALSE(f.unmatched);
    EXPECT_FALSE(f.ambiguous);
    ExpectDelta(morph, 3, {-0.02f, 0.01f, -0.03f}, "0.004 away");
    EXPECT_EQ(morph->GetDelta(4, true), nullptr) << "0.005 away";
    // The two entries are the source vertex 0 and its single partner 3; the far vertex 5 receives
    // nothing either.
    EXPECT_EQ(morph->DeltaCount(), 2);
    EXPECT_TRUE(events.Saw(1032));
    s.scene.mHandler = nullptr;
}

TEST_F(MirrorTest, ThePlaneReceivesButNeverGivesAndTheLaterSourceWins)
{
    FigureScene s;
    // 0 and 5 on the plane, 0 with a delta; sources 1 and 2 lie 0.0001 from the image of 3; the
    // source 4 near the plane reaches the plane vertex 5 and its image 6; 7 has a zero delta and
    // its image 8; 9 has no image. Each vertex with a delta has a neighbour 0.01 away and one 0.1
    // away, none of them a vertex above.
    GeomPtr mesh(
        MakeMeshFromLists({{0, 0, 0},           {0.25f, 0.5f, 0},   {0.2502f, 0.5f, 0},  {-0.2501f, 0.5f, 0},
                           {0.002f, 1, 0},      {0, 1, 0},          {-0.002f, 1, 0},     {0.3f, 2, 0},
                           {-0.3f, 2, 0},       {0.4f, 3, 0},       {0.26f, 0.5f, 0},    {0.25f, 0.6f, 0},
                           {0.2502f, 0.49f, 0}, {0.2502f, 0.4f, 0}, {-0.2601f, 0.5f, 0}, {-0.2501f, 0.4f, 0},
                           {0.012f, 1, 0},      {0.002f, 1.1f, 0},  {-0.012f, 1, 0},     {-0.002f, 1.1f, 0},
                           {0.31f, 2, 0},       {0.3f, 2.1f, 0},    {0.41f, 3, 0},       {0.4f, 3.1f, 0},
                           {-0.01f, 0, 0},      {0, -0.1f, 0},      {-0.01f, 1.2f, 0},   {0, 1.3f, 0},
                           {-0.31f, 2, 0},      {-0.3f, 2.1f, 0}},
                          {{1, 10, 11},
                           {2, 12, 13},
                           {3, 14, 15},
                           {4, 16, 17},
                           {6, 18, 19},
                           {7, 20, 21},
                           {9, 22, 23},
                           {0, 24, 25},
                           {5, 26, 27},
                           {8, 28, 29}}));
    QEActor3D* a = ShowMesh(s.FreeActor("plate"), mesh.get());
    QETargetParm* morph = Sculpt(a, {{0, {0, 0, 0.5f}},
                                     {1, {0.01f, 0, 0}},
                                     {2, {0.02f, 0, 0}},
                                     {4, {0.03f, 0.01f, 0}},
                                     {7, {0, 0, 0}},
                                     {9, {0.04f, 0, 0}}});
    // The count is taken after sculpting and not written as a number, so the test does not depend
    // on whether the zero delta of vertex 7 is stored as an entry.
    const int32_t before = morph->DeltaCount();
    Flags f;
    // Sources 1, 2 and 4 each have a nearest neighbour 0.01 away and so a limit of 0.005. The
    // images of 1 and 2 miss vertex 3 by 0.0001 on either side. The image of 4 hits vertex 6
    // exactly and passes the plane vertex 5 at 0.002, which makes it ambiguous.
    Brush().MirrorActorMorph(a, Mirror::kMirrorXPositive, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_FALSE(f.notDone);
    EXPECT_TRUE(f.unmatched) << "vertex 9 has no image";
    EXPECT_TRUE(f.ambiguous) << "vertex 4 reaches the plane vertex and its image";
    ExpectDelta(morph, 0, {0, 0, 0.5f}, "the plane vertex's own delta");
    // Both sources write to vertex 3 and the second replaces the first. Adding them would give
    // -0.03 instead of -0.02.
    ExpectDelta(morph, 3, {-0.02f, 0, 0}, "the later source");
    // A plane vertex takes the mirrored delta as it is, including its x part, so it may leave the
    // plane.
    ExpectDelta(morph, 5, {-0.03f, 0.01f, 0}, "the plane receives");
    ExpectDelta(morph, 6, {-0.03f, 0.01f, 0}, "the image");
    EXPECT_EQ(morph->GetDelta(8, true), nullptr) << "a zero delta is not mirrored";
    // The three new entries belong to vertices 3, 5 and 6. Neither vertex 8 nor the unmatched
    // source 9 adds one.
    EXPECT_EQ(morph->DeltaCount(), before + 3);

    // The other way round the plane vertex's delta still goes nowhere, and x < 0 is the source.
    Brush().MirrorActorMorph(a, Mirror::kMirrorXNegative, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_FALSE(f.notDone);
    ExpectDelta(morph, 2, {0.02f, 0, 0}, "back onto the later source");
    // The single source 3 writes to both vertices within its limit, so the 0.01 that vertex 1 had
    // at first is now 0.02. Where partners are not one to one, mirroring there and back does not
    // restore the old shape.
    ExpectDelta(morph, 1, {0.02f, 0, 0}, "and onto the earlier one");
    ExpectDelta(morph, 0, {0, 0, 0.5f}, "the plane vertex");
}

TEST_F(MirrorTest, ActorsWithoutAUsableMorphAreNotDone)
{
    FigureScene s;
    GeomPtr mesh(MakeBox({-0.1f, 0, 0}, {0.1f, 0.1f, 0.1f}));
    QEActor3D* plain = ShowMesh(s.FreeActor("plain"), mesh.get());
    Flags f;
    // The actor has a mesh but no Custom_Morph, so the call reports notDone and must clear the
    // other two flags, which start as true.
    Brush().MirrorActorMorph(plain, Mirror::kMirrorXPositive, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_TRUE(f.notDone);
    EXPECT_FALSE(f.unmatched);
    EXPECT_FALSE(f.ambiguous);
    Brush().MirrorActorMorph(nullptr, Mirror::kMirrorXPositive, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_TRUE(f.notDone);

    // A morph of another name, and a figure type given for an actor, do nothing either.
    GeomPtr moved(MakeBox({-0.1f, 0, 0}, {0.2f, 0.1f, 0.1f}));
    // The second box has the same 8 vertices with one side moved, so it makes a valid morph whose
    // one shortcoming is its name.
    ASSERT_NE(plain->AddMorphTargetGeom(moved.get(), "Wide", false, false), nullptr);
    Brush().MirrorActorMorph(plain, Mirror::kMirrorXPositive, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_TRUE(f.notDone);
    // In a box from MakeBox the lowest bit of the vertex number picks the x side, so vertex 1 at x
    // = 0.1 has vertex 0 as its image. An empty vertex 0 afterwards shows that the figure type
    // wrote nothing.
    QETargetParm* morph = Sculpt(plain, {{1, {0.1f, 0, 0}}});
    Brush().MirrorActorMorph(plain, Mirror::kMirrorFigureLeftToRight, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_TRUE(f.notDone);
    EXPECT_EQ(morph->GetDelta(0, true), nullptr);

    // Onto a counterpart: both need meshes and morphs.
    GeomPtr other(MakeBox({-0.1f, 0, 0}, {0.1f, 0.1f, 0.1f}));
    QEActor3D* bare = ShowMesh(s.FreeActor("bare"), other.get());
    // The first actor is the source and the second the destination. Both need a Custom_Morph
    // beforehand, as the mirror does not create one on the side that lacks it.
    Brush().MirrorFigureActorMorph(plain, bare, Mirror::kMirrorXPositive, f.notDone, f.unmatched,
                                   f.ambiguous);
    EXPECT_TRUE(f.notDone) << "no morph on the destination";
    Brush().MirrorFigureActorMorph(bare, plain, Mirror::kMirrorXPositive, f.notDone, f.unmatched,
                                   f.ambiguous);
    EXPECT_TRUE(f.notDone) << "no morph on the source";
    Brush().MirrorFigureActorMorph(nullptr, plain, Mirror::kMirrorXPositive, f.notDone, f.unmatched,
                                   f.ambiguous);
    EXPECT_TRUE(f.notDone);
    // This actor never gets a mesh, so there are no vertices to pair with, although the source is
    // complete.
    QEActor3D meshless(QESceneObject::kBodyPartID, &s.scene, nullptr);
    Brush().MirrorFigureActorMorph(plain, &meshless, Mirror::kMirrorXPositive, f.notDone, f.unmatched,
                                   f.ambiguous);
    EXPECT_TRUE(f.notDone);
}

TEST_F(MirrorTest, ADamagedMorphIsMirroredOnlyWhereItsIndicesAreValid)
{
    FigureScene s;
    GeomPtr mesh(MakeBox({-0.1f, 0, 0}, {0.1f, 0.1f, 0.1f}));
    QEActor3D* a = ShowMesh(s.FreeActor("box"), mesh.get());
    QETargetParm* morph = Sculpt(a, {{1, {0.05f, 0, 0}}});
    // As a damaged file would leave it: made for more vertices, one delta past the mesh.
    morph->mTargetVertCount = 40;
    const VERTEX stray = {0.5f, 0.5f, 0.5f};
    morph->AddDelta(30, &stray, false);
    // The array and the pointer go together, so nothing dangles and the mirror has to work on a
    // morph without this table.
    delete[] morph->mVertToDelta;
    morph->mVertToDelta = nullptr;
    Flags f;
    Brush().MirrorActorMorph(a, Mirror::kMirrorXPositive, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_FALSE(f.notDone);
    // The stray index 30 is skipped as no vertex at all, so it does not count as a source without
    // a partner.
    EXPECT_FALSE(f.unmatched);
    ExpectDelta(morph, 0, {-0.05f, 0, 0}, "the valid delta's image");
    // The three entries are the source 1, the stray 30, which stays where it was, and the new
    // image at vertex 0.
    EXPECT_EQ(morph->DeltaCount(), 3);
    for (int32_t i = 0; i < morph->DeltaCount(); ++i)
        EXPECT_TRUE(morph->Indices()[i] < 8 || morph->Indices()[i] == 30) << "nothing new outside the mesh";

    GeomPtr target(MakeBox({-0.1f, 0, 0}, {0.1f, 0.1f, 0.1f}));
    QEActor3D* b = ShowMesh(s.FreeActor("other"), target.get());
    QETargetParm* to = Sculpt(b, {});
    to->mTargetVertCount = 40;
    // The same rule for two actors: the source morph now holds vertices 0, 1 and 30, and the
    // destination claims 40 as well. Index 30 must not be carried over, even though the
    // destination's claimed count would allow it.
    Brush().MirrorFigureActorMorph(a, b, Mirror::kMirrorXPositive, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_FALSE(f.notDone);
    ASSERT_GT(to->DeltaCount(), 0);
    for (int32_t i = 0; i < to->DeltaCount(); ++i)
        EXPECT_LT(to->Indices()[i], 8);
}

// A figure: the hip at the centre (symmetric across x), the left arm at x 0.2 .. 0.4, the right
// arm its mirror image.
struct ArmsFigure {
    // The hip is made first because both arms take it as their parent, and it therefore leads the
    // figure's actor list. Meshes belong to this struct, which has to outlive the use of the
    // actors showing them.
    explicit ArmsFigure(FigureScene& s)
        : hipMesh(MakeBox({-0.1f, 0, 0}, {0.1f, 0.2f, 0.1f})),
          leftMesh(MakeBox({0.2f, 0.1f, 0}, {0.4f, 0.15f, 0.05f})),
          rightMesh(MakeBox({-0.4f, 0.1f, 0}, {-0.2f, 0.15f, 0.05f}))
    {
        figure = s.NewFigure("Arms", 1);
        hip = ShowMesh(s.Root(figure, "hip", {0, 0, 0}, {0, 0.2f, 0}), hipMesh.get());
        left = ShowMesh(s.Part("lArm", hip, {0, 0, 0}, {0.4f, 0, 0}), leftMesh.get());
        right = ShowMesh(s.Part("rArm", hip, {0, 0, 0}, {-0.4f, 0, 0}), rightMesh.get());
    }
    GeomPtr hipMesh, leftMesh, rightMesh;
    QEFigure* figure = nullptr;
    QEActor3D* hip = nullptr;
    QEActor3D* left = nullptr;
    QEActor3D* right = nullptr;
};

TEST_F(MirrorTest, FigureActorsFindTheirCounterpartByTheSideLetter)
{
    FigureScene s;
    ArmsFigure arms(s);
    QEActor3D* capital = s.Part("LFoot", arms.hip, {0, 0, 0}, {0, 0, 0});
    QEActor3D* capitalR = s.Part("RFoot", arms.hip, {0, 0, 0}, {0, 0, 0});
    QEActor3D* mixed = s.Part("Rhand", arms.hip, {0, 0, 0}, {0, 0, 0});
    // The name starts with the side letter r, but the figure has no actor that could be its left
    // partner, so the result is null like that of the hip.
    QEActor3D* root = s.Part("root", arms.hip, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(FigureActorSymmetricActor(arms.figure, arms.left), arms.right);
    EXPECT_EQ(FigureActorSymmetricActor(arms.figure, arms.right), arms.left);
    EXPECT_EQ(FigureActorSymmetricActor(arms.figure, capital), capitalR);
    EXPECT_EQ(FigureActorSymmetricActor(arms.figure, mixed), nullptr) << "the case is kept: no \"Lhand\"";
    EXPECT_EQ(FigureActorSymmetricActor(arms.figure, root), nullptr);
    EXPECT_EQ(FigureActorSymmetricActor(arms.figure, arms.hip), nullptr);
    EXPECT_EQ(FigureActorSymmetricActor(nullptr, arms.left), nullptr);
    EXPECT_EQ(FigureActorSymmetricActor(arms.figure, nullptr), nullptr);

    QEMorphCreationModeData& r = Brush();
    // An address that is never dereferenced. It differs from null and from the real actors, so the
    // checks below prove that the function writes its out parameter.
    QEActor3D* other = reinterpret_cast<QEActor3D*>(0x1);
    const Mirror leftToRight = Mirror::kMirrorFigureLeftToRight,
                 rightToLeft = Mirror::kMirrorFigureRightToLeft;
    // The result is 1 on the source side, -1 on the destination side and 0 for a centre actor,
    // with the partner stored in the out parameter. A centre actor is its own partner. -2 means
    // the question cannot be answered, and the partner is then null.
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(leftToRight, arms.left, &other), 1);
    EXPECT_EQ(other, arms.right);
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(leftToRight, arms.right, &other), -1);
    EXPECT_EQ(other, arms.left);
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(rightToLeft, arms.right, &other), 1);
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(leftToRight, arms.hip, &other), 0);
    EXPECT_EQ(other, arms.hip);
    // The partner is optional: with a null out pointer the side is still returned.
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(leftToRight, arms.left, nullptr), 1);
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(Mirror::kMirrorXPositive, arms.left, &other), -2);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(leftToRight, nullptr, &other), -2);
    // LFoot has its partner RFoot, so the missing mesh alone decides this case.
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(leftToRight, capital, &other), -2) << "no mesh";
    GeomPtr ballMesh(MakeCube());
    // A free actor with a mesh and a leading l still has no side, because its partner could only
    // be looked up in a figure.
    QEActor3D* ball = ShowMesh(s.FreeActor("lBall"), ballMesh.get());
    EXPECT_EQ(r.FigureActorIsOnSrcSideOfMirror(leftToRight, ball, &other), -2) << "no figure";

    // The figure's left arm lies at x > 0, so left to right becomes type 0, whose source side is x
    // > 0, and right to left becomes type 3 with x < 0. A type meant for single actors is refused
    // with -1.
    EXPECT_EQ(r.ActorMirrorTypeFromFigureMirrorType(arms.figure, leftToRight), 0);
    EXPECT_EQ(r.ActorMirrorTypeFromFigureMirrorType(arms.figure, rightToLeft), 3);
    EXPECT_EQ(r.ActorMirrorTypeFromFigureMirrorType(arms.figure, Mirror::kMirrorXPositive), -1);
    EXPECT_EQ(r.ActorMirrorTypeFromFigureMirrorType(nullptr, leftToRight), -1);
}

TEST_F(MirrorTest, TheLeftArmsMorphMovesTheRightArmWithXNegated)
{
    FigureScene s;
    ArmsFigure arms(s);
    // The far end of the left arm (x = 0.4: vertices 1, 3, 5, 7) pulled out and up.
    const std::vector<std::pair<int, VERTEX>> pulled = {{1, {0.05f, 0.02f, 0}},
                                                        {3, {0.05f, 0.03f, 0}},
                                                        {5, {0.04f, 0.02f, 0.01f}},
                                                        {7, {0.04f, 0.03f, 0.01f}}};
    Sculpt(arms.left, pulled);
    QETargetParm* right = Sculpt(arms.right, {});
    // The hip gets an empty morph as well: an actor of the figure without Custom_Morph would turn
    // the whole result to notDone, as the head does further down.
    Sculpt(arms.hip, {});
    Flags f;
    Brush().MirrorFigureMorphs(arms.figure, Mirror::kMirrorFigureLeftToRight, f.notDone, f.unmatched,
                               f.ambiguous);
    EXPECT_FALSE(f.notDone);
    EXPECT_FALSE(f.unmatched);
    EXPECT_FALSE(f.ambiguous);
    ASSERT_EQ(right->DeltaCount(), 4);

    // The right arm's far end (x = -0.4) is its vertices 0, 2, 4, 6: vertex v of the left arm
    // mirrors onto v ^ 1 of the right one.
    const VERTEX* world = arms.right->WorldSpaceVerts();
    ASSERT_NE(world, nullptr);
    float value = 0.0f;
    right->GetValue(&value);
    // The deltas reach the world positions scaled by the morph's value, so the comparison below
    // holds only at 1.
    ASSERT_EQ(value, 1.0f);
    for (int v = 0; v < 8; ++v) {
        VERTEX expected = arms.rightMesh->verts[v];
        for (const auto& [k, d] : pulled) {
            // Flipping the lowest bit changes the x side of a box corner. For v = 0 the left
            // vertex is k = 1 with delta (0.05, 0.02, 0), so the corner (-0.4, 0.1, 0) must end at
            // (-0.45, 0.12, 0). Odd corners of the right arm match no k and stay at rest.
            if ((k ^ 1) == v)
                expected = {expected.x - d.x, expected.y + d.y, expected.z + d.z};
        }
        EXPECT_NEAR(world[v].x, expected.x, 1e-6) << v;
        EXPECT_NEAR(world[v].y, expected.y, 1e-6) << v;
        EXPECT_NEAR(world[v].z, expected.z, 1e-6) << v;
    }

    // Right to left sends the deltas back unchanged.
    QETargetParm* left = QEMorphCreationModeData::ActorTargetParm(arms.left);
    Brush().MirrorFigureMorphs(arms.figure, Mirror::kMirrorFigureRightToLeft, f.notDone, f.unmatched,
                               f.ambiguous);
    EXPECT_FALSE(f.notDone);
    for (const auto& [k, d] : pulled)
        ExpectDelta(left, k, d, "back on the left");
    EXPECT_EQ(left->DeltaCount(), 4);

    // An actor without Custom_Morph makes the figure's result not done, the others still mirror.
    GeomPtr headMesh(MakeBox({-0.05f, 0.2f, 0}, {0.05f, 0.3f, 0.1f}));
    ShowMesh(s.Part("head", arms.hip, {0, 0.2f, 0}, {0, 0.3f, 0}), headMesh.get());
    Brush().MirrorFigureMorphs(arms.figure, Mirror::kMirrorFigureLeftToRight, f.notDone, f.unmatched,
                               f.ambiguous);
    // The flag tells that at least one actor was left out, not that nothing changed: the arms have
    // been mirrored all the same.
    EXPECT_TRUE(f.notDone);
    EXPECT_EQ(right->DeltaCount(), 4);
    ExpectDelta(right, 0, {-0.05f, 0.02f, 0}, "still mirrored");

    Brush().MirrorFigureMorphs(nullptr, Mirror::kMirrorFigureLeftToRight, f.notDone, f.unmatched,
                               f.ambiguous);
    EXPECT_TRUE(f.notDone);
}

TEST_F(MirrorTest, AFigureWhoseFirstActorsLieOnTheDestinationSideShowsNoSymmetry)
{
    FigureScene s;
    QEFigure* figure = s.NewFigure("Rights", 1);
    std::vector<GeomPtr> meshes;
    auto box = [&](float sign, float y) {
        // For the sign -1 the near side is -0.2 and the far side -0.4, so min and max put the
        // corners back into rising order for MakeBox. The returned pointer survives growth of the
        // vector, because that moves the owners and not the meshes.
        const float near = sign * 0.2f, far = sign * 0.4f;
        meshes.emplace_back(MakeBox({std::min(near, far), y, 0}, {std::max(near, far), y + 0.05f, 0.05f}));
        return meshes.back().get();
    };
    QEActor3D* first = ShowMesh(s.Root(figure, "rA", {0, 0, 0}, {0, 0, 0}), box(-1, 0));
    QEActor3D* rB = ShowMesh(s.Part("rB", first, {0, 0, 0}, {0, 0, 0}), box(-1, 0.1f));
    ShowMesh(s.Part("rC", first, {0, 0, 0}, {0, 0, 0}), box(-1, 0.2f));
    QEActor3D* lA = ShowMesh(s.Part("lA", first, {0, 0, 0}, {0, 0, 0}), box(1, 0));
    ShowMesh(s.Part("lB", first, {0, 0, 0}, {0, 0, 0}), box(1, 0.1f));
    ShowMesh(s.Part("lC", first, {0, 0, 0}, {0, 0, 0}), box(1, 0.2f));
    // The list order is what this test is about: the three right-hand actors come before the three
    // left-hand ones.
    ASSERT_EQ(figure->mActorList.Count(), 6);
    Sculpt(lA, {{0, {0.1f, 0, 0}}});
    QETargetParm* toA = Sculpt(first, {});
    QEMorphCreationModeData& r = Brush();
    // The boxes are exact mirror images, yet left to right finds no axis while right to left does.
    // The axis is thus judged from the actors at the front of the list, and they must lie on the
    // source side.
    EXPECT_EQ(r.ActorMirrorTypeFromFigureMirrorType(figure, Mirror::kMirrorFigureLeftToRight), -1);
    Flags f;
    r.MirrorFigureMorphs(figure, Mirror::kMirrorFigureLeftToRight, f.notDone, f.unmatched, f.ambiguous);
    EXPECT_TRUE(f.notDone) << "nothing was mirrored";
    EXPECT_EQ(toA->DeltaCount(), 0);
    // Right to left finds its symmetry in the first actor.
    EXPECT_EQ(r.ActorMirrorTypeFromFigureMirrorType(figure, Mirror::kMirrorFigureRightToLeft), 3);
    (void)rB;
}

// The shipped test figure's chest (a box on x from -0.1 to 0.1): brushed on its x > 0 side,
// mirrored within itself, written as OBJ at value 1 and read back by assimp.
TEST_F(MirrorTest, TheTestFiguresChestBrushedOnOneSideIsSymmetricAfterMirroring)
{
    const std::string content =
        std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string() +
        "/Runtime/libraries/character/TestFigure.wf2";
    // The shipped content and the outside tool are optional on a machine, so a missing one skips
    // the test instead of failing it.
    if (!std::filesystem::exists(content))
        GTEST_SKIP() << "no shipped content at " << content;
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    // The guards remember the present flag values, so they have to be made before the assignments
    // below.
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    gIOFlags = kIOStandard;
    gIOFlags2 = 0;
    QEGeomHandler* savedHandler = gGeomHandler;
    TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string obj = folder / "chest.obj";
    {
        // The cache is declared before the scene, so the scene and its actors are destroyed first,
        // while the handler they work with still exists.
        QEGeomHandler cache;
        gGeomHandler = &cache;
        FigureScene s;
        ASSERT_EQ(s.scene.ReadScript(":Runtime:libraries:character:TestFigure.wf2", 1, nullptr, 1, 0, 1), 0);
        // These lists count from 1, so this is the first figure.
        QEFigure* figure = s.scene.mFigureList.NthItem(1);
        ASSERT_NE(figure, nullptr);
        QEActor3D* chest = figure->FindBodyPartByInternalName("chest");
        // The edge list is needed as well as the mesh, since the pairing tolerance comes from
        // neighbours along edges.
        ASSERT_TRUE(chest != nullptr && chest->mGeom != nullptr && chest->mEdgeList != nullptr);
        figure->mRootActor->ApplyParms();
        chest->SetChanged(true);

        QEMorphCreationModeData& r = Brush();
        QETargetParm* morph = CreateTargetParmForMorphCreation(chest);
        ASSERT_NE(morph, nullptr);
        // The brush centred beside the x > 0 face reaches that face's four corners only.
        r.SetMagicAndClosestVert(chest, VERTEX{0.1f, 0.65f, 0.0f}, -1);
        // The box is 0.2 wide, so from a centre on the face x = 0.1 the opposite corners lie at
        // 0.2 or more and get no strength.
        r.SetRadius(0.2f);
        r.falloff = 2;
        BArray<QEMorphCreationModeVertData> brushed;
        r.GetAffectedVerts(brushed);
        ASSERT_EQ(brushed.Count(), chest->mGeom->numbVerts);
        int touched = 0;
        for (int32_t i = 0; i < brushed.Count(); ++i) {
            // The list has one entry per mesh vertex, and a negative vertex number marks those out
            // of the brush's reach.
            if (brushed[i].vertex < 0)
                continue;
            ASSERT_GT(chest->mGeom->verts[brushed[i].vertex].x, 0.0f);
            const VERTEX d = {0.03f * brushed[i].strength, 0.01f * brushed[i].strength, 0.0f};
            morph->AddDelta(brushed[i].vertex, &d, true);
            ++touched;
        }
        ASSERT_EQ(touched, 4);

        Flags f;
        r.MirrorActorMorph(chest, Mirror::kMirrorXPositive, f.notDone, f.unmatched, f.ambiguous);
        EXPECT_FALSE(f.notDone);
        EXPECT_FALSE(f.unmatched);
        EXPECT_FALSE(f.ambiguous);
        // Four brushed corners and their four images; no corner is its own image, as the box has
        // none at x = 0.
        EXPECT_EQ(morph->DeltaCount(), 8);

        // The deltas are applied to a clone, so the chest's own mesh keeps its rest shape.
        GeomPtr shaped(GEOM_Clone(chest->mGeom));
        ASSERT_NE(shaped, nullptr);
        ASSERT_EQ(morph->GetValue(), 1.0f);
        morph->DoVertMunge(shaped->verts, shaped->numbVerts, nullptr);
        ASSERT_EQ(GEOM_WriteWavefrontObjFile(obj.c_str(), shaped.get()), 1);
    }
    gGeomHandler = savedHandler;

    // The -r option makes assimp import the file raw, without post-processing.
    const testtools::ToolResult info = testtools::RunTool({"assimp", "info", obj, "-r"}, 30);
    ASSERT_EQ(info.status, 0) << info.out;
    float lo[3], hi[3];
    const size_t min = info.out.find("Minimum point"), max = info.out.find("Maximum point");
    ASSERT_TRUE(min != std::string::npos && max != std::string::npos) << info.out;
    // The positions were compared with npos first, as they serve as offsets into the text here.
    // The result 3 means that all three numbers were read.
    ASSERT_EQ(std::sscanf(info.out.c_str() + min, "Minimum point (%f %f %f)", &lo[0], &lo[1], &lo[2]), 3);
    ASSERT_EQ(std::sscanf(info.out.c_str() + max, "Maximum point (%f %f %f)", &hi[0], &hi[1], &hi[2]), 3);
    // An unmorphed box would pass the symmetry check below too, so this first proves that the
    // brush had an effect.
    EXPECT_GT(hi[0], 0.1f + 1e-3f) << "the brushed side moved out";
    EXPECT_NEAR(lo[0], -hi[0], 1e-4) << info.out;
}

}  // namespace
