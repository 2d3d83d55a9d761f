// QuroBox2DWorld: the physics world of a physics group, on Box2D 2.4 with the behaviour of the 2.0
// interface the layers were made for: a ground body, bodies that are static until their shapes give
// them mass, fixtures that never reach Box2D's assertions, a bounded world and lasting sensor
// contacts reported to a listener. Owns the b2World (and with it every body, fixture and joint) and
// its sensor bookkeeping; borrows the listener.
//
// Units are physics units (document units x kPhysicsScale); angles radians.
//
// Step(dt, iterations)
//   every touching sensor pair -> manifold from Box2D's collide functions -> Persist per point
//   -> b2World::Step(dt, iterations, iterations)
//   -> bodies beyond +-500 on either axis (or no longer finite) are disabled, as 2.0 froze them
#pragma once

#include <box2d/box2d.h>
#include <cstdint>
#include <memory>
#include <vector>

// Physics units per document unit, for every layer kind that takes part in a physics world.
inline constexpr float kPhysicsScale = 5.0f;

// One point of a lasting contact between two fixtures (2.0's shapes), world position.
struct QuroContactPoint {
    b2Fixture* fixture1 = nullptr;  // borrows
    b2Fixture* fixture2 = nullptr;  // borrows
    b2Vec2 position{0.0f, 0.0f};
};

// What the world tells about contacts: a sensor contact that lasts, once per point per step.
class QuroContactListener {
public:
    virtual ~QuroContactListener() = default;
    virtual void Persist(const QuroContactPoint& point) { (void)point; }
};

// The settings shared by circle, box and triangle fixtures.
struct QuroShapeDef {
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;  // mass per physics unit squared
    uint16_t categoryBits = 1;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;  // negative: never collides with the same index
    bool isSensor = false;
};

struct QuroBodyDef {
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    bool allowSleep = true;
    bool isSleeping = false;   // starts asleep (kept when it becomes dynamic)
    void* userData = nullptr;  // borrows (the body's layer)
};

struct QuroRevoluteDef {
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;  // radians per second
    float maxMotorTorque = 0.0f;
};

class QuroBox2DWorld {
public:
    static constexpr float kBound = 500.0f;  // the world's half size on each axis

    // gravity in physics units per second squared.
    QuroBox2DWorld(const b2Vec2& gravity, bool allowSleep);
    ~QuroBox2DWorld();
    QuroBox2DWorld(const QuroBox2DWorld&) = delete;
    QuroBox2DWorld& operator=(const QuroBox2DWorld&) = delete;

    b2World* World() { return fWorld.get(); }
    // The static body at the origin joints are anchored to.
    b2Body* GroundBody() const { return fGround; }
    void SetContactListener(QuroContactListener* listener) { fListener = listener; }

    // A static body (mass zero, as 2.0 made every new body); null for a position or angle that is
    // not finite.
    b2Body* CreateBody(const QuroBodyDef& def);
    // Fixtures in body coordinates; null, with nothing added, for sizes that are not positive and
    // finite. A triangle is dropped when two corners would be welded by Box2D (closer than half its
    // linear slop), a coordinate is not finite or it has no area to speak of; its winding does not
    // matter.
    static b2Fixture* CreateCircle(b2Body* body, const QuroShapeDef& def, const b2Vec2& centre, float radius);
    static b2Fixture* CreateBox(b2Body* body, const QuroShapeDef& def, float halfWidth, float halfHeight,
                                const b2Vec2& centre, float angle);
    static b2Fixture* CreateTriangle(b2Body* body, const QuroShapeDef& def, const b2Vec2* corners);
    // Mass from the fixtures' densities: with mass the body becomes dynamic (asleep when its
    // definition asked so); without, it stays static. A body whose mass lies too far from its
    // origin for float inertia keeps its orientation.
    void SetMassFromShapes(b2Body* body);
    // A revolute joint at a world anchor (bodies not connected for collision); null for a missing
    // or repeated body or an anchor that is not finite. Limits are put in order.
    b2RevoluteJoint* CreateRevoluteJoint(b2Body* body1, b2Body* body2, const b2Vec2& anchor,
                                         const QuroRevoluteDef& def);
    // Sensor contacts reported, then iterations velocity and position iterations, then the bounds.
    void Step(float dt, int iterations);

    // ---- Body helpers (any body of the world) ----

    static void* UserData(const b2Body* body);
    static bool IsStatic(const b2Body* body);
    static void WakeUp(b2Body* body);
    // The linear velocity of a dynamic body; one asleep stays asleep (and still), as in 2.0, where
    // setting a velocity woke nothing.
    static void SetLinearVelocity(b2Body* body, const b2Vec2& velocity);
    // Velocity change impulse x inverse mass at the centre of mass (angular velocity unchanged).
    static void AddImpulse(b2Body* body, const b2Vec2& impulse);
    // Force and its torque about the centre of mass, added for the next step; ignored when not finite.
    static void ApplyForce(b2Body* body, const b2Vec2& force, const b2Vec2& point);
    // Back to a place and angle with a velocity, back in the world if the bounds had disabled it;
    // asleep (velocities, force and torque cleared) or awake.
    static void Respawn(b2Body* body, const b2Vec2& position, float angle, const b2Vec2& velocity,
                        bool asleep);

    // Sensor pairs touching now (for tests).
    int CountSensorContacts() const { return static_cast<int>(fSensorContacts.size()); }

private:
    class SensorTracker;

    std::unique_ptr<b2World> fWorld;           // owns every body, fixture and joint
    b2Body* fGround = nullptr;                 // borrows from fWorld
    QuroContactListener* fListener = nullptr;  // borrows
    std::unique_ptr<SensorTracker> fTracker;   // owns; registered with fWorld
    std::vector<b2Contact*> fSensorContacts;   // borrows: touching contacts with a sensor
    std::vector<b2Body*> fAsleep;              // borrows: static bodies to start asleep once dynamic
};
