/*
 * Walks one object's vertex grid cell by cell and hands each cell, as four copied corners, to a
 * sampler for the pixels it may touch in the current bucket. The patch routine first rejects by
 * screen rectangle and, for a still grid, by the occlusion buffer, then picks the still or the
 * moving route for the whole grid. Both routes drop cells that face away, bound the rest in raster
 * space, grow that bound by the blur radius when the lens is on, and visit its pixels. A non-zero
 * sampler code ends the pixel loop and is returned unchanged by the patch routine.
 */
#include "raytrace/QR_Rasterize.h"

#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Samplers.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An fStop at or above this turns the lens off; the test is strict, so exactly 100000 already
// means no blur.
constexpr float kNoDepthOfField = 100000.0f;

// Display mode 2 never blurs: it is the depth-only mode, which takes a single sample at each
// pixel's corner.
bool DepthOfField(const QR_World* world)
{
    return world->fStop < kNoDepthOfField && world->displayMode != 2;
}

// A whole pixel or sample index; values beyond the int range are pinned to it.
int Whole(double value)
{
    // Written as a negated comparison so that NaN lands here too; casting NaN or an out-of-range
    // double to int would be undefined.
    if (!(value > -2147483648.0)) {
        return std::numeric_limits<int>::min();
    }
    return value >= 2147483647.0 ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

// True when every corner faces away from the eye in one-sided rendering. The corners' P are in
// object space, their N and the eye in world space: P goes to world space before the test.
bool FacesAway(QR_World* world, const QR_PrivateGlobals* globals, QR_Object* object, const QR_CV corners[4])
{
    // Two-sided rendering and ribbons are never culled.
    if (world->sides != 1 || (object->flags & QR_OBJECT_RIBBON) != 0) {
        return false;
    }
    const QR_point3& e = globals->globals.E;
    for (int k = 0; k < 4; ++k) {
        const QR_point3 p =
            QR_objectToWorld(world, object, 0, {corners[k].P[0], corners[k].P[1], corners[k].P[2]});
        const float* n = corners[k].N;
        // The vector from the eye to the corner points along N when the corner faces away. One
        // corner that is edge-on (0) or NaN fails the test and keeps the micropolygon.
        if (!((p.x - e.x) * n[0] + (p.y - e.y) * n[1] + (p.z - e.z) * n[2] > 0)) {
            return false;
        }
    }
    return true;
}

// Raster x and y only; depth plays no part. It reads corners[0] first, so count must be at least
// 1.
QR_Rect Bound(const QR_CV* corners, int count)
{
    QR_Rect r = {corners[0].raster[0], corners[0].raster[1], corners[0].raster[0], corners[0].raster[1]};
    for (int k = 1; k < count; ++k) {
        r = {std::min(r.xmin, corners[k].raster[0]), std::min(r.ymin, corners[k].raster[1]),
             std::max(r.xmax, corners[k].raster[0]), std::max(r.ymax, corners[k].raster[1])};
    }
    return r;
}

QR_Rect Grow(QR_Rect r, float by)
{
    return {r.xmin - by, r.ymin - by, r.xmax + by, r.ymax + by};
}

// Calls visit(x, y) for the pixels from floor(x0) to ceil(x1) - 1 of the bound clipped to the
// bucket, rows outer, until one returns non-zero; 0 when the bound misses the bucket.
template <typename Visit>
int EachPixel(const QR_World* world, const QR_Rect& bound, Visit&& visit)
{
    QR_Rect clipped;
    if (!QR_sectRect(&bound, &world->aBuffer.bucketRect, &clipped)) {
        return 0;
    }
    // A clipped x range of 3.2 to 5.0 gives pixels 3 and 4: a bound ending exactly on 5 does not
    // claim pixel 5. A range of no width lying on a whole number gives no pixel at all.
    const int x0 = Whole(std::floor(clipped.xmin)), x1 = Whole(std::ceil(clipped.xmax)) - 1;
    const int y0 = Whole(std::floor(clipped.ymin)), y1 = Whole(std::ceil(clipped.ymax)) - 1;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (int code = visit(x, y); code != 0) {
                return code;
            }
        }
    }
    return 0;
}

// The fields rasterising reads: another bucket's thread may be shading the vertex's other fields.
QR_CV Geometry(const QR_CV& v)
{
    // Fields that are not copied stay zero, so code given these corners must not expect shading
    // results in them.
    QR_CV out{};
    std::copy(v.P, v.P + 3, out.P);
    std::copy(v.N, v.N + 3, out.N);
    std::copy(v.raster, v.raster + 3, out.raster);
    return out;
}

// The whole still grid hidden behind the occlusion buffer, or reaching behind the eye.
bool GridHidden(QR_World* world, const QR_Grid& grid)
{
    // The caller has checked that the buffer exists and that the grid has at least 2 by 2
    // vertices.
    const QR_HierarchicalZBuffer* occlusion = world->hzBuffer;
    const long last = static_cast<long>(grid.uSize) * grid.vSize - 1;
    const QR_CV corners[4] = {Geometry(grid.cv[0]), Geometry(grid.cv[grid.uSize - 1]),
                              Geometry(grid.cv[last]),
                              Geometry(grid.cv[static_cast<long>(grid.vSize - 1) * grid.uSize])};
    float zmin = corners[0].raster[2], zmax = zmin;
    for (const QR_CV& c : corners) {
        zmin = std::min(zmin, c.raster[2]);
        zmax = std::max(zmax, c.raster[2]);
    }
    // One corner in front of depth 0 is enough to drop the grid. Testing this first also keeps
    // negative depths out of the blur calculation below.
    if (zmin < 0) {
        return true;
    }
    // Blur can be larger at either end of the depth range, so the wider of the two grows the
    // bound.
    const float margin = std::max(QR_render_calculateCoC(world, zmin), QR_render_calculateCoC(world, zmax));
    const QR_Rect r = Grow(Bound(corners, 4), margin);
    const QR_Rect& bucket = world->aBuffer.bucketRect;
    const float sx = world->samplingRate.x, sy = world->samplingRate.y;
    // The buffer is addressed in samples counted from the bucket's corner, rows before columns:
    // with the bucket at x 32 and 4 samples per pixel, raster x 33.5 becomes column 6. The nearest
    // corner depth is passed, so a hidden answer covers the deeper corners as well.
    return occlusion->IsOccluded(Whole((r.ymin - bucket.ymin) * sy), Whole((r.ymax - bucket.ymin) * sy),
                                 Whole((r.xmin - bucket.xmin) * sx), Whole((r.xmax - bucket.xmin) * sx),
                                 zmin);
}

// Neighbouring pieces dice a shared edge each at its own rate, so the straight micropolygon edges
// of one side leave T-junction slivers (and rounding gaps) against the other. A micropolygon on a
// seam is pushed out across it by a fiftieth of itself; edges on the surface's own border stay
// exact.
constexpr float kSeamMargin = 0.02f;

// Moves a corner away from its neighbour along their common edge: raster x 10 with the neighbour
// at 9 becomes 10.02. Depth moves by the same share, which keeps the corner on the edge's line; P
// and N stay as they were.
void Widen(QR_CV& moved, const QR_CV& from)
{
    for (int a = 0; a < 3; ++a) {
        moved.raster[a] += (moved.raster[a] - from.raster[a]) * kSeamMargin;
    }
}

// Corners in loop order: 0 (u0, v0), 1 (u1, v0), 2 (u1, v1), 3 (u0, v1).
void WidenAtSeams(uint32_t seams, QR_CV corners[4])
{
    // The far ends come from this untouched copy. With both U seams set, a cell spanning x 0 to 1
    // becomes -0.02 to 1.02; measuring from the corner already moved would give 1.0204. A corner
    // on two seams takes both shifts, one after the other.
    const QR_CV c[4] = {corners[0], corners[1], corners[2], corners[3]};
    if ((seams & QR_OBJECT_SEAM_U0) != 0) {
        Widen(corners[0], c[1]), Widen(corners[3], c[2]);
    }
    if ((seams & QR_OBJECT_SEAM_U1) != 0) {
        Widen(corners[1], c[0]), Widen(corners[2], c[3]);
    }
    if ((seams & QR_OBJECT_SEAM_V0) != 0) {
        Widen(corners[0], c[3]), Widen(corners[1], c[2]);
    }
    if ((seams & QR_OBJECT_SEAM_V1) != 0) {
        Widen(corners[3], c[0]), Widen(corners[2], c[1]);
    }
}

}  // namespace

int QR_render_rasterizePatch(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object)
{
    // The order matters: each pointer is tested before the next condition reads through it. No
    // clipped rectangle is needed here, only whether the object touches the bucket.
    if (world == nullptr || object == nullptr || object->grids == nullptr || object->grids[0].cv == nullptr ||
        !QR_sectRect(&object->screenRect, &world->aBuffer.bucketRect, nullptr)) {
        return 0;
    }
    const QR_Grid& grid = object->grids[0];
    const int32_t nu = grid.uSize, nv = grid.vSize;
    // A cell needs two vertices each way.
    if (nu < 2 || nv < 2) {
        return 0;
    }
    // The same vertex index is used in both grids, so the second must match the first in size;
    // otherwise the object is drawn as still from grid 0.
    const bool moving = object->motionSamples >= 2 && object->grids[1].cv != nullptr &&
                        object->grids[1].uSize == nu && object->grids[1].vSize == nv;
    // The occlusion test looks at grid 0 alone, which says nothing about where a moving grid is at
    // other times.
    if (!moving && world->hzBuffer != nullptr && GridHidden(world, grid)) {
        return 0;
    }
    for (int32_t r = 0; r + 1 < nv; ++r) {
        for (int32_t c = 0; c + 1 < nu; ++c) {
            // Read again for each cell, so a stop takes effect in the middle of a grid.
            if (!globals->renderStarted) {
                return 0;  // the render stops
            }
            // The index of the cell's first vertex, not a running cell count. With nu 4, row 1 and
            // column 2 give i = 6 and the loop 6, 7, 11, 10, going round the cell as WidenAtSeams
            // expects; index 7 never starts a cell, being the last in its row.
            const int32_t i = r * nu + c;
            const int32_t loop[4] = {i, i + 1, i + nu + 1, i + nu};
            // The grid's seams that this micropolygon lies on.
            const uint32_t seams =
                object->flags & ((c == 0 ? QR_OBJECT_SEAM_U0 : 0u) | (c + 2 == nu ? QR_OBJECT_SEAM_U1 : 0u) |
                                 (r == 0 ? QR_OBJECT_SEAM_V0 : 0u) | (r + 2 == nv ? QR_OBJECT_SEAM_V1 : 0u));
            globals->micropolygonIndex = i;
            int code;
            if (moving) {
                QR_CV corners[2][4];
                for (int k = 0; k < 4; ++k) {
                    corners[0][k] = Geometry(grid.cv[loop[k]]);
                    corners[1][k] = Geometry(object->grids[1].cv[loop[k]]);
                }
                // Both time samples are widened alike, so the overlap holds throughout the motion.
                if (seams != 0) {
                    WidenAtSeams(seams, corners[0]);
                    WidenAtSeams(seams, corners[1]);
                }
                code = QR_render_rasterizeMovingMicroPolygon(world, globals, object, i, corners);
            } else {
                QR_CV corners[4];
                for (int k = 0; k < 4; ++k) {
                    corners[k] = Geometry(grid.cv[loop[k]]);
                }
                if (seams != 0) {
                    WidenAtSeams(seams, corners);
                }
                code = QR_render_rasterizeMicroPolygon(world, globals, object, i, corners);
            }
            if (code != 0) {
                return code;
            }
        }
    }
    return 0;
}

int QR_render_rasterizeMicroPolygon(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object, int index,
                                    const QR_CV corners[4])
{
    if (FacesAway(world, globals, object, corners)) {
        return 0;
    }
    if (!DepthOfField(world)) {
        // The same pattern as the lens case further down, with 0.25 in place of the largest blur
        // radius.
        const float footprint[4] = {0.5f, 0.5f, 0.25f, 0.25f};
        std::copy(footprint, footprint + 4, globals->sampleFootprint);
        const bool depthOnly = world->displayMode == 2;
        return EachPixel(world, Bound(corners, 4), [&](int x, int y) {
            if (depthOnly) {  // one sample at the pixel's corner
                return QR_render_superSampleZPolygon(world, globals, object, index, corners,
                                                     {static_cast<float>(x), static_cast<float>(y)});
            }
            return QR_render_superSampleMicroPolygon(world, globals, object, index, corners, x, y);
        });
    }
    // Starting from 0 means the bound can grow but never shrink.
    float coc[4], largest = 0;
    for (int k = 0; k < 4; ++k) {
        coc[k] = QR_render_calculateCoC(world, corners[k].raster[2]);
        largest = std::max(largest, coc[k]);
    }
    const float footprint[4] = {2 * largest, 2 * largest, largest, largest};
    std::copy(footprint, footprint + 4, globals->sampleFootprint);
    // The sampler gets the sharp bound and each corner's blur radius as well as the pixel. A sharp
    // x range of 10.2 to 11.1 with radius 1.5 is visited as 8.7 to 12.6, pixels 8 to 12.
    const QR_Rect raw = Bound(corners, 4);
    return EachPixel(world, Grow(raw, largest), [&](int x, int y) {
        return QR_render_superSampleBlurredMicroPolygon(world, globals, object, index, corners, x, y, raw,
                                                        coc);
    });
}

int QR_render_rasterizeMovingMicroPolygon(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object,
                                          int index, const QR_CV corners[2][4])
{
    const bool lens = DepthOfField(world);
    // Times are fractions of the way from the first grid (0) to the second (1).
    const float start = world->shutterOpen, length = world->shutterClose - world->shutterOpen;
    // Every corner quantity at time tau is q0 + (q1 - q0) tau.
    auto at = [&](float tau, QR_CV out[4]) {
        for (int k = 0; k < 4; ++k) {
            out[k] = corners[0][k];
            for (int c = 0; c < 3; ++c) {
                out[k].P[c] = corners[0][k].P[c] + (corners[1][k].P[c] - corners[0][k].P[c]) * tau;
                out[k].N[c] = corners[0][k].N[c] + (corners[1][k].N[c] - corners[0][k].N[c]) * tau;
                out[k].raster[c] =
                    corners[0][k].raster[c] + (corners[1][k].raster[c] - corners[0][k].raster[c]) * tau;
            }
        }
    };
    // Entries 0 to 3 hold the corners at shutter opening, 4 to 7 at closing. A raster x going from
    // 10 to 14, with the shutter open from 0.25 to 0.75, gives 11 and 13.
    QR_CV ends[8];
    at(start, ends);
    if (FacesAway(world, globals, object, ends)) {
        return 0;
    }
    at(start + length, ends + 4);
    // Without the lens these stay zero, so Grow returns the bound unchanged.
    float coc[8] = {}, largest = 0;
    if (lens) {
        for (int k = 0; k < 8; ++k) {
            coc[k] = QR_render_calculateCoC(world, ends[k].raster[2]);
            largest = std::max(largest, coc[k]);
        }
    }
    // Motion is linear, so the box round both ends also holds each corner at the times between
    // them.
    const QR_Rect raw = Bound(ends, 8);
    // The nearest depth over the two full time samples, not just the shutter interval, so it is a
    // lower bound for times from 0 to 1.
    float zmin = corners[0][0].raster[2];
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 4; ++k) {
            zmin = std::min(zmin, corners[t][k].raster[2]);
        }
    }
    return EachPixel(world, Grow(raw, largest), [&](int x, int y) {
        return QR_render_superSampleMovingMicroPolygon(world, globals, object, index, corners, start, length,
                                                       x, y, raw, lens, coc, zmin);
    });
}
