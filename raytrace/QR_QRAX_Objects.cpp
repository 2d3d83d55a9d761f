/*
 * Rebuilds the world's primitive array from its object list in two passes: the first adds up how
 * many slots each object may need, the second makes the primitives and appends them. Both passes
 * sort objects with KindOf, and Slots has to stay in step with the makers, because nothing checks
 * the array's end while it is filled. Polygon and mesh vertices are taken to world space, then run
 * through the material by way of the world's shared shading globals, and only then become corners.
 * The running index and world->primitiveCount advance together, so an exception part way leaves an
 * array that QR_QRAX_deletePrimitives can take down.
 */
#include "raytrace/QR_QRAX_Objects.h"

#include "raytrace/QRAX_Pipe.h"
#include "raytrace/QRAX_Quad.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Curves.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_PointsPolygons.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>

// Read by Slots and again by QR_QRAX_triangulatePoly, so it has to hold still during
// QR_QRAX_createTriangles: switched off between the passes, a quadrilateral counted as one slot
// would fill two.
bool traceQuads = false;

namespace {

enum class Kind { None, Patch, Polygon, Mesh, Curve };

// Null when the world has no attribute array or the object's index lies past its end. KindOf then
// drops the object, and QR_QRAX_displaceVertex shades with white and runs no nodes.
QR_Attribute* AttributeOf(QR_World* world, const QR_Object* object)
{
    if (world->attributes == nullptr || !world->attributes->array.Valid() ||
        object->attribute >= world->attributes->count) {
        return nullptr;
    }
    return world->attributes->array.At(object->attribute);
}

// What the object becomes; None for an object rays do not see.
Kind KindOf(QR_World* world, const QR_Object* object)
{
    const QR_Attribute* attribute = AttributeOf(world, object);
    // Shadow rays see what reflections do not: an object casting shadows is made either way.
    if ((object->flags & QR_OBJECT_CULLED) != 0 || attribute == nullptr ||
        (attribute->flags & (QR_ATTRIBUTE_IN_REFLECTIONS | QR_ATTRIBUTE_IN_SHADOWS)) == 0) {
        return Kind::None;
    }
    // Only grids[0] is examined here because only grids[0] is counted and diced later. The bound
    // function tells a patch mesh from other objects that carry grids.
    if (object->grids != nullptr && object->motionSamples > 0 && object->grids[0].cv != nullptr &&
        object->bound == QR_patchMesh_bound) {
        return Kind::Patch;
    }
    if ((object->flags & QR_OBJECT_POLYGON_SAMPLES) != 0 && object->primitiveData != nullptr) {
        return Kind::Polygon;
    }
    if (object->bound == QR_curves_bound && object->primitiveData != nullptr) {
        return Kind::Curve;
    }
    // A shared-vertex mesh is cut into polygon objects only once it is rendered: rays see it whole.
    if ((object->flags & QR_OBJECT_POINTS_POLYGONS) != 0 && object->primitiveData != nullptr) {
        return Kind::Mesh;
    }
    return Kind::None;
}

// Slots the object may fill: an upper bound of what the making pass appends.
int64_t Slots(const QR_Object* object, Kind kind)
{
    if (kind == Kind::Patch) {
        const QR_Grid& g = object->grids[0];
        // A grid two points wide holds no 4 x 4 window, so the making pass adds nothing for it and
        // these slots stay unused.
        if (g.uSize == 2) {
            return 2;
        }
        // Dicing makes at most 2 (uSize - 1)(vSize - 1) triangles, 18 for each step of three in
        // both directions, so this is always enough. A 4 x 4 grid reserves 2 * 5 * 5 = 50 slots
        // and fills 18; a 7 x 7 grid reserves 128 and fills 72.
        return static_cast<int64_t>(2.0 * (g.uSize + 1) * (g.vSize + 1));
    }
    if (kind == Kind::Mesh) {
        const auto& r = *static_cast<const QR_pointsPolygonsSample*>(object->primitiveData);
        int64_t slots = 0;
        for (int32_t p = 0; p < r.numPolygons; ++p) {
            // Must match the vertex counts TriangulateMesh accepts: polygons with 3, 4 and 5
            // vertices reserve 1 + 2 + 0 = 3 slots.
            slots += r.nverts[p] == 3 ? 1 : r.nverts[p] == 4 ? 2 : 0;
        }
        return slots;
    }
    // With traceQuads on, a quadrilateral is one primitive whether it turns out flat or twisted,
    // so it falls through to the single slot, as do triangles and curves.
    if (kind == Kind::Polygon && (object->flags & QR_OBJECT_FROM_TRIANGLE) == 0 && !traceQuads) {
        return 2;
    }
    return 1;
}

QRAX_Vector3 V3(QR_point3 p)
{
    return QR_QRAX_QR_point3ToQRAX_Vector3(p);
}

QRAX_Vector3 V3(const float* p)
{
    return {p[0], p[1], p[2]};
}

// The order of a, b and c sets the winding. Position, s and t, normal and PRef of a corner all
// come from the same CV, so they stay matched whatever order is asked for.
QR_QRAX_TriangleCorners PolyCorners(const QR_polyCV* cvs, int a, int b, int c)
{
    QR_QRAX_TriangleCorners out{};
    const int order[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const QR_polyCV& cv = cvs[order[k]];
        out.P[k] = V3(cv.P);
        out.st[k] = {cv.s, cv.t};
        out.N[k] = V3(cv.N);
        out.PRef[k] = V3(cv.Pref);
    }
    return out;
}

// A zero vector stays zero instead of dividing by zero; the flatness test in
// QR_QRAX_triangulatePoly relies on this for a polygon with a collapsed half.
QRAX_Vector3 Unit(QRAX_Vector3 v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? v * (1 / length) : QRAX_Vector3{0, 0, 0};
}

QRAX_Vector3 CrossOf(QRAX_Vector3 a, QRAX_Vector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

QRAX_Primitive* MakeTriangle(const QR_QRAX_TriangleCorners& c, const QR_Object* object)
{
    return new QRAX_Triangle(c.P[0], c.P[1], c.P[2], c.st[0], c.st[1], c.st[2], c.N[0], c.N[1], c.N[2],
                             c.PRef[0], c.PRef[1], c.PRef[2], static_cast<int>(object->attribute),
                             object->objectId);
}

// The pipe from the first to the last control point, radii half the width at the ends' curve
// parameters; object number 0, as the hit set-up finds hair by it.
QRAX_Primitive* MakePipe(const QR_Object* object)
{
    const auto& r = *static_cast<const QR_curveSegment*>(object->primitiveData);
    const float w0 = r.width[0], w3 = r.width[1];
    const float t0 = r.st[0][0], t3 = r.st[3][0];
    // The width is interpolated at each end's own curve parameter, since a segment need not span 0
    // to 1. With widths 0.4 and 0.2 and parameters 0 and 0.5, the radii are 0.4 / 2 = 0.2 and 0.3
    // / 2 = 0.15. The absolute value keeps a negative width from giving a negative radius.
    return new QRAX_Pipe(V3(r.cp[0]), V3(r.cp[3]), std::fabs(w0 + (w3 - w0) * t0) / 2,
                         std::fabs(w0 + (w3 - w0) * t3) / 2, t0, t3, V3(r.PRef), V3(r.N), object->stref[0],
                         object->stref[1], static_cast<int>(object->attribute), 0);
}

// Appends at the running index and counts it at once, so a later failure leaves it owned.
void Append(QR_World* world, int* next, QRAX_Primitive* primitive)
{
    if (world->raySetUpProbe != nullptr) {
        try {
            world->raySetUpProbe->BeforePrimitive(*next);
        } catch (...) {
            delete primitive;
            throw;
        }
    }
    world->primitives[(*next)++] = primitive;
    world->primitiveCount = *next;
}

}  // namespace

// The CVs lie in rows, 0 and 1 then 2 and 3, so the perimeter runs 0, 1, 3, 2. Both triangles
// share the diagonal from 0 to 3 and wind the same way, which keeps their geometric normals on one
// side.
QR_QRAX_TriangleCorners QR_QRAX_getPolyTriangle1(const QR_polyCV* cvs)
{
    return PolyCorners(cvs, 0, 1, 3);
}

QR_QRAX_TriangleCorners QR_QRAX_getPolyTriangle2(const QR_polyCV* cvs)
{
    return PolyCorners(cvs, 0, 3, 2);
}

QR_point3 QR_QRAX_displaceVertex(QR_World* world, QR_Object* object, QR_point3 P, QR_point3 PRef, QR_point3 N,
                                 float s, float t)
{
    QR_Attribute* attribute = AttributeOf(world, object);
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    const int32_t pass = pg.shadingPass, attributeIndex = pg.attributeIndex;
    pg.attributeIndex = static_cast<int32_t>(object->attribute);
    g.Cs = attribute != nullptr ? attribute->theColor : QR_rgbColor{1, 1, 1};
    g.Os = {1, 1, 1};
    g.P = P;
    g.PRef = PRef;
    g.N = N;
    g.u = g.s = s;
    g.v = g.t = t;
    const QRAX_Vector3 I = Unit(V3(P) - V3(g.E));
    g.I = {I.x, I.y, I.z};
    // Small fixed derivatives, because a lone vertex has no neighbours to take differences from.
    g.dPdu = g.dPdv = g.dNdu = g.dNdv = {0.001f, 0.001f, 0.001f};
    g.du = g.dv = g.ds = g.dt = 0.001;
    pg.shadingPass = 2;
    if (attribute != nullptr && attribute->surface.nodes != nullptr) {
        SMP_shadernode_object(world, attribute->surface.nodes, 0);
    }
    pg.shadingPass = pass;
    pg.attributeIndex = attributeIndex;
    return g.P;
}

int QR_QRAX_triangulatePoly(QR_World* world, QR_Object* object, int* next, QR_bounds3* bounds)
{
    QR_polyCV cvs[4];
    // Four CVs are read even for a polygon that came from a triangle, so primitiveData must always
    // hold four. Working on a copy leaves the object's own CVs undisplaced.
    std::copy_n(static_cast<const QR_polyCV*>(object->primitiveData), 4, cvs);
    for (QR_polyCV& cv : cvs) {
        cv.P = QR_objectToWorld(world, object, 0, cv.P);
        // Bounds take in the position before displacement as well as the one after it.
        QR_QRAX_growBounds(bounds, cv.P);
    }
    for (QR_polyCV& cv : cvs) {
        cv.P = QR_QRAX_displaceVertex(world, object, cv.P, cv.Pref, cv.N, cv.s, cv.t);
        QR_QRAX_growBounds(bounds, cv.P);
    }
    if ((object->flags & QR_OBJECT_FROM_TRIANGLE) != 0) {
        Append(world, next, MakeTriangle(QR_QRAX_getPolyTriangle1(cvs), object));
    } else if (!traceQuads) {
        Append(world, next, MakeTriangle(QR_QRAX_getPolyTriangle1(cvs), object));
        Append(world, next, MakeTriangle(QR_QRAX_getPolyTriangle2(cvs), object));
    } else {
        const QRAX_Vector3 a = V3(cvs[0].P), b = V3(cvs[1].P), c = V3(cvs[2].P), d = V3(cvs[3].P);
        const QRAX_Vector3 e1 = b - a, e2 = c - a, e3 = d - a;
        // Compares the unit normals of the two halves, (0, 3, 2) and (0, 1, 3). A flat unit square
        // gives 1 and becomes a quad; lifting CV 3 by 0.1 gives 1 / 1.01, about 0.990, and becomes
        // a bilinear patch. A half without area has a zero normal, gives 0 and also takes the
        // patch.
        const float flatness = Dot(Unit(CrossOf(e3, e2)), Unit(CrossOf(e1, e3)));
        // Turns row order into perimeter order, the order in which both constructors below receive
        // their corners.
        const int order[4] = {0, 1, 3, 2};
        QRAX_Vector3 V[4], N[4], R[4];
        QRAX_Vector2 T[4];
        for (int k = 0; k < 4; ++k) {
            const QR_polyCV& cv = cvs[order[k]];
            V[k] = V3(cv.P);
            T[k] = {cv.s, cv.t};
            N[k] = V3(cv.N);
            R[k] = V3(cv.Pref);
        }
        const int attribute = static_cast<int>(object->attribute);
        if (flatness > 0.99999f) {
            Append(world, next,
                   new QRAX_Quad(V[0], V[1], V[2], V[3], T[0], T[1], T[2], T[3], N[0], N[1], N[2], N[3], R[0],
                                 R[1], R[2], R[3], attribute, object->objectId));
        } else {
            Append(world, next,
                   new QRAX_BilinearPatch(V[0], V[1], V[2], V[3], T[0], T[1], T[2], T[3], N[0], N[1], N[2],
                                          N[3], R[0], R[1], R[2], R[3], attribute, object->objectId));
        }
    }
    return 0;
}

namespace {

// The triangles and quads of a shared-vertex mesh as the polygon request takes them (other
// vertex counts make nothing): the perimeter a, b, c (, d) gives (a, b, c) (and (a, c, d)).
void TriangulateMesh(QR_World* world, QR_Object* object, int* next, QR_bounds3* bounds)
{
    const auto& r = *static_cast<const QR_pointsPolygonsSample*>(object->primitiveData);
    int64_t position = 0;
    // The position advances in the loop header so that polygons skipped by the continue still
    // consume their vertex indices; otherwise each later polygon would read its neighbour's.
    for (int32_t p = 0; p < r.numPolygons; position += r.nverts[p], ++p) {
        const int32_t count = r.nverts[p];
        if (count != 3 && count != 4) {
            continue;
        }
        QR_polyCV cvs[4];
        for (int32_t j = 0; j < count; ++j) {
            const int32_t e = r.verts[position + j];
            QR_polyCV& cv = cvs[j];
            cv.P = QR_objectToWorld(world, object, 0, r.P[e]);
            QR_QRAX_growBounds(bounds, cv.P);
            cv.Pref = r.Pref[e];
            cv.N = QR_objectToWorldV(world, object, 0, r.N[e]);
            cv.s = r.st[2 * e];
            cv.t = r.st[2 * e + 1];
            // A vertex shared by several polygons is displaced again for each of them.
            cv.P = QR_QRAX_displaceVertex(world, object, cv.P, cv.Pref, cv.N, cv.s, cv.t);
            QR_QRAX_growBounds(bounds, cv.P);
        }
        Append(world, next, MakeTriangle(PolyCorners(cvs, 0, 1, 2), object));
        if (count == 4) {
            Append(world, next, MakeTriangle(PolyCorners(cvs, 0, 2, 3), object));
        }
    }
}

}  // namespace

int QR_QRAX_createTriangles(QR_World* world, QR_bounds3* bounds)
{
    // Comes before the early returns, so a world without objects ends up empty instead of keeping
    // the previous primitives.
    QR_QRAX_deletePrimitives(world);
    if (world->objects == nullptr || !world->objects->array.Valid()) {
        return 0;
    }
    QR_ObjectList& list = *world->objects;
    int64_t total = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        const QR_Object* object = list.array.At(static_cast<unsigned long>(i));
        const Kind kind = KindOf(world, object);
        if (kind != Kind::None) {
            total += Slots(object, kind);
        }
    }
    if (total == 0) {
        return 0;
    }
    // The slots start uninitialised. primitiveCount is 0 at this point and grows only as slots are
    // filled, so deletion never reaches an unset pointer.
    world->primitives = new QRAX_Primitive*[static_cast<size_t>(total)];
    int next = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        QR_Object* object = list.array.At(static_cast<unsigned long>(i));
        const int first = next;
        switch (KindOf(world, object)) {
            case Kind::Patch:
                QR_QRAX_triangulatePatch(world, object, &next, bounds);
                break;
            case Kind::Polygon:
                QR_QRAX_triangulatePoly(world, object, &next, bounds);
                break;
            case Kind::Mesh:
                TriangulateMesh(world, object, &next, bounds);
                break;
            case Kind::Curve:
                Append(world, &next, MakePipe(object));
                break;
            case Kind::None:
                break;
        }
        // An object seen by shadow rays but not by reflections was made all the same, so its
        // primitives are marked here. If it filled slots 5 and 6, first is 5 and next is 7, and
        // just those two are marked.
        const QR_Attribute* attribute = AttributeOf(world, object);
        if (attribute != nullptr && (attribute->flags & QR_ATTRIBUTE_IN_REFLECTIONS) == 0) {
            for (int k = first; k < next; ++k) {
                world->primitives[k]->setShadowRaysOnly();
            }
        }
    }
    world->primitiveCount = next;
    return 0;
}

// Nothing here resets the box, so the caller has to supply a starting one. A NaN coordinate fails
// both comparisons and leaves that side as it was.
void QR_QRAX_growBounds(QR_bounds3* bounds, QR_point3 p)
{
    bounds->min = {std::min(bounds->min.x, p.x), std::min(bounds->min.y, p.y), std::min(bounds->min.z, p.z)};
    bounds->max = {std::max(bounds->max.x, p.x), std::max(bounds->max.y, p.y), std::max(bounds->max.z, p.z)};
}

// Clearing pointer and count makes a second call harmless: the loop does not run and delete[]
// accepts null. The probe hears of an index only after its primitive is gone.
void QR_QRAX_deletePrimitives(QR_World* world)
{
    for (int32_t i = world->primitiveCount - 1; i >= 0; --i) {
        delete world->primitives[i];
        if (world->raySetUpProbe != nullptr) {
            world->raySetUpProbe->PrimitiveDeleted(i);
        }
    }
    delete[] world->primitives;
    world->primitives = nullptr;
    world->primitiveCount = 0;
}
