// The vector layer's physics body: its filled shapes, sampled along their outlines at the frame before
// the build and tessellated, become the triangles of one rigid body.
//
// BuildPhysicsBodies
//   counters stored, body cleared -> visible and enabled? -> keys at the built frame
//   -> matrices up to the world's group -> spawn place (centre of the points x 5) -> body, pivot
//   -> per filled shape, last first: edge list -> samples along each record -> GLU tessellator
//      -> AddTesselatedBodyVertex: triangles (x 5, about the spawn place, counter-clockwise)
//   -> mass unless static -> start velocity
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quro_box2d.h"
#include "lib_quro/quro_glu.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr size_t kFirstVertexRoom = 512;

// The centre of the bounding box of the points' current positions; the origin without points.
RV_Vector2 PointsCentre(const M_Mesh& mesh)
{
    if (mesh.GetNumPoints() <= 0)
        return RV_Vector2(0.0f, 0.0f);
    RV_Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    for (int i = 0; i < mesh.GetNumPoints(); i++) {
        const RV_Vector2 p = mesh.GetPoint(i)->fPos;
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    return RV_Vector2((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
}

RV_Vector2 Placed(const RV_Matrix& m, RV_Vector2 p)
{
    RV_Vector3 q(p.x, p.y, 0.0f);
    m.Transform(q);
    return RV_Vector2(kPhysicsScale * q.x, kPhysicsScale * q.y);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------------

void MeshLayer::BuildPhysicsBodies(int frame, QuroBox2DWorld* world, int& category, int& group)
{
    fCollisionCategory = category;
    fLastRespawnFrame = 0;
    fPhysicsBody = nullptr;
    fPhysicsJoint = nullptr;
    if (!world || !IsFullyVisible() || !fPhysicsOptions.fPhysicsEnabled)
        return;
    const int f = std::max(frame - 1, 0);
    const bool boundToBone = fParentBone >= 0 && fParent && fParent->IsBoneType();
    fPhysicsGroup = boundToBone ? group : 0;
    fTranslation.AddKey(LayerTime(f));
    fRotationZ.AddKey(LayerTime(f));

    RV_Matrix start, parents;
    PhysicsWorldTransforms(f, frame, &start, &parents);
    fPhysicsMatrix = start;
    fPhysicsRestMatrix = parents;
    const RV_Vector2 centre = PointsCentre(fMesh);
    fSpawnPosition = Placed(start, centre);

    // The start velocity: the layer's own, else the motion into the built frame (the same placement
    // one frame earlier). Placed before the body exists: an earlier frame may have physics off, and
    // placing the layer there drops its body.
    const RV_Vector2 v = fPhysicsOptions.fInitialVelocity;
    b2Vec2 startVelocity(0.0f, 0.0f);
    if (v.Mag() > 1e-6f) {
        startVelocity.Set(kPhysicsScale * v.x, kPhysicsScale * v.y);
    } else if (f > 0 && fDoc) {
        RV_Matrix before, beforeParents;
        PhysicsWorldTransforms(f - 1, frame, &before, &beforeParents);
        const RV_Vector2 was = Placed(before, centre);
        const float fps = fDoc->Fps();
        startVelocity.Set((fSpawnPosition.x - was.x) * fps, (fSpawnPosition.y - was.y) * fps);
    }

    QuroBodyDef def;
    def.position.Set(fSpawnPosition.x, fSpawnPosition.y);
    def.isSleeping = boundToBone ? fParent->PhysicsOptions()->fSleeping : fPhysicsOptions.fSleeping;
    def.userData = this;
    fPhysicsBody = world->CreateBody(def);
    if (!fPhysicsBody)
        return;
    if (fPhysicsOptions.fPivotOnOrigin) {
        const RV_Vector2 anchor = Placed(start, fOrigin);
        QuroRevoluteDef pivot;
        pivot.enableMotor = fPhysicsOptions.fEnableMotor;
        pivot.motorSpeed = fPhysicsOptions.fMotorSpeed.value;
        pivot.maxMotorTorque = fPhysicsOptions.fMotorTorque;
        fPhysicsJoint =
            world->CreateRevoluteJoint(world->GroundBody(), fPhysicsBody, b2Vec2(anchor.x, anchor.y), pivot);
    }

    GLUtesselator* tess = NewTessellator();
    if (tess) {
        fTessCount = 0;
        // The tessellator keeps pointers into this buffer until the polygon ends: sized per shape
        // before the polygon opens, never reallocated while it is open.
        std::vector<GLdouble> coords(3 * kFirstVertexRoom);
        std::vector<ShapeEdgeRecord> list;
        std::vector<int> samples;
        for (int index = fMesh.GetNumShapes() - 1; index >= 0; --index) {
            M_Shape* shape = fMesh.GetShape(index);
            if (!shape || !shape->fHasFill)
                continue;
            list.clear();
            CreateShapeEdgeList(shape, list, false, true, true);
            if (list.empty())
                continue;
            samples.assign(list.size(), 1);
            size_t total = 0;
            for (size_t k = 0; k < list.size(); ++k) {
                samples[k] = SegmentSamples(list[k].curve, list[k].segment, 0.05f, 2, 10);
                total += static_cast<size_t>(samples[k]);
            }
            if (total + 8 > coords.size() / 3)
                coords.assign(3 * (total + 8), 0.0);
            size_t used = 0;
            TessPolygon polygon{this, &MeshLayer::AddTesselatedBodyVertex, {}};
            gluTessBeginPolygon(tess, &polygon);
            for (size_t k = 0; k < list.size(); ++k) {
                const ShapeEdgeRecord& r = list[k];
                if (k == 0 || r.startsOutline) {
                    if (k > 0)
                        gluTessEndContour(tess);
                    gluTessBeginContour(tess);
                }
                float from = 0.0f, to = 1.0f;
                r.curve->GetSegmentRange(r.segment, &from, &to);
                const float dt = (to - from) / static_cast<float>(samples[k]);
                float t = r.reversed ? to : from;
                for (int j = 0; j < samples[k] && used < coords.size() / 3; ++j) {
                    RV_Vector3 p3(0.0f, 0.0f, 0.0f);
                    const RV_Vector2 p = r.curve->GetPercentLocation(t, true);
                    p3.Set(p.x, p.y, 0.0f);
                    start.Transform(p3);
                    GLdouble* v = &coords[3 * used++];
                    v[0] = p3.x;
                    v[1] = p3.y;
                    v[2] = 0.0;
                    gluTessVertex(tess, v, v);
                    t += r.reversed ? -dt : dt;
                }
            }
            gluTessEndContour(tess);
            fTessCount = 0;
            gluTessEndPolygon(tess);
            FreeShapeEdgeList(list);
        }
        gluDeleteTess(tess);
    }

    if (!fPhysicsOptions.fStaticBody)
        world->SetMassFromShapes(fPhysicsBody);

    QuroBox2DWorld::SetLinearVelocity(fPhysicsBody, startVelocity);
}

void MeshLayer::AddTesselatedBodyVertex(RV_Vector3 v)
{
    if (!fPhysicsBody)
        return;
    fTessVertices[fTessCount++] = v;
    if (fTessCount < 3)
        return;
    fTessCount = 0;
    RV_Vector2 c[3];
    for (int i = 0; i < 3; i++)
        c[i].Set(fTessVertices[i].x * kPhysicsScale - fSpawnPosition.x,
                 fTessVertices[i].y * kPhysicsScale - fSpawnPosition.y);
    const RV_Vector2 &P = c[0], &Q = c[1], &R = c[2];
    const RV_Vector2 qr = R - Q, qp = P - Q;
    const bool counterClockwise = qr.x * qp.y - qr.y * qp.x > 0.0f;
    const float d = (Q - P).Norm().Dot((R - Q).Norm());
    if (!(d > -0.99999f && d < 0.99999f))
        return;
    const b2Vec2 corners[3] = {counterClockwise ? b2Vec2(P.x, P.y) : b2Vec2(R.x, R.y), b2Vec2(Q.x, Q.y),
                               counterClockwise ? b2Vec2(R.x, R.y) : b2Vec2(P.x, P.y)};
    QuroShapeDef shape;
    if (!fPhysicsOptions.fStaticBody) {
        shape.friction = fPhysicsOptions.fFriction;
        shape.restitution = fPhysicsOptions.fRestitution;
        shape.density = fPhysicsOptions.fDensity;
        shape.categoryBits = CategoryBits(fCollisionCategory);
        shape.maskBits = static_cast<uint16_t>(shape.categoryBits | 1u);
    }
    shape.isSensor = fPhysicsOptions.fForceObject;
    shape.groupIndex = static_cast<int16_t>(-fPhysicsGroup);
    QuroBox2DWorld::CreateTriangle(fPhysicsBody, shape, corners);
}

// ---------------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------------

// The triangles where the layer's shapes were when the body was built, so they lie over the shapes
// drawn with the layer's matrix (which carries the body's motion since then).
void MeshLayer::DrawPhysics(QuroDoc* doc, XGraphics* g, const RV_image*, QuroLayerDrawMode, QuroDrawStatus*,
                            QuroRenderOptions*)
{
    if (!g)
        return;
    ValidatePhysics(doc ? doc->CurFrame() : fCurFrame - TotalTimingOffset());
    if (!fPhysicsBody)
        return;
    RV_Matrix layerFromGroup = fPhysicsMatrix;
    layerFromGroup.Invert();
    const bool smoothing = g->Smoothing();
    g->SetPenWidth(1);
    for (b2Fixture* f = fPhysicsBody->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetType() != b2Shape::e_polygon)
            continue;
        const auto* polygon = static_cast<const b2PolygonShape*>(f->GetShape());
        const int n = polygon->m_count;
        RV_Vector2 corners[b2_maxPolygonVertices];
        for (int i = 0; i < n; i++) {
            const b2Vec2 v = polygon->m_vertices[i];
            RV_Vector2 p((v.x + fSpawnPosition.x) / kPhysicsScale, (v.y + fSpawnPosition.y) / kPhysicsScale);
            layerFromGroup.Transform(p);
            corners[i] = p;
        }
        g->SetColor(255, 0, 0, 64);
        g->BeginShape();
        for (int i = 0; i < n; i++)
            g->AddLine(corners[i], corners[(i + 1) % n]);
        g->EndShape();
        g->SetColor(255, 0, 0, 255);
        for (int i = 0; i < n; i++) {
            const RV_Vector2& a = corners[i];
            const RV_Vector2& b = corners[(i + 1) % n];
            g->DrawLine(a.x, a.y, b.x, b.y);
        }
    }
    g->SetSmoothing(smoothing);
}
