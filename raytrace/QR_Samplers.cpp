/*
 * Tests a four-cornered micropolygon against sample points and records each covered sample in the
 * world's A-buffer. For the per-pixel samplers, EachSample supplies the cell and the point,
 * Recorder::Hidden drops samples behind the stored depth, QR_render_coverSample finds u and v, and
 * QR_render_sampleDepth turns them into a depth for Recorder::Add. The still and blurred samplers
 * share SampleStill, while the moving one first places the corners at a time of its own for the
 * sample. A non-zero code from Add ends the pixel and is handed to the caller.
 */
#include "raytrace/QR_Samplers.h"

#include "raytrace/QR_ABuffer.h"
#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint8_t kNoOcclusion = QR_ATTRIBUTE_CAN_BE_TRANSPARENT;  // attribute bit 0x4
constexpr double kTimeScale = 2.3283064365386963e-10;              // 2^-32

void Raster(const QR_CV* corners, QR_point3 quad[4])
{
    for (int k = 0; k < 4; ++k) {
        quad[k] = {corners[k].raster[0], corners[k].raster[1], corners[k].raster[2]};
    }
}

float NearestDepth(const QR_point3 quad[4])
{
    return std::min(std::min(quad[0].z, quad[1].z), std::min(quad[2].z, quad[3].z));
}

// A truncated cell index; values beyond the int range land outside every buffer.
int Cell(double value)
{
    // The negated test also catches NaN, for which every comparison is false; converting NaN or an
    // out-of-range value to int would be undefined.
    if (!(value > -2147483648.0)) {
        return std::numeric_limits<int>::min();
    }
    return value >= 2147483647.0 ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

// What every sampler settles once per call: where records go and whether depths are entered.
struct Recorder {
    QR_World* world;
    QR_Object* object;
    int index;
    QR_HierarchicalZBuffer* occlusion;  // null: nothing to skip against or write
    bool writeDepth;

    Recorder(QR_World* w, QR_Object* o, int i) : world(w), object(o), index(i), occlusion(w->hzBuffer)
    {
        const QR_AttributeList* list = w->attributes;
        // Depth is entered only when the object's attribute can be looked up and lacks the
        // transparency bit. A null object or an index past the list counts as not opaque, so its
        // samples are recorded but hide nothing.
        const bool opaque = o != nullptr && list != nullptr && list->array.Valid() &&
                            o->attribute < list->count &&
                            (list->array.At(o->attribute)->flags & kNoOcclusion) == 0;
        writeDepth = occlusion != nullptr && opaque;
    }

    // A sample nearer than zmin cannot lie in front of what the finest level holds.
    bool Hidden(int cx, int cy, float zmin) const
    {
        if (occlusion == nullptr || occlusion->levelCount == 0 || occlusion->levels[0].depths == nullptr) {
            return false;
        }
        const QR_ZBuffer& finest = occlusion->levels[0];
        // Cells outside the finest level are compared with kFar instead of being read. The test is
        // strict, so a sample at exactly the stored depth is kept.
        float stored = QR_HierarchicalZBuffer::kFar;
        if (cx >= 0 && cy >= 0 && cx < finest.width && cy < finest.height) {
            stored = finest.depths[cx + static_cast<size_t>(finest.width) * cy];
        }
        return zmin > stored;
    }

    int Add(int cx, int cy, float z, float u, float v) const
    {
        aB_pixel record = {z, nullptr, u, v, object, index};
        const int code = aB_addPixel(cx, cy, &world->aBuffer, &record);
        // Negative cells are kept away from the depth buffer; the A-buffer call above gets them
        // unfiltered.
        if (writeDepth && cx >= 0 && cy >= 0) {
            occlusion->SetZDepth(cx, cy, z);
        }
        return code;
    }
};

// The lens point of a sample cell in [-1, 1)^2 from the sampling net; (0, 0) without one.
QR_point2 LensPoint(const QR_World* world, int cx, int cy)
{
    const int n = world->sampleNetSize;
    if (world->sampleNet == nullptr || n <= 0) {
        return {0, 0};
    }
    // The net is a 128 by 128 table repeated over the cells. Its points carry their cell position
    // within an n-wide tile, which is subtracted to leave the offset inside the cell; the mask n -
    // 1 needs n to be a power of two. With n = 4, cx = 6 and net.x = 2.75, the offset is 2.75 - 2
    // = 0.75 and the lens coordinate 0.5.
    const QR_point2 net = world->sampleNet[(cy & 127) * 128 + (cx & 127)];
    return {2 * (net.x - static_cast<float>(cx & (n - 1))) - 1,
            2 * (net.y - static_cast<float>(cy & (n - 1))) - 1};
}

// Runs sample(i, j, cx, cy) over the pixel's sample grid, rows outer, until one returns non-zero.
template <typename Sample>
int EachSample(const QR_World* world, int x, int y, Sample&& sample)
{
    const float sx = world->samplingRate.x, sy = world->samplingRate.y;
    const QR_Rect& bucket = world->aBuffer.bucketRect;
    // Cells count samples from the bucket's corner: x = 10, xmin = 8 and a rate of 2 give cells 4
    // and 5, sampled at 10.0 and 10.5.
    const int cx0 = Cell((static_cast<float>(x) - bucket.xmin) * sx);
    const int cy0 = Cell((static_cast<float>(y) - bucket.ymin) * sy);
    // Comparing against the real-valued rate means a rate between 0 and 1 still gives one sample.
    for (int j = 0; static_cast<float>(j) < sy; ++j) {
        for (int i = 0; static_cast<float>(i) < sx; ++i) {
            const QR_point2 at = {static_cast<float>(x) + i / sx, static_cast<float>(y) + j / sy};
            if (int code = sample(i, j, cx0 + i, cy0 + j, at); code != 0) {
                return code;
            }
        }
    }
    return 0;
}

// The still sampler, and with `coc` the blurred one: each sample then sees the corners shifted
// by its lens point times their circles of confusion. The triangle that held the previous sample
// is tried first.
int SampleStill(QR_World* world, QR_Object* object, int index, const QR_CV* corners, int x, int y,
                const float* coc)
{
    QR_point3 quad[4];
    Raster(corners, quad);
    // One depth bound serves all samples, because the lens shift below moves corners only in x and
    // y.
    const float zmin = NearestDepth(quad);
    if (world->samplingRate.y <= 0) {
        return 0;
    }
    const Recorder record(world, object, index);
    // Lives outside the lambda so that coverSample's answer carries over from one sample to the
    // next.
    int first = 0;
    return EachSample(world, x, y, [&](int, int, int cx, int cy, QR_point2 at) {
        QR_point3 seen[4] = {quad[0], quad[1], quad[2], quad[3]};
        if (coc != nullptr) {
            const QR_point2 lens = LensPoint(world, cx, cy);
            for (int k = 0; k < 4; ++k) {
                // A corner at (10, 10) with a circle of 2 and lens point (0.5, -1) is seen at (9,
                // 12).
                seen[k] = {quad[k].x - lens.x * coc[k], quad[k].y - lens.y * coc[k], quad[k].z};
            }
        }
        float u = 0, v = 0;
        // The hidden test comes first because it is a single lookup, while the cover test may try
        // two triangles.
        if (record.Hidden(cx, cy, zmin) || !QR_render_coverSample(seen, at, &first, &u, &v)) {
            return 0;
        }
        return record.Add(cx, cy, QR_render_sampleDepth(seen, u, v), u, v);
    });
}

}  // namespace

// Splits the quad along the diagonal from corner 0 to corner 2 and tries both halves, beginning
// with *firstTriangle, which must be 0 or 1. On a hit it stores the half that matched; on a miss
// u, v and *firstTriangle keep their values.
bool QR_render_coverSample(const QR_point3 quad[4], QR_point2 p, int* firstTriangle, float* u, float* v)
{
    const QR_point3 a[3] = {quad[0], quad[1], quad[2]};
    // Starts at corner 2, so this half is the first one turned by 180 degrees. Its weights are
    // therefore mirrored: 0.25 becomes 0.75 in the quad's own u or v.
    const QR_point3 b[3] = {quad[2], quad[3], quad[0]};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int triangle = attempt == 0 ? *firstTriangle : 1 - *firstTriangle;
        QR_param2 weights = {0, 0};
        if (QR_pointInTriangle(triangle == 0 ? a : b, &p, &weights)) {
            *u = triangle == 0 ? weights.u : 1 - weights.u;
            *v = triangle == 0 ? weights.v : 1 - weights.v;
            *firstTriangle = triangle;
            return true;
        }
    }
    return false;
}

// Bilinear depth: u runs from corner 0 to 1 and from 3 to 2, v from the first edge to the second.
// Depths 1, 2, 4, 3 at u = v = 0.5 give 1.5 and 3.5 on the edges, hence 2.5.
float QR_render_sampleDepth(const QR_point3 quad[4], float u, float v)
{
    const float za = quad[0].z + (quad[1].z - quad[0].z) * u;
    const float zb = quad[3].z + (quad[2].z - quad[3].z) * u;
    return za + (zb - za) * v;
}

uint32_t QR_render_toUint32(double value)
{
    // NaN fails this test too and becomes 0.
    if (!(value > 0)) {
        return 0;
    }
    return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

int QR_render_superSampleMicroPolygon(QR_World* world, QR_PrivateGlobals*, QR_Object* object, int index,
                                      const QR_CV* corners, int x, int y)
{
    return SampleStill(world, object, index, corners, x, y, nullptr);
}

int QR_render_superSampleZPolygon(QR_World* world, QR_PrivateGlobals*, QR_Object* object, int index,
                                  const QR_CV* corners, QR_point2 p)
{
    QR_point3 quad[4];
    Raster(corners, quad);
    int first = 0;
    float u = 0, v = 0;
    if (QR_render_coverSample(quad, p, &first, &u, &v)) {
        // Cells here are whole pixels from the bucket's corner, not multiplied by the sampling
        // rate as in EachSample.
        const QR_Rect& bucket = world->aBuffer.bucketRect;
        const Recorder record(world, object, index);
        record.Add(Cell(p.x - bucket.xmin), Cell(p.y - bucket.ymin), QR_render_sampleDepth(quad, u, v), u, v);
    }
    return 0;
}

int QR_render_superSampleBlurredMicroPolygon(QR_World* world, QR_PrivateGlobals*, QR_Object* object,
                                             int index, const QR_CV* corners, int x, int y, QR_Rect,
                                             const float coc[4])
{
    return SampleStill(world, object, index, corners, x, y, coc);
}

int QR_render_superSampleMovingMicroPolygon(QR_World* world, QR_PrivateGlobals*, QR_Object* object, int index,
                                            const QR_CV corners[2][4], float shutterStart,
                                            float shutterLength, int x, int y, QR_Rect, bool lens,
                                            const float coc[8], float zmin)
{
    // The scramble depends only on the pixel, so every render gives a pixel the same times.
    const double pixel = static_cast<double>(y) * world->rasterBounds.xmax + x;
    const float r1 = QR_random(Cell(pixel));
    const uint32_t e1 = QR_render_toUint32(static_cast<double>(r1) * 65535);
    const float r2 = QR_random(static_cast<int>(e1));
    const uint32_t scramble = QR_render_toUint32(e1 + static_cast<double>(r2) * 65535);
    if (world->samplingRate.y <= 0) {
        return 0;
    }
    QR_point3 open[4], close[4];
    Raster(corners[0], open);
    Raster(corners[1], close);
    const float sy = world->samplingRate.y;
    const Recorder record(world, object, index);
    return EachSample(world, x, y, [&](int i, int j, int cx, int cy, QR_point2 at) {
        // Relies on the caller's zmin, which must be no farther than the quad gets at any time
        // sampled, or visible samples are dropped.
        if (record.Hidden(cx, cy, zmin)) {
            return 0;
        }
        // Numbers the samples column by column: with sy = 4, i = 2 and j = 1 give 9. Without a
        // motion table the code is the scramble alone, and the whole pixel shares one time.
        const uint32_t k = QR_render_toUint32(static_cast<double>(i) * sy + j);
        const uint32_t code =
            (world->motionNumbers != nullptr ? world->motionNumbers[k & world->motionNumberMask] : 0u) ^
            scramble;
        // The code is read as a fraction of 2^32: 0x40000000 is 0.25, so a start of 0.2 and a
        // length of 0.5 give time 0.325. Time 0 means the first set of corners, 1 the second.
        const float time = shutterStart + static_cast<float>(code * kTimeScale) * shutterLength;
        QR_point3 quad[4];
        for (int c = 0; c < 4; ++c) {
            quad[c] = {open[c].x + (close[c].x - open[c].x) * time,
                       open[c].y + (close[c].y - open[c].y) * time,
                       open[c].z + (close[c].z - open[c].z) * time};
        }
        if (lens) {
            const QR_point2 l = LensPoint(world, cx, cy);
            for (int c = 0; c < 4; ++c) {
                // coc holds the four opening circles, then the four closing ones. Circles of 2 and
                // 4 at time 0.25 give 2.5.
                const float circle = coc[c] + (coc[c + 4] - coc[c]) * time;
                quad[c].x -= l.x * circle;
                quad[c].y -= l.y * circle;
            }
        }
        int first = 0;  // the moving sampler always tries triangle A first
        float u = 0, v = 0;
        if (!QR_render_coverSample(quad, at, &first, &u, &v)) {
            return 0;
        }
        return record.Add(cx, cy, QR_render_sampleDepth(quad, u, v), u, v);
    });
}
