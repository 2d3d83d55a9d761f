#include "raytrace/QR_Displace.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>

namespace {

QR_point3 ToWorld(const float* m, const float* p)
{
    QR_point3 q = {p[0], p[1], p[2]};
    QR_matrix_multPoint3x3(&q, m);
    return q;
}

}  // namespace

int QR_render_calculateGeometricNormals(QR_World* world, QR_PrivateGlobals*, QR_Object* object,
                                        QR_CV* vertices)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr || vertices == nullptr) {
        return 0;
    }
    const int32_t nu = object->grids[0].uSize, nv = object->grids[0].vSize;
    const QR_AttributeList* list = world->attributes;
    const float* m = list != nullptr && list->array.Valid() && object->attribute < list->count
                         ? list->array.At(object->attribute)->objectToWorld.matrices[0]
                         : QR_IdentityMatrix;
    QR_point3 last = {0, 1, 0};
    for (int32_t r = 0; r < nv; ++r) {
        for (int32_t c = 0; c < nu; ++c) {
            if (nu >= 2 && nv >= 2) {
                const int32_t r0 = std::min(r, nv - 2), c0 = std::min(c, nu - 2);
                const QR_point3 v0 = ToWorld(m, vertices[r0 * nu + c0].P);
                const QR_point3 v1 = ToWorld(m, vertices[r0 * nu + c0 + 1].P);
                const QR_point3 v2 = ToWorld(m, vertices[(r0 + 1) * nu + c0].P);
                const QR_point3 v3 = ToWorld(m, vertices[(r0 + 1) * nu + c0 + 1].P);
                const QR_point3 d1 = {v0.x - v3.x, v0.y - v3.y, v0.z - v3.z};
                const QR_point3 d2 = {v1.x - v2.x, v1.y - v2.y, v1.z - v2.z};
                const QR_point3 n = {d2.y * d1.z - d2.z * d1.y, d2.z * d1.x - d2.x * d1.z,
                                     d2.x * d1.y - d2.y * d1.x};
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                if (length > 0) {
                    last = {n.x / length, n.y / length, n.z / length};
                }
            }
            float* ng = vertices[r * nu + c].Ng;
            ng[0] = last.x;
            ng[1] = last.y;
            ng[2] = last.z;
        }
    }
    return 0;
}
