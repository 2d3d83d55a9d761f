#include "lib_quro/quro_box2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

bool Finite(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool Positive(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

void Apply(const QuroShapeDef& def, b2FixtureDef* fixture)
{
    fixture->friction = def.friction;
    fixture->restitution = def.restitution;
    fixture->density = def.density;
    fixture->isSensor = def.isSensor;
    fixture->filter.categoryBits = def.categoryBits;
    fixture->filter.maskBits = def.maskBits;
    fixture->filter.groupIndex = def.groupIndex;
}

float Cross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}

// Whether Box2D takes the triangle without asserting: b2PolygonShape::Set welds corners closer
// than half the linear slop (fewer than three left aborts) and its centroid and mass asserts an
// area above b2_epsilon, computed in floats from whichever corner its hull starts at. The area is
// therefore asked from every corner, with a margin for rounding that grows with the size.
bool TriangleAccepted(const b2Vec2* c)
{
    const float weld = 0.5f * b2_linearSlop;
    float longest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (!Finite(c[i]) || std::fabs(c[i].x) > 1e7f || std::fabs(c[i].y) > 1e7f)
            return false;
        const float d = b2DistanceSquared(c[i], c[(i + 1) % 3]);
        if (d < 1.1f * weld * weld)
            return false;
        longest = std::max(longest, d);
    }
    const float least = 8.0f * b2_epsilon + 1e-5f * longest;
    for (int i = 0; i < 3; ++i) {
        const b2Vec2& s = c[i];
        const float area = 0.5f * std::fabs(Cross(c[(i + 1) % 3] - s, c[(i + 2) % 3] - s));
        if (!(area > least))
            return false;
    }
    return true;
}

// The world points of a contact between two fixtures, from Box2D's collide functions (2.4 keeps no
// manifold for sensors). 0 for shape kinds the layers do not make.
int ContactPoints(b2Contact* contact, b2Vec2* points)
{
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    b2Shape* a = fa->GetShape();
    b2Shape* b = fb->GetShape();
    const b2Transform& xa = fa->GetBody()->GetTransform();
    const b2Transform& xb = fb->GetBody()->GetTransform();
    b2Manifold manifold;
    manifold.pointCount = 0;
    const b2Shape::Type ta = a->GetType(), tb = b->GetType();
    if (ta == b2Shape::e_circle && tb == b2Shape::e_circle)
        b2CollideCircles(&manifold, static_cast<b2CircleShape*>(a), xa, static_cast<b2CircleShape*>(b), xb);
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_circle)
        b2CollidePolygonAndCircle(&manifold, static_cast<b2PolygonShape*>(a), xa,
                                  static_cast<b2CircleShape*>(b), xb);
    else if (ta == b2Shape::e_circle && tb == b2Shape::e_polygon)
        b2CollidePolygonAndCircle(&manifold, static_cast<b2PolygonShape*>(b), xb,
                                  static_cast<b2CircleShape*>(a), xa);
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_polygon)
        b2CollidePolygons(&manifold, static_cast<b2PolygonShape*>(a), xa, static_cast<b2PolygonShape*>(b),
                          xb);
    if (manifold.pointCount <= 0)
        return 0;
    b2WorldManifold world;
    // The polygon-and-circle manifold names the polygon first.
    if (ta == b2Shape::e_circle && tb == b2Shape::e_polygon)
        world.Initialize(&manifold, xb, b->m_radius, xa, a->m_radius);
    else
        world.Initialize(&manifold, xa, a->m_radius, xb, b->m_radius);
    for (int i = 0; i < manifold.pointCount; ++i)
        points[i] = world.points[i];
    return manifold.pointCount;
}

}  // namespace

// Keeps the list of touching contacts that involve a sensor: Box2D reports their beginning and end
// (also when a body goes away), never their points.
class QuroBox2DWorld::SensorTracker : public b2ContactListener {
public:
    explicit SensorTracker(std::vector<b2Contact*>* contacts) : fContacts(contacts) {}

    void BeginContact(b2Contact* contact) override
    {
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
            fContacts->push_back(contact);
    }
    void EndContact(b2Contact* contact) override
    {
        auto it = std::find(fContacts->begin(), fContacts->end(), contact);
        if (it != fContacts->end()) {
            *it = fContacts->back();
            fContacts->pop_back();
        }
    }

private:
    std::vector<b2Contact*>* fContacts;  // borrows the world's list
};

// ---------------------------------------------------------------------------------------------------
// World
// ---------------------------------------------------------------------------------------------------

QuroBox2DWorld::QuroBox2DWorld(const b2Vec2& gravity, bool allowSleep)
    : fWorld(std::make_unique<b2World>(Finite(gravity) ? gravity : b2Vec2(0.0f, 0.0f))),
      fTracker(std::make_unique<SensorTracker>(&fSensorContacts))
{
    fWorld->SetAllowSleeping(allowSleep);
    fWorld->SetContactListener(fTracker.get());
    b2BodyDef ground;
    fGround = fWorld->CreateBody(&ground);
}

// The world goes first (it reports nothing while it is destroyed), then the tracker it used.
QuroBox2DWorld::~QuroBox2DWorld()
{
    fWorld.reset();
}

b2Body* QuroBox2DWorld::CreateBody(const QuroBodyDef& def)
{
    if (!Finite(def.position) || !std::isfinite(def.angle))
        return nullptr;
    b2BodyDef body;
    body.type = b2_staticBody;
    body.position = def.position;
    body.angle = def.angle;
    body.allowSleep = def.allowSleep;
    body.userData.pointer = reinterpret_cast<uintptr_t>(def.userData);
    b2Body* made = fWorld->CreateBody(&body);
    if (def.isSleeping)
        fAsleep.push_back(made);
    return made;
}

b2Fixture* QuroBox2DWorld::CreateCircle(b2Body* body, const QuroShapeDef& def, const b2Vec2& centre,
                                        float radius)
{
    if (!body || !Finite(centre) || !Positive(radius))
        return nullptr;
    b2CircleShape circle;
    circle.m_p = centre;
    circle.m_radius = radius;
    b2FixtureDef fixture;
    Apply(def, &fixture);
    fixture.shape = &circle;
    return body->CreateFixture(&fixture);
}

b2Fixture* QuroBox2DWorld::CreateBox(b2Body* body, const QuroShapeDef& def, float halfWidth, float halfHeight,
                                     const b2Vec2& centre, float angle)
{
    // Box2D asserts a positive area when it computes the mass.
    if (!body || !Finite(centre) || !std::isfinite(angle) || !Positive(halfWidth) || !Positive(halfHeight) ||
        !(4.0f * halfWidth * halfHeight > 8.0f * b2_epsilon))
        return nullptr;
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight, centre, angle);
    b2FixtureDef fixture;
    Apply(def, &fixture);
    fixture.shape = &box;
    return body->CreateFixture(&fixture);
}

b2Fixture* QuroBox2DWorld::CreateTriangle(b2Body* body, const QuroShapeDef& def, const b2Vec2* corners)
{
    if (!body || !corners || !TriangleAccepted(corners))
        return nullptr;
    b2PolygonShape triangle;
    triangle.Set(corners, 3);
    b2FixtureDef fixture;
    Apply(def, &fixture);
    fixture.shape = &triangle;
    return body->CreateFixture(&fixture);
}

void QuroBox2DWorld::SetMassFromShapes(b2Body* body)
{
    if (!body || body == fGround)
        return;
    // Mass, centre and inertia about the body origin, in double.
    double mass = 0.0, cx = 0.0, cy = 0.0, inertia = 0.0;
    int fixtures = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() > 0.0f) {
            b2MassData data;
            f->GetMassData(&data);
            mass += data.mass;
            cx += static_cast<double>(data.mass) * data.center.x;
            cy += static_cast<double>(data.mass) * data.center.y;
            inertia += data.I;
            ++fixtures;
        }
    }
    // Box2D 2.4 moves a dynamic body of no mass; 2.0 kept it in place.
    if (!(mass > 0.0) || !std::isfinite(mass) || !std::isfinite(inertia))
        return;
    cx /= mass;
    cy /= mass;
    // Box2D moves the inertia to the centre of mass by a float subtraction and asserts the result
    // positive: a body whose mass lies far from its origin for its size would lose every digit, so
    // it keeps its orientation instead.
    const double aboutCentre = inertia - mass * (cx * cx + cy * cy);
    const double rounding = std::max(1000.0, 8.0 * fixtures) * FLT_EPSILON * inertia;
    if (!(aboutCentre > rounding))
        body->SetFixedRotation(true);
    const auto asleep = std::find(fAsleep.begin(), fAsleep.end(), body);
    if (body->GetType() != b2_dynamicBody)
        body->SetType(b2_dynamicBody);
    else
        body->ResetMassData();
    if (asleep != fAsleep.end()) {
        body->SetAwake(false);
        fAsleep.erase(asleep);
    }
}

b2RevoluteJoint* QuroBox2DWorld::CreateRevoluteJoint(b2Body* body1, b2Body* body2, const b2Vec2& anchor,
                                                     const QuroRevoluteDef& def)
{
    if (!body1 || !body2 || body1 == body2 || !Finite(anchor))
        return nullptr;
    b2RevoluteJointDef joint;
    joint.Initialize(body1, body2, anchor);
    joint.enableLimit = def.enableLimit;
    joint.lowerAngle = std::isfinite(def.lowerAngle) ? def.lowerAngle : 0.0f;
    joint.upperAngle = std::isfinite(def.upperAngle) ? def.upperAngle : 0.0f;
    if (joint.lowerAngle > joint.upperAngle)
        std::swap(joint.lowerAngle, joint.upperAngle);
    joint.enableMotor = def.enableMotor;
    joint.motorSpeed = std::isfinite(def.motorSpeed) ? def.motorSpeed : 0.0f;
    joint.maxMotorTorque = std::isfinite(def.maxMotorTorque) ? std::max(def.maxMotorTorque, 0.0f) : 0.0f;
    joint.collideConnected = false;
    return static_cast<b2RevoluteJoint*>(fWorld->CreateJoint(&joint));
}

void QuroBox2DWorld::Step(float dt, int iterations)
{
    if (fListener) {
        // Persist may wake bodies and add forces, which changes no contact.
        for (size_t i = 0; i < fSensorContacts.size(); ++i) {
            b2Contact* contact = fSensorContacts[i];
            b2Vec2 points[b2_maxManifoldPoints];
            const int n = ContactPoints(contact, points);
            for (int k = 0; k < n; ++k) {
                QuroContactPoint point;
                point.fixture1 = contact->GetFixtureA();
                point.fixture2 = contact->GetFixtureB();
                point.position = points[k];
                fListener->Persist(point);
            }
        }
    }
    fWorld->Step(dt, iterations, iterations);
    for (b2Body* body = fWorld->GetBodyList(); body; body = body->GetNext()) {
        if (!body->IsEnabled() || body->GetType() == b2_staticBody)
            continue;
        const b2Vec2& p = body->GetPosition();
        if (!(std::fabs(p.x) <= kBound) || !(std::fabs(p.y) <= kBound))
            body->SetEnabled(false);
    }
}

// ---------------------------------------------------------------------------------------------------
// Body helpers
// ---------------------------------------------------------------------------------------------------

void* QuroBox2DWorld::UserData(const b2Body* body)
{
    return body ? reinterpret_cast<void*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

bool QuroBox2DWorld::IsStatic(const b2Body* body)
{
    return !body || body->GetType() == b2_staticBody;
}

void QuroBox2DWorld::WakeUp(b2Body* body)
{
    if (body)
        body->SetAwake(true);
}

void QuroBox2DWorld::SetLinearVelocity(b2Body* body, const b2Vec2& velocity)
{
    if (!body || !Finite(velocity) || body->GetType() == b2_staticBody || !body->IsAwake())
        return;
    body->SetLinearVelocity(velocity);
}

void QuroBox2DWorld::AddImpulse(b2Body* body, const b2Vec2& impulse)
{
    if (!body || !Finite(impulse) || body->GetType() == b2_staticBody)
        return;
    body->SetAwake(true);
    const float inverseMass = body->GetMass() > 0.0f ? 1.0f / body->GetMass() : 0.0f;
    body->SetLinearVelocity(body->GetLinearVelocity() + inverseMass * impulse);
}

void QuroBox2DWorld::ApplyForce(b2Body* body, const b2Vec2& force, const b2Vec2& point)
{
    if (body && Finite(force) && Finite(point))
        body->ApplyForce(force, point, true);
}

void QuroBox2DWorld::Respawn(b2Body* body, const b2Vec2& position, float angle, const b2Vec2& velocity,
                             bool asleep)
{
    if (!body || !Finite(position) || !std::isfinite(angle))
        return;
    if (!body->IsEnabled())
        body->SetEnabled(true);
    body->SetTransform(position, angle);
    body->SetLinearVelocity(Finite(velocity) ? velocity : b2Vec2(0.0f, 0.0f));
    body->SetAngularVelocity(0.0f);
    // Falling asleep clears the velocities, force, torque and sleep time; waking resets the time.
    body->SetAwake(!asleep);
}
