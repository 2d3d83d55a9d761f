#include "raytrace/QR_RiSpheres.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

int32_t QR_ri_finalSamples(QR_World* world)
{
    const QR_Attribute* a = QR_currentAttribute(world);
    const int32_t transformSamples = a != nullptr ? a->objectToWorld.samples : 1;
    return std::max({transformSamples, world->motionSampleCount, 1});
}

int QR_ri_newObject(QR_World* world, QR_Object** object)
{
    if (int code = QR_objects_add(world, object); code != 0) {
        return code;
    }
    if (QR_Attribute* a = QR_currentAttribute(world)) {
        a->uBasis = a->vBasis = QR_BASIS_CATMULL_ROM;
        std::memcpy(a->cbMat_u, QR_BasisMatrix_CatmullRom, sizeof a->cbMat_u);
        std::memcpy(a->cbMat_v, QR_BasisMatrix_CatmullRom, sizeof a->cbMat_v);
        a->uStep = a->vStep = 1;
    }
    QR_Object* o = *object;
    o->objectId = world->nextObjectId++;
    o->attribute = static_cast<uint32_t>(std::max(world->currentAttribute, 0));
    o->motionSamples = std::max(world->motionSampleCount, 1);
    const int32_t samples = QR_ri_finalSamples(world);
    o->grids = static_cast<QR_patchSample*>(
        QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_patchSample)));
    if (o->grids == nullptr) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Out of memory");
        return 2;
    }
    return 0;
}

QR_Object* QR_ri_openObject(QR_World* world, long index)
{
    if (index < 0 || index >= world->objects->count) {
        return nullptr;
    }
    QR_Object* o = world->objects->array.At(static_cast<unsigned long>(index));
    return o != nullptr && o->grids != nullptr ? o : nullptr;
}

QR_CV* QR_ri_newGrid(QR_World* world, QR_Object* object, int32_t k, int32_t nu, int32_t nv)
{
    auto* cv =
        static_cast<QR_CV*>(QR_platform_calloc(world, static_cast<unsigned long>(nu * nv), sizeof(QR_CV)));
    if (cv == nullptr) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Out of memory");
        return nullptr;
    }
    QR_platform_free(world, object->grids[k].cv);
    object->grids[k] = {nu, nv, cv};
    return cv;
}

namespace {

// The last sample is in: copies fill what the transform adds, then the Bezier form.
int Complete(QR_World* world, QR_Object* object)
{
    object->motionSamples = QR_ri_finalSamples(world);
    if (QR_patchMesh_copySample(world, object) != 0 ||
        QR_patchMesh_convertBicubicToBezier(world, object) != 0) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Out of memory");
        return 2;
    }
    return 0;
}

void Store(float* to, QR_point3 p)
{
    to[0] = p.x, to[1] = p.y, to[2] = p.z;
}

}  // namespace

int QR_RiSphereV(QR_World* world, float radius, float zmin, float zmax, float thetamax, int, char**, void**)
{
    if (world == nullptr || world->objects == nullptr) {
        return 2;
    }
    QR_Object* object =
        world->motionObjectSample > 0 ? QR_ri_openObject(world, world->lastObjectIndex) : nullptr;
    if (object == nullptr) {
        world->motionObjectSample = 0;
        if (int code = QR_ri_newObject(world, &object); code != 0) {
            return code;
        }
        world->lastObjectIndex = world->objects->count - 1;
    }
    const int32_t k = world->motionObjectSample;
    QR_CV* cv = QR_ri_newGrid(world, object, k, 12, 9);
    if (cv == nullptr) {
        return 2;
    }
    // The row angles' limits, found on the surface point itself: row angle a lies at
    // z = radius * cos(a), so the rows run from the first angle below zmax down to the last one
    // above zmin, in steps of 0.01 degrees.
    const QR_point3 pole = {0, 0, radius};
    float a0 = 0;
    while (a0 < 180 && rotatePoint(pole, 0, a0, 0).z > zmax) {
        a0 += 0.01f;
    }
    float a1 = 180;
    while (a1 > 0 && rotatePoint(pole, 0, a1, 0).z < zmin) {
        a1 -= 0.01f;
    }
    a0 = a0 < 0.00001f ? 0.0001f : a0;
    a1 = a1 > 179.99999f ? 179.9999f : a1;
    const float sweep = a1 - a0;
    // One row and column beyond each end shape the Catmull-Rom patch's edges. Rows run down from
    // the +z pole and columns turn against rotatePoint's positive angle about z, so the surface's
    // geometric normal (the tangent from row to row crossed with the one along a row) points out.
    for (int i = 0; i < 9; ++i) {
        const float row = static_cast<float>(i) / 6 * sweep + a0 - sweep / 6;
        for (int j = 0; j < 12; ++j) {
            const float column = thetamax / 9 - static_cast<float>(j) / 9 * thetamax;
            const QR_point3 p = rotatePoint({0, 0, radius}, 0, row, column);
            Store(cv[i * 12 + j].P, p);
            Store(cv[i * 12 + j].Pref, p);
        }
        if (std::fabs(thetamax) == 360) {
            // A full turn: the columns past the seam are those before it, copied, so both sides
            // of the seam are built from the same points, not from sines of 0 and 360 degrees.
            cv[i * 12 + 0] = cv[i * 12 + 9];
            cv[i * 12 + 10] = cv[i * 12 + 1];
            cv[i * 12 + 11] = cv[i * 12 + 2];
        }
    }
    // A full turn closes the surface along its first and last columns; rows kept a hair off a pole
    // leave a pinhole there unless that edge counts as a seam.
    object->flags |= (std::fabs(thetamax) >= 360 ? QR_OBJECT_CLOSED_U : 0u) |
                     (a0 == 0.0001f ? QR_OBJECT_POLE_V0 : 0u) | (a1 == 179.9999f ? QR_OBJECT_POLE_V1 : 0u);
    world->motionObjectSample = k + 1;
    if (world->motionObjectSample < object->motionSamples) {
        return world->motionObjectSample;
    }
    world->motionObjectSample = 0;
    return Complete(world, object);
}

int QR_RiSphere(QR_World* world, float radius, float zmin, float zmax, float thetamax, ...)
{
    va_list args;
    va_start(args, thetamax);
    int result = 0;
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        result = QR_RiSphereV(world, radius, zmin, zmax, thetamax, n, tokens, values);
    });
    va_end(args);
    return result;
}

int QR_RiPointsV(QR_World* world, int npoints, int n, char** tokens, void** values)
{
    if (world == nullptr || world->objects == nullptr) {
        return 2;
    }
    const auto* P = static_cast<const float*>(QR_parse_getParmFromToken("P", n, tokens, values));
    if (P == nullptr || npoints <= 0) {
        return 0;
    }
    const auto* width = static_cast<const float*>(QR_parse_getParmFromToken("width", n, tokens, values));
    const int32_t k = world->motionObjectSample;
    const long first = world->lastObjectIndex;
    QR_Object* object = nullptr;
    for (int point = 0; point < npoints; ++point) {
        const QR_point3 p = {P[3 * point], P[3 * point + 1], P[3 * point + 2]};
        const float w = width != nullptr ? width[point] : 1;
        object = k > 0 ? QR_ri_openObject(world, first + point) : nullptr;
        if (k > 0 && object == nullptr) {
            break;  // more points than the block's first request made objects for
        }
        if (object == nullptr) {
            if (int code = QR_ri_newObject(world, &object); code != 0) {
                return code;
            }
            if (point == 0) {
                world->lastObjectIndex = world->objects->count - 1;
            }
        }
        QR_CV* cv = QR_ri_newGrid(world, object, k, 4, 4);
        if (cv == nullptr) {
            return 2;
        }
        // Turned towards the eye as a spot light's frame is turned down its axis.
        QR_point3 d = {p.x + w / 2 - world->cameraPosition.x, p.y + w / 2 - world->cameraPosition.y,
                       p.z - world->cameraPosition.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = length > 0 ? QR_point3{d.x / length, d.y / length, d.z / length} : QR_point3{0, 0, 0};
        if (d.x == 0) {
            d.x = 0.001f;
        }
        if (d.y == 0) {
            d.z += 0.001f;
        }
        double yaw = std::atan(d.x / d.z) * 57.2957;
        if (d.y == 0) {
            d.z += 0.001f;
        }
        if (d.z >= 0) {
            yaw += 180;
        }
        const double pitch = std::atan(d.y / std::sqrt(d.x * d.x + d.z * d.z)) * 57.2957;
        const float y = static_cast<float>(yaw * 0.017453292519943295);
        const float q = static_cast<float>(pitch * 0.017453292519943295);
        const float roll = 0.00001f;
        const float cy = std::cos(y), sy = std::sin(y), cp = std::cos(q), sp = std::sin(q);
        const float cr = std::cos(roll), sr = std::sin(roll);
        const QR_point3 A = {cy * cr + sy * sp * sr, cp * sr, -sy * cr + cy * sp * sr};
        const QR_point3 B = {-cy * sr + sy * sp * cr, cp * cr, sy * sr + cy * sp * cr};
        const float offsets[4] = {-w, 0, w, 2 * w};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                Store(cv[r * 4 + c].P,
                      {p.x + offsets[c] * A.x + offsets[r] * B.x, p.y + offsets[c] * A.y + offsets[r] * B.y,
                       p.z + offsets[c] * A.z + offsets[r] * B.z});
            }
        }
        if (k >= object->motionSamples - 1) {
            if (int code = Complete(world, object); code != 0) {
                return code;
            }
        }
    }
    world->motionObjectSample = k + 1;
    if (object == nullptr || world->motionObjectSample >= object->motionSamples) {
        world->motionObjectSample = 0;
    }
    return 0;
}

int QR_RiPoints(QR_World* world, int npoints, ...)
{
    va_list args;
    va_start(args, npoints);
    int result = 0;
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        result = QR_RiPointsV(world, npoints, n, tokens, values);
    });
    va_end(args);
    return result;
}
