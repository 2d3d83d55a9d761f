/*
 * Turns each cell's sorted fragment list into one colour and alpha, or one depth, and shades grid
 * vertices only as the walk reaches them. The cell loop asks for a fragment's colour, then its
 * opacity; both look up the corner vertices in the object's grid and pass through one shade-once
 * gate, so a vertex shared by neighbouring micropolygons, cells or threads is shaded once and then
 * read. Coverage accumulates per channel, and stopping early leaves hidden vertices unshaded. The
 * lists must be complete before compositing starts.
 */
#include "raytrace/QR_ABufferComposite.h"

#include "raytrace/QR_ABuffer.h"
#include "raytrace/QR_Displace.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstddef>
#include <mutex>

const float singlePolyOffset = 0.5f;

namespace {

// The fragment's object when it can still be shaded: present, not finished, with a grid.
QR_Object* Shadable(const aB_pixel* fragment)
{
    QR_Object* object = fragment != nullptr ? fragment->object : nullptr;
    if (object == nullptr || (object->flags & QR_OBJECT_CULLED) != 0 || object->grids == nullptr ||
        object->grids[0].cv == nullptr) {
        return nullptr;
    }
    return object;
}

// Bit 0 of the corner number steps along u and bit 1 along v; Bilinear relies on this order. The
// pointers lead into the object's own grid, so what shading stores there serves other fragments
// too.
struct Corners {
    QR_CV* v[4];  // V00, V10, V01, V11
    int index[4];
};

Corners CornersOf(QR_Object* object, const aB_pixel* fragment)
{
    const QR_Grid& grid = object->grids[0];
    const int i = fragment->index, w = grid.uSize;
    Corners c{};
    // Rows are uSize vertices long: with uSize 5 and index 7 the corners are 7, 8, 12 and 13. The
    // index must therefore name a vertex outside the grid's last row and column.
    const int at[4] = {i, i + 1, i + w, i + w + 1};
    for (int k = 0; k < 4; ++k) {
        c.index[k] = at[k];
        c.v[k] = &grid.cv[at[k]];
    }
    return c;
}

// A vertex's results, once its flag says shaded, were written before the flag.
bool Shaded(const QR_CV& v)
{
    return __atomic_load_n(&v.shaded, __ATOMIC_ACQUIRE);
}

// Exactly one thread shades a vertex that several buckets' threads need: the others wait on the
// object's lock and then read what it stored. With a shading cache in use the whole grid is
// shaded at once, so that the cache's contents follow the grid, not the threads.
template <typename Shade>
void ShadeOnce(QR_World* world, QR_Object* object, const QR_CV& v, Shade&& shade)
{
    if (Shaded(v)) {
        return;
    }
    std::unique_lock<std::mutex> hold;
    if (world->objects != nullptr) {
        hold = std::unique_lock<std::mutex>(world->objects->ShadeLock(object));
    }
    // Another thread may have shaded the vertex while this one waited. A relaxed load is enough
    // under the lock, because taking the mutex already makes that thread's writes visible.
    if (__atomic_load_n(&v.shaded, __ATOMIC_RELAXED)) {
        return;
    }
    if (world->gridCaches) {
        QR_render_shadeGrid(world, object);
    } else {
        shade();
    }
}

void ShadeIfNeeded(QR_World* world, QR_Object* object, const Corners& c, int k)
{
    ShadeOnce(world, object, *c.v[k], [&] { QR_render_shade(world, object, c.index[k], -1); });
}

// B(f) = a + (b - a) v, a and b the field along u on the near and far rows.
void Bilinear(const Corners& c, size_t offset, float u, float v, float out[3])
{
    // The offset counts bytes from the start of a QR_CV, so one routine serves different
    // three-float fields. With corner values 0, 1, 2, 3, u 0.25 and v 0.5, a is 0.25, b is 2.25
    // and the result 1.25.
    const auto field = [&](int k) {
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(c.v[k]) + offset);
    };
    const float *f00 = field(0), *f10 = field(1), *f01 = field(2), *f11 = field(3);
    for (int n = 0; n < 3; ++n) {
        const float a = f00[n] + (f10[n] - f00[n]) * u;
        const float b = f01[n] + (f11[n] - f01[n]) * u;
        out[n] = a + (b - a) * v;
    }
}

size_t LayerField(int layer)
{
    switch (layer) {
        case 0:
        case 1:
        case 2:
            return offsetof(QR_CV, customOutputs) +
                   static_cast<size_t>(layer) * sizeof(QR_CV::customOutputs[0]);
        // Takes in -1 and every other number, so callers reject layers outside -1 to 2 before
        // using the offset.
        default:
            return offsetof(QR_CV, Ci);
    }
}

QR_rgbColor Opacity(QR_World* world, QR_Object* object, const aB_pixel* fragment)
{
    const Corners c = CornersOf(object, fragment);
    // Raised only around the shading and then put back. During compositing the colour was asked
    // for first, so with smooth interpolation the corners are already shaded and the flag changes
    // nothing; otherwise it applies to the corners still unshaded.
    bool& rayShading = world->privateGlobals.globals.rayShading;
    const bool saved = rayShading;
    rayShading = true;
    for (int k = 0; k < 4; ++k) {
        ShadeIfNeeded(world, object, c, k);
    }
    rayShading = saved;
    float o[3];
    Bilinear(c, offsetof(QR_CV, Oi), fragment->u, fragment->v, o);
    return {o[0], o[1], o[2]};
}

// +1 when the fragment's first corner faces the eye side its normal points to, else -1.
int Facing(QR_World* world, QR_Object* object, const aB_pixel* fragment)
{
    const QR_CV& v00 = object->grids[0].cv[fragment->index];
    const QR_point3 p = QR_objectToWorld(world, object, 0, {v00.P[0], v00.P[1], v00.P[2]});
    const QR_point3& e = world->privateGlobals.globals.E;
    // Normalising does not change the sign of the dot product.
    const double d = (static_cast<double>(p.x) - e.x) * v00.N[0] +
                     (static_cast<double>(p.y) - e.y) * v00.N[1] +
                     (static_cast<double>(p.z) - e.z) * v00.N[2];
    // Negative means the normal points back towards the eye: eye at the origin, corner at (0, 0,
    // 5) and normal (0, 0, -1) give -5. An edge-on corner counts as +1.
    return d < 0 ? -1 : 1;
}

bool Moving(const aB_pixel* fragment)
{
    return fragment->object != nullptr && fragment->object->motionSamples >= 2;
}

}  // namespace

QR_rgbColor aB_getPixelColor(QR_World* world, aB_pixel* fragment, int layer)
{
    QR_Object* object = Shadable(fragment);
    if (object == nullptr) {
        return {0, 0, 0};
    }
    const Corners c = CornersOf(object, fragment);
    const uint8_t interpolation = world->attributes->array.At(object->attribute)->shadingInterpolation;
    if (interpolation == 2) {
        if (layer < -1 || layer > 2) {
            return {0, 0, 0};
        }
        for (int k = 0; k < 4; ++k) {
            ShadeIfNeeded(world, object, c, k);
        }
        float out[3];
        Bilinear(c, LayerField(layer), fragment->u, fragment->v, out);
        return {out[0], out[1], out[2]};
    }
    QR_CV& v00 = *c.v[0];
    // Only the first fragment to find the corner unshaded runs this; later ones read the stored
    // result, even where they lie elsewhere on the micropolygon.
    ShadeOnce(world, object, v00, [&] {
        if (world->isPrepass != 0) {
            // Shaded where the fragment lies, so the estimate samples the surface, not the corner:
            // from a copy of the corner, as other threads may be rasterising the grid.
            QR_CV at = v00;
            const size_t fields[3] = {offsetof(QR_CV, P), offsetof(QR_CV, displacement),
                                      offsetof(QR_CV, Pref)};
            float* targets[3] = {at.P, at.displacement, at.Pref};
            for (int f = 0; f < 3; ++f) {
                Bilinear(c, fields[f], fragment->u, fragment->v, targets[f]);
            }
            QR_render_shadeAt(world, object, c.index[0], at);
        } else {
            QR_render_shade(world, object, c.index[0], -1);
        }
    });
    if (layer < -1 || layer > 2) {
        return {0, 0, 0};
    }
    const float* value =
        reinterpret_cast<const float*>(reinterpret_cast<const char*>(&v00) + LayerField(layer));
    return {value[0], value[1], value[2]};
}

QR_rgbColor aB_getPixelOpacity(QR_World* world, aB_pixel* fragment)
{
    QR_Object* object = Shadable(fragment);
    return object == nullptr ? QR_rgbColor{0, 0, 0} : Opacity(world, object, fragment);
}

int aB_indexSumPixels(int cell, QR_rgbColor background, aBuffer* buffer, int layer)
{
    if (buffer == nullptr || buffer->cells == nullptr || buffer->results == nullptr ||
        buffer->cells[cell] == nullptr) {
        return 0;
    }
    QR_World* world = buffer->owner;
    // A is the coverage gathered so far and K the colour already weighted by it, both per channel,
    // so a surface can block red and still pass blue.
    double A[3] = {0, 0, 0}, K[3] = {0, 0, 0};
    aB_pixel* R = buffer->cells[cell];
    while (R != nullptr) {
        const QR_rgbColor col = aB_getPixelColor(world, R, layer);
        const QR_rgbColor op = aB_getPixelOpacity(world, R);
        const double c[3] = {col.r, col.g, col.b}, o[3] = {op.r, op.g, op.b};
        double w[3];
        for (int n = 0; n < 3; ++n) {
            // Each fragment gets its opacity's share of what is still uncovered. Opacities 0.6
            // then 0.5 give weights 0.6 and (1 - 0.6) * 0.5 = 0.2, so A is 0.8; with colours 1 and
            // 0.5, K is 0.7. The lower clamp keeps A from falling.
            const double x = (1 - A[n]) * o[n];
            w[n] = x < 0 ? 0 : x > 1 ? 1 : x;
        }
        if (w[0] != 0 || w[1] != 0 || w[2] != 0) {
            for (int n = 0; n < 3; ++n) {
                K[n] += w[n] * c[n];
                A[n] += w[n];
            }
        }
        if (A[0] > 0.995 && A[1] > 0.995 && A[2] > 0.995) {
            break;
        }
        aB_pixel* N = R->next;
        if (N == nullptr) {
            break;
        }
        // A moving surface's far side can slide in front of its near side between samples.
        QR_Object* object = Shadable(R);
        if (Moving(N) && object != nullptr) {
            // Each candidate is measured against R, not against the one skipped before it: facings
            // +1, -1, -1, +1 go on at the fourth. Ids are compared instead of pointers, so
            // separate records with one id count as the same surface.
            const int facing = Facing(world, object, R);
            while (N != nullptr && Shadable(N) != nullptr && N->object->objectId == object->objectId &&
                   Facing(world, N->object, N) != facing) {
                N = N->next;
            }
        }
        R = N;
    }
    float* out = buffer->results + 4 * static_cast<size_t>(cell);
    out[0] = static_cast<float>((A[0] + A[1] + A[2]) / 3);
    // The background fills what each channel leaves uncovered: at A 0.8 a background of 0.5 adds
    // 0.1.
    out[1] = static_cast<float>((1 - A[0]) * background.r + K[0]);
    out[2] = static_cast<float>((1 - A[1]) * background.g + K[1]);
    out[3] = static_cast<float>((1 - A[2]) * background.b + K[2]);
    return 0;
}

int aB_sumPixels(int x, int y, QR_rgbColor background, aBuffer* buffer, int layer)
{
    return aB_indexSumPixels(y * buffer->width + x, background, buffer, layer);
}

int aB_flattenPixels(aBuffer* buffer, int layer)
{
    if (buffer == nullptr || buffer->cells == nullptr) {
        return 0;
    }
    QR_World* world = buffer->owner;
    const bool& keepRendering = world->privateGlobals.renderStarted;
    const QR_rgbColor black = {0, 0, 0};
    if (world->maxError > 0 && world->occlusionCache != nullptr && world->irradianceCacheFile[0] == '\0') {
        // Starts at the last cell and takes every fifth in both directions: a width of 12 gives x
        // 11, 6 and 1. The full pass below composites these cells again and finds their vertices
        // already shaded.
        for (int y = buffer->height - 1; y >= 0; y -= 5) {
            for (int x = buffer->width - 1; x >= 0; x -= 5) {
                aB_sumPixels(x, y, black, buffer, layer);
                if (!keepRendering) {
                    return 0;
                }
            }
        }
    }
    const int cells = buffer->width * buffer->height;
    for (int cell = 0; cell < cells; ++cell) {
        aB_indexSumPixels(cell, black, buffer, layer);
        if (!keepRendering) {
            return 0;
        }
    }
    return 0;
}

int aB_indexSumZPixels(int cell, float, aBuffer* buffer)
{
    if (buffer == nullptr || buffer->cells == nullptr || buffer->cells[cell] == nullptr) {
        return 0;
    }
    if (buffer->depthResolved != nullptr) {
        if (buffer->depthResolved[cell] != 0) {
            return 0;
        }
        buffer->depthResolved[cell] = 1;
    }
    QR_World* world = buffer->owner;
    aB_pixel* head = buffer->cells[cell];
    double A[3] = {0, 0, 0};
    float depth = 1e10f;
    for (aB_pixel* F = head; F != nullptr; F = F->next) {
        const QR_rgbColor op = aB_getPixelOpacity(world, F);
        const double o[3] = {op.r, op.g, op.b};
        for (int n = 0; n < 3; ++n) {
            const double x = (1 - A[n]) * o[n];
            A[n] += x < 0 ? 0 : x > 1 ? 1 : x;
        }
        if (A[0] > 0.5 && A[1] > 0.5 && A[2] > 0.5) {
            // Two fragments of opacity 0.4 reach 0.4, then 0.64, so the second decides: at depth
            // 10 with the next at 14 the result is 12, or 10.5 when nothing follows.
            depth = F->next != nullptr ? (F->z + F->next->z) * 0.5f : F->z + singlePolyOffset;
            break;
        }
    }
    if (buffer->results != nullptr) {
        buffer->results[4 * static_cast<size_t>(cell)] = static_cast<float>((A[0] + A[1] + A[2]) / 3);
    }
    // Written after the walk, which may still need the head's own z. From here on it is the cell's
    // depth, even when a deeper fragment decided it.
    head->z = depth;
    return 0;
}
