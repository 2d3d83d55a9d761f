/*
 * Weighs the sample cells around a pixel into one colour, alpha and depth. The kernels give raw
 * weights, and the table builder samples the chosen one at each tap and scales the results to sum
 * to 1. For every pixel the filter first shades the background, which leaves its colour in the
 * world's private globals, then walks the table over the A-buffer cells and blends each cell with
 * that colour. The table must therefore be built before pixels are filtered, and rebuilt when the
 * filter, its widths or the sampling rate change.
 */
#include "raytrace/QR_Filters.h"

#include "Base/BMath.h"
#include "raytrace/QR_ABufferComposite.h"
#include "raytrace/QR_Directions.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One axis of the windowed sinc; symmetric, so a negative offset weighs as its mirror.
double SincFactor(double u, double width)
{
    // Both quotients are 0/0 at the centre and tend to 1 there, so the limit is returned directly.
    if (std::fabs(u) < 0.00001) {
        return 1;
    }
    // The window narrows as the width grows: at the edge, u = 0.5, a width of 2 gives pi, so the
    // factor falls to about 0; larger widths reach negative weights.
    const double window = u * width * kMathPi;
    return (std::sin(u) / u) * (std::sin(window) / window);
}

// The weight of the world's filter at offsets (ox, oy), in units of the footprint (0 centre, 0.5
// edge).
float KernelAt(const QR_World* world, float ox, float oy)
{
    // Only sinc and the host's function take the widths. The host's function works in pixels, so
    // an edge offset of 0.5 with a width of 4 reaches it as 2.
    const float wx = world->filterWidth.x, wy = world->filterWidth.y;
    switch (world->filter) {
        case 1:
            return QR_render_filter_box(ox, oy);
        case 2:
            return QR_render_filter_triangle(ox, oy);
        case 3:
            return QR_render_filter_catmullrom(ox, oy);
        case 4:
            return QR_render_filter_gaussian(ox, oy);
        case 5:
            return QR_render_filter_sinc(ox, oy, wx, wy);
        case -1:
            if (world->filterFunction != nullptr) {
                return world->filterFunction(ox * wx, oy * wy, wx, wy);
            }
            return QR_render_filter_box(ox, oy);
        default:
            return QR_render_filter_box(ox, oy);
    }
}

// Distance of tap i from the middle of the footprint, as a magnitude: four taps give 0.5, 0.167,
// 0.167, 0.5, so the outer taps lie exactly on the edge. A single tap sits at the centre, which
// also avoids dividing by count - 1 = 0.
float TapOffset(int i, int count)
{
    return count == 1 ? 0.0f : std::fabs(static_cast<float>(i) / static_cast<float>(count - 1) - 0.5f);
}

// NaN fails both comparisons and comes back unchanged.
float Clamp01(float v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

float QR_render_filter_box(float x, float y)
{
    return x <= 0.5f && y <= 0.5f ? 1.0f : 0.0f;
}

// The larger offset decides, so the shape is a square pyramid: 0.5 at the centre, 0.1 at (0.2,
// 0.4), 0 on the edge.
float QR_render_filter_triangle(float x, float y)
{
    return x <= 0.5f && y <= 0.5f ? static_cast<float>(0.5 - static_cast<double>(x > y ? x : y)) : 0.0f;
}

// The two cubics meet at 0 for r = 1, and the second returns to 0 at r = 2, so the curve has no
// jump.
float QR_render_filter_catmullrom(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    if (r < 1) {
        return 1.5f * r * r * r - 2.5f * r * r + 1;
    }
    if (r < 2) {
        return -0.5f * r * r * r + 2.5f * r * r - 4 * r + 2;
    }
    return 0;
}

// There is no cut-off: an offset of 0.5 on one axis still weighs exp(-2), about 0.135, and a
// corner exp(-4), about 0.018.
float QR_render_filter_gaussian(float x, float y)
{
    return std::exp(-2.0f * ((2 * x) * (2 * x) + (2 * y) * (2 * y)));
}

float QR_render_filter_disk(float x, float y)
{
    return x + y < 0.5f ? 1.0f : 0.0f;
}

float QR_render_filter_sinc(float x, float y, float xwidth, float ywidth)
{
    return static_cast<float>(SincFactor(x, xwidth) * SincFactor(y, ywidth));
}

float QR_render_filter_bessel(float x, float y)
{
    const double q = 4.0 * x * x + 4.0 * y * y;
    if (!(q < 1)) {  // NaN too
        return 0;
    }
    if (std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y) == 0) {
        return kMathPiF;
    }
    return static_cast<float>(2 * std::cos(std::sqrt(q) * kTruncatedHalfPi));
}

// Dividing by the width turns pixels into footprint units: 1 pixel at a width of 4 becomes 0.25.
float QR_RiBoxFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_box(x / xwidth, y / ywidth);
}

float QR_RiTriangleFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_triangle(x / xwidth, y / ywidth);
}

// The widths are ignored; the radius stays in pixels, with support 2.
float QR_RiCatmullRomFilter(float x, float y, float, float)
{
    return QR_render_filter_catmullrom(x, y);
}

float QR_RiGaussianFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_gaussian(x / xwidth, y / ywidth);
}

float QR_RiSincFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_sinc(x, y, xwidth, ywidth);
}

float QR_RiDiscFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_disk(x / xwidth, y / ywidth);
}

float QR_RiBesselFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_bessel(x / xwidth, y / ywidth);
}

// ---- The weight table ----

int QR_render_makeFilterTable(QR_World* world)
{
    // Freeing first empties the table, so a failed allocation below leaves null weights rather
    // than stale ones.
    QR_render_freeFilterTable(world);
    QR_FilterTable& t = world->filterTable;
    const float sx = world->samplingRate.x, sy = world->samplingRate.y;
    // A width of 0 would leave no tap and a black image: one tap, the pixel's middle cell.
    const double countX = static_cast<double>(world->filterWidth.x) * sx;
    const double countY = static_cast<double>(world->filterWidth.y) * sy;
    // The range test comes before the cast, so NaN and huge counts become 1 tap. With both sides
    // below 4096, nx * ny also fits an int.
    const int nx = countX >= 1 && countX < 4096 ? static_cast<int>(countX) : 1;
    const int ny = countY >= 1 && countY < 4096 ? static_cast<int>(countY) : 1;
    auto* weights =
        static_cast<float*>(QR_platform_malloc(world, sizeof(float) * static_cast<unsigned long>(nx * ny)));
    if (weights == nullptr) {
        return 2;
    }
    double sum = 0;
    for (int r = 0; r < ny; ++r) {
        for (int c = 0; c < nx; ++c) {
            const float w = KernelAt(world, TapOffset(c, nx), TapOffset(r, ny));
            weights[r * nx + c] = w;
            sum += w;
        }
    }
    // A 2 x 2 triangle shows the fallback: every tap lies at 0.5 and weighs 0, so each gets 1/4.
    for (int k = 0; k < nx * ny; ++k) {
        // A kernel that is zero (or not a number) over the whole footprint weighs its taps alike.
        weights[k] = sum != 0 && std::isfinite(sum) ? static_cast<float>(weights[k] / sum) : 1.0f / (nx * ny);
    }
    t.nx = nx;
    t.ny = ny;
    // Centres the taps on the pixel's cells. Rate 2 and width 2 give nx = 4 and xStart = 1 - 2 =
    // -1, so the taps cover cells -1 to 2 around the pixel's own 0 and 1.
    t.xStart = static_cast<int>(sx * 0.5 - nx / 2);
    t.yStart = static_cast<int>(sy * 0.5 - ny / 2);
    t.xEnd = t.xStart + nx;
    t.yEnd = t.yStart + ny;
    t.weights = weights;
    return 0;
}

// Clearing the whole table drops the freed pointer, so it cannot be freed twice, and the pixel
// filter sees null weights and stops early.
void QR_render_freeFilterTable(QR_World* world)
{
    QR_platform_free(world, world->filterTable.weights);
    world->filterTable = {};
}

// ---- Background and the pixel filter ----

int QR_render_backGround(int cx, int cy, QR_World* world)
{
    // On the early return backgroundColour keeps its earlier value.
    SMP_node* shader = world->backGround.numNodes > 0 ? world->backGround.nodes : nullptr;
    if (world->displayMode == 2 || shader == nullptr) {
        return 0;
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    const float W = world->frameBuffer.bounds.xmax - world->frameBuffer.bounds.xmin;
    const float H = world->frameBuffer.bounds.ymax - world->frameBuffer.bounds.ymin;
    const double sx = world->samplingRate.x, sy = world->samplingRate.y;
    g.frame = pg.frameNumber;
    g.Cs = {0, 0, 0};
    g.Os = {1, 1, 1};
    // Dividing by W - 1 puts s = 0 on the first cell of the first pixel and s = 1 on the first
    // cell of the last. Below two pixels that would divide by zero, so one pixel spans the unit.
    double ds = W >= 2 ? 1 / ((W - 1) * sx) : 1 / sx;
    double dt = H >= 2 ? 1 / ((H - 1) * sy) : 1 / sy;
    pg.imageScale[0] = pg.imageScale[1] = 1;
    const QR_Rect& br = world->aBuffer.bucketRect;
    // The bucket's corner is in pixels and cx in cells, hence the factor sx. t is flipped, so it
    // falls as rows go up in number.
    double s = (cx + br.xmin * sx) * ds;
    double t = 1 - (cy + br.ymin * sy) * dt;
    const double aspect = H != 0 ? static_cast<double>(W) / H : 1;
    // Stretches the longer axis about 0.5 so the pattern keeps its proportions: a 200 x 100 frame
    // has s from -0.5 to 1.5 and t from 0 to 1. The step is scaled along with it.
    if (aspect > 1) {
        s = (s - 0.5) * aspect + 0.5;
        ds *= aspect;
    } else if (aspect < 1) {
        t = (t - 0.5) / aspect + 0.5;
        dt /= aspect;
    }
    g.s = static_cast<float>(s);
    g.t = static_cast<float>(t);
    g.P = {static_cast<float>((10 * s - 5) * 10), static_cast<float>((10 * t - 5) * 10),
           static_cast<float>((10 * s - 10) * 10)};
    g.PRef = g.P;
    g.N = g.Ngref = g.Ng = {0, 0, 1};
    g.u = g.s;
    g.v = g.t;
    const QR_point3 toEye = {g.P.x, g.P.y, g.P.z - 30};
    const float length = std::sqrt(toEye.x * toEye.x + toEye.y * toEye.y + toEye.z * toEye.z);
    g.I = length > 0 ? QR_point3{toEye.x / length, toEye.y / length, toEye.z / length} : QR_point3{0, 0, 0};
    // ds is negated before it is stored, so ds and du share the flipped sign; dt keeps its own and
    // only dv is flipped.
    ds = -ds;
    g.ds = ds;
    g.dt = dt;
    g.du = ds;
    g.dv = -dt;
    // The factors cancel to about 100, which matches P.x moving 100 units per unit of s; the test
    // avoids dividing by zero.
    g.dPdu = g.du != 0 ? QR_point3{static_cast<float>((1 / g.du) * 100 * g.du), 0, 0} : QR_point3{0, 0, 0};
    g.dPdv = g.dv != 0 ? QR_point3{0, static_cast<float>((1 / g.dv) * 100 * g.dv), 0} : QR_point3{0, 0, 0};
    g.dNdu = g.dNdv = {0, 0, 0};
    // The background's micropolygon is one sample step wide.
    g.uStep = g.du;
    g.vStep = g.dv;
    g.N = calculatenormal(world, shader, g.P);
    pg.lightsDirty = 1;
    pg.shadingPass = 0;
    SMP_shadernode_object(world, shader, 0);
    // The shader's result is read back from the shared globals, channel by channel: Ci 0.8 with Oi
    // 0.5 gives 0.4.
    pg.backgroundColour[0] = g.Ci.r * g.Oi.r;
    pg.backgroundColour[1] = g.Ci.g * g.Oi.g;
    pg.backgroundColour[2] = g.Ci.b * g.Oi.b;
    return 0;
}

int QR_render_filterSuperSamples(int cx, int cy, QR_World* world, QR_rgbColor* colour, QR_rgbColor* alpha,
                                 float* depth, QR_CV** nearest)
{
    aBuffer& ab = world->aBuffer;
    const float sx = world->samplingRate.x, sy = world->samplingRate.y;
    const float W = world->rasterResolution.x, H = world->rasterResolution.y;
    const QR_Rect& cw = world->cropWindow;
    // Rounds the crop window to whole pixels, with the last pixel as the upper bound: 0.25 to 0.75
    // of 640 gives 160 to 479.
    const QR_Rect crop = {static_cast<float>(static_cast<int>(cw.xmin * W + 0.5f)),
                          static_cast<float>(static_cast<int>(cw.ymin * H + 0.5f)),
                          static_cast<float>(static_cast<int>(cw.xmax * W - 1 + 0.5f)),
                          static_cast<float>(static_cast<int>(cw.ymax * H - 1 + 0.5f))};
    const QR_point2 p = {cx / sx + ab.bucketRect.xmin, cy / sy + ab.bucketRect.ymin};
    *colour = {0, 0, 0};
    *alpha = {0, 0, 0};
    *depth = world->farClipping;
    // Runs once per pixel and before the crop test, because pixels outside the crop also take this
    // colour. Every tap below shares it.
    QR_render_backGround(cx, cy, world);
    const float* bg = world->privateGlobals.backgroundColour;
    const float bgAlpha = world->shadowOnlyRender ? 1.0f : 0.0f;
    if (!QR_pointInRect(&p, &crop) || ab.cells == nullptr) {
        *colour = {bg[0], bg[1], bg[2]};
        *alpha = {bgAlpha, bgAlpha, bgAlpha};
        return 0;
    }
    const QR_FilterTable& t = world->filterTable;
    // An empty buffer would give std::clamp an upper bound of -1, below its lower bound, which is
    // undefined.
    if (ab.width == 0 || ab.height == 0 || t.weights == nullptr) {
        return 0;
    }
    const bool depthMode = world->displayMode == 2 || world->displayMode == 4;
    // Clamping each covered cell before weighting keeps one very bright sample from dominating: a
    // value of 50 counts as 1.
    const bool clamp = world->colorQuantizer.one != 0;
    const QR_rgbColor bgClamped = {Clamp01(bg[0]), Clamp01(bg[1]), Clamp01(bg[2])};
    double r = 0, g = 0, b = 0, a = 0;
    int k = 0;
    for (int dy = t.yStart; dy < t.yEnd; ++dy) {
        // Taps beyond the buffer reuse its edge cells, so the weights in use still sum to 1.
        const int row = std::clamp(cy + dy, 0, ab.height - 1);
        // k advances in the loop header, so the continue for empty cells still moves to the next
        // weight.
        for (int dx = t.xStart; dx < t.xEnd; ++dx, ++k) {
            const int col = std::clamp(cx + dx, 0, ab.width - 1);
            const double w = t.weights[k];
            const int cell = row * ab.width + col;
            aB_pixel* head = ab.cells[cell];
            if (head == nullptr) {
                r += w * bgClamped.r;
                g += w * bgClamped.g;
                b += w * bgClamped.b;
                a += w * bgAlpha;
                continue;
            }
            if (world->displayMode != 2) {
                // Four floats a cell: coverage, then colour already multiplied by it. Coverage
                // 0.25 with red 0.1 over a background of 0.8 gives 0.75 * 0.8 + 0.1 = 0.7.
                const float* res = ab.results + 4 * cell;
                const float cover = res[0];
                QR_rgbColor c = {(1 - cover) * bg[0] + res[1], (1 - cover) * bg[1] + res[2],
                                 (1 - cover) * bg[2] + res[3]};
                if (clamp) {
                    c = {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
                }
                r += w * c.r;
                g += w * c.g;
                b += w * c.b;
                a += w * cover;
            }
            if (depthMode) {
                aB_indexSumZPixels(cell, world->farClipping, &ab);
            }
            *depth = std::min(*depth, head->z);
            // A tap whose object lacks a first grid or its vertices leaves the earlier pointer in
            // place. The pointer leads into the object's own array and is only borrowed.
            QR_Object* object = head->object;
            if (nearest != nullptr && object != nullptr && object->grids != nullptr &&
                object->grids[0].cv != nullptr) {
                *nearest = &object->grids[0].cv[head->index];
            }
        }
    }
    *colour = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
    // The sums are not clamped again, so a kernel with negative weights can leave values outside 0
    // to 1.
    const float af = static_cast<float>(a);
    *alpha = {af, af, af};
    return 0;
}
