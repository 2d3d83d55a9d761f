// Physics groups: the switch and its keys, the world's sub-steps and rebuilds, vector layers' bodies
// (fixtures, categories, start velocity, pivot, respawn, nudge), force fields, baked playback and
// the body drawing.
#include "lib_quro/grouplayer.h"

#include "lib_quro/groupcontactlistener.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_box2d.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "tests/lib_quro/render_test_util.h"

#include <box2d/box2d.h>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Tests build shapes in document units and read bodies in physics units, so expected places are
// multiplied by this and velocities too: a centre at y 2.5 is a body at 12.5.
constexpr float kScale = 5.0f;  // physics units per document unit
const rgb_color kGrey{128, 128, 128, 255};

// Records every frame it is set to.
class FrameSpy : public QuroLayer {
public:
    int LayerType() const override { return LT_NOTE; }
    void SetCurFrame(int frame) override
    {
        // Repeats are kept and the order is that of the calls, so a test can tell a frame set
        // twice from one set once.
        frames.push_back(frame);
        QuroLayer::SetCurFrame(frame);
    }
    std::vector<int> frames;
};

// Each test starts with a new document holding one group whose physics is still off. Layers are
// added and their options set first, then EnablePhysics keys the switch, and the world and bodies
// appear once the document is set to a frame where it is on.
struct PhysicsFixture : ::testing::Test {
    void SetUp() override
    {
        group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        doc.AddLayer(group, true);
    }

    // A vector layer in `parent` holding one filled rectangle.
    MeshLayer* AddBox(GroupLayer* parent, float x0, float y0, float x1, float y1, bool isStatic = false)
    {
        auto* layer = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
        rendertest::AddSquare(layer, x0, y0, x1, y1, kGrey);
        M_Curve* curve = layer->Mesh()->GetCurve(0);
        // Key 0 of every corner's curvature is overwritten, so the outline is an exact rectangle.
        // The tests that count two triangles, or work out mass from width times height, depend on
        // this.
        for (int i = 0; i < curve->GetNumPoints(); i++)
            curve->GetCurvature(i)->SetValue(0, 0.0f);  // sharp corners: straight sides
        layer->PhysicsOptions()->fStaticBody = isStatic;
        parent->AddLayer(layer, true);
        return layer;
    }

    GroupLayer* AddNestedGroup(GroupLayer* parent)
    {
        auto* nested = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        parent->AddLayer(nested, true);
        return nested;
    }

    // Sets each frame from first to last, both included, one by one. A test that has already
    // played part of the way passes the next frame as `first`, as in PlayTo(4) then PlayTo(7, 5),
    // so that nothing is replayed.
    void PlayTo(int last, int first = 1)
    {
        for (int f = first; f <= last; f++)
            doc.SetCurFrame(f);
    }

    // The result is in physics units and, for these boxes, is the centre of the shape. The body is
    // not checked for null, so call this only while the group has a world and the layer a body in
    // it.
    static b2Vec2 Position(QuroLayer* layer) { return layer->PhysicsBody()->GetPosition(); }

    QuroDoc doc;
    GroupLayer* group = nullptr;
};

// Shoelace sum over the edges, with the modulo closing the last edge back to the first corner. The
// sign carries the winding: (0,0), (5,0), (5,5) gives 12.5, and the same corners in reverse order
// give -12.5, so a positive area also proves counter-clockwise order.
double Area(const b2PolygonShape& p)
{
    double a = 0.0;
    for (int i = 0; i < p.m_count; i++) {
        const b2Vec2 u = p.m_vertices[i], v = p.m_vertices[(i + 1) % p.m_count];
        a += 0.5 * (double(u.x) * v.y - double(v.x) * u.y);
    }
    return a;
}

// ---------------------------------------------------------------------------------------------------
// The switch
// ---------------------------------------------------------------------------------------------------

TEST_F(PhysicsFixture, KeyingTheStateItAlreadyHasAddsNoKey)
{
    // Counted before the first call because a new group's switch may already hold keys; only the
    // difference matters.
    const int before = group->fEnablePhysics.CountKeys();
    group->EnablePhysics(5, true);
    EXPECT_EQ(group->fEnablePhysics.CountKeys(), before + 1);
    group->EnablePhysics(9, true);
    EXPECT_EQ(group->fEnablePhysics.CountKeys(), before + 1);
    EXPECT_FALSE(group->fEnablePhysics.HasKey(9));
    EXPECT_TRUE(group->IsPhysicsEnabled(9));
    EXPECT_FALSE(group->IsPhysicsEnabled(4));
    // Frame -1 is not treated as a frame ahead of the key: frame 4 is still off, yet -1 answers
    // true once the switch has been keyed on.
    EXPECT_TRUE(group->IsPhysicsEnabled(-1));
}

// The frame asked about and the key frame expected for it.
struct RecentKeyCase {
    int frame;
    int key;
};

class MostRecentKey : public PhysicsFixture, public ::testing::WithParamInterface<RecentKeyCase> {};

TEST_P(MostRecentKey, IsTheLastSwitchKeyAtOrBefore)
{
    group->EnablePhysics(1, true);
    group->EnablePhysics(3, false);
    group->EnablePhysics(4, true);
    EXPECT_TRUE(group->MultiplePhysicsKeys());
    // Off keys count as well as on keys: frame 3 answers 3 although that key switches physics off.
    // Frame 2 falls back to 1, and frame 50, past the last key, answers 4.
    EXPECT_EQ(group->MostRecentPhysicsKeyframe(GetParam().frame), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Keys, MostRecentKey,
                         ::testing::Values(RecentKeyCase{1, 1}, RecentKeyCase{2, 1}, RecentKeyCase{3, 3},
                                           RecentKeyCase{4, 4}, RecentKeyCase{50, 4}));

TEST_F(PhysicsFixture, WorldExistsOnlyWhileTheSwitchIsOn)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    group->EnablePhysics(20, true);
    group->EnablePhysics(40, false);
    doc.SetCurFrame(10);
    EXPECT_EQ(group->PhysicsWorld(), nullptr);
    EXPECT_EQ(box->PhysicsBody(), nullptr);
    // Frame 20 itself is never requested, so the world has to appear on a jump that lands past the
    // on key, not just when playback touches it.
    doc.SetCurFrame(25);
    ASSERT_NE(group->PhysicsWorld(), nullptr);
    EXPECT_NE(box->PhysicsBody(), nullptr);
    doc.SetCurFrame(45);
    EXPECT_EQ(group->PhysicsWorld(), nullptr);
    EXPECT_EQ(box->PhysicsBody(), nullptr);
}

TEST_F(PhysicsFixture, SwitchingOffAtTheCurrentFrameDropsTheWorld)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    group->EnablePhysics(1, true);
    PlayTo(3);
    ASSERT_NE(group->PhysicsWorld(), nullptr);
    // Frame 3 is the current frame, so the change must act at once, with no further SetCurFrame.
    // The layer's body pointer has to go with the world, since the body dies with it.
    group->EnablePhysics(3, false);
    EXPECT_EQ(group->PhysicsWorld(), nullptr);
    EXPECT_EQ(box->PhysicsBody(), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Stepping
// ---------------------------------------------------------------------------------------------------

struct FallCase {
    float fps;
    int subSteps;
};

class FirstFrameFall : public PhysicsFixture, public ::testing::WithParamInterface<FallCase> {};

// n sub-steps of T/n from rest (velocity first, then position) fall g T^2 (n + 1) / (2n).
TEST_P(FirstFrameFall, MatchesTheSubSteps)
{
    doc.SetFps(GetParam().fps);
    MeshLayer* box = AddBox(group, -0.5f, 2.0f, 0.5f, 3.0f);
    group->EnablePhysics(1, true);
    doc.SetCurFrame(1);
    ASSERT_NE(box->PhysicsBody(), nullptr);
    const double T = 1.0 / GetParam().fps;
    const double n = GetParam().subSteps;
    // Gravity is 50 physics units per second squared, or 10 document units. At 24 fps with 16
    // sub-steps the fall is 50 / 576 x 17 / 32 = 0.0461; with 8 it would be 0.0488, far outside
    // the tolerance of 1e-4. The position is what reveals the sub-step count, because the velocity
    // after the frame is the same for any count.
    const double fall = -50.0 * T * T * (n + 1) / (2 * n);
    EXPECT_NEAR(Position(box).x, 0.0, 1e-5);
    EXPECT_NEAR(Position(box).y, 2.5 * kScale + fall, 1e-4);
    EXPECT_NEAR(box->PhysicsBody()->GetLinearVelocity().y, -50.0 * T, 1e-3);

    // The layer follows: its matrix moves the box's centre by the fall in document units.
    RV_Matrix m;
    box->GetLayerTransform(1, &m, &doc);
    RV_Vector2 centre(0.0f, 2.5f);
    m.Transform(centre);
    EXPECT_NEAR(centre.y, 2.5 + fall / kScale, 1e-4);
    // The simulated movement is readable from the layer's own translation channel at that frame,
    // as an offset from where the layer was drawn and not as an absolute place.
    EXPECT_NEAR(box->fTranslation.GetValue(1).y, fall / kScale, 1e-4);
}

// 240, 241 and 239 fps sit around the limit: at 240 and above one sub-step is enough, while 239
// already needs two.
INSTANTIATE_TEST_SUITE_P(Rates, FirstFrameFall,
                         ::testing::Values(FallCase{24.0f, 16}, FallCase{30.0f, 8}, FallCase{12.0f, 32},
                                           FallCase{240.0f, 1}, FallCase{241.0f, 1}, FallCase{239.0f, 2}));

TEST_F(PhysicsFixture, AJumpForwardStepsEveryFrameBetween)
{
    auto* spy = new FrameSpy;
    group->AddLayer(spy, true);
    group->EnablePhysics(1, true);
    PlayTo(10);
    // Drops the frames recorded while playing up to 10, leaving just those that the jump causes.
    spy->frames.clear();
    doc.SetCurFrame(12);
    EXPECT_EQ(spy->frames, (std::vector<int>{11, 12}));
}

TEST_F(PhysicsFixture, GoingBackRebuildsAtTheMostRecentKey)
{
    auto* spy = new FrameSpy;
    group->AddLayer(spy, true);
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    group->EnablePhysics(1, true);
    group->EnablePhysics(3, false);
    group->EnablePhysics(4, true);
    PlayTo(10);
    const b2Body* old = box->PhysicsBody();
    ASSERT_NE(old, nullptr);
    spy->frames.clear();
    doc.SetCurFrame(5);
    // Built at 4 (the children set to it), then frames 4 and 5 stepped.
    EXPECT_EQ(spy->frames, (std::vector<int>{4, 4, 5}));
    ASSERT_NE(box->PhysicsBody(), nullptr);

    // The same frames played forward from the key give the same place.
    const b2Vec2 back = Position(box);
    // Frame 0 lies before the first key, so the replay starts with physics off. PlayTo(5) then
    // passes the off key at 3, and the world that reaches frame 5 starts from the on key at 4,
    // just as after the jump back.
    doc.SetCurFrame(0);
    PlayTo(5);
    EXPECT_FLOAT_EQ(Position(box).x, back.x);
    EXPECT_FLOAT_EQ(Position(box).y, back.y);
}

TEST_F(PhysicsFixture, ReplayingAFrameDoesNotStep)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    group->EnablePhysics(1, true);
    PlayTo(5);
    const b2Vec2 was = Position(box);
    doc.SetCurFrame(5);
    // Compared exactly: the box is in free fall, so even a single extra sub-step would change its
    // height.
    EXPECT_EQ(Position(box).y, was.y);
}

TEST_F(PhysicsFixture, BoxComesToRestOnAStaticFloor)
{
    MeshLayer* floor = AddBox(group, -3, -2, 3, -1.5f, true);
    MeshLayer* box = AddBox(group, -0.25f, 0, 0.25f, 0.5f);
    group->EnablePhysics(1, true);
    PlayTo(120);
    ASSERT_NE(floor->PhysicsBody(), nullptr);
    EXPECT_EQ(floor->PhysicsBody()->GetType(), b2_staticBody);
    // The floor's top is at -1.5 and half the box's height is 0.25, which puts the resting centre
    // at -1.25. The tolerance leaves room for the slight overlap Box2D allows at a contact.
    EXPECT_NEAR(Position(box).y / kScale, -1.25, 0.01);
    EXPECT_NEAR(Position(box).x / kScale, 0.0, 0.01);
    EXPECT_NEAR(box->PhysicsBody()->GetAngle(), 0.0, 0.01);
    EXPECT_NEAR(Position(floor).y / kScale, -1.75, 1e-6);
}

TEST_F(PhysicsFixture, NestedGroupsBodiesPassThroughTheDirectOnes)
{
    AddBox(group, -3, -2, 3, -1.5f, true);
    MeshLayer* lower = AddBox(group, -0.25f, 0, 0.25f, 0.5f);
    GroupLayer* nested = AddNestedGroup(group);
    MeshLayer* upper = AddBox(nested, -0.25f, 1, 0.25f, 1.5f);
    MeshLayer* beside = AddBox(nested, 1.0f, 1, 1.5f, 1.5f);
    group->EnablePhysics(1, true);
    PlayTo(150);
    // Layers directly in the group share category 1 and the nested group's layers share category
    // 2. Bodies of different categories ignore each other, but both meet the static floor.
    EXPECT_EQ(lower->CollisionCategory(), 1);
    EXPECT_EQ(upper->CollisionCategory(), 2);
    EXPECT_EQ(beside->CollisionCategory(), 2);
    // Both land on the floor: the upper one fell through the lower one.
    EXPECT_NEAR(Position(lower).y / kScale, -1.25, 0.01);
    // The same height and x as the lower box: the two overlap completely, which colliding bodies
    // could not do.
    EXPECT_NEAR(Position(upper).y / kScale, -1.25, 0.01);
    EXPECT_NEAR(Position(upper).x / kScale, 0.0, 0.01);
}

TEST_F(PhysicsFixture, BodiesOfTheSameCategoryCollide)
{
    AddBox(group, -3, -2, 3, -1.5f, true);
    MeshLayer* lower = AddBox(group, -0.25f, 0, 0.25f, 0.5f);
    MeshLayer* upper = AddBox(group, -0.25f, 1, 0.25f, 1.5f);
    group->EnablePhysics(1, true);
    PlayTo(150);
    EXPECT_NEAR(Position(lower).y / kScale, -1.25, 0.01);
    // The stack adds up from the floor: -1.5, plus 0.5 for the lower box, plus 0.25 to the upper
    // centre, gives -0.75. The tolerance is twice that of the lower box because two contacts lie
    // beneath.
    EXPECT_NEAR(Position(upper).y / kScale, -0.75, 0.02);
}

TEST_F(PhysicsFixture, NestedGroupWithItsOwnWorldIsLeftOut)
{
    GroupLayer* nested = AddNestedGroup(group);
    MeshLayer* inner = AddBox(nested, 0, 0, 1, 1);
    nested->PhysicsOptions()->fPhysicsEnabled = true;
    group->EnablePhysics(1, true);
    nested->EnablePhysics(1, true);
    nested->SetPhysicsGravity(RV_Vector2(0.0f, 0.0f));
    PlayTo(10);
    ASSERT_NE(nested->PhysicsWorld(), nullptr);
    ASSERT_NE(inner->PhysicsBody(), nullptr);
    // Both groups have physics on, and the inner box must belong to the nearer one. If the outer
    // group also took it in, its gravity would pull the box away from 0.5.
    EXPECT_EQ(inner->PhysicsBody()->GetWorld(), nested->PhysicsWorld()->World());
    EXPECT_NEAR(Position(inner).y / kScale, 0.5, 1e-5);  // no gravity in its own world
}

TEST_F(PhysicsFixture, LayersOutsideAnyPhysicsGroupGetNoBody)
{
    MeshLayer* loose = AddBox(group, 0, 0, 1, 1);
    PlayTo(5);
    EXPECT_EQ(loose->PhysicsBody(), nullptr);
    // The group's switch and the layer's own option must both be on. Here the group gets its world
    // at frame 6, and the layer's option alone keeps it without a body.
    loose->PhysicsOptions()->fPhysicsEnabled = false;
    group->EnablePhysics(6, true);
    doc.SetCurFrame(6);
    EXPECT_NE(group->PhysicsWorld(), nullptr);
    EXPECT_EQ(loose->PhysicsBody(), nullptr);
}

TEST_F(PhysicsFixture, RemovedChildForgetsItsBody)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    group->EnablePhysics(1, true);
    PlayTo(3);
    ASSERT_NE(box->PhysicsBody(), nullptr);
    group->RemoveLayer(box, false);
    // The layer was detached without being deleted, so the test now owns it and frees it at the
    // end.
    std::unique_ptr<QuroLayer> owned(box);
    EXPECT_EQ(box->PhysicsBody(), nullptr);
    // Stepping on after the removal checks that the world no longer reaches for the detached
    // layer.
    PlayTo(6, 4);
}

// ---------------------------------------------------------------------------------------------------
// Vector layers' bodies
// ---------------------------------------------------------------------------------------------------

TEST_F(PhysicsFixture, StaticSquareIsTwoCounterClockwiseTriangles)
{
    MeshLayer* box = AddBox(group, -0.5f, -0.5f, 0.5f, 0.5f, true);
    group->EnablePhysics(1, true);
    doc.SetCurFrame(1);
    b2Body* body = box->PhysicsBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_staticBody);
    EXPECT_EQ(body->GetMass(), 0.0f);
    int triangles = 0;
    double area = 0.0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        ASSERT_EQ(f->GetType(), b2Shape::e_polygon);
        const auto* p = static_cast<const b2PolygonShape*>(f->GetShape());
        EXPECT_EQ(p->m_count, 3);
        // Box2D expects counter-clockwise corners, and the signed area is positive only for that
        // order.
        EXPECT_GT(Area(*p), 0.0);
        area += Area(*p);
        EXPECT_EQ(f->GetFilterData().categoryBits, 1);
        EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
        EXPECT_FALSE(f->IsSensor());
        triangles++;
    }
    EXPECT_EQ(triangles, 2);
    // The 1 x 1 square is 5 x 5 in physics units, so the two triangles of 12.5 cover it with
    // neither gap nor overlap.
    EXPECT_NEAR(area, 25.0, 1e-4);
}

TEST_F(PhysicsFixture, DynamicFixturesCarryTheLayersMaterial)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 2);
    QuroPhysicsOptions* o = box->PhysicsOptions();
    o->fDensity = 2.0f;
    o->fFriction = 0.7f;
    o->fRestitution = 0.1f;
    group->EnablePhysics(1, true);
    doc.SetCurFrame(1);
    b2Body* body = box->PhysicsBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // The 1 x 2 box becomes 5 x 10 = 50 in area, and density 2 makes its mass 100.
    EXPECT_NEAR(body->GetMass(), 2.0 * 50.0, 1e-3);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        EXPECT_FLOAT_EQ(f->GetFriction(), 0.7f);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0.1f);
        EXPECT_EQ(f->GetFilterData().categoryBits, 2);  // category 1
        // Category 1 becomes bit 2, and the mask adds bit 1, which static fixtures carry: 2 | 1 =
        // 3. Box2D needs each fixture's mask to accept the other's category, so this body meets
        // static shapes and its own category and passes through the rest.
        EXPECT_EQ(f->GetFilterData().maskBits, 3);
    }
    EXPECT_EQ(body->GetUserData().pointer, reinterpret_cast<uintptr_t>(box));
}

TEST_F(PhysicsFixture, CurvedShapeSamplesIntoManyTriangles)
{
    MeshLayer* blob = AddBox(group, -0.5f, -0.5f, 0.5f, 0.5f);
    M_Curve* curve = blob->Mesh()->GetCurve(0);
    // Undoes the sharp corners AddBox made. It has to happen before the frame is set, because the
    // fixtures are cut from the outline when the body is built.
    for (int i = 0; i < curve->GetNumPoints(); i++)
        curve->GetCurvature(i)->SetValue(0, 0.3f);
    group->EnablePhysics(1, true);
    doc.SetCurFrame(1);
    int triangles = 0;
    for (b2Fixture* f = blob->PhysicsBody()->GetFixtureList(); f; f = f->GetNext())
        triangles++;
    EXPECT_GT(triangles, 2);
}

TEST_F(PhysicsFixture, HairThinShapeBuildsWithoutFailing)
{
    // In physics units the sliver is 0.0005 wide and the speck about 0.00005 on a side, both far
    // below Box2D's linear slop of 0.005. Corners that close count as one point there, so such
    // triangles cannot simply be handed over as polygons; the layers must still get bodies.
    MeshLayer* sliver = AddBox(group, 0, 0, 0.0001f, 1);
    MeshLayer* speck = AddBox(group, 2, 2, 2.00001f, 2.00001f);
    group->EnablePhysics(1, true);
    PlayTo(24);
    ASSERT_NE(sliver->PhysicsBody(), nullptr);
    ASSERT_NE(speck->PhysicsBody(), nullptr);
    // A body with no usable area or mass could turn its position into NaN, which would then spread
    // to the layer's matrix.
    EXPECT_TRUE(std::isfinite(Position(sliver).y));
}

// The layer's movement per frame, its own start velocity and the body velocity expected from the
// two.
struct VelocityCase {
    float dx;
    RV_Vector2 initial;
    b2Vec2 expected;
};

class StartVelocity : public PhysicsFixture, public ::testing::WithParamInterface<VelocityCase> {};

// The motion into the built frame, or the layer's own start velocity when it has one.
TEST_P(StartVelocity, IsTakenOver)
{
    group->SetPhysicsGravity(RV_Vector2(0.0f, 0.0f));
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    box->fTranslation.SetValue(1, RV_Vector3(0.0f, 0.0f, 0.0f));
    box->fTranslation.SetValue(2, RV_Vector3(GetParam().dx, 0.0f, 0.0f));
    box->PhysicsOptions()->fInitialVelocity = GetParam().initial;
    // Switched on at 3 so that two keyed frames come before it; the step from frame 1 to frame 2
    // is the motion the body inherits.
    group->EnablePhysics(3, true);
    PlayTo(3);
    ASSERT_NE(box->PhysicsBody(), nullptr);
    const b2Vec2 v = box->PhysicsBody()->GetLinearVelocity();
    EXPECT_NEAR(v.x, GetParam().expected.x, 1e-3);
    EXPECT_NEAR(v.y, GetParam().expected.y, 1e-3);
    // Built at frame 2: the spawn place is where the layer was then.
    EXPECT_NEAR(box->SpawnPosition().x, (0.5f + GetParam().dx) * kScale, 1e-4);
}

// A movement of 0.1 per frame at 24 fps is 2.4 document units a second, or 12 in physics units. A
// start velocity of (1, 0) replaces that motion and gives 5, not 17; a zero one means the layer
// has none of its own.
INSTANTIATE_TEST_SUITE_P(Motion, StartVelocity,
                         ::testing::Values(VelocityCase{0.1f, RV_Vector2(0, 0), b2Vec2(12, 0)},
                                           VelocityCase{0.0f, RV_Vector2(0, 0), b2Vec2(0, 0)},
                                           VelocityCase{0.1f, RV_Vector2(1, 0), b2Vec2(5, 0)},
                                           VelocityCase{0.0f, RV_Vector2(0, -2), b2Vec2(0, -10)}));

TEST_F(PhysicsFixture, PivotedBodyTurnsAboutTheOriginUnderItsMotor)
{
    MeshLayer* arm = AddBox(group, 1.0f, -0.1f, 2.0f, 0.1f);
    // Puts the pivot outside the shape, one unit left of its edge, so the arm's centre must circle
    // at a radius of 1.5.
    arm->SetOrigin(RV_Vector2(0.0f, 0.0f));
    QuroPhysicsOptions* o = arm->PhysicsOptions();
    o->fPivotOnOrigin = true;
    o->fEnableMotor = true;
    group->EnablePhysics(1, true);
    PlayTo(12);
    ASSERT_NE(arm->PhysicsJoint(), nullptr);
    const b2Vec2 centre = arm->PhysicsBody()->GetWorldCenter();
    EXPECT_NEAR(centre.Length() / kScale, 1.5, 1e-3);  // held at the pivot despite gravity
    // Half a second at up to pi per second (the motor needs a moment to get there against gravity):
    // almost a quarter turn, counter-clockwise.
    const float angle = arm->PhysicsBody()->GetAngle();
    EXPECT_GT(angle, 1.25f);
    EXPECT_LT(angle, 3.14159f / 2);
    EXPECT_NEAR(arm->PhysicsJoint()->GetJointSpeed(), 3.14159, 0.01);
    // The layer turns with it.
    RV_Matrix m;
    arm->GetLayerTransform(12, &m, &doc);
    RV_Vector2 tip(2.0f, 0.0f);
    m.Transform(tip);
    // A pure turn about the origin takes (2, 0) to 2 cos and 2 sin of the body's angle; any
    // leftover translation in the layer's matrix would show here.
    EXPECT_NEAR(tip.x, 2.0 * std::cos(angle), 1e-3);
    EXPECT_NEAR(tip.y, 2.0 * std::sin(angle), 1e-3);
}

TEST_F(PhysicsFixture, MotorSpeedFollowsItsChannel)
{
    MeshLayer* arm = AddBox(group, 1.0f, -0.1f, 2.0f, 0.1f);
    arm->SetOrigin(RV_Vector2(0.0f, 0.0f));
    arm->PhysicsOptions()->fPivotOnOrigin = true;
    arm->PhysicsOptions()->fEnableMotor = true;
    arm->PhysicsOptions()->fMotorSpeed.SetValue(6, -2.0f);
    arm->PhysicsOptions()->fMotorSpeed.SetValue(7, -2.0f);
    // With no gravity to work against, the motor can bring the joint's real speed to its target,
    // so both can be compared with -2.
    group->SetPhysicsGravity(RV_Vector2(0.0f, 0.0f));
    group->EnablePhysics(1, true);
    PlayTo(10);
    EXPECT_NEAR(arm->PhysicsJoint()->GetMotorSpeed(), -2.0, 1e-5);
    EXPECT_NEAR(arm->PhysicsJoint()->GetJointSpeed(), -2.0, 0.01);
}

TEST_F(PhysicsFixture, RespawnReturnsTheBodyEveryInterval)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    box->PhysicsOptions()->fRespawnInterval = 10;
    box->PhysicsOptions()->fInitialVelocity = RV_Vector2(1.0f, 0.0f);
    group->EnablePhysics(1, true);
    PlayTo(19);
    EXPECT_EQ(box->LastRespawnFrame(), 10);
    EXPECT_LT(Position(box).y, 0.5f * kScale - 1.0f);
    doc.SetCurFrame(20);
    EXPECT_EQ(box->LastRespawnFrame(), 20);
    // The body ends the respawn frame exactly at its spawn place: that frame's own fall, about
    // 0.046, must not show. Velocity and angle are reset too, the start velocity of 1 coming back
    // as 5.
    EXPECT_NEAR(Position(box).x, box->SpawnPosition().x, 1e-5);
    EXPECT_NEAR(Position(box).y, box->SpawnPosition().y, 1e-5);
    EXPECT_NEAR(box->PhysicsBody()->GetLinearVelocity().x, 5.0, 1e-5);
    EXPECT_NEAR(box->PhysicsBody()->GetAngle(), 0.0, 1e-6);
    PlayTo(25, 21);
    EXPECT_EQ(box->LastRespawnFrame(), 20);
}

// From frame 0 straight to 25: every frame between is stepped, so the body respawns at 10 and 20.
TEST_F(PhysicsFixture, JumpOverTwoIntervalsRespawnsTwice)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    box->PhysicsOptions()->fRespawnInterval = 10;
    group->EnablePhysics(1, true);
    doc.SetCurFrame(25);
    EXPECT_EQ(box->LastRespawnFrame(), 20);
    // Five frames of fall since the respawn at 20: g t^2 / 2 = 1.085 physics units (a little more
    // in sub-steps); fifteen would be ten times that.
    const float fall = box->SpawnPosition().y - Position(box).y;
    // Five frames of 16 sub-steps are 80 steps, so the fall is 1.085 x 81 / 80 = 1.099, between
    // the two bounds.
    EXPECT_GT(fall, 1.08f);
    EXPECT_LT(fall, 1.2f);
}

// The layer itself set past two intervals at once counts both and places the body once.
TEST_F(PhysicsFixture, LayerSetPastTwoIntervalsCountsBoth)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    box->PhysicsOptions()->fRespawnInterval = 10;
    group->EnablePhysics(1, true);
    PlayTo(5);
    EXPECT_EQ(box->LastRespawnFrame(), 0);
    // Calls the layer directly, past the document and the group, so the world is not stepped and
    // only the layer's own respawn count is at work.
    box->SetCurFrame(25);
    EXPECT_EQ(box->LastRespawnFrame(), 20);
    EXPECT_NEAR(Position(box).y, box->SpawnPosition().y, 1e-5);
}

TEST_F(PhysicsFixture, NudgePushesAtItsKeyedFrame)
{
    group->SetPhysicsGravity(RV_Vector2(0.0f, 0.0f));
    MeshLayer* box = AddBox(group, -0.5f, -0.5f, 0.5f, 0.5f);
    box->fPhysicsNudge.SetValue(5, RV_Vector2(0.0f, 2.0f));
    // Ends the push after one frame. The speed read at frame 7 is that of a single impulse, 0.4; a
    // second one would make it 0.8.
    box->fPhysicsNudge.SetValue(6, RV_Vector2(0.0f, 0.0f));
    group->EnablePhysics(1, true);
    PlayTo(4);
    EXPECT_NEAR(box->PhysicsBody()->GetLinearVelocity().y, 0.0, 1e-6);
    PlayTo(7, 5);
    // An impulse of 2 x 5 on a body of mass 25.
    EXPECT_NEAR(box->PhysicsBody()->GetLinearVelocity().y, 10.0 / 25.0, 1e-4);
}

TEST_F(PhysicsFixture, StartingAsleepWaitsUntilTouched)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    box->PhysicsOptions()->fSleeping = true;
    group->EnablePhysics(1, true);
    PlayTo(10);
    EXPECT_FALSE(box->PhysicsBody()->IsAwake());
    // Box2D applies no gravity to a sleeping body, so the box hangs where it was built.
    EXPECT_NEAR(Position(box).y / kScale, 0.5, 1e-6);
}

// ---------------------------------------------------------------------------------------------------
// Force fields
// ---------------------------------------------------------------------------------------------------

TEST_F(PhysicsFixture, ForceFieldPushesTheBodiesInIt)
{
    group->SetPhysicsGravity(RV_Vector2(0.0f, 0.0f));
    MeshLayer* field = AddBox(group, -2, -2, 2, 2, true);
    field->PhysicsOptions()->fForceObject = true;
    field->PhysicsOptions()->fForceVector.SetValue(0, RV_Vector2(1.0f, 0.0f));
    MeshLayer* box = AddBox(group, -0.25f, -0.25f, 0.25f, 0.25f);
    MeshLayer* away = AddBox(group, 5, 5, 5.5f, 5.5f);
    group->EnablePhysics(1, true);
    PlayTo(12);
    for (b2Fixture* f = field->PhysicsBody()->GetFixtureList(); f; f = f->GetNext())
        EXPECT_TRUE(f->IsSensor());
    EXPECT_GT(box->PhysicsBody()->GetLinearVelocity().x, 0.1f);
    EXPECT_NEAR(box->PhysicsBody()->GetLinearVelocity().y, 0.0, 1e-4);
    // Exactly zero: without gravity, nothing but the field could have moved this body.
    EXPECT_EQ(away->PhysicsBody()->GetLinearVelocity().x, 0.0f);
}

TEST_F(PhysicsFixture, ListenerIgnoresFieldsOutsideItsGroup)
{
    auto* stranger = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
    // Declared before the world so that it is destroyed after it; the body's user data points to
    // this layer.
    std::unique_ptr<QuroLayer> owned(stranger);
    stranger->PhysicsOptions()->fForceVector.SetValue(0, RV_Vector2(0.0f, 10.0f));
    QuroBox2DWorld world(b2Vec2(0.0f, 0.0f), true);
    GroupContactListener listener(group);
    QuroBodyDef def;
    def.userData = stranger;
    b2Body* fieldBody = world.CreateBody(def);
    QuroShapeDef sensor;
    sensor.isSensor = true;
    b2Fixture* sensorFixture = QuroBox2DWorld::CreateBox(fieldBody, sensor, 1, 1, b2Vec2(0, 0), 0);
    b2Body* pushed = world.CreateBody(QuroBodyDef());
    QuroShapeDef solid;
    solid.density = 1.0f;
    b2Fixture* solidFixture = QuroBox2DWorld::CreateBox(pushed, solid, 1, 1, b2Vec2(0, 0), 0);
    world.SetMassFromShapes(pushed);
    // Hands the listener an overlapping pair directly. The field's layer is not in the listener's
    // group, so its upward force of 10 must not be applied.
    listener.Persist(QuroContactPoint{sensorFixture, solidFixture, b2Vec2(0, 0)});
    // A force changes velocity only when the world steps, so without this the check below would
    // hold whatever the listener did.
    world.Step(0.1f, 10);
    EXPECT_EQ(pushed->GetLinearVelocity().y, 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// Baked playback
// ---------------------------------------------------------------------------------------------------

TEST_F(PhysicsFixture, BakedPlaybackRepeatsTheRecordedMotion)
{
    MeshLayer* box = AddBox(group, 0, 0, 1, 1);
    box->PhysicsOptions()->fInitialVelocity = RV_Vector2(0.5f, 1.0f);
    group->EnablePhysics(1, true);
    std::vector<RV_Vector2> placed;
    for (int f = 1; f <= 24; f++) {
        doc.SetCurFrame(f);
        RV_Matrix m;
        box->GetLayerTransform(f, &m, &doc);
        RV_Vector2 c(0.5f, 0.5f);
        m.Transform(c);
        placed.push_back(c);
    }
    // The box starts upward at 1 but gravity of 10 wins: after one second it is about 4 units
    // lower. This makes sure there is real motion for the playback to repeat.
    EXPECT_LT(placed.back().y, placed.front().y);
    group->UseBakedPhysics(true);
    EXPECT_EQ(group->PhysicsWorld(), nullptr);
    // Deliberately out of order: baked frames are looked up, not stepped, so jumping back and
    // forth must give the recorded places with no world or body.
    for (int f : {12, 3, 24}) {
        doc.SetCurFrame(f);
        EXPECT_EQ(box->PhysicsBody(), nullptr);
        RV_Matrix m;
        box->GetLayerTransform(f, &m, &doc);
        RV_Vector2 c(0.5f, 0.5f);
        m.Transform(c);
        EXPECT_NEAR(c.x, placed[f - 1].x, 1e-4) << f;
        EXPECT_NEAR(c.y, placed[f - 1].y, 1e-4) << f;
    }
}

// ---------------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------------

TEST_F(PhysicsFixture, BodyTrianglesAreDrawnInRed)
{
    MeshLayer* box = AddBox(group, -0.5f, -0.5f, 0.5f, 0.5f, true);
    group->EnablePhysics(1, true);
    doc.SetCurFrame(1);
    RV_BaseImage canvas;
    canvas.Initialize(120, 80, 32);
    XGraphics g;
    rendertest::BeginEditingDraw(g, canvas);
    QuroDrawStatus status;
    QuroRenderOptions options;
    QuroLayerDrawMode mode;
    box->DrawPhysics(&doc, &g, canvas.Image(), mode, &status, &options);
    g.EndDraw();
    int red = 0;
    for (int y = 0; y < 80; y++) {
        for (int x = 0; x < 120; x++) {
            const uint32_t p = rendertest::PixelAt(canvas, x, y);
            // The pixel value has alpha in its low byte, then red, green and blue above it.
            // Testing green and blue as well keeps the white background and the grey shape out of
            // the count.
            const int r = (p >> 8) & 0xFF, gr = (p >> 16) & 0xFF, b = (p >> 24) & 0xFF;
            if (r > 200 && gr < 100 && b < 100)
                red++;
        }
    }
    EXPECT_GT(red, 100);
    // Nothing drawn without a body.
    group->EnablePhysics(1, false);
    // Frame 1 is current, so the switch has just dropped the body. The canvas is started afresh
    // because the red of the first drawing would otherwise still be there.
    rendertest::BeginEditingDraw(g, canvas);
    box->DrawPhysics(&doc, &g, canvas.Image(), mode, &status, &options);
    g.EndDraw();
    EXPECT_EQ(rendertest::PixelAt(canvas, 60, 40), rendertest::Argb(255, 255, 255, 255));
}

}  // namespace
