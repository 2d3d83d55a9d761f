// Node evaluation: how an evaluator reads an input (a constant, or the linked node's output through
// that node's per-thread output cache), the material root "object" and the small value nodes. Reads
// only the tree; writes the calling world's shading globals and the cache slot of its threadIndex.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

// The linked node's output for `input`, at most once per shading point and thread while the
// world's node cache is on; a cached output also brings back the Oi its evaluation left.
inline QR_rgbColor SMP_linkedColor(QR_World* world, SMP_node* target, const SMP_input& input)
{
    if (target->evaluator == nullptr) {
        return {0, 0, 0};
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    const uint32_t slot = static_cast<uint32_t>(world->threadIndex);
    if (pg.nodeCacheEnabled == 0 || slot >= SMP_THREAD_SLOTS) {
        return target->evaluator(world, target, input.nodeOutputIndex);
    }
    if (target->cacheValid[slot] == 1) {
        pg.globals.Oi = target->cachedOi[slot];
        return target->cachedColor[slot];
    }
    const QR_rgbColor c = target->evaluator(world, target, input.nodeOutputIndex);
    target->cachedColor[slot] = c;
    target->cachedOi[slot] = pg.globals.Oi;
    target->cacheValid[slot] = 1;
    return c;
}

// Input `i` of the node; null when the node has no such input.
inline const SMP_input* SMP_inputOf(const SMP_node* node, int32_t i)
{
    return node->inputs != nullptr && static_cast<uint32_t>(i) < static_cast<uint32_t>(node->inputSize)
               ? &node->inputs[i]
               : nullptr;
}

// True when the input links to a node of its tree (any index outside the tree is a constant).
inline bool SMP_linksInside(const SMP_node* node, const SMP_input& input)
{
    return input.nodeIndex >= 0 && input.nodeIndex < node->numNodes;
}

// Channel `selector` (0, 1, 2) of c into *out; false for any other selector.
inline bool SMP_pickChannel(QR_rgbColor c, int32_t selector, float* out)
{
    if (static_cast<uint32_t>(selector) > 2) {
        return false;
    }
    *out = selector == 0 ? c.r : selector == 1 ? c.g : c.b;
    return true;
}

// The colour value of input `i`: the constant when unlinked; else the linked colour, scaled by the
// constant unless the input is a vector (or `scaleVectors`), then its channel selected (0, 1, 2 give
// grey of that channel; any other selector all three). An input the node does not have is black.
inline QR_rgbColor SMP_colorInput(QR_World* world, SMP_node* node, int32_t i, bool scaleVectors = false)
{
    const SMP_input* in = SMP_inputOf(node, i);
    if (in == nullptr) {
        return {0, 0, 0};
    }
    const SMP_input& input = *in;
    if (!SMP_linksInside(node, input)) {
        return input.theColor;
    }
    QR_rgbColor c = SMP_linkedColor(world, &node->nodes[input.nodeIndex], input);
    if (input.inputType != SMP_INPUT_VECTOR || scaleVectors) {
        c = {c.r * input.theColor.r, c.g * input.theColor.g, c.b * input.theColor.b};
    }
    float channel;
    return SMP_pickChannel(c, input.nodeOutputComponentIndex, &channel)
               ? QR_rgbColor{channel, channel, channel}
               : c;
}

// The float value of input `i`: theColor.r when unlinked; else the selected channel of the linked
// colour (-1: the channels' mean, in double precision) times theColor.r, whatever the type; 0 for
// any other selector and for an input the node does not have.
inline float SMP_floatInput(QR_World* world, SMP_node* node, int32_t i)
{
    const SMP_input* in = SMP_inputOf(node, i);
    if (in == nullptr) {
        return 0;
    }
    const SMP_input& input = *in;
    if (!SMP_linksInside(node, input)) {
        return input.theColor.r;
    }
    const QR_rgbColor c = SMP_linkedColor(world, &node->nodes[input.nodeIndex], input);
    const float scale = input.theColor.r;
    float channel;
    if (SMP_pickChannel(c, input.nodeOutputComponentIndex, &channel)) {
        return channel * scale;
    }
    return input.nodeOutputComponentIndex == -1
               ? static_cast<float>(static_cast<double>(c.r + c.g + c.b) / 3.0 * scale)
               : 0.0f;
}

// The out-of-line forms of the two reads.
QR_rgbColor SMP_dispatchColorNode(QR_World* world, SMP_node* node, int32_t input);
float SMP_dispatchFloatNode(QR_World* world, SMP_node* node, int32_t input);
// The colour value of input `input` (vectors scaled too) minus its smallest channel. Not called by
// the renderer.
QR_rgbColor SMP_dispatchOpacityNode(QR_World* world, SMP_node* node, int32_t input);

// Marks every node of `node`'s tree invalid in the calling thread's cache slot; a null node does
// nothing.
void SMP_clearNodeCache(QR_World* world, SMP_node* node, int32_t unused);

// The material root: inputs "Color", "Opacity", "Bump", "Displacement". By shadingPass: 0, 3, 4 set
// Ci to the colour of "Color" and Oi to Os, as "Color" left it, times "Opacity"; 1 and 2 move P by
// 10 x the float of "Bump" or "Displacement" along the entry N (when that input's nodeIndex is not
// -1, for 2 only with allowDisplacement). Evaluates with N normalised and restores it. Black.
QR_rgbColor SMP_shadernode_object(QR_World* world, SMP_node* root, int32_t output);
// "simple_color": the colour of its "Color" input.
QR_rgbColor SMP_shadernode_simplecolor(QR_World* world, SMP_node* node, int32_t output);

// ---- Value nodes (no inputs unless said) ----
QR_rgbColor SMP_shadernode_t(QR_World* world, SMP_node* node, int32_t output);  // (t, t, t)
// "hsv": inputs "Color", "Hue", "Saturation", "Value": the colour's hue, saturation and value scaled.
QR_rgbColor SMP_shadernode_hsv(QR_World* world, SMP_node* node, int32_t output);
// "user_defined": inputs "Red", "Green", "Blue", "Color_Mode" (1 RGB, 2 HSL, 3 HSV of the absolute
// values; other modes black).
QR_rgbColor SMP_shadernode_usercolor(QR_World* world, SMP_node* node, int32_t output);

// ---- Geometric variable nodes: the shading globals as colours ----
QR_rgbColor SMP_shadernode_s(QR_World* world, SMP_node* node, int32_t output);
QR_rgbColor SMP_shadernode_du(QR_World* world, SMP_node* node, int32_t output);
QR_rgbColor SMP_shadernode_dv(QR_World* world, SMP_node* node, int32_t output);
QR_rgbColor SMP_shadernode_dPdu(QR_World* world, SMP_node* node, int32_t output);
QR_rgbColor SMP_shadernode_dPdv(QR_World* world, SMP_node* node, int32_t output);
QR_rgbColor SMP_shadernode_dNdu(QR_World* world, SMP_node* node, int32_t output);
QR_rgbColor SMP_shadernode_dNdv(QR_World* world, SMP_node* node, int32_t output);
QR_rgbColor SMP_shadernode_framenumber(QR_World* world, SMP_node* node, int32_t output);
// "N" and "P": inputs "x", "y", "z" scale the vector's axes.
QR_rgbColor SMP_shadernode_N(QR_World* world, SMP_node* node, int32_t output);
QR_rgbColor SMP_shadernode_P(QR_World* world, SMP_node* node, int32_t output);
