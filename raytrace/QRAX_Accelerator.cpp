/*
 * Pads boxes for ray tests and steps through all hits by means of a nearest-hit query. Init copies
 * the caller's origin, limit and skipped primitive; Next then traces from the last hit and reports
 * distances from the first origin.
 */
#include "raytrace/QRAX_Accelerator.h"

#include "raytrace/QRAX_Primitive.h"

#include <cmath>

QRAX_AABox QRAX_PaddedBox(const QRAX_AABox& box)
{
    if (box.empty) {
        return box;
    }
    const QRAX_Vector3 lo = box.minimum(), hi = box.maximum();
    // A coordinate of 200 moves by 0.002, one of 0.5 by 0.00001.
    auto pad = [](float v) { return 1e-5f * std::fmax(1.0f, std::fabs(v)); };
    return QRAX_AABox(lo.x - pad(lo.x), hi.x + pad(hi.x), lo.y - pad(lo.y), hi.y + pad(hi.y),
                      lo.z - pad(lo.z), hi.z + pad(hi.z));
}

void QRAX_AllHits::Init(QRAX_RayIntersection* caller)
{
    record = caller;
    origin = caller->ray->origin;
    travelled = 0;
    remaining = caller->t;
    lastHit = caller->skipPrimitive;
}

bool QRAX_AllHits::Next(const QRAX_Accelerator& accelerator)
{
    if (record == nullptr) {
        return false;
    }
    const QRAX_Vector3 direction = record->ray->direction;
    const QRAX_Ray ray(origin, direction);
    QRAX_RayIntersection local = QRAX_RayIntersection::Start(ray, record->objectNumber);
    local.t = remaining;
    local.epsilon = record->epsilon;
    local.skipPrimitive = lastHit;
    if (!accelerator.rayIntersect(local)) {
        return false;
    }
    // With hits at 3 and 5 and a limit of 10, the first step leaves 7 remaining; the second finds
    // a local t of 2 and reports 5.
    travelled += local.t;
    record->t = travelled;
    origin = origin + direction * static_cast<float>(local.t);
    remaining -= local.t;
    lastHit = local.primitive;
    record->primitive = local.primitive;
    record->uv = local.uv;
    record->objectNumber = local.primitive->getObjectNumber();
    return true;
}
