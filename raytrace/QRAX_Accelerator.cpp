#include "raytrace/QRAX_Accelerator.h"

#include "raytrace/QRAX_Primitive.h"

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
