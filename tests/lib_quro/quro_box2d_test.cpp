/*
 * Builds small QuroBox2DWorld scenes, steps them and checks what bodies, fixtures, joints and
 * sensor contacts then report. The usual path is CreateBody, then shapes with a density, then
 * SetMassFromShapes: a body starts static and moves only once its shapes have given it mass.
 * BoxBody wraps that order and StepFor advances the time. Each test makes its own world, so no
 * state passes between them. Shapes, bodies and joints that cannot be built are expected back as
 * nullptr, with the world still usable.
 */
#include "lib_quro/quro_box2d.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

// 240 steps make one simulated second; the expected distances and angles below rest on this.
constexpr float kDt = 1.0f / 240.0f;

QuroShapeDef Dense(float density = 1.0f)
{
    QuroShapeDef def;
    def.density = density;
    return def;
}

// The half sizes of 0.5 give a box of area 1, so the body's mass equals the density passed in. The
// mass is set last because it is summed from the shapes already attached. With density 0 the body
// stays static.
b2Body* BoxBody(QuroBox2DWorld& world, b2Vec2 at, float density, bool asleep = false)
{
    QuroBodyDef def;
    def.position = at;
    def.isSleeping = asleep;
    b2Body* body = world.CreateBody(def);
    EXPECT_NE(world.CreateBox(body, Dense(density), 0.5f, 0.5f, b2Vec2(0, 0), 0.0f), nullptr);
    world.SetMassFromShapes(body);
    return body;
}

void StepFor(QuroBox2DWorld& world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world.Step(kDt, 10);
}

TEST(QuroBox2D, GroundAndNewBodiesAreStatic)
{
    QuroBox2DWorld world(b2Vec2(0, -50), true);
    ASSERT_NE(world.GroundBody(), nullptr);
    EXPECT_TRUE(QuroBox2DWorld::IsStatic(world.GroundBody()));
    int marker = 7;
    QuroBodyDef def;
    def.position.Set(1, 2);
    def.userData = &marker;
    b2Body* body = world.CreateBody(def);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(QuroBox2DWorld::IsStatic(body));
    // The pointer itself must come back; the value behind it plays no part.
    EXPECT_EQ(QuroBox2DWorld::UserData(body), &marker);
    EXPECT_FLOAT_EQ(body->GetMass(), 0.0f);
}

// Mass from the densities makes a body dynamic; density 0 leaves it static where it is (Box2D 2.4
// alone would move a dynamic body of no mass).
TEST(QuroBox2D, MassFromShapesDecidesWhetherABodyMoves)
{
    struct Row {
        const char* name;
        float density;
        bool moves;
    };
    const Row rows[] = {{"dense", 2.0f, true}, {"massless", 0.0f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuroBox2DWorld world(b2Vec2(0, -50), true);
        b2Body* body = BoxBody(world, b2Vec2(0, 10), row.density);
        EXPECT_EQ(QuroBox2DWorld::IsStatic(body), !row.moves);
        if (row.moves) {
            EXPECT_NEAR(body->GetMass(), row.density * 1.0f, 1e-5f);
        }
        // 48 steps are 0.2 seconds, in which a free fall at 50 covers about 0.5 * 50 * 0.04 = 1
        // unit. The dense box ends near y = 9, well clear of the 9.9 threshold, while the massless
        // one stays at 10.
        StepFor(world, 48);
        EXPECT_EQ(body->GetPosition().y < 9.9f, row.moves) << body->GetPosition().y;
    }
}

TEST(QuroBox2D, SleepingBodiesStayAsleepOnceDynamic)
{
    QuroBox2DWorld world(b2Vec2(0, -50), true);
    // The boxes start 10 units apart and drift away from each other, so no contact can wake the
    // sleeping one.
    b2Body* asleep = BoxBody(world, b2Vec2(-5, 10), 1.0f, true);
    b2Body* awake = BoxBody(world, b2Vec2(5, 10), 1.0f, false);
    EXPECT_FALSE(asleep->IsAwake());
    EXPECT_TRUE(awake->IsAwake());
    // Box2D's own SetLinearVelocity wakes a body when the velocity is not zero, so the wrapper has
    // to keep the sleeping state itself.
    QuroBox2DWorld::SetLinearVelocity(asleep, b2Vec2(3, 0));
    QuroBox2DWorld::SetLinearVelocity(awake, b2Vec2(3, 0));
    EXPECT_FALSE(asleep->IsAwake()) << "a velocity wakes nothing";
    // In 0.1 seconds the awake box moves about 0.3 to the right and falls about 0.25; the sleeper
    // must not move at all.
    StepFor(world, 24);
    EXPECT_FLOAT_EQ(asleep->GetPosition().y, 10.0f);
    EXPECT_LT(awake->GetPosition().y, 10.0f);
    EXPECT_GT(awake->GetPosition().x, 5.0f);
    QuroBox2DWorld::WakeUp(asleep);
    StepFor(world, 24);
    EXPECT_LT(asleep->GetPosition().y, 10.0f);
}

// Triangles Box2D would abort on are dropped; good ones keep three corners in either winding.
TEST(QuroBox2D, TrianglesBox2DCannotTakeAreDropped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        b2Vec2 c[3];
        bool accepted;
    };
    // Box2D welds corners closer than half its linear slop, 0.0025 by default: 0.001 apart they
    // merge and leave too few, 0.01 apart they stay separate. Distance alone does not decide,
    // though. The far sliver has widely spaced corners and an area of 0.5 * 800 * 0.0001 = 0.04,
    // yet it must be dropped for being too flat.
    const Row rows[] = {
        {"counter-clockwise", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"clockwise", {{0, 0}, {0, 1}, {1, 0}}, true},
        {"small but apart", {{0, 0}, {0.01f, 0}, {0, 0.01f}}, true},
        {"two corners welded", {{0, 0}, {1, 0}, {1, 0.001f}}, false},
        {"all in one place", {{2, 2}, {2, 2}, {2, 2}}, false},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}}, false},
        {"nearly collinear", {{0, 0}, {1, 0}, {2, 1e-7f}}, false},
        {"sliver far out", {{-400, 0}, {400, 0}, {0, 1e-4f}}, false},
        {"not a number", {{0, 0}, {nan, 0}, {0, 1}}, false},
        {"infinite", {{0, 0}, {inf, 0}, {0, 1}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuroBox2DWorld world(b2Vec2(0, 0), true);
        b2Body* body = world.CreateBody(QuroBodyDef());
        b2Fixture* f = world.CreateTriangle(body, Dense(), row.c);
        EXPECT_EQ(f != nullptr, row.accepted);
        if (f) {
            const auto* polygon = static_cast<const b2PolygonShape*>(f->GetShape());
            // Box2D builds a hull from the corners and may drop or reorder them. The count shows
            // that none was lost, and the positive cross product that the clockwise row was turned
            // round.
            ASSERT_EQ(polygon->m_count, 3);
            const b2Vec2 e1 = polygon->m_vertices[1] - polygon->m_vertices[0];
            const b2Vec2 e2 = polygon->m_vertices[2] - polygon->m_vertices[0];
            EXPECT_GT(b2Cross(e1, e2), 0.0f) << "counter-clockwise in Box2D";
        }
        // A dropped triangle leaves the body without shapes, hence without mass and static.
        world.SetMassFromShapes(body);
        EXPECT_EQ(QuroBox2DWorld::IsStatic(body), !row.accepted);
    }
}

// Near-degenerate triangles of every size and place: each is taken or dropped, none aborts (an
// assertion would end the test program).
TEST(QuroBox2D, NearlyDegenerateTrianglesNeverAbort)
{
    // The fixed seed gives the same triangles on every run, so a failure can be repeated.
    const unsigned seed = 20240157u;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-600.0f, 600.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    QuroBox2DWorld world(b2Vec2(0, -50), true);
    int accepted = 0;
    for (int i = 0; i < 6000; ++i) {
        const b2Vec2 a(place(random), place(random));
        // Drawing the exponent evenly gives every power of ten the same share: sizes run from 1e-5
        // to 1e3, and thinness from 1e-9 to 1.
        const float size = std::pow(10.0f, -5.0f + 8.0f * unit(random));
        const float thin = std::pow(10.0f, -9.0f + 9.0f * unit(random));
        const float turn = 6.2831853f * unit(random);
        const b2Vec2 along(std::cos(turn) * size, std::sin(turn) * size);
        const b2Vec2 across(-along.y * thin, along.x * thin);
        // The third corner lies above a point between the other two, at a height of size * thin. A
        // size of 10 with thin 0.001 gives a triangle 10 long and 0.01 high.
        const b2Vec2 corners[3] = {a, a + along, a + unit(random) * along + across};
        b2Body* body = world.CreateBody(QuroBodyDef());
        if (world.CreateTriangle(body, Dense(), corners))
            ++accepted;
        world.SetMassFromShapes(body);
    }
    // Without this check, dropping every triangle would pass the test.
    EXPECT_GT(accepted, 0) << "seed " << seed;
    // Stepping takes the accepted shapes through collision and the solver too, not just through
    // their creation.
    StepFor(world, 2);
}

TEST(QuroBox2D, FixtureSettingsReachBox2D)
{
    QuroBox2DWorld world(b2Vec2(0, 0), true);
    b2Body* body = world.CreateBody(QuroBodyDef());
    // These values all differ from Box2D's own fixture defaults, so a setting that is not passed
    // on shows up.
    QuroShapeDef def;
    def.friction = 0.7f;
    def.restitution = 0.25f;
    def.density = 3.0f;
    def.categoryBits = 0x0004;
    def.maskBits = 0x0005;
    def.groupIndex = -3;
    def.isSensor = true;
    b2Fixture* circle = world.CreateCircle(body, def, b2Vec2(1, 0), 0.5f);
    b2Fixture* box = world.CreateBox(body, def, 1.0f, 0.25f, b2Vec2(0, 2), 0.5f);
    for (b2Fixture* f : {circle, box}) {
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(f->GetFriction(), 0.7f);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0.25f);
        EXPECT_FLOAT_EQ(f->GetDensity(), 3.0f);
        EXPECT_TRUE(f->IsSensor());
        EXPECT_EQ(f->GetFilterData().categoryBits, 0x0004);
        EXPECT_EQ(f->GetFilterData().maskBits, 0x0005);
        EXPECT_EQ(f->GetFilterData().groupIndex, -3);
    }
    EXPECT_FLOAT_EQ(static_cast<b2CircleShape*>(circle->GetShape())->m_radius, 0.5f);
    world.SetMassFromShapes(body);
    // The circle's area is pi * 0.5 * 0.5, and the box, given by half sizes, is 2 by 0.5 with area
    // 1. Sensors count towards mass like other fixtures, so the sum is about 5.36.
    EXPECT_NEAR(body->GetMass(), 3.0f * (3.14159265f * 0.25f + 1.0f), 1e-3f);
}

TEST(QuroBox2D, SizesThatAreNotPositiveAddNothing)
{
    QuroBox2DWorld world(b2Vec2(0, 0), true);
    b2Body* body = world.CreateBody(QuroBodyDef());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(world.CreateCircle(body, Dense(), b2Vec2(0, 0), 0.0f), nullptr);
    EXPECT_EQ(world.CreateCircle(body, Dense(), b2Vec2(0, 0), nan), nullptr);
    EXPECT_EQ(world.CreateCircle(body, Dense(), b2Vec2(nan, 0), 1.0f), nullptr);
    EXPECT_EQ(world.CreateBox(body, Dense(), 0.0f, 1.0f, b2Vec2(0, 0), 0.0f), nullptr);
    EXPECT_EQ(world.CreateBox(body, Dense(), 1.0f, -1.0f, b2Vec2(0, 0), 0.0f), nullptr);
    // Positive sizes are refused too when the corners practically coincide, here 2e-6 apart.
    EXPECT_EQ(world.CreateBox(body, Dense(), 1e-6f, 1e-6f, b2Vec2(0, 0), 0.0f), nullptr);
    EXPECT_EQ(world.CreateTriangle(nullptr, Dense(), nullptr), nullptr);
    // A refused shape must leave nothing attached to the body.
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    QuroBodyDef bad;
    bad.position.Set(nan, 0);
    EXPECT_EQ(world.CreateBody(bad), nullptr);
}

// A motor on a pivot to the ground turns a body at its speed; limits hold a joint in its range.
TEST(QuroBox2D, RevoluteJointsPivotDriveAndLimit)
{
    QuroBox2DWorld world(b2Vec2(0, 0), true);
    b2Body* wheel = BoxBody(world, b2Vec2(0, 0), 1.0f);
    QuroRevoluteDef motor;
    motor.enableMotor = true;
    motor.motorSpeed = 1.0f;
    motor.maxMotorTorque = 1000.0f;
    b2RevoluteJoint* pivot = world.CreateRevoluteJoint(world.GroundBody(), wheel, b2Vec2(0, 0), motor);
    ASSERT_NE(pivot, nullptr);
    // One second at 1 radian per second turns the wheel by 1 radian. The torque is far more than
    // this small box needs, so it reaches full speed in the first step.
    StepFor(world, 240);
    EXPECT_NEAR(wheel->GetAngle(), 1.0f, 0.02f);
    EXPECT_NEAR(wheel->GetPosition().x, 0.0f, 1e-3f);

    b2Body* arm = BoxBody(world, b2Vec2(10, 0), 1.0f);
    QuroRevoluteDef limited;
    limited.enableLimit = true;
    limited.lowerAngle = 0.3f;  // given the wrong way round
    limited.upperAngle = -0.3f;
    limited.enableMotor = true;
    limited.motorSpeed = -5.0f;
    limited.maxMotorTorque = 1000.0f;
    b2RevoluteJoint* elbow = world.CreateRevoluteJoint(world.GroundBody(), arm, b2Vec2(10, 0), limited);
    ASSERT_NE(elbow, nullptr);
    // The swapped limits must arrive in order, the smaller as the lower one.
    EXPECT_FLOAT_EQ(elbow->GetLowerLimit(), -0.3f);
    // Unlimited, the motor would turn the arm by about -5 radians in this second, so an angle of
    // -0.3 shows the limit holding against it.
    StepFor(world, 240);
    EXPECT_NEAR(elbow->GetJointAngle(), -0.3f, 0.02f);

    EXPECT_EQ(world.CreateRevoluteJoint(arm, arm, b2Vec2(0, 0), motor), nullptr);
    EXPECT_EQ(world.CreateRevoluteJoint(nullptr, arm, b2Vec2(0, 0), motor), nullptr);
}

// A body that leaves the +-500 square is taken out of the world; a respawn brings it back.
TEST(QuroBox2D, BodiesBeyondTheBoundsAreDisabledUntilRespawned)
{
    QuroBox2DWorld world(b2Vec2(0, 0), true);
    b2Body* body = BoxBody(world, b2Vec2(0, 499), 1.0f);
    // The body goes from 499 to 499.5, 500 and then 500.5. At 500 the box already reaches half a
    // unit past the edge, so it is the position that counts, and the bound itself is still inside.
    QuroBox2DWorld::SetLinearVelocity(body, b2Vec2(0, 120));  // half a unit a step
    StepFor(world, 2);
    EXPECT_TRUE(body->IsEnabled()) << "at 500 it is still inside";
    world.Step(kDt, 10);
    EXPECT_FALSE(body->IsEnabled()) << body->GetPosition().y;
    const float y = body->GetPosition().y;
    StepFor(world, 10);
    EXPECT_FLOAT_EQ(body->GetPosition().y, y) << "a disabled body stays where it left";

    QuroBox2DWorld::Respawn(body, b2Vec2(1, 2), 0.0f, b2Vec2(5, 0), false);
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_TRUE(body->IsAwake());
    EXPECT_FLOAT_EQ(body->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 5.0f);
    // Box2D clears the velocity of a body put to sleep, so the 5 passed here must not survive.
    QuroBox2DWorld::Respawn(body, b2Vec2(1, 2), 0.0f, b2Vec2(5, 0), true);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 0.0f);
}

TEST(QuroBox2D, ImpulsesAndForces)
{
    QuroBox2DWorld world(b2Vec2(0, 0), true);
    b2Body* body = BoxBody(world, b2Vec2(0, 0), 2.0f);
    QuroBox2DWorld::AddImpulse(body, b2Vec2(4, 0));
    // The mass is 2, so 4 / 2 = 2. An impulse shows at once, whereas the force below needs a step
    // to act.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 2.0f) << "impulse / mass";
    EXPECT_FLOAT_EQ(body->GetAngularVelocity(), 0.0f);
    // A force off the centre of mass turns the body too.
    QuroBox2DWorld::ApplyForce(body, b2Vec2(0, 10), b2Vec2(1, 0));
    // This force has to be ignored: once added to the good one, it would turn velocity and
    // position into NaN in the next step.
    QuroBox2DWorld::ApplyForce(body, b2Vec2(std::numeric_limits<float>::quiet_NaN(), 0), b2Vec2(0, 0));
    world.Step(kDt, 10);
    EXPECT_GT(body->GetLinearVelocity().y, 0.0f);
    EXPECT_GT(body->GetAngularVelocity(), 0.0f);
    EXPECT_TRUE(std::isfinite(body->GetPosition().x));

    b2Body* fixed = world.CreateBody(QuroBodyDef());
    // A static body has no mass to divide by, and its velocity must stay zero.
    QuroBox2DWorld::AddImpulse(fixed, b2Vec2(4, 0));
    EXPECT_FLOAT_EQ(fixed->GetLinearVelocity().x, 0.0f);
}

// Records what the world reports.
class Recorder : public QuroContactListener {
public:
    // Stores a copy, so points stay readable after the step that reported them; they pile up until
    // the test clears the list.
    void Persist(const QuroContactPoint& point) override { points.push_back(point); }
    std::vector<QuroContactPoint> points;
};

// Box2D 2.4 reports a sensor's touch once, without points; the world reports every point of every
// touching sensor pair before each step until the pair parts.
TEST(QuroBox2D, LastingSensorContactsArePersistedPerPoint)
{
    QuroBox2DWorld world(b2Vec2(0, 0), true);
    Recorder recorder;
    world.SetContactListener(&recorder);
    b2Body* field = world.CreateBody(QuroBodyDef());
    QuroShapeDef sensor;
    sensor.isSensor = true;
    b2Fixture* fieldShape = world.CreateBox(field, sensor, 2.0f, 2.0f, b2Vec2(0, 0), 0.0f);
    QuroBodyDef def;
    def.position.Set(0.5f, 0.0f);
    // Box2D skips contacts whose bodies are all static or asleep. The field is static and the ball
    // lies still, so the ball has to stay awake for the pair to be kept up to date.
    def.allowSleep = false;
    b2Body* ball = world.CreateBody(def);
    ASSERT_NE(world.CreateCircle(ball, Dense(), b2Vec2(0, 0), 0.25f), nullptr);
    world.SetMassFromShapes(ball);

    world.Step(kDt, 10);  // the pair begins touching in this step
    EXPECT_TRUE(recorder.points.empty());
    EXPECT_EQ(world.CountSensorContacts(), 1);
    StepFor(world, 3);
    // Points are reported before a step for pairs already touching, so the four steps so far give
    // 0, 1, 1 and 1.
    ASSERT_EQ(recorder.points.size(), 3u) << "one point per step";
    for (const QuroContactPoint& p : recorder.points) {
        EXPECT_TRUE(p.fixture1 == fieldShape || p.fixture2 == fieldShape);
        EXPECT_NEAR(p.position.y, 0.0f, 0.3f);
    }

    recorder.points.clear();
    // At x = 50 the ball is far outside the field, which ends at 2. The old touch must not be
    // reported even once more, not even by the first step after the move.
    QuroBox2DWorld::Respawn(ball, b2Vec2(50, 0), 0.0f, b2Vec2(0, 0), false);
    StepFor(world, 3);
    EXPECT_EQ(world.CountSensorContacts(), 0);
    EXPECT_TRUE(recorder.points.empty());
}

}  // namespace
