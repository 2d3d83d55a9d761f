/*
 * Bridges callers to the inline input reads, resets one thread's share of the node cache, and
 * evaluates a material root. The root pulls its own inputs, each linked input runs the node behind
 * it, and the tree is thus walked by recursion. What the root works out leaves through the shading
 * globals Ci, Oi and P.
 */
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>

QR_rgbColor SMP_dispatchColorNode(QR_World* world, SMP_node* node, int32_t input)
{
    return node != nullptr ? SMP_colorInput(world, node, input) : QR_rgbColor{0, 0, 0};
}

float SMP_dispatchFloatNode(QR_World* world, SMP_node* node, int32_t input)
{
    return node != nullptr ? SMP_floatInput(world, node, input) : 0.0f;
}

QR_rgbColor SMP_dispatchOpacityNode(QR_World* world, SMP_node* node, int32_t input)
{
    if (node == nullptr) {
        return {0, 0, 0};
    }
    const QR_rgbColor c = SMP_colorInput(world, node, input, true);
    // Taking the smallest channel away leaves only the tint: (0.5, 0.7, 0.2) becomes (0.3, 0.5,
    // 0), and a grey becomes black.
    const float m = std::min({c.r, c.g, c.b});
    return {c.r - m, c.g - m, c.b - m};
}

void SMP_clearNodeCache(QR_World* world, SMP_node* node, int32_t)
{
    if (node == nullptr || node->nodes == nullptr) {
        return;
    }
    // A negative threadIndex wraps to a huge unsigned value, so the one comparison below rejects
    // both ends of the range.
    const uint32_t slot = static_cast<uint32_t>(world->threadIndex);
    if (slot >= SMP_THREAD_SLOTS) {
        return;  // such a world never uses the cache
    }
    SMP_node* nodes = node->nodes;
    for (int32_t i = 0; i < node->numNodes; ++i) {
        // Only the flag is cleared; the stored colour and Oi stay behind but are not read until a
        // new evaluation sets the flag again.
        nodes[i].cacheValid[slot] = 0;
    }
}

namespace {

bool Linked(const SMP_node* node, int32_t i)
{
    return node->inputs != nullptr && i < node->inputSize && node->inputs[i].nodeIndex != -1;
}

}  // namespace

QR_rgbColor SMP_shadernode_object(QR_World* world, SMP_node* root, int32_t)
{
    if (root == nullptr) {
        return {0, 0, 0};
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    const QR_point3 N0 = g.N;
    const float length = std::sqrt(N0.x * N0.x + N0.y * N0.y + N0.z * N0.z);
    g.N = length > 0 ? QR_point3{N0.x / length, N0.y / length, N0.z / length} : QR_point3{0, 0, 0};
    switch (pg.shadingPass) {
        case 0:
        case 3:
        case 4: {
            pg.lightsDirty = 1;
            g.Oi = g.Os;
            g.Ci = SMP_colorInput(world, root, 0);
            // Kept before "Opacity" is read, because evaluating that link, or fetching it from the
            // cache, may overwrite Oi.
            const QR_rgbColor O1 = g.Oi;
            const QR_rgbColor o = SMP_colorInput(world, root, 1);
            g.Oi = {O1.r * o.r, O1.g * o.g, O1.b * o.b};
            pg.lightsDirty = 1;
            break;
        }
        case 1:
        case 2: {
            const int32_t input = pg.shadingPass == 1 ? 2 : 3;
            if ((pg.shadingPass == 2 && !world->allowDisplacement) || !Linked(root, input)) {
                break;
            }
            const float h = 10 * SMP_floatInput(world, root, input);
            // Uses the entry normal with its own length: an input of 0.02 moves P by 0.2 times N0.
            g.P = {g.P.x + h * N0.x, g.P.y + h * N0.y, g.P.z + h * N0.z};
            break;
        }
        default:
            break;
    }
    g.N = N0;
    return {0, 0, 0};
}

QR_rgbColor SMP_shadernode_simplecolor(QR_World* world, SMP_node* node, int32_t)
{
    return SMP_colorInput(world, node, 0);
}
