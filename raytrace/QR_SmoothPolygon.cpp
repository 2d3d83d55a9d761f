/*
 * Bounds and measures a four-cornered polygon with normals, and turns it into a curved patch at
 * its first split or dice. Both conversions feed BuildPatches, which asks a callback for four
 * bilinear corners per motion sample and has Bezier make 16 control vertices from them.
 * QR_smoothPolygon_convertBilinearToBezier also swaps the object's operations for the patch-mesh
 * ones, so later calls through the object bypass the functions here. Ownership moves with it: the
 * corners are freed and the grids take their place.
 */
#include "raytrace/QR_SmoothPolygon.h"

#include "raytrace/QR_CV.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cstring>

namespace {

// Control vertex of each corner of the 4 x 4 patch, in bilinear corner order, and the three
// neighbours each corner puts on its tangent plane.
constexpr int kCornerIndex[4] = {0, 3, 12, 15};
// The four rows name the twelve vertices that are not corners, each exactly once. No vertex is
// moved twice, so the order of the corners does not affect the result.
constexpr int kNeighbours[4][3] = {{1, 4, 5}, {2, 6, 7}, {8, 9, 13}, {10, 11, 14}};
constexpr float kNoWeight[4] = {1, 1, 1, 1};

// Null here is not an error: the conversion then uses the corner normals as they stand.
QR_Attribute* AttributeOf(QR_World* world, const QR_Object* object)
{
    QR_AttributeList* list = world->attributes;
    if (list == nullptr || !list->array.Valid() || object->attribute >= list->count) {
        return nullptr;
    }
    return list->array.At(object->attribute);
}

QR_point3 Point(const float* p)
{
    return {p[0], p[1], p[2]};
}

void Store(float* out, QR_point3 p)
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// The bilinear corners of a sample as control vertices.
void BilinearGrid(const QR_polyCV* corners, QR_CV out[4])
{
    for (int k = 0; k < 4; ++k) {
        const QR_polyCV& c = corners[k];
        QR_CV& v = out[k];
        // Fields not stored below must read as zero, since the whole record goes on into the
        // interpolation.
        std::memset(static_cast<void*>(&v), 0, sizeof v);
        Store(v.P, c.P);
        Store(v.Pref, c.Pref);
        Store(v.N, c.N);
        // A corner carries one normal, so it also serves as both geometric normals.
        Store(v.Ng, c.N);
        Store(v.NgUndisplaced, c.N);
        Store(v.raster, c.raster);
        v.s = c.s;
        v.t = c.t;
    }
}

// 16 Bezier control vertices from four bilinear ones: the bilinear patch at 0, 0.3333, 0.6666
// and 1, then each corner's neighbours moved towards their projection onto its tangent plane.
void Bezier(QR_World* world, QR_Attribute* attribute, const QR_CV bilinear[4], const float* weights,
            QR_CV out[16])
{
    QR_point3 n[4];
    float d[4];
    // Each corner's plane is n . x + d = 0 through its position. For n = (0, 0, 1) and P = (2, 3,
    // 5), d is -5. The normal is taken to object space first because the plane is applied to the
    // positions as stored.
    for (int k = 0; k < 4; ++k) {
        n[k] = QR_worldToObjectV_ASI(world, attribute, 0, Point(bilinear[k].N));
        const QR_point3 p = Point(bilinear[k].P);
        d[k] = -(n[k].x * p.x + n[k].y * p.y + n[k].z * p.z);
    }
    // The parameter steps by 0.3333 in double precision; its last step rounds up to 1.
    int index = 0;
    // v is 0, 0.3333, 0.6666 and 0.9999, the next step ending the loop, so the two loops fill
    // exactly 16 entries. u runs fastest: entry 3 is u = 1, v = 0 and entry 12 is u = 0, v = 1, as
    // kCornerIndex expects.
    for (double v = 0; v <= 1; v += 0.3333) {
        const double vv = v > 0.999 ? 1.0 : v;
        for (double u = 0; u <= 1; u += 0.3333) {
            const double uu = u > 0.999 ? 1.0 : u;
            out[index++] = QR_CV_bilerp(static_cast<float>(uu), static_cast<float>(vv), bilinear, true);
        }
    }
    // Corner k must mean the same in n, d, weights, kCornerIndex and kNeighbours. The corners
    // themselves are never moved, so each plane still passes through its own vertex.
    for (int k = 0; k < 4; ++k) {
        const QR_point3 corner = Point(out[kCornerIndex[k]].P);
        for (int m : kNeighbours[k]) {
            Store(out[m].P,
                  QR_smoothPolygon_computeTangents(corner, Point(out[m].P), n[k], d[k], weights[k]));
        }
    }
}

// Gives every motion sample a new 4 x 4 grid from its four bilinear control vertices; the list
// hangs on the object as soon as it exists so a release frees what was made. 0, or 2.
template <typename Source>
int BuildPatches(QR_World* world, QR_Object* object, const float* weights, Source&& bilinearOf)
{
    const int32_t samples = object->motionSamples;
    auto* grids = static_cast<QR_Grid*>(
        QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_Grid)));
    // Nothing on the object has changed yet, so it keeps its old grids.
    if (grids == nullptr) {
        return 2;
    }
    QR_Attribute* attribute = AttributeOf(world, object);
    int code = 0;
    for (int32_t i = 0; i < samples && code == 0; ++i) {
        QR_CV bilinear[4];
        bilinearOf(i, bilinear);
        auto* cv = static_cast<QR_CV*>(QR_platform_calloc(world, 16, sizeof(QR_CV)));
        // The samples not reached keep the zeroed records of the calloc, with null cv, and the
        // partial list is still installed below.
        if (cv == nullptr) {
            code = 2;
            break;
        }
        Bezier(world, attribute, bilinear, weights, cv);
        grids[i] = {4, 4, cv};
    }
    // The old grids (the weighted form's bilinear ones) go; the object holds the new list.
    if (object->grids != nullptr) {
        // This must wait until the loop above is done: the weighted form's callback reads its
        // corners from these grids. The old list is taken to have one grid per motion sample.
        for (int32_t i = 0; i < samples; ++i) {
            QR_platform_free(world, object->grids[i].cv);
        }
        QR_platform_free(world, object->grids);
    }
    object->grids = grids;
    return code;
}

}  // namespace

// With a at the origin, b = (1, 0, 1), n = (0, 0, 1), d = 0 and w = 0.5, b projects to (1, 0, 0)
// and the result is (0.5, 0, 0). The lower limit on w keeps a zero or negative weight from putting
// the neighbour on the corner or behind it.
QR_point3 QR_smoothPolygon_computeTangents(QR_point3 a, QR_point3 b, QR_point3 n, float d, float w)
{
    QR_point3 projection = b;
    QR_rayPlaneIntersect(&projection, n, n, d);
    const float f = std::max(w, 0.00001f);
    return {a.x + (projection.x - a.x) * f, a.y + (projection.y - a.y) * f, a.z + (projection.z - a.z) * f};
}

int QR_smoothPolygon_bound(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr) {
        return 0;
    }
    QR_polygon_bound(world, object);
    // A culled object returns before its rectangle is touched.
    if ((object->flags & QR_OBJECT_CULL_MARK) != 0) {
        return 0;
    }
    QR_Rect& r = object->screenRect;
    const float w = r.xmax - r.xmin, h = r.ymax - r.ymin;
    // A rectangle 100 wide and 40 high grows by 33.3 on all four sides. The conversion moves
    // control vertices off the bilinear surface, so the corners alone do not bound the patch.
    const auto m =
        static_cast<float>(std::max(static_cast<double>(w) * 0.333, static_cast<double>(h) * 0.333));
    r.xmin -= m;
    r.ymin -= m;
    r.xmax += m;
    r.ymax += m;
    QR_setNearestZ(object, QR_nearestZ(object) - m);
    return 0;
}

// The triangles share the diagonal between corners 1 and 2. A 10 x 10 pixel square gives 100 + 100
// = 200.
float QR_smoothPolygon_area(QR_World*, QR_Object* object)
{
    if (object == nullptr || object->primitiveData == nullptr) {
        return 0;
    }
    const auto* c = static_cast<const QR_polyCV*>(object->primitiveData);
    return QR_calcTriangle2Area(c[0].raster, c[1].raster, c[2].raster) +
           QR_calcTriangle2Area(c[3].raster, c[1].raster, c[2].raster);
}

int QR_smoothPolygon_convertBilinearToBezier(QR_World* world, QR_Object* object)
{
    // Null primitiveData is the mark of an object already converted, so a second call changes
    // nothing and succeeds.
    if (world == nullptr || object == nullptr || object->primitiveData == nullptr) {
        return 0;
    }
    const auto* corners = static_cast<const QR_polyCV*>(object->primitiveData);
    const int code = BuildPatches(world, object, kNoWeight,
                                  [&](int32_t i, QR_CV out[4]) { BilinearGrid(corners + 4 * i, out); });
    // The corners are laid out four per sample and are read only inside BuildPatches, so they can
    // go now. They go on failure too, and the operations below are switched either way, so none is
    // left that expects corners.
    QR_platform_free(world, object->primitiveData);
    object->primitiveData = nullptr;
    object->bound = QR_patchMesh_bound;
    object->area = QR_patchMesh_area;
    object->split = QR_patchMesh_split;
    object->dice = QR_patchMesh_dice;
    if (code != 0) {
        return code;
    }
    object->flags |= QR_OBJECT_IS_PIECE;
    QR_objects_setScreenMove(world, object);
    return 0;
}

int QR_smoothPolygon_convertBilinearToBezier_w(QR_World* world, QR_Object* object, const float* weights)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr || weights == nullptr) {
        return 0;
    }
    QR_Grid* old = object->grids;
    // All samples are checked before anything is built, so an unsuitable grid leaves the whole
    // object as it was.
    for (int32_t i = 0; i < object->motionSamples; ++i) {
        if (old[i].cv == nullptr || old[i].uSize * old[i].vSize < 4) {
            return 0;  // not a bilinear grid: nothing to convert
        }
    }
    const int code = BuildPatches(world, object, weights, [&](int32_t i, QR_CV out[4]) {
        const QR_Grid& g = old[i];
        // The bilinear corners of the grid, whatever its size: first and last of both edge rows.
        const long last = static_cast<long>(g.vSize - 1) * g.uSize;
        // For uSize 3 and vSize 2, last is 3 and the corners are vertices 0, 2, 3 and 5.
        out[0] = g.cv[0];
        out[1] = g.cv[g.uSize - 1];
        out[2] = g.cv[last];
        out[3] = g.cv[last + g.uSize - 1];
    });
    if (code != 0) {
        return code;
    }
    // The control vertices have changed, so the bound is taken again before the screen movement.
    QR_objects_bound(world, object);
    QR_objects_setScreenMove(world, object);
    return 0;
}

int QR_smoothPolygon_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second)
{
    *first = *second = nullptr;
    if (world == nullptr || object == nullptr) {
        return 0;
    }
    if (int e = QR_smoothPolygon_convertBilinearToBezier(world, object); e != 0) {
        QR_handleError(world, e);
        QR_objects_remove(world, object);
        return e;
    }
    // A culled object yields no pieces: 0 with both results null.
    if ((object->flags & QR_OBJECT_CULL_MARK) != 0) {
        return 0;
    }
    const bool autoSize = world->allowAutoSizeBucket;
    world->allowAutoSizeBucket = false;
    const int r = QR_patchMesh_split(world, object, first, second);
    // Restored before the result is looked at, so every return below leaves the world's setting as
    // it was found.
    world->allowAutoSizeBucket = autoSize;
    // Code 4 is handed on without a report and the object is not removed here.
    if (r == 4) {
        *first = *second = nullptr;
        return 4;
    }
    if (r != 0) {
        *first = *second = nullptr;
        QR_handleError(world, r);
        QR_objects_remove(world, object);
        return r;
    }
    return 0;
}

int QR_smoothPolygon_dice(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr) {
        return 0;
    }
    // The object is gone after this failure, yet the answer is 0, unlike split, which returns the
    // code.
    if (int e = QR_smoothPolygon_convertBilinearToBezier(world, object); e != 0) {
        QR_handleError(world, e);
        QR_objects_remove(world, object);
        return 0;
    }
    if ((object->flags & QR_OBJECT_CULL_MARK) != 0) {
        return 0;
    }
    const bool autoSize = world->allowAutoSizeBucket;
    world->allowAutoSizeBucket = false;
    const int r = QR_objects_dice(world, object);
    world->allowAutoSizeBucket = autoSize;
    // Only 4 and 2 reach the caller; a result of 1, for example, is answered as 0.
    return r == 4 || r == 2 ? r : 0;
}
