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
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"

#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kPhysicsScale = 5.0f;
constexpr size_t kFirstVertexRoom = 512;

// Straight segments (both ends' curvature below 0.001001) take one sample, curved ones one per 0.05
// units, 2 to 10.
int BodySamples(M_Curve* curve, int segment)
{
    const int n = curve->GetNumPoints();
    if (n <= 0)
        return 1;
    const float c0 = curve->GetCurvature(segment % n)->value;
    const float c1 = curve->GetCurvature((segment + 1) % n)->value;
    if (c0 < 0.001001f && c1 < 0.001001f)
        return 1;
    const float length = curve->SegmentLength(segment);
    const int k = std::isfinite(length) ? static_cast<int>(std::min(length / 0.05f, 1e6f)) : 2;
    return std::min(10, std::max(2, k));
}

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

// Vertices the tessellator makes where outlines cross; they must outlive gluTessEndPolygon.
struct BodyPolygon {
    MeshLayer* layer;
    std::vector<std::unique_ptr<GLdouble[]>> combined;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Tessellator callbacks (the polygon data is a BodyPolygon)
// ---------------------------------------------------------------------------------------------------

extern "C" {

static void rbBodyBegin(GLenum, void*) {}
static void rbBodyEnd(GLenum, void*) {}
static void rbBodyEdgeFlag(GLboolean, void*) {}

static void rbBodyVertex(void* vertex, void* data)
{
    const GLdouble* v = static_cast<const GLdouble*>(vertex);
    static_cast<BodyPolygon*>(data)->layer->AddTesselatedBodyVertex(
        RV_Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])));
}

static void rbBodyCombine(GLdouble coords[3], void* [4], GLfloat[4], void** outData, void* data)
{
    std::unique_ptr<GLdouble[]> record(new GLdouble[3]{coords[0], coords[1], coords[2]});
    *outData = record.get();
    static_cast<BodyPolygon*>(data)->combined.push_back(std::move(record));
}

}  // extern "C"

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

    GLUtesselator* tess = gluNewTess();
    if (tess) {
        using Callback = _GLUfuncptr;
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(rbBodyBegin));
        gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(rbBodyEnd));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(rbBodyVertex));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(rbBodyCombine));
        // An edge-flag callback makes the tessellator deliver separate triangles only.
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(rbBodyEdgeFlag));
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
                samples[k] = BodySamples(list[k].curve, list[k].segment);
                total += static_cast<size_t>(samples[k]);
            }
            if (total + 8 > coords.size() / 3)
                coords.assign(3 * (total + 8), 0.0);
            size_t used = 0;
            BodyPolygon polygon{this, {}};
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
