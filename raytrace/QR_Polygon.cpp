/*
 * Carries a four-corner patch from its corner block to vertex grids at the shading rate.
 * QR_polygon_bound projects the corners and stores their raster positions, which QR_polygon_area
 * then measures. QR_polygon_split interpolates those rasters along with everything else, so a half
 * has exact ones only after it is bounded again. QR_polygon_dice exchanges the corner block for
 * grids; from then on primitiveData is null and bound, split, dice and area return without work.
 * Culling is not reported through the return value: a removed object also yields 0.
 */
#include "raytrace/QR_Polygon.h"

#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kCorners = 4;

// The block holds the motion samples one after another, so corner k of sample i is element 4 * i +
// k; sample 1 starts at element 4. The result points into the object's own block, so writing
// through it changes the object.
QR_polyCV* Corners(QR_Object* object, int sample)
{
    return static_cast<QR_polyCV*>(object->primitiveData) + kCorners * sample;
}

// With no attribute list, or an index past its end, the object counts as undisplaced: the bounding
// sphere is not grown and the bound projects the bare corners alone.
float Displacement(QR_World* world, const QR_Object* object)
{
    const QR_AttributeList* list = world->attributes;
    if (list == nullptr || !list->array.Valid() || object->attribute >= list->count) {
        return 0;
    }
    return list->array.At(object->attribute)->displacementBounds;
}

QR_point3 Sub(QR_point3 a, QR_point3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(QR_point3 a, QR_point3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

QR_point3 Cross(QR_point3 a, QR_point3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(QR_point3 a)
{
    return std::sqrt(Dot(a, a));
}

void Store(float* out, QR_point3 p)
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// The corners' camera-space bounding sphere, grown by d, wholly outside a view plane.
bool OutsideView(QR_World* world, QR_Object* object, float d)
{
    const int32_t samples = object->motionSamples;
    QR_point3 camera[2 * kCorners];
    // The array has room for the corners of two samples, so the count is capped there whatever the
    // object carries.
    const int count = std::min(samples, 2) * kCorners;
    QR_point3 centre = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        camera[i] =
            QR_objectToCamera(world, object, i / kCorners, Corners(object, i / kCorners)[i % kCorners].P);
        centre = {centre.x + camera[i].x, centre.y + camera[i].y, centre.z + camera[i].z};
    }
    // An object without motion samples leaves the sum at zero and must not divide by the count.
    if (count > 0) {
        centre = {centre.x / count, centre.y / count, centre.z / count};
    }
    float r = 0;
    for (int i = 0; i < count; ++i) {
        // The farthest corner from the centroid sets the radius. This is not the tightest sphere,
        // but it holds every corner tested.
        r = std::max(r, Length(Sub(camera[i], centre)));
    }
    r += d;
    for (const QR_Plane& plane : world->frustrum) {
        // The signed distance is positive on the inner side. With r = 2, a centre at -3 puts the
        // whole sphere outside, while one at -1 still reaches across the plane and is kept. One
        // such plane is enough to cull.
        if (-r > QR_pointPlaneDistance(centre, plane.P, plane.N)) {
            return true;
        }
    }
    return false;
}

// Lerps every vertex field the fine grid carries; the others stay as the caller cleared them.
void LerpVertex(const QR_CV& a, const QR_CV& b, float t, QR_CV& out)
{
    for (int k = 0; k < 3; ++k) {
        out.P[k] = a.P[k] + (b.P[k] - a.P[k]) * t;
        out.Pref[k] = a.Pref[k] + (b.Pref[k] - a.Pref[k]) * t;
        // The blended normal is not brought back to unit length: halfway between two unit normals
        // at right angles its length is about 0.71.
        out.N[k] = a.N[k] + (b.N[k] - a.N[k]) * t;
        out.raster[k] = a.raster[k] + (b.raster[k] - a.raster[k]) * t;
    }
    out.s = a.s + (b.s - a.s) * t;
    out.t = a.t + (b.t - a.t) * t;
    out.shaded = false;
}

float Distance2D(const QR_CV& a, const QR_CV& b)
{
    const float dx = a.raster[0] - b.raster[0], dy = a.raster[1] - b.raster[1];
    return std::sqrt(dx * dx + dy * dy);
}

// (ceil(sqrt(n)))^2 / 4 * 3 + 1 with integer division: a size whose steps halve evenly.
// Vertices along a side of `span` pixels at edge `rate`: at least 2, and never above the most a
// grid holds (a tiny or zero rate, an infinite or NaN span would overflow the count).
int32_t DiceCount(float span, float rate)
{
    // A span of 7.2 pixels at rate 2 gives ceil(3.6) = 4 vertices. An infinite quotient takes the
    // upper limit, and a NaN fails both comparisons and ends as 2. Both cases are settled before
    // the cast, which could not represent them.
    const double n = std::ceil(static_cast<double>(span) / rate);
    return n >= QR_MAX_GRID_VERTICES ? QR_MAX_GRID_VERTICES : n > 2 ? static_cast<int32_t>(n) : 2;
}

int32_t BinaryDice(int32_t n)
{
    const auto root = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    // The division has to come before the multiplication. For n = 10 the root is 4 and 16 / 4 * 3
    // + 1 = 13; for n = 5 the root is 3 and 9 / 4 truncates to 2, giving 7.
    return root * root / 4 * 3 + 1;
}

}  // namespace

QR_polyCV QR_polyCV_lerp(float t, QR_polyCV a, QR_polyCV b)
{
    QR_polyCV out;
    const auto* fa = reinterpret_cast<const float*>(&a);
    const auto* fb = reinterpret_cast<const float*>(&b);
    auto* fo = reinterpret_cast<float*>(&out);
    // Four points and the s, t pair make the 14 floats, so a field added to QR_polyCV needs this
    // count changed too. The raster is blended like the rest, which under perspective is only an
    // approximation of the projected midpoint.
    for (int i = 0; i < 14; ++i) {
        fo[i] = fa[i] + (fb[i] - fa[i]) * t;
    }
    return out;
}

float QR_calcTriangle2Area(QR_point3 a, QR_point3 b, QR_point3 c)
{
    // The z values are ignored. Corners (0, 0), (4, 0) and (0, 3) give 12, and the absolute value
    // makes the winding irrelevant.
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

QR_point3 QR_polygon_getNormal(QR_CV* cvs)
{
    if (cvs == nullptr) {
        return {0, 1, 0};
    }
    QR_point3 n = {0, 0, 0};
    // The vertices must follow the perimeter, unlike the patch order of QR_polyCV. A unit square
    // in x-y taken counterclockwise sums to (0, 0, 2) and yields +z; the same square in patch
    // order crosses itself, the terms cancel, and the result is (0, 0, 0).
    for (int i = 0; i < kCorners; ++i) {
        const float* a = cvs[i].P;
        const float* b = cvs[(i + 1) % kCorners].P;
        n.x += (a[1] - b[1]) * (a[2] + b[2]);
        n.y += (a[2] - b[2]) * (a[0] + b[0]);
        n.z += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const float length = Length(n);
    if (length == 0) {
        return {0, 0, 0};
    }
    return {n.x / length, n.y / length, n.z / length};
}

int QR_polygon_bound(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->primitiveData == nullptr) {
        return 0;
    }
    const float d = Displacement(world, object);
    // This test needs no projection and comes first, so an object removed here keeps its old
    // rectangle and rasters.
    if (world->viewCulling && OutsideView(world, object, d)) {
        QR_objects_remove(world, object);
        return 0;
    }
    QR_objects_setScreenMove(world, object);

    QR_Rect& rect = object->screenRect;
    // The rectangle starts inverted and the depths start beyond their opposite ends, so the first
    // point in front of the eye replaces them.
    rect = {1e7f, 1e7f, -1e7f, -1e7f};
    float zmax = -1, zmin = 1e10f;
    // False once the object went to the split limit at (or near) the eye plane.
    const auto take = [&](QR_point3 p) {
        if (p.z > 0) {
            // Depth of field spreads a point over a circle of confusion, so the rectangle grows by
            // its radius c on each side. A point at x = 100 with c = 3 covers 97 to 103.
            const float c = QR_render_calculateCoC(world, p.z);
            rect.xmin = std::min(rect.xmin, p.x - c);
            rect.ymin = std::min(rect.ymin, p.y - c);
            rect.xmax = std::max(rect.xmax, p.x + c);
            rect.ymax = std::max(rect.ymax, p.y + c);
            if (static_cast<float>(object->splitCount) >= world->eyeSplit &&
                QR_objects_nearTheEyePlane(world, p, c)) {
                QR_objects_handleMaxSplitCount(world, object);
                return false;
            }
        } else {
            // A point at or behind the eye plane has no usable projection, so the rectangle
            // becomes the whole raster area. Until splitCount reaches eyeSplit the object goes on,
            // since further halving may separate the part in front.
            rect = world->rasterBounds;
            if (static_cast<float>(object->splitCount) >= world->eyeSplit) {
                QR_objects_handleMaxSplitCount(world, object);
                return false;
            }
        }
        zmax = std::max(zmax, p.z);
        zmin = std::min(zmin, p.z);
        return true;
    };
    for (int32_t i = 0; i < object->motionSamples; ++i) {
        QR_polyCV* corners = Corners(object, i);
        for (int k = 0; k < kCorners; ++k) {
            const QR_point3 P = corners[k].P;
            if (d != 0) {
                // The bits of offset choose the signs, which visits the eight corners of a cube of
                // half-width d around P. Offset 5, binary 101, is +d in x, -d in y and +d in z.
                for (int offset = 0; offset < 8; ++offset) {
                    const QR_point3 q = {P.x + (offset & 1 ? d : -d), P.y + (offset & 2 ? d : -d),
                                         P.z + (offset & 4 ? d : -d)};
                    if (!take(QR_objectToScreen(world, object, i, q))) {
                        return 0;
                    }
                }
            }
            const QR_point3 s = QR_objectToScreen(world, object, i, P);
            // The raster kept is that of the undisplaced corner; the offset points widen only the
            // rectangle and the depth range.
            corners[k].raster = s;
            if (!take(s)) {
                return 0;
            }
        }
    }
    QR_setNearestZ(object, zmin);
    // The object goes only if its whole depth range lies before the near or beyond the far
    // distance; one that straddles either is kept.
    if (world->viewCulling && (world->nearClipping > zmax || zmin > world->farClipping)) {
        QR_objects_remove(world, object);
    }
    return 0;
}

int QR_polygon_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second)
{
    *first = *second = nullptr;
    if (world == nullptr || object == nullptr || object->primitiveData == nullptr) {
        return 0;
    }
    QR_polyCV* c = Corners(object, 0);
    if (world->sides < 2) {
        QR_point3 W[kCorners];
        for (int k = 0; k < kCorners; ++k) {
            W[k] = QR_objectToWorld(world, object, 0, c[k].P);
        }
        const QR_point3 n = Cross(Sub(W[1], W[0]), Sub(W[3], W[0]));
        const QR_point3 E = world->privateGlobals.globals.E;
        bool away = true;
        for (int k = 0; k < kCorners && away; ++k) {
            const QR_point3 toEye = Sub(E, W[k]);
            // Every corner must face away by both the geometric normal and its own shading normal.
            // One corner that passes either test keeps the polygon, which protects silhouettes
            // where the two normals disagree.
            away = Dot(toEye, n) < 0 && Dot(toEye, c[k].N) < 0;
        }
        if (away) {
            QR_objects_remove(world, object);
            return 0;
        }
    }
    *first = object;
    QR_Object* other = nullptr;
    if (int code = QR_objects_addSplitHalf(world, object, &other); code != 0) {
        return code;
    }
    *second = other;
    const int32_t samples = object->motionSamples;
    other->primitiveData =
        QR_platform_malloc(world, static_cast<unsigned long>(samples) * kCorners * sizeof(QR_polyCV));
    if (other->primitiveData == nullptr) {
        return 2;
    }
    // Edges 0-1 and 0-2 stand for the two directions. Lengths 4 and 3 halve u; equal lengths halve
    // v. The choice is made once from sample 0, because the halves must cover the same part of the
    // patch in every sample.
    const bool acrossU = Length(Sub(c[0].P, c[1].P)) > Length(Sub(c[0].P, c[2].P));
    for (int32_t i = 0; i < samples; ++i) {
        QR_polyCV* a = Corners(object, i);
        QR_polyCV* b = Corners(other, i);
        if (acrossU) {
            const QR_polyCV m01 = QR_polyCV_lerp(0.5f, a[0], a[1]);
            const QR_polyCV m23 = QR_polyCV_lerp(0.5f, a[2], a[3]);
            // The second half is filled before the object's own corners are overwritten, as it
            // takes over a[1] and a[3]. Both halves receive identical midpoints, so they meet
            // without a gap.
            b[0] = m01, b[1] = a[1], b[2] = m23, b[3] = a[3];
            a[1] = m01, a[3] = m23;
        } else {
            const QR_polyCV m02 = QR_polyCV_lerp(0.5f, a[0], a[2]);
            const QR_polyCV m13 = QR_polyCV_lerp(0.5f, a[1], a[3]);
            b[0] = m02, b[1] = m13, b[2] = a[2], b[3] = a[3];
            a[2] = m02, a[3] = m13;
        }
    }
    return 0;
}

int QR_polygon_dice(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->primitiveData == nullptr) {
        return 0;
    }
    const int32_t samples = object->motionSamples;
    // The grids hang on the object as soon as they exist, so a release frees whatever was made.
    object->grids = static_cast<QR_Grid*>(
        QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_Grid)));
    if (object->grids == nullptr) {
        return 2;
    }
    for (int32_t i = 0; i < samples; ++i) {
        auto* cv = static_cast<QR_CV*>(QR_platform_calloc(world, kCorners, sizeof(QR_CV)));
        if (cv == nullptr) {
            return 2;
        }
        // Two vertices each way in patch order: the corner index is also the grid index, row by
        // row along u.
        object->grids[i] = {2, 2, cv};
        const QR_polyCV* corners = Corners(object, i);
        for (int k = 0; k < kCorners; ++k) {
            const QR_polyCV& c = corners[k];
            Store(cv[k].P, c.P);
            Store(cv[k].Pref, c.Pref);
            Store(cv[k].raster, c.raster);
            Store(cv[k].N, c.N);
            Store(cv[k].Ng, c.N);
            Store(cv[k].NgUndisplaced, c.N);
            cv[k].s = c.s;
            cv[k].t = c.t;
            cv[k].shaded = false;
        }
    }
    // The grids now hold the corner values, so the block can go. Clearing the pointer is what
    // tells the other operations that the object has been diced.
    QR_platform_free(world, object->primitiveData);
    object->primitiveData = nullptr;

    QR_objects_projectToScreen(world, object);
    for (int32_t i = 0; i < object->motionSamples && object->grids != nullptr; ++i) {
        for (int k = 0; k < kCorners; ++k) {
            if (object->grids[i].cv[k].raster[2] <= 0) {
                QR_objects_remove(world, object);
                return 0;
            }
        }
    }
    // The projection can itself cull the object or leave it without grids, so both are checked
    // before grid 0 is read.
    if ((object->flags & (QR_OBJECT_CULLED | QR_OBJECT_CULL_MARK)) != 0 || object->grids == nullptr) {
        return 0;
    }

    const QR_CV* K = object->grids[0].cv;
    // The longer of each pair of opposite edges sets the count, so the wider end of a tapering
    // polygon still meets the rate. Sample 0 decides for all samples, which keeps their grids the
    // same size.
    const float U = std::max(Distance2D(K[0], K[1]), Distance2D(K[2], K[3]));
    const float V = std::max(Distance2D(K[0], K[2]), Distance2D(K[1], K[3]));
    const QR_AttributeList* list = world->attributes;
    const float r = list != nullptr && list->array.Valid() && object->attribute < list->count
                        ? list->array.At(object->attribute)->shadingRate
                        : 1.0f;
    int32_t nu = DiceCount(U, r);
    int32_t nv = DiceCount(V, r);
    // Counts of 2 by 2 are what the grids already have, so they stay as they are.
    if (nu * nv <= 4) {
        return 0;
    }
    if (world->diceBinary) {
        nu = BinaryDice(nu);
        nv = BinaryDice(nv);
    }
    // A grid limit below 4 would leave a side of one vertex, which cannot be interpolated; no grid
    // is larger than the bump pass's scratch grid.
    const int64_t most = std::min<int64_t>(world->gridSize, QR_MAX_GRID_VERTICES);
    // One vertex at a time comes off the longer side, or off v when they are equal. With a limit
    // of 100, 20 x 10 shrinks to 10 x 10. Neither side drops below 2, so the divisions by nu - 1
    // and nv - 1 below stay valid.
    while (int64_t(nu) * nv > most && (nu > 2 || nv > 2)) {
        if (nv < nu) {
            --nu;
        } else {
            --nv;
        }
    }
    for (int32_t i = 0; i < object->motionSamples; ++i) {
        QR_Grid& grid = object->grids[i];
        auto* fine = static_cast<QR_CV*>(QR_platform_calloc(
            world, static_cast<unsigned long>(nu) * static_cast<unsigned long>(nv), sizeof(QR_CV)));
        if (fine == nullptr) {
            return 2;
        }
        const QR_CV* k = grid.cv;
        for (int32_t j = 0; j < nv; ++j) {
            // Each row first interpolates the left edge (0 to 2) and right edge (1 to 3) at v,
            // then runs between them along u. The last row and column land on exactly 1.
            const float v = static_cast<float>(j) / static_cast<float>(nv - 1);
            QR_CV L{}, R{};
            LerpVertex(k[0], k[2], v, L);
            LerpVertex(k[1], k[3], v, R);
            for (int32_t c = 0; c < nu; ++c) {
                const float u = static_cast<float>(c) / static_cast<float>(nu - 1);
                LerpVertex(L, R, u, fine[j * nu + c]);
            }
        }
        // The coarse vertices are the source of the fine ones and are freed only once the grid is
        // filled. If a later sample runs out of memory, its coarse grid is still attached.
        QR_platform_free(world, grid.cv);
        grid = {nu, nv, fine};
    }
    return 0;
}

float QR_polygon_area(QR_World*, QR_Object* object)
{
    if (object == nullptr || object->primitiveData == nullptr) {
        return 0;
    }
    const QR_polyCV* c = Corners(object, 0);
    const auto cross = [](QR_point3 a, QR_point3 b) { return a.x * b.y - a.y * b.x; };
    // The patch is cut along diagonal 1-2 and each triangle contributes its doubled area: a 4 x 3
    // rectangle gives 12 + 12 = 24.
    return std::fabs(cross(Sub(c[1].raster, c[3].raster), Sub(c[2].raster, c[3].raster))) +
           std::fabs(cross(Sub(c[1].raster, c[0].raster), Sub(c[2].raster, c[0].raster)));
}
