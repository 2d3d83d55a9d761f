/*
 * Mixes two colours by a value taken from a Voronoi search. The node scales and warps the texture
 * position, the search asks the hash for the feature point of each neighbouring cell, and the hash
 * runs once more on the nearest point when random colours are wanted. Cells are not stored: a
 * point is recomputed from its cell's centre, so searches started in different cells agree on it
 * and the pattern has no seams. Changing the byte table or the index arithmetic changes existing
 * patterns.
 */
#include "raytrace/SMP_CellularNode.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/SMP_PatternSupport.h"

#include <cmath>
#include <cstdint>

namespace {

// Every byte once.
const uint8_t rndLUT[256] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252, 5,   82,  173, 133,
    222, 139, 174, 27,  9,   71,  90,  246, 75,  130, 91,  191, 169, 138, 2,   151, 194, 235, 81,  7,
    25,  113, 228, 159, 205, 253, 134, 142, 248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104,
    156, 17,  201, 129, 36,  8,   165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218,
    170, 163, 51,  172, 157, 47,  80,  212, 176, 250, 87,  49,  99,  242, 136, 189, 162, 115, 44,  43,
    124, 94,  150, 16,  141, 247, 32,  10,  198, 223, 255, 72,  53,  131, 84,  57,  220, 197, 58,  50,
    208, 11,  241, 28,  3,   192, 62,  202, 18,  215, 153, 24,  76,  41,  15,  179, 39,  46,  55,  6,
    128, 167, 23,  188, 106, 34,  187, 140, 164, 73,  112, 182, 244, 195, 227, 13,  35,  77,  196, 185,
    26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180, 12,  1,   243, 148,
    102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,  184, 149, 171, 178, 101, 66,  29,  59,
    146, 61,  254, 107, 42,  86,  154, 4,   236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,
    206, 14,  118, 127, 48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109,
    137, 214, 145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52,
};

// The byte index of a coordinate: the whole part of 10000 x c, its low 8 bits; 0 where that part is
// outside the 32-bit range.
int ByteIndex(float c)
{
    // 0.5 gives 5000, whose low byte is 136; -0.5 gives 120, as the mask also brings negative
    // values into 0 .. 255. One cell further adds 10000, which is 16 modulo 256, so while the
    // product is exact the cell centres repeat their index every 16 cells along an axis.
    return SMP_wholeOf(c * 10000.0f) & 255;
}

float Distance(QR_point3 a, QR_point3 b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

}  // namespace

QR_point3 cellnoise(QR_point3 p)
{
    const float a = rndLUT[ByteIndex(p.x)], b = rndLUT[ByteIndex(p.y)], c = rndLUT[ByteIndex(p.z)];
    // The sum of all three bytes picks how the components are rotated; bytes 200, 100 and 50 add
    // up to 350, index 94. Without this each component would depend on a single coordinate.
    const int d = rndLUT[static_cast<int>(a + b + c) & 255];
    const float k = 1.0f / 256;
    switch (d % 3) {
        case 0:
            return {a * k, b * k, c * k};
        case 1:
            return {c * k, a * k, b * k};
        default:
            return {b * k, c * k, a * k};
    }
}

void voronoi_f1f2_3d(QR_point3 p, float jitter, float* f1, QR_point3* pos1, float* f2, QR_point3* pos2)
{
    // floor rather than truncation keeps cells even across zero: -0.2 lies in the cell centred on
    // -0.5.
    const QR_point3 centre = {std::floor(p.x) + 0.5f, std::floor(p.y) + 0.5f, std::floor(p.z) + 0.5f};
    const double j = jitter;
    // These are squared distances; the roots are taken once at the end. With jitter in 0 .. 1 a
    // feature point is at most 2 away per axis, 12 squared, so both starting values get replaced.
    float best = 1000, second = 1000;
    for (int i = -1; i <= 1; ++i) {
        for (int k = -1; k <= 1; ++k) {
            for (int l = -1; l <= 1; ++l) {
                const QR_point3 q = {centre.x + static_cast<float>(i), centre.y + static_cast<float>(k),
                                     centre.z + static_cast<float>(l)};
                const QR_point3 h = cellnoise(q);
                // The hash is centred on zero before scaling: 0.75 with jitter 0.4 shifts the
                // point by 0.1. Jitter 0 leaves a regular grid, and above 1 points can leave their
                // cell.
                const QR_point3 f = {static_cast<float>(q.x + (h.x - 0.5) * j),
                                     static_cast<float>(q.y + (h.y - 0.5) * j),
                                     static_cast<float>(q.z + (h.z - 0.5) * j)};
                const float dx = f.x - p.x, dy = f.y - p.y, dz = f.z - p.z;
                const float s = dx * dx + dy * dy + dz * dz;
                if (s < best) {
                    // The old nearest must move to second place before it is overwritten. Squares
                    // 0.9, 0.4, 0.6 leave best 0.4 and second 0.6. A tie with the best goes to
                    // second, making f2 - f1 zero. The first hit copies the caller's pos1, so it
                    // must be initialised.
                    second = best;
                    *pos2 = *pos1;
                    best = s;
                    *pos1 = f;
                } else if (s < second) {
                    second = s;
                    *pos2 = f;
                }
            }
        }
    }
    *f1 = std::sqrt(best);
    *f2 = std::sqrt(second);
}

QR_rgbColor SMP_shadernode_cellular(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor color1 = SMP_colorInput(world, node, 0);
    const float intensity1 = SMP_floatInput(world, node, 1);
    const QR_rgbColor color2 = SMP_colorInput(world, node, 2);
    const float intensity2 = SMP_floatInput(world, node, 3);
    const float scale[3] = {SMP_floatInput(world, node, 4) * 5, SMP_floatInput(world, node, 5) * 5,
                            SMP_floatInput(world, node, 6) * 5};
    const bool randomColor = static_cast<int8_t>(SMP_wholeOf(SMP_constantOf(node, 7))) > 0;
    int mode = SMP_wholeOf(SMP_constantOf(node, 8, 1));
    // An unknown mode such as 0 or 9 becomes F2 - F1.
    if (mode < 1 || mode > 5) {
        mode = 1;
    }
    const float jitter = SMP_floatInput(world, node, 9);
    const float turbulence = SMP_floatInput(world, node, 10);
    const QR_point3 position = SMP_texturePosition(world, SMP_floatInput(world, node, 11));
    const bool classic = SMP_classicNoise(node, 12);

    float c[3] = {position.x / 10, position.y / 10, position.z / 10};
    for (int axis = 0; axis < 3; ++axis) {
        // A scale of 0 leaves the axis undivided. With scale 1 a cell spans 50 units of the
        // texture position: the 10 above times the 5 in scale.
        if (scale[axis] != 0) {
            c[axis] /= scale[axis];
        }
    }
    QR_point3 p = {c[0], c[1], c[2]};
    // The order matters: the noise for y sees the moved x, and the noise for z sees both.
    p.x += turbulence * SMP_noise3(classic, p);
    p.y += turbulence * SMP_noise3(classic, p);
    p.z += turbulence * SMP_noise3(classic, p);

    float f1 = 0, f2 = 0;
    QR_point3 pos1 = {0, 0, 0}, pos2 = {0, 0, 0};
    voronoi_f1f2_3d(p, jitter, &f1, &pos1, &f2, &pos2);
    // Mode 5 keeps this 1, so the cells come out flat.
    float t = 1;
    switch (mode) {
        case 1:
            t = f2 - f1;
            break;
        case 2: {
            // Dividing by f1 + f2 gives the borders an even width: the test amounts to comparing
            // the distance from the plane midway between the two points with intensity2 / 4. An
            // intensity2 of 0.2 gives 0.05 cell units on each side.
            const double e = 0.5 * intensity2 * Distance(pos1, pos2) / (f1 + f2);
            t = step(static_cast<float>(e), f2 - f1);
            break;
        }
        case 3:
            t = f1;
            break;
        case 4:
            t = f2;
            break;
        default:
            break;
    }
    // With both intensities 1 and t = 0.3 the mix is 0.3 of color1 and 0.7 of color2. If w exceeds
    // intensity2, rest turns negative and color2 is subtracted.
    const float w = intensity1 * t;
    const float rest = intensity2 - w;
    if (randomColor) {
        // Hashing the nearest feature point gives one colour to the whole cell; it takes the place
        // of color1.
        const QR_point3 r = cellnoise({pos1.x + 10, pos1.y, pos1.z});
        QR_rgbColor out = {r.x * t * intensity1, r.y * t * intensity1, r.z * t * intensity1};
        if (mode != 5) {
            out = {out.r + color2.r * rest, out.g + color2.g * rest, out.b + color2.b * rest};
        }
        return SMP_finiteColor(out);
    }
    return SMP_finiteColor(
        {color1.r * w + color2.r * rest, color1.g * w + color2.g * rest, color1.b * w + color2.b * rest});
}
