// The hair routines of the spring solver against hand-worked values: the length pass, the bend
// limit, pushing hair out of a body's face, the weight blend, force fields, gravity and damping of
// a free vertex, the edge matrices of pinned roots and the rest bend angles.
#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEHairCollide.h"
#include "QEngine/QEHairDynamicsSim.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace qehairforces_test {

namespace {

struct EdgeListDeleter {
    void operator()(EDGELIST* e) const { EDGE_FreeEdgeList(e); }
};

// One strand through the given points, its solver initialised and its rest state captured.
struct Strand {
    // Sets the solver up in the order it needs: mesh, edge list, Initialize, then one
    // SpringSimulateGroup call to capture the rest state from the given points. The driven
    // positions are pointed at the strand's own array, so without further changes the hair is
    // driven to where it rests.
    explicit Strand(const std::vector<VERTEX>& points)
    {
        std::vector<int32_t> line;
        for (size_t i = 0; i < points.size(); ++i)
            line.push_back(static_cast<int32_t>(i));
        geom.reset(MakeMeshFromLists(points, {line}, kElemLine));
        edges.reset(EDGE_BuildEdgeList(geom.get()));
        positions = points;
        solver.Initialize(geom.get(), positions.data(), edges.get(), static_cast<int32_t>(points.size()));
        d = solver.Data();
        solver.SpringSimulateGroup(d, positions.data(), static_cast<int32_t>(points.size()));
        // A raw pointer into the vector: positions must not be resized while the solver data is in
        // use.
        d->drivenPositions = positions.data();
        velocities.assign(points.size(), VERTEX{0, 0, 0});
        accumulators.assign(points.size(), VERTEX{0, 0, 0});
    }
    int32_t N() const { return static_cast<int32_t>(positions.size()); }
    GeomPtr geom;
    std::unique_ptr<EDGELIST, EdgeListDeleter> edges;
    std::vector<VERTEX> positions;
    std::vector<VERTEX> velocities, accumulators;
    // Declared after the mesh, the edge list and the positions it was given, so it is destroyed
    // before them.
    QEDynamicsSolver solver;
    // Points into solver and is not owned here.
    QEVertDynamicsData* d = nullptr;
};

std::vector<VERTEX> AlongX(int m, float step = 0.1f)
{
    std::vector<VERTEX> p;
    for (int i = 0; i < m; ++i)
        p.push_back({step * i, 0.0f, 0.0f});
    return p;
}

float Distance(const VERTEX& a, const VERTEX& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Compares bytes rather than values, so even a last-digit rounding or a changed sign of zero
// counts as a difference. It is used where a routine must not touch the data at all.
bool SameBits(const std::vector<VERTEX>& a, const std::vector<VERTEX>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VERTEX)) == 0;
}

// The scene that the force routine asks for force fields.
struct CurrentScene {
    CurrentScene() : saved(QEScene::msCurrentScene) { QEScene::msCurrentScene = &scene; }
    // The destructor body runs before the members are destroyed, so the global pointer leaves this
    // scene while the scene still exists.
    ~CurrentScene() { QEScene::msCurrentScene = saved; }
    QEScene scene{nullptr, nullptr};
    QEScene* saved;
};

}  // namespace

TEST(HairForces, OneLengthPassRestoresEverySegmentAndMovesOnlyTheTips)
{
    Strand s(AlongX(5));
    // Lengths on and collisions off, so that the length pass is what moves the hair here.
    s.d->keepLengths = true;
    s.d->collisionsOn = false;
    std::vector<VERTEX> y = s.positions;
    // The last segment stretched to twice its length.
    y[4] = {0.5f, 0.0f, 0.0f};
    QEDoHairConstraints(s.positions.data(), y.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d,
                        0.5f, false);
    EXPECT_NEAR(y[4].x, 0.4f, 1e-6);
    // The tip moves by 0.4 - 0.5 = -0.1, and half of that, -0.05, goes into its velocity.
    EXPECT_NEAR(s.velocities[4].x, (0.4f - 0.5f) * 0.5f, 1e-6) << "the correction times the fraction";
    EXPECT_EQ(s.velocities[3].x, 0.0f);

    // A middle vertex pulled out sideways: the pass walks outwards and every length comes back.
    y = s.positions;
    // The order of the walk matters. Vertex 2 is first brought to 0.1 from vertex 1, to about
    // (0.155, 0.083); vertex 3 is then placed against that new position, and so on to the tip.
    // Going inwards instead, each move would spoil the length just restored.
    y[2] = {0.2f, 0.15f, 0.0f};
    y[3] = {0.3f, 0.3f, 0.0f};
    QEDoHairConstraints(s.positions.data(), y.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d,
                        1.0f, false);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(Distance(y[i], y[i - 1]), 0.1f, 1e-6) << i;
    EXPECT_EQ(y[0].x, 0.0f);
    EXPECT_EQ(y[1].x, 0.1f) << "the pinned root pair stays";
}

TEST(HairForces, WithCollisionsAndLengthsOffOnlyTheBendLimitActs)
{
    Strand s(AlongX(5));
    s.d->keepLengths = false;
    s.d->collisionsOn = false;
    std::vector<VERTEX> bent = s.positions;
    // The last segment keeps its rest length of 0.1 and changes direction only, from x to y, so
    // the bend is all there is to correct.
    bent[4] = {0.3f, 0.1f, 0.0f};  // the tip turned a quarter against its predecessor
    // maxRotLenDelta 2 switches the bend limit off: nothing moves.
    s.d->maxRotLenDelta = 2.0f;
    // 2 cannot be exceeded by a segment of rest length: folded straight back, its end is two rest
    // lengths from where it would lie unbent.
    std::vector<VERTEX> y = bent;
    const std::vector<VERTEX> v0 = s.velocities;
    QEDoHairConstraints5(s.positions.data(), y.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d,
                         0.5f, false);
    EXPECT_TRUE(SameBits(y, bent));
    EXPECT_TRUE(SameBits(s.velocities, v0));

    // 0.32: the tip may leave the carried-over direction by 0.32 rest lengths.
    s.d->maxRotLenDelta = 0.32f;
    // Identity matrices carry the rest direction over unturned, so the tip's target is its
    // predecessor plus 0.1 along x.
    for (QEEdgeMatrix& m : s.d->edgeMatrices)
        MAT_Identity(m.m);
    y = bent;
    QEDoHairConstraints5(s.positions.data(), y.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d,
                         0.5f, false);
    // Target (0.4, 0, 0); deviation (-0.1, 0.1, 0) cut to length 0.032.
    const float k = 0.032f / std::sqrt(0.02f);
    // The deviation is 0.1414 long and is scaled by 0.032 / 0.1414 = 0.226, which puts the tip at
    // about (0.377, 0.023). Its segment is then shorter than 0.1, and stays so because the length
    // pass is off.
    EXPECT_NEAR(y[4].x, 0.4f - 0.1f * k, 1e-5);
    EXPECT_NEAR(y[4].y, 0.1f * k, 1e-5);
    EXPECT_NEAR(y[4].z, 0.0f, 1e-6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(y[i].x, s.positions[i].x) << i;
    EXPECT_TRUE(SameBits(s.velocities, v0)) << "the bend limit leaves velocities alone";
    // A tip bent less than the limit stays.
    y = s.positions;
    // The deviation is 0.02, below the limit of 0.032, so the tip must come back exactly as given.
    y[4] = {0.4f, 0.02f, 0.0f};
    // Set again so that this call does not depend on what the one before left in the matrices.
    for (QEEdgeMatrix& m : s.d->edgeMatrices)
        MAT_Identity(m.m);
    QEDoHairConstraints5(s.positions.data(), y.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d,
                         0.5f, false);
    EXPECT_EQ(y[4].y, 0.02f);
}

TEST(HairForces, HairInsideABodyFaceIsPushedOutAlongItsNormal)
{
    // A unit cube at the origin; the hair's last segment crosses its face x = 1 from 0.002 in
    // front to 0.01 behind.
    GeomPtr cube(MakeBox(VERTEX{0, 0, 0}, VERTEX{1, 1, 1}));
    QEActor3D body(QESceneObject::kBodyPartID, nullptr, nullptr);
    body.mGeom = body.mTrackingGeom = cube.get();
    ASSERT_TRUE(body.InitDList());
    body.SetChanged(true);
    const std::vector<VERTEX> points = {
        {3.0f, 0.3f, 0.6f}, {2.0f, 0.3f, 0.6f}, {1.002f, 0.3f, 0.6f}, {0.99f, 0.3f, 0.6f}};
    GeomPtr hairGeom(MakeMeshFromLists(points, {{0, 1, 2, 3}}, kElemLine));
    QEHairProp prop(QEHairProp::kID, nullptr, nullptr);
    prop.mGeom = prop.mTrackingGeom = hairGeom.get();
    ASSERT_TRUE(prop.InitDList());
    for (size_t i = 0; i < points.size(); ++i)
        prop.mEdgeList->workVerts[i] = points[i];
    // Prop and body must be registered with the collider before the solver uses it, and the prop
    // first, since a body is added to a registered prop.
    QEHairCollide collider(nullptr, 1, false);
    ASSERT_EQ(collider.AddHairActor(&prop), 1);
    ASSERT_EQ(collider.AddBodyActor(&prop, &body), 0);

    std::vector<VERTEX> positions = points;
    QEDynamicsSolver solver;
    // The solver works on the prop's own edge list, so solver and collider number the hair's
    // segments alike.
    solver.Initialize(hairGeom.get(), positions.data(), prop.mEdgeList, 4);
    QEVertDynamicsData* d = solver.Data();
    solver.SpringSimulateGroup(d, positions.data(), 4);
    d->drivenPositions = positions.data();
    d->hairProp = &prop;
    d->collide = &collider;
    d->collisionsOn = true;
    // With the length pass off and the bend limit out of reach, the push out of the face is the
    // only thing that can move a vertex.
    d->keepLengths = false;
    d->maxRotLenDelta = 2.0f;
    std::vector<VERTEX> y = points, v(4, VERTEX{0, 0, 0}), a(4, VERTEX{0, 0, 0});
    QEDoHairConstraints5(positions.data(), y.data(), v.data(), a.data(), 4, d, 0.5f, false);
    EXPECT_NEAR(y[2].x, 1.0f + 0.002f + 0.00525f, 1e-5) << "pushed by 0.005 x 1.05";
    // Vertex 3 lies 0.01 behind the face and moves by 0.0105, to 1.0005. The extra twentieth
    // carries it past the face instead of leaving it exactly on it, where the next test might
    // still count a crossing.
    EXPECT_NEAR(y[3].x, 1.0005f, 1e-5) << "pushed by 0.01 x 1.05";
    // As in the length pass, the shift times the fraction goes into the velocity: 0.00525 x 0.5 =
    // 0.002625 here and 0.0105 x 0.5 = 0.00525 for the tip.
    EXPECT_NEAR(v[2].x, 0.00525f * 0.5f, 1e-6);
    EXPECT_NEAR(v[3].x, 0.0105f * 0.5f, 1e-6);
    for (int i = 0; i < 4; ++i) {
        // The face's normal runs along x, so y and z must not change by even a rounding step.
        EXPECT_EQ(y[i].y, 0.3f) << i;
        EXPECT_EQ(y[i].z, 0.6f) << i;
    }
    // Vertices 0 and 1 are the pinned root pair and lie well outside the cube.
    EXPECT_EQ(y[1].x, 2.0f);
    EXPECT_EQ(QEHairCollisionCount(), 0) << "the last pass found the hair outside";
    // The call may use the prop's work positions for its collision passes, but the caller must
    // find them as they were.
    EXPECT_EQ(prop.mEdgeList->workVerts[3].x, 0.99f) << "the prop's positions are put back";
}

TEST(HairForces, AFreeVertexFallsDampedAndWeightZeroFollowsTheDrivenPosition)
{
    Strand s(AlongX(4));
    QEVertDynamicsData& d = *s.d;
    // Springs and self force are off and the weights are 1, which leaves damping and gravity as
    // the forces on the tip.
    d.springK = 0.0f;
    d.springDamping = 0.0f;
    d.selfForce = 0.0f;
    d.damping = 0.05f;
    d.gravity = -0.0003f;
    std::fill(d.weights.begin(), d.weights.end(), 1.0f);
    s.velocities[3] = {0.01f, 0.02f, -0.03f};
    s.accumulators[3] = {1.0f, 2.0f, 3.0f};
    std::vector<VERTEX> x = s.positions;
    QECalcHairForces(x.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d);
    EXPECT_FLOAT_EQ(s.velocities[3].x, 0.01f * 0.95f);
    // Damping acts on the old velocity and gravity is added undamped: 0.02 x 0.95 - 0.0003 =
    // 0.0187.
    EXPECT_FLOAT_EQ(s.velocities[3].y, 0.02f * 0.95f - 0.0003f);
    EXPECT_FLOAT_EQ(s.velocities[3].z, -0.03f * 0.95f);
    // The accumulator keeps a tenth of its value from one call to the next: 2 becomes 0.2.
    EXPECT_FLOAT_EQ(s.accumulators[3].y, 0.2f);
    // Pinned vertices take the step to their driven position.
    std::vector<VERTEX> driven = s.positions;
    // Vertex 0 is pinned, so its weight of 1 does not count: it gets the whole step of 0.5 as
    // velocity and its accumulator is cleared.
    driven[0] = {0.0f, 0.5f, 0.0f};
    d.drivenPositions = driven.data();
    QECalcHairForces(x.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d);
    EXPECT_EQ(s.velocities[0].y, 0.5f);
    EXPECT_EQ(s.accumulators[0].x, 0.0f);

    // Weight 0: whatever the springs and the pull, the velocity is the step onto the driven
    // position.
    d.springK = 2.0f;
    d.springDamping = 0.95f;
    d.selfForce = 0.3f;
    std::fill(d.weights.begin(), d.weights.end(), 0.0f);
    // The solver data points at this vector's storage, so it has to keep its four elements.
    driven = {{0, 0, 0}, {0.1f, 0, 0}, {0.25f, 0.1f, 0}, {0.3f, -0.2f, 0.05f}};
    x = {{0, 0, 0}, {0.1f, 0, 0}, {0.2f, 0.05f, 0.01f}, {0.33f, 0.01f, 0}};
    QECalcHairForces(x.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d);
    for (int i = 2; i < 4; ++i) {
        // For vertex 2 the step is (0.25, 0.1, 0) - (0.2, 0.05, 0.01) = (0.05, 0.05, -0.01).
        // Strong springs are left on to show that weight 0 removes their share completely.
        EXPECT_FLOAT_EQ(s.velocities[i].x, driven[i].x - x[i].x) << i;
        EXPECT_FLOAT_EQ(s.velocities[i].y, driven[i].y - x[i].y) << i;
        EXPECT_FLOAT_EQ(s.velocities[i].z, driven[i].z - x[i].z) << i;
        EXPECT_EQ(s.accumulators[i].x, 0.0f) << i;
    }
}

TEST(HairForces, ForceFieldsAddAThousandthOfTheirForceAndNoFieldsNothing)
{
    CurrentScene current;
    // Gives every run the same start: equal velocities and a tip lifted by 0.05, so that the
    // springs have something to do. Velocities and accumulators change in the strand itself, which
    // is why each run gets a new one.
    auto run = [](Strand& s) {
        std::fill(s.velocities.begin(), s.velocities.end(), VERTEX{0.01f, 0.0f, 0.0f});
        std::vector<VERTEX> x = s.positions;
        x[3].y += 0.05f;
        QECalcHairForces(x.data(), s.velocities.data(), s.accumulators.data(), s.N(), s.d);
        return s.velocities;
    };
    Strand a(AlongX(4)), b(AlongX(4));
    const std::vector<VERTEX> withEmptyManager = run(a);
    // No current scene at all must be accepted and give the same bits as a scene whose manager
    // holds no fields.
    QEScene::msCurrentScene = nullptr;
    const std::vector<VERTEX> withoutScene = run(b);
    EXPECT_TRUE(SameBits(withEmptyManager, withoutScene));

    QEScene::msCurrentScene = &current.scene;
    QEUniformField wind;
    wind.mDirection = {0.0f, 0.0f, 1.0f};
    wind.mMagnitude = 2.0f;
    ASSERT_TRUE(current.scene.mForceFieldManager->AddForceField(&wind));
    Strand c(AlongX(4));
    c.d->springK = 0.0f;
    c.d->springDamping = 0.0f;
    c.d->selfForce = 0.0f;
    std::fill(c.d->weights.begin(), c.d->weights.end(), 1.0f);
    const std::vector<VERTEX> windy = run(c);
    // The field adds 2 x 0.001 = 0.002 along z before damping, so its share is damped, unlike that
    // of gravity.
    EXPECT_FLOAT_EQ(windy[3].z, 0.002f * (1.0f - c.d->damping));
    // The manager was handed the address of a local that is destroyed before the scene, so it is
    // taken out first.
    current.scene.mForceFieldManager->RemoveForceField(&wind);
}

TEST(HairForces, PinnedRootsFollowTheProp)
{
    Strand s(AlongX(4));
    QEActor3D prop(QESceneObject::kPropID, nullptr, nullptr);
    float start[4][4], inverse[4][4];
    MAT_Translate(0.5f, 0.0f, 0.0f, start);
    MAT_Inverse(4, start, inverse);
    s.d->hairProp = &prop;
    // Takes the matrix already inverted, not the starting matrix itself.
    s.d->SetOriginalMatrix(inverse);
    float turn[4][4];
    MAT_Rotate('y', 0.3f, turn);
    MAT_ConcatTranPost(turn, 1.0f, 2.0f, 3.0f, prop.mWorldMatrix);
    // Reads the prop's current world matrix, so the prop has to be moved before this call.
    UpdateHairMatrices(s.d);
    // The root edge's matrix is the prop's motion since set-up: start^-1 · now.
    const VERTEX p = {0.5f, 0.2f, -0.1f};
    VERTEX local, expected, got;
    // The expected point is made in two steps: back by 0.5 to (0, 0.2, -0.1) in the prop's space,
    // then out through its new matrix. The root edge's matrix has to do both at once.
    MAT_VertTransform(&p, &local, 1, inverse);
    MAT_VertTransform(&local, &expected, 1, prop.mWorldMatrix);
    MAT_VertTransform(&p, &got, 1, s.d->edgeMatrices[0].m);
    EXPECT_NEAR(got.x, expected.x, 1e-5);
    EXPECT_NEAR(got.y, expected.y, 1e-5);
    EXPECT_NEAR(got.z, expected.z, 1e-5);
}

TEST(HairForces, RestAnglesAreTheBendsBetweenSuccessiveSegments)
{
    // The segments run along x, along x again, along y and then diagonally, which makes bends of
    // 0, 90 and 45 degrees.
    Strand s({{0, 0, 0}, {0.1f, 0, 0}, {0.2f, 0, 0}, {0.2f, 0.1f, 0}, {0.3f, 0.2f, 0}});
    InitEdgeAngles(s.d);
    // One angle for each of the four segments, stored with the outer segment of a pair. The first
    // has no segment before it and gets 0.
    ASSERT_EQ(s.d->restAngles.size(), 4u);
    EXPECT_EQ(s.d->restAngles[0], 0.0f) << "both ends pinned";
    EXPECT_NEAR(s.d->restAngles[1], 0.0f, 1e-3) << "straight on";
    EXPECT_NEAR(s.d->restAngles[2], M_PI / 2, 1e-5);
    EXPECT_NEAR(s.d->restAngles[3], M_PI / 4, 1e-5);
}

}  // namespace qehairforces_test
