/*
 * Paints ink along the borders between object ids in a finished frame, and reads a toon number
 * from a material's node tree. The outline pass scans the id plane and calls the blot painter at
 * each border it finds. The painter blends straight into the colour pixels, so overlapping blots
 * build up in scan order.
 */
#include "raytrace/QR_ToonInk.h"

#include "raytrace/QR_Noise.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kToonIdInput = 24;

// (int) of a float, pinned to the int32 range (0 for NaN) rather than undefined beyond it.
int32_t Truncate(float value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    // 2147483520 is the largest float below 2^31, so whatever reaches the cast fits an int32.
    return value >= 2147483520.0f ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

}  // namespace

int QR_render_brushStroke(QR_World* world, int x, int y, float minSize, float maxSize, float, float jitter,
                          QR_RGBColor ink)
{
    QR_pixMap& fb = world->frameBuffer;
    if (fb.pixelData == nullptr) {
        return 0;
    }
    const int W = static_cast<int>(fb.bounds.xmax - fb.bounds.xmin);
    const int H = static_cast<int>(fb.bounds.ymax - fb.bounds.ymin);
    const float n = QR_noise_noise2_improved(QR_point2{static_cast<float>(x), static_cast<float>(y)});
    // Noise of -1 maps to minSize and 1 to maxSize: with sizes 4 and 8, noise 0 gives size 6 and
    // radius 3.
    float size = (0.5f * n + 0.5f) * (maxSize - minSize) + minSize;
    float radius;
    if (size < 3) {
        size = 3;
        radius = 1.5f;
    } else {
        radius = size / 2;
    }
    // The box reaches a whole size each way, twice the radius.
    const int c0 = std::min(std::max(0, static_cast<int>(std::floor(x - size))), W);
    const int c1 = std::min(std::max(0, static_cast<int>(std::ceil(x + size))), W);
    // Clamping both ends to the frame leaves an empty range for a blot that lies wholly outside
    // it.
    const int r0 = std::min(std::max(0, static_cast<int>(std::floor(y - size))), H);
    const int r1 = std::min(std::max(0, static_cast<int>(std::ceil(y + size))), H);
    const int inkChannels[3] = {ink.r, ink.g, ink.b};
    for (int r = r0; r < r1; ++r) {
        auto* row = static_cast<uint8_t*>(fb.pixelData) + static_cast<long>(r) * fb.rowBytes;
        for (int c = c0; c < c1; ++c) {
            uint8_t* at = row + static_cast<long>(c) * fb.chunkSize;
            uint32_t pixel;
            std::memcpy(&pixel, at, 4);
            int channels[3] = {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                               static_cast<int>(pixel & 0xFF)};
            // Jitter 0 leaves k at 1, and jitter 1 makes it the pixel's own jitter value; a value
            // of 0.4 at jitter 0.5 gives 0.7.
            const float k = (QR_noise_jitter1D(c, r) - 1) * jitter + 1;
            const float sub[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
            for (const auto& s : sub) {
                const double dx = c + s[0] - x, dy = r + s[1] - y;
                const double d = std::sqrt(dx * dx + dy * dy) / radius;
                // The weight falls from a quarter of k at the centre to 0 at the radius, so pixels
                // in the box's corners stay as they are.
                const float w = static_cast<float>(k * (0.25 * (1 - std::min(d, 1.0))));
                for (int ch = 0; ch < 3; ++ch) {
                    // Each sub-point blends from the previous result and truncates: at a full 0.25
                    // every time, 200 under ink 0 would go 150, 112, 84, 63, not down to 0.
                    channels[ch] = static_cast<int>(channels[ch] + (inkChannels[ch] - channels[ch]) * w);
                }
            }
            pixel = (pixel & 0xFF000000u) | static_cast<uint32_t>(channels[0]) << 16 |
                    static_cast<uint32_t>(channels[1]) << 8 | static_cast<uint32_t>(channels[2]);
            std::memcpy(at, &pixel, 4);
        }
    }
    return 0;
}

int QR_render_strokeZ(QR_World* world)
{
    const QR_pixMap& fb = world->frameBuffer;
    if (world->displayMode == 2 || fb.extraPlane == nullptr || fb.pixelData == nullptr) {
        return 0;
    }
    const int W = static_cast<int>(fb.bounds.xmax - fb.bounds.xmin);
    const int H = static_cast<int>(fb.bounds.ymax - fb.bounds.ymin);
    const auto* ids = static_cast<const uint8_t*>(fb.extraPlane);
    const auto id = [&](int x, int y) {
        uint32_t v;
        // Ids are packed at 4 bytes each with W to a row; colour rows step by rowBytes instead.
        std::memcpy(&v, ids + 4 * (static_cast<size_t>(y) * W + x), 4);
        return v;
    };
    const QR_RGBColor ink{world->brushColor[0], world->brushColor[1], world->brushColor[2]};
    for (int j = 1; j <= H - 3; ++j) {
        // The pixel tested is (x - 1, j), so both neighbours stay inside the frame; a 5 by 4 frame
        // tests just pixel (1, 1).
        for (int x = 2; x <= W - 3; ++x) {
            const uint32_t v = id(x - 1, j);
            if (v != 0 && (v != id(x, j) || v != id(x - 1, j + 1))) {
                QR_render_brushStroke(world, x, j, world->minBrushSize, world->maxBrushSize,
                                      world->brushVarianceScale, world->brushJitter, ink);
            }
        }
    }
    return 0;
}

int32_t QR_ShaderNodeToonID(QR_World* world, SMP_node* node)
{
    if (node == nullptr || node->nodes == nullptr || node->numNodes < 2) {
        return 0;
    }
    SMP_node* second = &node->nodes[1];
    // Input 24 needs an inputSize of at least 25.
    if (second->inputSize <= kToonIdInput || second->inputs == nullptr) {
        return 0;
    }
    return Truncate(SMP_floatInput(world, second, kToonIdInput));
}
