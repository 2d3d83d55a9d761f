/*
 * Turns rows of curve vertices into cubic Bezier segment objects and carries each segment through
 * bounding, splitting and dicing. Conversion rewrites a row as Bezier spans, and MakeSegments then
 * gives each span an object of its own, whose function pointers lead back to the bound, split,
 * dice, free and area functions here. Those functions share the records in primitiveData, one for
 * each motion sample. Dicing ends that stage: it builds grids from the records, frees them and
 * hands the object over to the patch mesh functions.
 */
#include "raytrace/QR_Curves.h"

#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// 12 control point floats, 8 parameters, 3 + 3 for PRef and N, 2 spare and 2 widths make 30.
// Padding or a new field would break this sum, and the records are copied as raw memory.
static_assert(sizeof(QR_curveSegment) == 30 * sizeof(float), "a segment record is 30 floats");

namespace {

// The pointer is indexed by motion sample and is valid only while primitiveData holds records,
// that is until dicing or freeing.
QR_curveSegment* Records(QR_Object* object)
{
    return static_cast<QR_curveSegment*>(object->primitiveData);
}

// Each half runs from its end to the midpoint with interior values at 0.333 and 0.667 of the way.
void SplitParameters(float (&a)[4][2], float (&b)[4][2])
{
    for (int c = 0; c < 2; ++c) {
        // Both ends are read before `a` is overwritten, since `a` is input and first half at once.
        // Ends 0 and 1 give 0, 0.1665, 0.3335, 0.5 and 0.5, 0.6665, 0.8335, 1; the old interior
        // values are ignored.
        const float a0 = a[0][c], a3 = a[3][c];
        const float m = a0 + (a3 - a0) * 0.5f;
        a[1][c] = a0 + (m - a0) * 0.333f;
        a[2][c] = a0 + (m - a0) * 0.667f;
        a[3][c] = m;
        b[0][c] = m;
        b[1][c] = m + (a3 - m) * 0.333f;
        b[2][c] = m + (a3 - m) * 0.667f;
        b[3][c] = a3;
    }
}

// Under depth of field the largest circle of confusion of the first sample's visible vertices
// lowers the object's blur factor.
void AdjustForDepthOfField(QR_World* world, QR_Object* object)
{
    // Set before the early return, so an object without depth of field or grids keeps the neutral
    // factor.
    object->cocFactor = 1;
    if (!(world->fStop < 100000 && world->displayMode != 2) || object->grids == nullptr) {
        return;
    }
    const QR_Grid& g = object->grids[0];
    float largest = 0;
    for (int j = 0; j < g.uSize * g.vSize; ++j) {
        const QR_point3 p =
            QR_objectToScreen(world, object, 0, QR_point3{g.cv[j].P[0], g.cv[j].P[1], g.cv[j].P[2]});
        const QR_point2 at{p.x, p.y};
        // Vertices behind the eye or outside the raster do not count, so a strongly blurred part
        // out of the picture cannot coarsen the visible part.
        if (p.z > 0 && QR_pointInRect(&at, &world->rasterBounds) != 0) {
            largest = std::max(largest, QR_render_calculateCoC(world, p.z));
        }
    }
    // A circle of 4 gives 0.25, one of 200 is held at 0.01 and one of 0.5 would give 2 and is held
    // at 1. The threshold also keeps a largest circle of 0 out of the division.
    if (largest > 0.1f) {
        object->cocFactor = std::min(1.0f, std::max(0.01f, 1 / largest));
    }
}

// One segment object for every three vertices of the first sample, bounded without view culling.
int MakeSegments(QR_World* world, QR_Object* from)
{
    const int count = from->grids != nullptr && from->motionSamples > 0 ? from->grids[0].uSize : 0;
    // Neighbouring spans share a vertex, so the step is 3 while 4 are read: 7 vertices give k = 0
    // and 3, two segments that meet at vertex 3. Fewer than 4 give none, and that is a success.
    for (int k = 0; count >= 4 && k < count - 3; k += 3) {
        QR_Object* segment = nullptr;
        if (int code = QR_objects_add(world, &segment); code != 0) {
            return code;
        }
        segment->objectId = from->objectId;
        QR_objects_deriveLineage(segment, from);
        segment->hasStref = from->hasStref;
        segment->stref[0] = from->stref[0];
        segment->stref[1] = from->stref[1];
        segment->attribute = from->attribute;
        segment->motionSamples = from->motionSamples;
        segment->screenMoveFactor = from->screenMoveFactor;
        segment->cocFactor = from->cocFactor;
        segment->flags = QR_OBJECT_IS_PIECE;
        // The object carries its operations as pointers; QR_curves_dice later exchanges all five,
        // so they must be kept as a set.
        segment->bound = QR_curves_bound;
        segment->split = QR_curves_split;
        segment->dice = QR_curves_dice;
        segment->free = QR_curves_free;
        segment->area = QR_curves_area;
        auto* records = static_cast<QR_curveSegment*>(QR_platform_calloc(
            world, static_cast<unsigned long>(from->motionSamples), sizeof(QR_curveSegment)));
        if (records == nullptr) {
            return 2;
        }
        segment->primitiveData = records;
        for (int32_t i = 0; i < from->motionSamples; ++i) {
            const QR_Grid& g = from->grids[i];
            QR_curveSegment& r = records[i];
            // The span's end is held inside this sample's own row, as the number of spans comes
            // from the first sample alone.
            const int last = std::min(k + 3, g.uSize - 1);
            for (int n = 0; n < 4; ++n) {
                const QR_CV& cv = g.cv[std::min(k + n, last)];
                std::memcpy(r.cp[n], cv.P, sizeof r.cp[n]);
                r.st[n][0] = cv.s;
                r.st[n][1] = cv.t;
            }
            // One reference position and one normal stand for the whole segment. Splitting hands
            // them on unchanged and dicing copies them to all ribbon vertices.
            std::memcpy(r.PRef, g.cv[k].Pref, sizeof r.PRef);
            std::memcpy(r.N, g.cv[k].NgUndisplaced, sizeof r.N);
            // In these vertices objectId carries the curve's width, not an identifier.
            r.width[0] = g.cv[k].objectId;
            r.width[1] = g.cv[last].objectId;
        }
        // QR_curves_bound removes an unseen object when culling is on. It is switched off for this
        // one call so that the new segment survives its first bounding, and the world's own
        // setting is put back at once.
        const bool culling = world->viewCulling;
        world->viewCulling = false;
        QR_objects_bound(world, segment);
        world->viewCulling = culling;
    }
    return 0;
}

// The four values at d .. d + 3 taken from the basis `m` into Bezier form.
void ToBezier(const float* m, const float* inverseBezier, const float (&v)[4], float (&out)[4])
{
    // The first product leaves the basis `m`, the second enters the Bezier one; matrix products do
    // not commute, so the order matters. The curve keeps its shape and only the four values that
    // describe it change.
    QR_point4 p{v[0], v[1], v[2], v[3]};
    QR_matrix_multPoint4x4(&p, m);
    QR_matrix_multPoint4x4(&p, inverseBezier);
    out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = p.w;
}

}  // namespace

int QR_curves_convertBicubicToBezier(QR_World* world, QR_Object* source)
{
    QR_Object* bezier = nullptr;
    if (int code = QR_objects_add(world, &bezier); code != 0) {
        return code;
    }
    bezier->objectId = source->objectId;
    QR_objects_deriveLineage(bezier, source);
    bezier->hasStref = source->hasStref;
    bezier->stref[0] = source->stref[0];
    bezier->stref[1] = source->stref[1];
    bezier->attribute = source->attribute;
    bezier->flags = 0;
    // Without grids the sample count is 0. An allocation of 0 entries may return null, which is
    // why the check below counts null as a failure only when samples exist.
    const int32_t samples = source->grids != nullptr ? std::max(source->motionSamples, 0) : 0;
    bezier->grids = static_cast<QR_Grid*>(
        QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_Grid)));
    if (bezier->grids == nullptr && samples > 0) {
        return 2;
    }
    bezier->motionSamples = samples;
    const QR_Attribute* a = world->attributes->array.At(source->attribute);
    // A step below 1 would divide by zero in the span count or keep the window from moving
    // forward.
    const int step = std::max(a->uStep, 1);
    const bool copy = a->uBasis == QR_BASIS_BEZIER;
    float inverseBezier[16];
    QR_matrix_invert4x4(QR_BasisMatrix_Bezier, inverseBezier);
    for (int32_t i = 0; i < samples; ++i) {
        const QR_Grid& from = source->grids[i];
        const int nu = from.uSize;
        // A Bezier row of 7 vertices has (7 - 1) / 3 = 2 spans, and an eighth vertex would be
        // dropped. In another basis 7 vertices with step 1 give (7 - 4) / 1 + 1 = 4 spans, written
        // as 3 * 4 + 1 = 13 vertices.
        const int spans = copy ? (nu >= 1 ? (nu - 1) / 3 : 0) : (nu >= 4 ? (nu - 4) / step + 1 : 0);
        const int count = 3 * spans + 1;
        QR_Grid& to = bezier->grids[i];
        to = {
            count, 1,
            static_cast<QR_CV*>(QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(QR_CV)))};
        if (to.cv == nullptr) {
            return 2;
        }
        // The source window moves by `step`, the output by 3. The last vertex of one span is
        // therefore also the first of the next, and the later span's values stay.
        for (int n = 0; n < spans && !copy; ++n) {
            const QR_CV* v = from.cv + n * step;
            QR_CV* z = to.cv + 3 * n;
            float in[4], out[4];
            for (int c = 0; c < 3; ++c) {
                for (int q = 0; q < 4; ++q) {
                    in[q] = v[q].P[c];
                }
                ToBezier(a->cbMat_u, inverseBezier, in, out);
                for (int q = 0; q < 4; ++q) {
                    z[q].P[c] = out[q];
                    in[q] = v[q].Pref[c];
                }
                ToBezier(a->cbMat_u, inverseBezier, in, out);
                for (int q = 0; q < 4; ++q) {
                    z[q].Pref[c] = out[q];
                }
            }
            // The window's first width fills all four inputs, so a basis whose weights sum to one
            // returns it unchanged. As the next span overwrites the shared vertex, a segment runs
            // from its own window's width to the next window's, and only the last span keeps one
            // width throughout.
            const float width[4] = {v[0].objectId, v[0].objectId, v[0].objectId, v[0].objectId};
            ToBezier(a->cbMat_u, inverseBezier, width, out);
            for (int q = 0; q < 4; ++q) {
                z[q].objectId = out[q];
            }
        }
        for (int j = 0; j < count; ++j) {
            QR_CV& cv = to.cv[j];
            if (copy && j < nu) {
                cv = from.cv[j];
            }
            // Curves get a fixed normal along z here, replacing also what a copied vertex brought
            // along. MakeSegments takes NgUndisplaced from these vertices as the segment's N.
            for (float* n : {cv.N, cv.Ng, cv.NgUndisplaced}) {
                n[0] = n[1] = 0, n[2] = 1;
            }
            // The parameter follows the vertex index, not the length: of 7 vertices, number 3 gets
            // 3 / 6 = 0.5. A single vertex gets 0 instead of a division by zero.
            cv.s = count > 1 ? static_cast<float>(j) / static_cast<float>(count - 1) : 0;
            cv.t = 0;
        }
    }
    // Both values are worked out on the whole curve and must be ready before MakeSegments, which
    // copies screenMoveFactor and cocFactor into each segment.
    QR_objects_setScreenMove(world, bezier);
    AdjustForDepthOfField(world, bezier);
    const int code = MakeSegments(world, bezier);
    // The segments hold copies of the vertex data, so both objects can go, whether MakeSegments
    // succeeded or not.
    QR_objects_remove(world, bezier);
    QR_objects_remove(world, source);
    return code;
}

int QR_curves_splitBezier(QR_World* world, QR_Object* object)
{
    // The same closing steps as in the conversion, in the same order. The grids must already be
    // laid out as 3 n + 1 vertices, as nothing here looks at the basis.
    QR_objects_setScreenMove(world, object);
    AdjustForDepthOfField(world, object);
    const int code = MakeSegments(world, object);
    QR_objects_remove(world, object);
    return code;
}

int QR_curves_bound(QR_World* world, QR_Object* object)
{
    if (object->primitiveData == nullptr) {
        return 0;
    }
    const bool depthOfField = world->fStop < 100000 && world->displayMode != 2;
    const QR_Rect& raster = world->rasterBounds;
    // Starts inside out, so the first point in front of the eye sets all four sides. If there is
    // none, the rectangle stays inverted and fails the overlap test below.
    QR_Rect r{1e7f, 1e7f, -1e7f, -1e7f};
    float nearest = world->farClipping;
    bool seen = false, crossesEye = false;
    for (int32_t i = 0; i < object->motionSamples; ++i) {
        const QR_curveSegment& rec = Records(object)[i];
        const float w = std::max(rec.width[0], rec.width[1]);
        bool beyondNear = false;
        // A Bezier curve stays within the convex hull of its control points, so bounding these
        // four, widened by blur and width, is enough; the curve itself need not be sampled.
        for (int k = 0; k < 4; ++k) {
            const QR_point3 p =
                QR_objectToScreen(world, object, i, QR_point3{rec.cp[k][0], rec.cp[k][1], rec.cp[k][2]});
            if (p.z > 0) {
                const float grow = (depthOfField ? QR_render_calculateCoC(world, p.z) : 0.0f) + w;
                r.xmin = std::min(r.xmin, p.x - grow);
                r.xmax = std::max(r.xmax, p.x + grow);
                r.ymin = std::min(r.ymin, p.y - grow);
                r.ymax = std::max(r.ymax, p.y + grow);
                // At the split limit the object is handed to QR_objects_handleMaxSplitCount and
                // the function returns at once, without touching the object again.
                if (static_cast<float>(object->splitCount) >= world->eyeSplit &&
                    QR_objects_nearTheEyePlane(world, p, grow)) {
                    object->screenRect = raster;
                    QR_objects_handleMaxSplitCount(world, object);
                    return 0;
                }
            } else if (static_cast<float>(object->splitCount) >= world->eyeSplit) {
                object->screenRect = raster;
                QR_objects_handleMaxSplitCount(world, object);
                return 0;
            } else {
                // A point at or behind the eye has no usable screen position, so it adds nothing
                // to the rectangle and is only remembered.
                crossesEye = true;
            }
            nearest = std::min(nearest, p.z);
            beyondNear = beyondNear || p.z >= world->nearClipping;
        }
        const bool overlaps =
            !(r.xmin > raster.xmax || r.xmax < raster.xmin || r.ymin > raster.ymax || r.ymax < raster.ymin);
        // `r` grows over the samples while beyondNear starts afresh for each. A segment left of
        // the raster in one sample and right of it in the next overlaps through the joined
        // rectangle, and so counts as seen while it sweeps across.
        seen = seen || (overlaps && beyondNear);
    }
    object->screenRect = r;
    QR_setNearestZ(object, nearest);
    // The rectangle built from the points in front alone would be too small for a curve that
    // passes the eye plane, so one far larger than the raster replaces it.
    if (seen && crossesEye) {
        object->screenRect = QR_Rect{-1e6f, -1e6f, 1e6f, 1e6f};
    }
    // This comes last because the object may be gone afterwards; a caller with view culling on
    // must not count on it after bounding.
    if (!seen && world->viewCulling) {
        QR_objects_remove(world, object);
    }
    return 0;
}

float QR_curves_area(QR_World* world, QR_Object* object)
{
    if (object == nullptr || object->primitiveData == nullptr) {
        return 0;
    }
    const QR_curveSegment& r = Records(object)[0];
    QR_point3 s[4];
    for (int k = 0; k < 4; ++k) {
        s[k] = QR_objectToScreen(world, object, 0, QR_point3{r.cp[k][0], r.cp[k][1], r.cp[k][2]});
    }
    float length = 0;
    for (int k = 0; k < 3; ++k) {
        // The control polygon is at least as long as the curve, so this estimate errs upwards.
        // Screen points at x = 0, 3, 6 and 9 with a width of 2 give 9 * 2 = 18.
        length += std::hypot(s[k + 1].x - s[k].x, s[k + 1].y - s[k].y);
    }
    return length * std::max(r.width[0], r.width[1]);
}

int QR_curves_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second)
{
    *first = object;
    // Here both results are the same pointer, so a caller must not treat them as two separate
    // objects.
    if ((object->flags & QR_OBJECT_CULL_MARK) != 0) {
        *second = object;
        return 0;
    }
    QR_Object* other = nullptr;
    if (int code = QR_objects_addSplitHalf(world, object, &other); code != 0) {
        *second = nullptr;
        return code;
    }
    *second = other;
    const auto samples = static_cast<size_t>(std::max(object->motionSamples, 0));
    // Each half needs records of its own, as QR_curves_free releases them object by object.
    other->primitiveData =
        QR_platform_malloc(world, static_cast<unsigned long>(samples * sizeof(QR_curveSegment)));
    if (other->primitiveData == nullptr) {
        return 2;
    }
    // The copy gives the second half its end point, end width, PRef and N; the loop below rewrites
    // only what differs between the halves.
    std::memcpy(other->primitiveData, object->primitiveData, samples * sizeof(QR_curveSegment));
    for (size_t i = 0; i < samples; ++i) {
        QR_curveSegment& a = Records(object)[i];
        QR_curveSegment& b = Records(other)[i];
        for (int c = 0; c < 3; ++c) {
            // Repeated averaging of neighbours at the midpoint, with all four values read first
            // because `a` is overwritten. The values 0, 3, 6, 9 become 0, 1.5, 3, 4.5 and 4.5, 6,
            // 7.5, 9; both halves store the same `m`, so no gap opens between them.
            const float g0 = a.cp[0][c], g1 = a.cp[1][c], g2 = a.cp[2][c], g3 = a.cp[3][c];
            const float q1 = (g0 + g1) / 2, r2 = (g2 + g3) / 2;
            const float q2 = q1 / 2 + (g1 + g2) / 4, r1 = r2 / 2 + (g1 + g2) / 4;
            const float m = (q2 + r1) / 2;
            a.cp[1][c] = q1, a.cp[2][c] = q2, a.cp[3][c] = m;
            b.cp[0][c] = m, b.cp[1][c] = r1, b.cp[2][c] = r2;
        }
        SplitParameters(a.st, b.st);
        // The width runs linearly between the ends: 2 and 4 split into 2 to 3 and 3 to 4.
        const float mw = a.width[0] + (a.width[1] - a.width[0]) * 0.5f;
        b.width[0] = a.width[1] = mw;
    }
    return 0;
}

int QR_curves_dice(QR_World* world, QR_Object* object)
{
    object->flags |= QR_OBJECT_RIBBON;
    // From here on the object holds grids in place of curve records, so all five operations change
    // together.
    object->bound = QR_patchMesh_bound;
    object->split = QR_patchMesh_split;
    object->dice = QR_patchMesh_dice;
    object->free = QR_patchMesh_free;
    object->area = QR_patchMesh_area;
    const int32_t samples = std::max(object->motionSamples, 0);
    object->grids = static_cast<QR_Grid*>(
        QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_Grid)));
    if (object->grids == nullptr) {
        return 2;
    }
    for (int32_t i = 0; i < samples; ++i) {
        object->grids[i] = {2, 4, static_cast<QR_CV*>(QR_platform_calloc(world, 8, sizeof(QR_CV)))};
        if (object->grids[i].cv == nullptr) {
            return 2;
        }
    }
    const bool rightHanded = world->attributes->array.At(object->attribute)->orientation != 0;
    // The sign of `up` decides to which side of the curve the ribbon extends.
    const QR_point3 up{0, rightHanded ? -1.0f : 1.0f, 0};
    for (int32_t i = 0; i < samples; ++i) {
        const QR_curveSegment& rec = Records(object)[i];
        QR_point3 s[4];
        // All four points are projected before any row is built, because a row's direction needs
        // the point after it.
        for (int k = 0; k < 4; ++k) {
            s[k] = QR_objectToScreen(world, object, i, QR_point3{rec.cp[k][0], rec.cp[k][1], rec.cp[k][2]});
        }
        for (int k = 0; k < 4; ++k) {
            const float w = rec.width[0] + (rec.width[1] - rec.width[0]) * static_cast<float>(k) / 3;
            // The clamped indices give one-sided directions at the ends and central ones between:
            // row 0 uses points 0 and 1, row 1 uses points 0 and 2.
            const QR_point3& prev = s[std::max(k - 1, 0)];
            const QR_point3& next = s[std::min(k + 1, 3)];
            QR_point3 d{next.x - prev.x, next.y - prev.y, 0};
            const float length = std::hypot(d.x, d.y);
            // Coinciding points leave a zero direction rather than dividing by zero.
            if (length > 0) {
                d = {d.x / length, d.y / length, 0};
            }
            float R[16];
            // The rotation takes `up` to the curve's screen direction, so the x axis it carries
            // along lies across the curve. Its components are the R[0], R[4] and R[8] used below.
            QR_quaternion_quaternionToMatrix(QR_quaternion_newQuaternion(up, d), R);
            const QR_point3 A = QR_screenToObject(world, object, i, s[k]);
            const QR_point3 B = QR_screenToObject(
                world, object, i, QR_point3{s[k].x + w * R[0], s[k].y + w * R[4], s[k].z + w * R[8]});
            // The offset on screen supplies only a direction. The edge vertex is then placed at
            // distance `w` from A in object space, on the side away from B, so perspective does
            // not alter the width. If A and B coincide, the row shrinks to the point A.
            const QR_point3 AB{A.x - B.x, A.y - B.y, A.z - B.z};
            const float span = std::sqrt(AB.x * AB.x + AB.y * AB.y + AB.z * AB.z);
            const QR_point3 other =
                span > 0 ? QR_point3{A.x + w * AB.x / span, A.y + w * AB.y / span, A.z + w * AB.z / span} : A;
            for (int side = 0; side < 2; ++side) {
                QR_CV& cv = object->grids[i].cv[k * 2 + side];
                const QR_point3 P = side == 0 ? A : other;
                cv.P[0] = P.x, cv.P[1] = P.y, cv.P[2] = P.z;
                for (int c = 0; c < 3; ++c) {
                    cv.Pref[c] = rec.PRef[c];
                    cv.NgUndisplaced[c] = rec.N[c];
                    cv.N[c] = rec.N[c];
                }
                // Across the ribbon s is 0 on the curve itself and 1 on the far edge, while the
                // curve's own parameter becomes t.
                cv.s = static_cast<float>(side);
                cv.t = rec.st[k][0];
            }
        }
    }
    // The records are read up to the last row, so they go only now. Bounding follows because it
    // needs the filled grids.
    QR_platform_free(world, object->primitiveData);
    object->primitiveData = nullptr;
    QR_objects_bound(world, object);
    return 0;
}

void QR_curves_free(QR_World* world, QR_Object* object)
{
    // With the pointer cleared, later calls of QR_curves_bound and QR_curves_area return early
    // instead of reading freed records.
    QR_platform_free(world, object->primitiveData);
    object->primitiveData = nullptr;
}
