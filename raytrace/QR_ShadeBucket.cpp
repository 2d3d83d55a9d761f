/*
 * Turns a bucket's A-buffer samples into pixels, and takes one object at a time through culling,
 * splitting, dicing, displacement and rasterising. The two entry points meet only in the world:
 * submitted objects fill the A-buffer and shading the bucket reads it, so the submissions have to
 * come first. Shading edits the composited results in place, which fixes its order: composite,
 * tone curve, main pixels, then the custom layers, each with a composite of its own. Flags on the
 * object carry its progress from one submission to the next.
 */
#include "raytrace/QR_ShadeBucket.h"

#include "raytrace/QR_ABufferComposite.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Displace.h"
#include "raytrace/QR_Filters.h"
#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Rasterize.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstring>

namespace {

// Exponential exposure curve: 0 stays 0 and, with a positive exposure, large values level off at
// toneGain instead of clipping. With gain 1 and exposure 1, c = 1 gives about 0.632 and c = 3
// about 0.950.
float ToneCurve(const QR_World* world, float c)
{
    return static_cast<float>(world->toneGain *
                              (1 - std::exp(-static_cast<double>(world->toneExposure) * c)));
}

// Rewrites the samples before they are filtered, so a very bright sample is compressed before it
// is averaged with its neighbours. A second call on the same results would apply the curve twice.
void ToneMap(QR_World* world)
{
    const aBuffer& ab = world->aBuffer;
    if ((world->toneMapper != 1 && world->toneMapper != 2) || ab.results == nullptr) {
        return;
    }
    const int cells = ab.width * ab.height;
    for (int cell = 0; cell < cells; ++cell) {
        // A cell holds four floats and the colour is the last three: cell 2 has its red at index
        // 9. The first float is left as it is.
        float* rgb = ab.results + 4 * cell + 1;
        if (world->toneMapper == 1) {
            for (int n = 0; n < 3; ++n) {
                rgb[n] = ToneCurve(world, rgb[n]);
            }
        } else {
            // Only the HSV value goes through the curve, which keeps hue and saturation; mapper 1
            // bends each channel separately and so changes the ratios between them.
            QR_hsvColor hsv = rgb2hsv({rgb[0], rgb[1], rgb[2]});
            hsv.v = ToneCurve(world, hsv.v);
            const QR_rgbColor c = hsv2rgb(hsv);
            rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
        }
    }
}

constexpr float kLeastSplitArea = 1.0f / 16;  // square pixels

// A sample column or row from a float, clamped so that no screen bound overflows the conversion.
int SampleIndex(double v)
{
    // The negated test below also catches NaN, which fails the comparison and lands on the lower
    // limit; converting it to int directly would be undefined.
    constexpr double kLimit = 1 << 30;
    return !(v > -kLimit) ? -(1 << 30) : v < kLimit ? static_cast<int>(v) : 1 << 30;
}

// Floors and clamps to 0..255: 255.7 and 256 both give 255, -0.2 gives 0. NaN fails f > 0 and
// gives 0 as well, so the integer conversion stays defined.
uint32_t Byte(double v)
{
    const double f = std::floor(v);
    return !(f > 0) ? 0u : f >= 255 ? 255u : static_cast<uint32_t>(f);
}

void Put3(void* buffer, int pixel, const float* v)
{
    std::memcpy(static_cast<float*>(buffer) + 3 * pixel, v, 3 * sizeof(float));
}

// The bucket's pixels that lie inside the image, with their first sample cells. A frame buffer
// narrows the image to its own bounds, so the walk never writes past it.
template <typename Visit>
void ForEachPixel(QR_World* world, int w, int h, int x0, int y0, Visit visit)
{
    QR_Rect image = {0, 0, world->rasterResolution.x, world->rasterResolution.y};
    if (const QR_pixMap& fb = world->frameBuffer; fb.pixelData != nullptr) {
        image = {std::fmax(image.xmin, fb.bounds.xmin), std::fmax(image.ymin, fb.bounds.ymin),
                 std::fmin(image.xmax, fb.bounds.xmax), std::fmin(image.ymax, fb.bounds.ymax)};
    }
    for (int j = 0; j < h; ++j) {
        if (y0 + j < image.ymin) {
            continue;
        }
        if (y0 + j >= image.ymax) {
            break;
        }
        for (int i = 0; i < w; ++i) {
            if (x0 + i < image.xmin) {
                continue;
            }
            if (x0 + i >= image.xmax) {
                break;
            }
            // The A-buffer starts filterWidth pixels before the bucket's first pixel, so that
            // border is added before scaling to samples: i = 3 with a border of 2 and 4 samples
            // per pixel gives column 20.
            const int cx = static_cast<int>((i + world->filterWidth.x) * world->samplingRate.x);
            const int cy = static_cast<int>((j + world->filterWidth.y) * world->samplingRate.y);
            visit(i, j, cx, cy);
        }
    }
}

}  // namespace

int QR_render_shadeBucket(QR_World* world)
{
    // The composite comes before the tone curve, which edits its results. Both run even when the
    // render has stopped; only the pixel output is skipped then.
    aB_flattenPixels(&world->aBuffer, -1);
    ToneMap(world);
    QR_PrivateGlobals& pg = world->privateGlobals;
    if (!pg.renderStarted) {
        return 0;
    }
    const int w = static_cast<int>(world->bucketSize.x), h = static_cast<int>(world->bucketSize.y);
    // bucketRect includes the filter border, so adding the border's width gives the raster
    // position of the bucket's first own pixel.
    const int x0 = static_cast<int>(world->aBuffer.bucketRect.xmin + world->filterWidth.x);
    const int y0 = static_cast<int>(world->aBuffer.bucketRect.ymin + world->filterWidth.y);
    QR_pixMap& fb = world->frameBuffer;
    const int frameWidth = static_cast<int>(fb.bounds.xmax - fb.bounds.xmin);
    auto* idPlane = static_cast<float*>(fb.extraPlane);
    const bool floatOut = world->colorQuantizer.one == 0 && pg.floatBucket != nullptr;
    const double exponent = 1.0 / world->exposure.gamma;
    if (fb.pixelData != nullptr) {
        ForEachPixel(world, w, h, x0, y0, [&](int i, int j, int cx, int cy) {
            QR_rgbColor c, a;
            float depth;
            QR_CV* nearest = nullptr;
            QR_render_filterSuperSamples(cx, cy, world, &c, &a, &depth, &nearest);
            const int x = x0 + i, y = y0 + j;
            auto* pixel = static_cast<uint8_t*>(fb.pixelData) + static_cast<size_t>(y) * fb.rowBytes +
                          static_cast<size_t>(x) * fb.chunkSize;
            // The id plane is indexed by position in the frame, whereas the extra outputs hold one
            // bucket and are indexed by j * w + i.
            const int idAt = y * frameWidth + x;
            // One dither offset serves all three colour channels. Added before Byte floors, it
            // rounds up in proportion to the fraction: in mode 4 a red of 0.5 is 127.5, so an
            // offset of 0.2 gives 127 and 0.7 gives 128. The lookup is relative to the bucket, so
            // the pattern restarts in each one.
            const double d = QR_noise_jitter1D(i, j);
            switch (world->displayMode) {
                case 2:
                    std::memcpy(pixel, &depth, 4);
                    break;
                case 4: {
                    // Alpha comes from a.g and fills the top byte, above red, green and blue. It
                    // gets no dither, so equal coverage gives equal alpha from pixel to pixel.
                    const uint32_t word = Byte(a.g * 255.0) << 24 | Byte(c.r * 255.0 + d) << 16 |
                                          Byte(c.g * 255.0 + d) << 8 | Byte(c.b * 255.0 + d);
                    std::memcpy(pixel, &word, 4);
                    // The depth takes bytes 4 to 7 of the pixel; with smaller pixels it would run
                    // into the next one.
                    if (fb.chunkSize >= 8) {
                        std::memcpy(pixel + 4, &depth, 4);
                    }
                    if (idPlane != nullptr) {
                        idPlane[idAt] = 0;
                    }
                    break;
                }
                case 1: {
                    const int at = j * w + i;
                    // The float copy has neither gamma nor dither and keeps values above 1, while
                    // fmax raises negatives to 0. The 8-bit word below is written as well.
                    if (floatOut) {
                        float* f = pg.floatBucket + 4 * at;
                        f[0] = std::fmax(c.r, 0.0f), f[1] = std::fmax(c.g, 0.0f), f[2] = std::fmax(c.b, 0.0f);
                        f[3] = std::fmax(a.r, 0.0f);
                    }
                    // Gamma comes before scaling and dither, so the dither stays within one output
                    // step. With the scale of 256 a full 1.0 reaches 256 and needs Byte's clamp to
                    // become 255.
                    const auto p = [&](float v) { return QR_pixMap_gammaPower(v, exponent); };
                    const uint32_t word = Byte(std::floor(a.g * 256.0)) << 24 | Byte(p(c.r) * 256 + d) << 16 |
                                          Byte(p(c.g) * 256 + d) << 8 | Byte(p(c.b) * 256 + d);
                    std::memcpy(pixel, &word, 4);
                    QR_ExtraOutput* out = world->extraOutputs;
                    if (out[0].buffer != nullptr) {
                        static_cast<float*>(out[0].buffer)[at] = depth;
                    }
                    const float zero[3] = {0, 0, 0};
                    // Where the filter reports no vertex, the surface outputs get zeros, so
                    // nothing from an earlier bucket stays in the buffers.
                    const float id = nearest != nullptr ? static_cast<float>(nearest->surfaceTag) : 0.0f;
                    if (out[3].buffer != nullptr) {
                        Put3(out[3].buffer, at, nearest != nullptr ? nearest->P : zero);
                    }
                    if (out[1].buffer != nullptr) {
                        Put3(out[1].buffer, at, nearest != nullptr ? nearest->N : zero);
                    }
                    if (out[4].buffer != nullptr) {
                        float* uv = static_cast<float*>(out[4].buffer) + 2 * at;
                        uv[0] = nearest != nullptr ? nearest->s : 0;
                        uv[1] = nearest != nullptr ? nearest->t : 0;
                    }
                    if (idPlane != nullptr) {
                        idPlane[idAt] = id;
                    }
                    if (out[2].buffer != nullptr) {
                        static_cast<float*>(out[2].buffer)[at] = id;
                    }
                    break;
                }
                default:
                    break;
            }
        });
    }
    if (world->displayMode == 1 && world->isPrepass == 0) {
        for (int k = 0; k < 3; ++k) {
            void* buffer = world->extraOutputs[5 + k].buffer;
            if (buffer == nullptr) {
                continue;
            }
            // Composites the samples again for layer k, which is why these passes follow the main
            // loop. The layers skip the tone curve and are stored blue first.
            aB_flattenPixels(&world->aBuffer, k);
            ForEachPixel(world, w, h, x0, y0, [&](int i, int j, int cx, int cy) {
                QR_rgbColor c, a;
                float depth;
                QR_render_filterSuperSamples(cx, cy, world, &c, &a, &depth, nullptr);
                const float bgr[3] = {c.b, c.g, c.r};
                Put3(buffer, j * w + i, bgr);
            });
        }
    }
    return 0;
}

int QR_render_submitObject(QR_World* world, QR_Object* object)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    pg.currentObjectId = object->objectId;
    const QR_Rect& s = object->screenRect;
    const QR_Rect& b = world->aBuffer.bucketRect;
    // Strict comparisons keep an object that just touches the edge. The rectangle includes the
    // filter border, since samples there feed this bucket's pixels too.
    if (s.xmax < b.xmin || s.xmin > b.xmax || s.ymax < b.ymin || s.ymin > b.ymax) {
        return 1;
    }
    if (world->hzBuffer != nullptr) {
        const double sx = world->samplingRate.x, sy = world->samplingRate.y;
        // Raster bounds become sample cells counted from the bucket's corner: with b.xmin = 30 and
        // 4 samples per pixel, s.xmin = 32.5 gives column 10. An object reaching past the bucket
        // gives indices below 0 or beyond the last cell.
        const int col0 = SampleIndex((s.xmin - b.xmin) * sx), col1 = SampleIndex((s.xmax - b.xmin) * sx);
        const int row0 = SampleIndex((s.ymin - b.ymin) * sy), row1 = SampleIndex((s.ymax - b.ymin) * sy);
        if (world->hzBuffer->IsOccluded(row0, row1, col0, col1, QR_nearestZ(object))) {
            return 1;
        }
    }
    // Reads the flags afresh at each call, because dicing or displacement may have marked the
    // object culled in the meantime.
    const auto gone = [&] { return (object->flags & QR_OBJECT_CULLED) != 0; };
    const auto outOfRecords = [&] { return world->bucketSize.x <= 4 ? 1 : -1; };
    const uint32_t ready = QR_OBJECT_DISPLACED | QR_OBJECT_DICED;
    // With both flags set, the grid exists from an earlier submission and goes straight to
    // rasterising.
    if ((object->flags & ready) != ready) {
        if ((object->flags & QR_OBJECT_IS_PIECE) == 0) {
            QR_patchMesh_splitBezier(world, object);
            return 1;
        }
        const float area = object->area != nullptr ? object->area(world, object) : 0;
        if (area == 0 || !std::isfinite(area)) {
            return 1;  // no halving makes an infinite area finite
        }
        QR_Attribute* attribute = world->attributes->array.At(object->attribute);
        const float rate = attribute->shadingRate;
        // A shading rate or grid size of 0 (a damaged render job) would split without end: no
        // piece is split below a sixteenth of a pixel.
        const float most = std::fmax(rate * rate * static_cast<float>(world->gridSize), kLeastSplitArea);
        // Rate 1 and a grid size of 256 allow 256 square pixels: a piece of 250 is diced, one of
        // 1000 is split first.
        if (area > most) {
            if (!QR_objects_maySplit(world, object, most)) {
                return 1;
            }
            QR_Object* first = nullptr;
            QR_Object* second = nullptr;
            const int result = QR_objects_split(world, object, &first, &second);
            // Out of memory or told to stop: the bucket is abandoned and the render stops.
            if (result == 4 || (result != 0 && (world->memoryExhausted || world->fatalError))) {
                return -1;
            }
            // A failed split without a stop condition costs only this object, and the bucket goes
            // on.
            return result == 0 && first == object ? 0 : 1;
        }
        if ((object->flags & QR_OBJECT_DICED) == 0) {
            const int result = QR_objects_dice(world, object);
            if (result == 4) {
                return -1;
            }
            if (result == 2) {
                return outOfRecords();
            }
            if (result != 0) {
                return 1;
            }
            // Set only once dicing has succeeded, so a failed attempt cannot pass for a finished
            // grid in a later submission.
            object->flags |= QR_OBJECT_DICED;
        }
        if (gone()) {
            return 1;
        }
        if ((object->flags & QR_OBJECT_DISPLACED) == 0) {
            // Set before the call, so that a later submission does not displace the same grid a
            // second time.
            object->flags |= QR_OBJECT_DISPLACED;
            if (QR_render_displace(world, &pg, object) != 0) {
                return 1;
            }
        }
        if (gone()) {
            return 1;
        }
    }
    switch (QR_render_rasterizePatch(world, &pg, object)) {
        case 0:
            return 1;
        case 2:
            return outOfRecords();
        default:
            return -1;
    }
}
