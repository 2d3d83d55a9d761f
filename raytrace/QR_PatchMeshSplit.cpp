// Patch-mesh splitting and dicing: cutting a Bezier mesh into 4 x 4 pieces, halving a piece by de
// Casteljau, and dicing it into a micropolygon grid. Map in QR_PatchMesh.h.
#include "raytrace/QR_CV.h"
#include "raytrace/QR_Displace.h"
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr float kNoDepthOfField = 100000.0f;

QR_CV* NewGrid(QR_World* world, long count)
{
    return static_cast<QR_CV*>(QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(QR_CV)));
}

QR_patchSample* NewSamples(QR_World* world, int32_t count)
{
    return static_cast<QR_patchSample*>(
        QR_platform_calloc(world, static_cast<unsigned long>(std::max(count, 1)), sizeof(QR_patchSample)));
}

// The fields every derived object takes from the one it comes from.
void CopyLineage(QR_Object* to, QR_Object* from)
{
    to->objectId = from->objectId;
    QR_objects_deriveLineage(to, from);
    to->hasStref = from->hasStref;
    to->stref[0] = from->stref[0];
    to->stref[1] = from->stref[1];
    to->attribute = from->attribute;
    to->screenMoveFactor = from->screenMoveFactor;
    to->cocFactor = from->cocFactor;
}

bool ReachesEyePlane(const QR_Object* object)
{
    for (int32_t k = 0; object->grids != nullptr && k < object->motionSamples; ++k) {
        const QR_patchSample& s = object->grids[k];
        for (long i = 0; s.cv != nullptr && i < static_cast<long>(s.uSize) * s.vSize; ++i) {
            if (!(s.cv[i].raster[2] > 0)) {
                return true;
            }
        }
    }
    return false;
}

QR_point3 PointOf(const float* p)
{
    return {p[0], p[1], p[2]};
}

// ---- Halving one line of four vertices ----

// The de Casteljau halves of a cubic Bezier span at one half.
void HalveBezier(const float c[4], float a[4], float b[4])
{
    a[0] = c[0];
    a[1] = (c[0] + c[1]) * 0.5f;
    a[2] = a[1] * 0.5f + (c[1] + c[2]) * 0.25f;
    b[3] = c[3];
    b[2] = (c[2] + c[3]) * 0.5f;
    b[1] = b[2] * 0.5f + (c[1] + c[2]) * 0.25f;
    a[3] = b[0] = (a[2] + b[1]) * 0.5f;
}

// Straight between the ends: differences in float, products and sums in double.
void HalveLinear(float c0, float c3, float a[4], float b[4])
{
    const double m = c0 + static_cast<double>(c3 - c0) * 0.5;
    const float mf = static_cast<float>(m);
    a[0] = c0;
    a[1] = static_cast<float>(c0 + static_cast<double>(mf - c0) * 0.333);
    a[2] = static_cast<float>(c0 + static_cast<double>(mf - c0) * 0.667);
    a[3] = b[0] = mf;
    b[1] = static_cast<float>(mf + static_cast<double>(c3 - mf) * 0.333);
    b[2] = static_cast<float>(mf + static_cast<double>(c3 - mf) * 0.667);
    b[3] = c3;
}

// Halves the line c[0..3] (each `stride` apart in `in`) into `first` and `second` at the same places.
void HalveLine(const QR_CV* in, QR_CV* first, QR_CV* second, int32_t stride)
{
    float c[4], a[4], b[4];
    auto each = [&](auto&& field) {
        for (int k = 0; k < 4; ++k) {
            c[k] = field(in[k * stride]);
        }
    };
    auto store = [&](auto&& field) {
        for (int k = 0; k < 4; ++k) {
            field(first[k * stride]) = a[k];
            field(second[k * stride]) = b[k];
        }
    };
    for (int axis = 0; axis < 3; ++axis) {
        auto P = [axis](auto& cv) -> auto&
        {
            return cv.P[axis];
        };
        auto Pref = [axis](auto& cv) -> auto&
        {
            return cv.Pref[axis];
        };
        auto N = [axis](auto& cv) -> auto&
        {
            return cv.N[axis];
        };
        each(P);
        HalveBezier(c, a, b);
        store(P);
        each(Pref);
        HalveBezier(c, a, b);
        store(Pref);
        each(N);
        HalveLinear(c[0], c[3], a, b);
        store(N);
    }
    auto S = [](auto& cv) -> auto&
    {
        return cv.s;
    };
    auto T = [](auto& cv) -> auto&
    {
        return cv.t;
    };
    each(S);
    HalveLinear(c[0], c[3], a, b);
    store(S);
    each(T);
    HalveLinear(c[0], c[3], a, b);
    store(T);
}

// ---- Back-face test ----

// True when no vertex of sample 0 faces the camera. P is in object space; N is in world space
// already (measured on the world-space corners when the mesh was cut, or turned when a polygon was
// submitted), as the raster-time test takes it: turning it again would rotate it twice.
bool FacesAway(QR_World* world, QR_Object* object)
{
    const QR_patchSample& s = object->grids[0];
    const long count = s.cv != nullptr ? static_cast<long>(s.uSize) * s.vSize : 0;
    for (long i = 0; i < count; ++i) {
        const QR_point3 p = QR_objectToWorld(world, object, 0, PointOf(s.cv[i].P));
        float v[3] = {world->cameraPosition.x - p.x, world->cameraPosition.y - p.y,
                      world->cameraPosition.z - p.z};
        QR_CV_normalise(v);
        const QR_point3 n = PointOf(s.cv[i].N);
        if (v[0] * n.x + v[1] * n.y + v[2] * n.z >= 0) {
            return false;
        }
    }
    return true;
}

// ---- Cutting a mesh into pieces ----

// Cuts as both cutting operations do; `smooth` gives each piece of a kept mesh normals from its
// corners' geometric normals, else the pieces keep the mesh's normals.
int CutIntoPieces(QR_World* world, QR_Object* mesh, bool smooth)
{
    if (mesh->grids == nullptr) {
        return 0;
    }
    QR_objects_setScreenMove(world, mesh);
    QR_patchMesh_setDofRateFactor(world, mesh);
    const int32_t nu = mesh->grids[0].uSize, nv = mesh->grids[0].vSize;
    const bool cut = mesh->grids[0].cv != nullptr && nu > 3 && nv > 3;
    for (int32_t r = 0; cut && r < nv - 3; r += 3) {
        for (int32_t c = 0; c < nu - 3; c += 3) {
            QR_Object* piece = nullptr;
            if (int code = QR_objects_add(world, &piece); code != 0) {
                return code;
            }
            CopyLineage(piece, mesh);
            piece->flags |= QR_OBJECT_IS_PIECE;
            const bool closedU = (mesh->flags & QR_OBJECT_CLOSED_U) != 0;
            const bool poleV0 = (mesh->flags & QR_OBJECT_POLE_V0) != 0;
            const bool poleV1 = (mesh->flags & QR_OBJECT_POLE_V1) != 0;
            piece->flags |= (c > 0 || closedU ? QR_OBJECT_SEAM_U0 : 0u) |
                            (c + 6 < nu || closedU ? QR_OBJECT_SEAM_U1 : 0u) |
                            (r > 0 || poleV0 ? QR_OBJECT_SEAM_V0 : 0u) |
                            (r + 6 < nv || poleV1 ? QR_OBJECT_SEAM_V1 : 0u);
            piece->grids = NewSamples(world, mesh->motionSamples);
            if (piece->grids == nullptr) {
                return 2;
            }
            piece->motionSamples = mesh->motionSamples;
            for (int32_t k = 0; k < mesh->motionSamples; ++k) {
                const QR_patchSample& from = mesh->grids[k];
                if (from.cv == nullptr || from.uSize != nu || from.vSize != nv) {
                    continue;  // a sample of another size has no such window
                }
                QR_CV* grid = NewGrid(world, 16);
                if (grid == nullptr) {
                    return 2;
                }
                for (int32_t j = 0; j < 4; ++j) {
                    std::memcpy(grid + 4 * j, from.cv + static_cast<long>(r + j) * nu + c, 4 * sizeof(QR_CV));
                }
                piece->grids[k] = {4, 4, grid};
            }
            if (smooth) {
                world->rayGeometryFlag = false;
                // Measured on the piece: its grid, its size, the mesh's transform.
                QR_render_calculateGeometricNormals(world, &world->privateGlobals, piece, piece->grids[0].cv);
                world->rayGeometryFlag = true;
                if ((mesh->flags & QR_OBJECT_CULLED) != 0) {
                    continue;
                }
                const QR_CV* g = piece->grids[0].cv;
                if (g != nullptr) {
                    QR_patchMesh_calculateSmoothedNormals(world, piece->grids[0].cv, piece, PointOf(g[0].Ng),
                                                          PointOf(g[3].Ng), PointOf(g[12].Ng),
                                                          PointOf(g[15].Ng));
                }
            }
            world->rayGeometryFlag = false;
            QR_objects_bound(world, piece);
            world->rayGeometryFlag = true;
        }
    }
    QR_objects_remove(world, mesh);
    return 0;
}

// Vertices along one direction: ceil(length / rate), at least 2, capped far above any grid so the
// conversion to an integer never overflows.
long DiceCount(float length, float rate)
{
    const double n = std::ceil(static_cast<double>(length) / rate);
    if (!(n >= 2)) {
        return 2;
    }
    return n > 1e9 ? 1000000000L : static_cast<long>(n);
}

long BinaryCount(long n)
{
    const long m = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(n))));
    return m * m / 4 * 3 + 1;
}

}  // namespace

void QR_patchMesh_setDofRateFactor(QR_World* world, QR_Object* mesh)
{
    if (world == nullptr || mesh == nullptr || world->fStop >= kNoDepthOfField || world->displayMode == 2) {
        return;
    }
    float largest = 0;
    if (mesh->grids != nullptr && mesh->grids[0].cv != nullptr) {
        const QR_patchSample& s = mesh->grids[0];
        for (long i = 0; i < static_cast<long>(s.uSize) * s.vSize; ++i) {
            const QR_point3 r = QR_objectToScreen(world, mesh, 0, PointOf(s.cv[i].P));
            const QR_point2 xy = {r.x, r.y};
            if (r.z > 0 && QR_pointInRect(&xy, &world->rasterBounds)) {
                largest = std::max(largest, QR_render_calculateCoC(world, r.z));
            }
        }
    }
    mesh->cocFactor = largest > 0.1f ? std::min(1.0f, std::max(0.01f, 1.0f / largest)) : 1.0f;
}

int QR_patchMesh_splitBezier(QR_World* world, QR_Object* mesh)
{
    return world == nullptr || mesh == nullptr ? 0 : CutIntoPieces(world, mesh, true);
}

int QR_patchMesh_splitBezier_keepNormals(QR_World* world, QR_Object* mesh)
{
    return world == nullptr || mesh == nullptr ? 0 : CutIntoPieces(world, mesh, false);
}

bool QR_patchMesh_findSplit(QR_World* world, QR_Object* object)
{
    if (object == nullptr || object->grids == nullptr || object->motionSamples <= 0) {
        return false;
    }
    if (ReachesEyePlane(object)) {
        return object->splitCount % 2 == 0;
    }
    return QR_patchMesh_maxSpanlengthU(world, object) < QR_patchMesh_maxSpanlengthV(world, object);
}

int QR_patchMesh_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second)
{
    *first = object;
    *second = nullptr;
    if (world == nullptr || object == nullptr) {
        return 0;
    }
    if (world->sides < 2 && (object->flags & QR_OBJECT_RIBBON) == 0 && object->grids != nullptr &&
        FacesAway(world, object)) {
        QR_objects_cull(world, object);
        *first = *second = nullptr;
        return 0;
    }
    if ((object->flags & QR_OBJECT_CULLED) != 0 || object->grids == nullptr) {
        *second = object;
        return 0;
    }
    QR_Object* half = nullptr;
    if (int code = QR_objects_add(world, &half); code != 0) {
        return code;
    }
    *second = half;
    CopyLineage(half, object);
    QR_objects_countPiece(half, object);
    half->splitCount = object->splitCount;
    half->flags = object->flags;
    half->bound = object->bound;
    half->split = object->split;
    half->dice = object->dice;
    half->free = object->free;
    half->area = object->area;
    half->grids = NewSamples(world, object->motionSamples);
    if (half->grids == nullptr) {
        return 2;
    }
    half->motionSamples = object->motionSamples;
    const bool inV = QR_patchMesh_findSplit(world, object);
    // The halves meet along the new edge; the outer edges keep the seams of the whole (the half
    // copied the object's flags before the object's far edge became the new one).
    object->flags |= inV ? QR_OBJECT_SEAM_V1 : QR_OBJECT_SEAM_U1;
    half->flags |= inV ? QR_OBJECT_SEAM_V0 : QR_OBJECT_SEAM_U0;
    for (int32_t k = 0; k < object->motionSamples; ++k) {
        QR_patchSample& sample = object->grids[k];
        if (sample.cv == nullptr || sample.uSize != 4 || sample.vSize != 4) {
            continue;  // only pieces are halved
        }
        QR_CV* a = NewGrid(world, 16);
        QR_CV* b = NewGrid(world, 16);
        if (a == nullptr || b == nullptr) {
            QR_platform_free(world, a);
            QR_platform_free(world, b);
            return 2;
        }
        half->flags |= QR_OBJECT_IS_PIECE;
        for (int line = 0; line < 4; ++line) {
            // Split in u halves each row (vertices 1 apart), in v each column (4 apart).
            const int32_t start = inV ? line : 4 * line, stride = inV ? 4 : 1;
            HalveLine(sample.cv + start, a + start, b + start, stride);
        }
        QR_platform_free(world, sample.cv);
        sample = {4, 4, a};
        half->grids[k] = {4, 4, b};
    }
    return 0;
}

int QR_patchMesh_dice(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr) {
        return 0;
    }
    if (ReachesEyePlane(object)) {
        QR_objects_remove(world, object);
        return 0;
    }
    const float lenU = QR_patchMesh_maxSpanlengthU(world, object);
    const float lenV = QR_patchMesh_maxSpanlengthV(world, object);
    const QR_AttributeList* list = world->attributes;
    const float rate = list != nullptr && list->array.Valid() && object->attribute < list->count
                           ? list->array.At(object->attribute)->shadingRate
                           : 1.0f;
    long nu = DiceCount(lenU, rate), nv = DiceCount(lenV, rate);
    if (nu <= 4 && nv <= 4) {
        return 0;
    }
    if (world->diceBinary) {
        nu = BinaryCount(nu);
        nv = BinaryCount(nv);
    }
    if (static_cast<double>(nu) * static_cast<double>(nv) * sizeof(QR_CV) > INT32_MAX) {
        QR_objects_remove(world, object);
        return 0;
    }
    const long limit = std::max<long>(world->gridSize, 4);
    while (nu * nv > limit) {
        if (nv < nu) {
            --nu;
        } else {
            --nv;
        }
    }
    for (int32_t k = 0; k < object->motionSamples; ++k) {
        QR_patchSample& sample = object->grids[k];
        if (sample.cv == nullptr) {
            continue;
        }
        QR_CV* grid = NewGrid(world, nu * nv);
        if (grid == nullptr) {
            return 2;
        }
        const bool bicubic = sample.uSize == 4 && sample.vSize == 4;
        for (long j = 0; j < nv; ++j) {
            const float fv = static_cast<float>(static_cast<double>(j) / static_cast<double>(nv - 1));
            for (long i = 0; i < nu; ++i) {
                const float fu = static_cast<float>(static_cast<double>(i) / static_cast<double>(nu - 1));
                QR_CV& out = grid[j * nu + i];
                out = bicubic ? QR_CV_bicubic(fu, fv, sample.cv) : QR_CV_bilerp(fu, fv, sample.cv, true);
                out.shaded = false;
                // Projected at once, so the diced grid's screen bound is never read from stale data.
                const QR_point3 r = QR_objectToScreen(world, object, k, PointOf(out.P));
                out.raster[0] = r.x;
                out.raster[1] = r.y;
                out.raster[2] = r.z;
            }
        }
        QR_platform_free(world, sample.cv);
        sample = {static_cast<int32_t>(nu), static_cast<int32_t>(nv), grid};
    }
    return 0;
}
