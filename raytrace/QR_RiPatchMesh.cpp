/*
 * Builds a patch mesh object from control points, one call per motion sample, and converts it to
 * Bezier form once the last expected sample is in. Between calls the progress lives in the world:
 * motionObjectSample counts the samples stored and lastObjectIndex finds the open object again.
 * The calls for one object must therefore follow each other without another object being opened
 * between them.
 */
#include "raytrace/QR_RiPatchMesh.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

// A new object at the end of the list, its index recorded as the open object.
int OpenObject(QR_World* world, int32_t samples, QR_Object** object)
{
    if (int code = QR_objects_add(world, object); code != 0) {
        return code;
    }
    world->lastObjectIndex = world->objects->count - 1;
    QR_Object* o = *object;
    o->objectId = world->nextObjectId++;
    // A negative index is raised to 0 first, as the unsigned cast would turn it into a huge one.
    o->attribute = static_cast<uint32_t>(std::max(world->currentAttribute, 0));
    o->grids = static_cast<QR_patchSample*>(
        QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_patchSample)));
    if (o->grids == nullptr) {
        return 2;
    }
    // For now this is the number of calls to expect, which can be smaller than the number of slots
    // in grids.
    o->motionSamples = std::max(world->motionSampleCount, 1);
    return 0;
}

}  // namespace

int QR_RiPatchMeshV(QR_World* world, char* type, int nu, char*, int nv, char*, int n, char** tokens,
                    void** values)
{
    if (world == nullptr || world->objects == nullptr) {
        return 2;
    }
    // A substring is enough to select bilinear; any other type, null included, is treated as
    // bicubic.
    const bool bilinear = type != nullptr && std::strstr(type, "bilinear") != nullptr;
    const QR_Attribute* a = QR_currentAttribute(world);
    const int32_t transformSamples = a != nullptr ? a->objectToWorld.samples : 1;
    // A transform with 2 samples and a still mesh gives max(2, 1, 1) = 2 slots, though only one
    // call supplies points.
    const int32_t samples = std::max({transformSamples, world->motionSampleCount, 1});

    QR_Object* object = nullptr;
    if (world->motionObjectSample > 0) {
        const long index = world->lastObjectIndex;
        if (index >= 0 && index < world->objects->count) {
            object = world->objects->array.At(static_cast<unsigned long>(index));
        }
        if (object == nullptr || object->grids == nullptr) {
            world->motionObjectSample = 0;  // the open object was rejected: begin another
            object = nullptr;
        }
    }
    if (object == nullptr) {
        if (int code = OpenObject(world, samples, &object); code != 0) {
            return code;
        }
    }

    // The smallest grid that forms one patch: 2 by 2 points for bilinear, 4 by 4 for bicubic.
    const int minimum = bilinear ? 2 : 4;
    if (nu < minimum || nv < minimum) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiError, "PatchMesh has too few control points");
        QR_objects_remove(world, object);  // never rendered
        return 3;
    }
    const int32_t k = world->motionObjectSample;
    // k is the slot this call fills, counted from 0, so the last valid one is samples - 1.
    if (k >= samples) {
        return 3;
    }
    const auto* P = static_cast<const float*>(QR_parse_getParmFromToken("P", n, tokens, values));
    if (P == nullptr) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiSevere, "No P specified!");
        QR_objects_remove(world, object);
        return 3;
    }
    const auto* PRef = static_cast<const float*>(QR_parse_getParmFromToken("PRef", n, tokens, values));
    const long count = static_cast<long>(nu) * nv;
    auto* grid =
        static_cast<QR_CV*>(QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(QR_CV)));
    if (grid == nullptr) {
        return 2;
    }
    for (long v = 0; v < count; ++v) {
        // Points are packed as three floats each, so a 4 by 4 mesh needs 48 floats in P, and as
        // many in PRef if given.
        std::memcpy(grid[v].P, P + 3 * v, sizeof grid[v].P);
        // Without PRef, this sample's own positions serve as the reference positions.
        std::memcpy(grid[v].Pref, (PRef != nullptr ? PRef : P) + 3 * v, sizeof grid[v].Pref);
    }
    QR_platform_free(world, object->grids[k].cv);
    // From here the object holds the grid; until now it belonged to this call.
    object->grids[k] = {nu, nv, grid};

    world->motionObjectSample = k + 1;
    // With two samples expected, the first call returns 1 here and the second goes on to the
    // conversion.
    if (world->motionObjectSample < object->motionSamples) {
        return world->motionObjectSample;
    }
    // Raised from the calls expected to the full slot count before the copy and conversion steps
    // receive the object.
    object->motionSamples = samples;
    if (int code = QR_patchMesh_copySample(world, object); code != 0) {
        return code;
    }
    const int code = bilinear ? QR_patchMesh_convertBilinearToBezier(world, object)
                              : QR_patchMesh_convertBicubicToBezier(world, object);
    if (code != 0) {
        return code;
    }
    // Closes the object, so the next mesh begins a new one.
    world->motionObjectSample = 0;
    return 0;
}

int QR_RiPatchMesh(QR_World* world, char* type, int nu, char* uwrap, int nv, char* vwrap, ...)
{
    va_list args;
    va_start(args, vwrap);
    int result = 0;
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        result = QR_RiPatchMeshV(world, type, nu, uwrap, nv, vwrap, n, tokens, values);
    });
    va_end(args);
    return result;
}
