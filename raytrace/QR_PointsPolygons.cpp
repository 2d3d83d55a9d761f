/*
 * Serves two kinds of object. A polygon mesh stays one object, with a record per motion sample,
 * until split or dice is asked for; both then send the polygons of sample 0 to the polygon
 * request, enter the results in the buckets and release the mesh, so neither returns halves.
 * Bounding gives the mesh its screen rectangle and nearest depth. The bounding box functions work
 * on the object's grids instead, copying the first grid to later motion samples and releasing them
 * all together.
 */
#include "raytrace/QR_PointsPolygons.h"

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxGathered = 1024;  // vertices one polygon hands over

float Displacement(QR_World* world, const QR_Object* object)
{
    const QR_AttributeList* list = world->attributes;
    if (list == nullptr || !list->array.Valid() || object->attribute >= list->count) {
        return 0;
    }
    return list->array.At(object->attribute)->displacementBounds;
}

// Spins until the owner equals `from`, then stores `to` in the same atomic step. EnterBuckets
// claims an unowned object, marked -1, this way and gives it back with the arguments swapped.
void SwapOwner(QR_Object* object, int32_t from, int32_t to)
{
    int32_t seen = from;
    while (
        !__atomic_compare_exchange_n(&object->owner, &seen, to, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        // The failed exchange overwrote `seen` with the actual owner; without this reset the next
        // try would take the object away from that owner.
        seen = from;
    }
}

// A polygon made while the frame renders is entered as a split half is: its blur-raised shading
// rate and its buckets, under the split lock and this thread's claim. False when no attribute
// record could be added.
bool EnterBuckets(QR_World* world, QR_Object* polygon)
{
    std::unique_lock<std::recursive_mutex> hold;
    // Held until return, so it outlasts the claim on the polygon. The mutex is recursive, so this
    // thread may already hold it.
    if (world->bucketGridLock != nullptr) {
        hold = std::unique_lock<std::recursive_mutex>(world->bucketGridLock->mutex);
    }
    SwapOwner(polygon, -1, world->threadIndex);
    bool ok = true;
    // A culled polygon stays out of the buckets and counts as success. For others the shading rate
    // comes first, and a failure there skips the buckets.
    if ((polygon->flags & QR_OBJECT_CULL_MARK) == 0) {
        ok = QR_objects_optimizeShadingRate(world, polygon) == 0;
        if (ok) {
            QR_objects_addToBuckets(world, polygon, nullptr);
        }
    }
    SwapOwner(polygon, world->threadIndex, -1);
    return ok;
}

// Every polygon of sample 0 to the polygon request, then the mesh is released. 0, or 2.
int HandOver(QR_World* world, QR_Object* mesh)
{
    const auto* r = static_cast<const QR_pointsPolygonsSample*>(mesh->primitiveData);
    int code = 0;
    if (r != nullptr) {
        QR_point3 P[kMaxGathered], N[kMaxGathered], Pref[kMaxGathered];
        float st[2 * kMaxGathered];
        char tP[] = "P", tN[] = "N", tSt[] = "st", tPRef[] = "PRef";
        char* tokens[] = {tP, tN, tSt, tPRef};
        void* values[] = {P, N, st, Pref};
        long position = 0;
        for (int32_t p = 0; p < r->numPolygons && code == 0; ++p) {
            const int32_t c = r->nverts[p];
            // A polygon of more vertices than the arrays hold goes ungathered: the request
            // refuses every count but 3 and 4.
            for (int32_t j = 0; c <= kMaxGathered && j < c; ++j) {
                const int32_t e = r->verts[position + j];
                P[j] = r->P[e];
                N[j] = r->N[e];
                st[2 * j] = r->st[2 * e];
                st[2 * j + 1] = r->st[2 * e + 1];
                Pref[j] = r->Pref[e];
            }
            // Advances for an ungathered polygon too, which keeps the later ones aligned: with
            // nverts 4 and 3, the second polygon starts at verts[4].
            position += c;
            QR_Object* polygon = nullptr;
            QR_RiPolygonOfMesh(world, mesh, c, 4, tokens, values, &polygon);
            // A request that made no polygon is passed over. One that was made but could not be
            // entered ends the loop with 2, and the mesh is still released below.
            if (polygon != nullptr && !EnterBuckets(world, polygon)) {
                code = 2;
            }
        }
    }
    // Released whatever bucket still lists it: a second bucket must not hand the mesh over again.
    QR_platform_free(world, mesh->primitiveData);
    // Null tells a later split or dice of this mesh that nothing is left to hand over.
    mesh->primitiveData = nullptr;
    QR_objects_remove(world, mesh);
    return code;
}

}  // namespace

// Puts everything in one zero-filled block: all sample records first, then the six arrays of each
// sample in turn. One free of the returned pointer releases it all, so the arrays must not be
// freed singly. No samples, a negative count or a failed allocation gives null.
QR_pointsPolygonsSample* QR_pointsPolygons_newSamples(QR_World* world, int32_t samples, int32_t polygons,
                                                      int32_t indices, int32_t vertices)
{
    if (samples <= 0 || polygons < 0 || indices < 0 || vertices < 0) {
        return nullptr;
    }
    const size_t ints = static_cast<size_t>(polygons) + static_cast<size_t>(indices);
    // A vertex takes 11 floats, and every element is 4 bytes. One polygon with 4 indices and 4
    // vertices needs 5 ints and 44 floats, so 196 bytes a sample.
    const size_t floats = static_cast<size_t>(vertices) * (3 + 3 + 2 + 3);
    const size_t perSample = (ints + floats) * 4;
    const size_t bytes = static_cast<size_t>(samples) * (sizeof(QR_pointsPolygonsSample) + perSample);
    auto* block = static_cast<uint8_t*>(QR_platform_calloc(world, 1, static_cast<unsigned long>(bytes)));
    if (block == nullptr) {
        return nullptr;
    }
    auto* records = reinterpret_cast<QR_pointsPolygonsSample*>(block);
    uint8_t* next = block + static_cast<size_t>(samples) * sizeof(QR_pointsPolygonsSample);
    // Hands out the next `count` 4-byte elements. The calls in the loop must add up to perSample,
    // or later arrays would leave the block.
    const auto take = [&next](size_t count) {
        void* at = next;
        next += count * 4;
        return at;
    };
    for (int32_t i = 0; i < samples; ++i) {
        QR_pointsPolygonsSample& r = records[i];
        r.numPolygons = polygons;
        r.numIndices = indices;
        r.numVertices = vertices;
        r.nverts = static_cast<int32_t*>(take(static_cast<size_t>(polygons)));
        r.verts = static_cast<int32_t*>(take(static_cast<size_t>(indices)));
        r.P = static_cast<QR_point3*>(take(3 * static_cast<size_t>(vertices)));
        r.N = static_cast<QR_point3*>(take(3 * static_cast<size_t>(vertices)));
        r.st = static_cast<float*>(take(2 * static_cast<size_t>(vertices)));
        r.Pref = static_cast<QR_point3*>(take(3 * static_cast<size_t>(vertices)));
    }
    return records;
}

float QR_pointsPolygons_area(QR_World*, QR_Object*)
{
    return 1000000.0f;
}

int QR_pointsPolygons_bound(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr) {
        return 0;
    }
    QR_objects_setScreenMove(world, object);
    const float d = Displacement(world, object);
    QR_Rect& rect = object->screenRect;
    rect = {10000000.0f, 10000000.0f, -10000000.0f, -10000000.0f};
    float zmin = 1e10f, zmax = -1;
    const auto* records = static_cast<const QR_pointsPolygonsSample*>(object->primitiveData);
    // False once the object went to the split limit at the eye plane.
    const auto take = [&](QR_point3 p) {
        // For a point at or behind the eye plane the whole raster stands in for a projection. Once
        // splitCount reaches eyeSplit, the object goes to the limit handler and bounding stops
        // before the nearest depth is set.
        if (p.z <= 0) {
            rect = world->rasterBounds;
            if (object->splitCount >= world->eyeSplit) {
                QR_objects_handleMaxSplitCount(world, object);
                return false;
            }
        } else {
            const float c = QR_render_calculateCoC(world, p.z);
            // Widens the point by c on each side: x = 50 with c = 2 covers 48 to 52.
            rect.xmin = std::min(rect.xmin, p.x - c);
            rect.ymin = std::min(rect.ymin, p.y - c);
            rect.xmax = std::max(rect.xmax, p.x + c);
            rect.ymax = std::max(rect.ymax, p.y + c);
            if (object->splitCount >= world->eyeSplit && QR_objects_nearTheEyePlane(world, p, c)) {
                QR_objects_handleMaxSplitCount(world, object);
                return false;
            }
        }
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
        return true;
    };
    for (int32_t k = 0; records != nullptr && k < object->motionSamples; ++k) {
        const QR_pointsPolygonsSample& r = records[k];
        for (int32_t i = 0; i < r.numVertices; ++i) {
            const QR_point3 P = r.P[i];
            if (d != 0) {
                // The three low bits of `offset` pick the signs for x, y and z, giving the eight
                // corners of a cube around the point; 5 gives +d, -d, +d.
                for (int offset = 0; offset < 8; ++offset) {
                    const QR_point3 q = {P.x + (offset & 1 ? d : -d), P.y + (offset & 2 ? d : -d),
                                         P.z + (offset & 4 ? d : -d)};
                    if (!take(QR_objectToScreen(world, object, k, q))) {
                        return 0;
                    }
                }
            }
            if (!take(QR_objectToScreen(world, object, k, P))) {
                return 0;
            }
        }
    }
    QR_setNearestZ(object, zmin);
    // Culls only when the whole depth range lies outside the clipping planes: with planes at 1 and
    // 100, depths 0.2 to 0.8 go and 0.8 to 3 stay.
    if (world->rayGeometryFlag && (zmax < world->nearClipping || zmin > world->farClipping)) {
        QR_objects_cull(world, object);
    }
    return 0;
}

int QR_pointsPolygons_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second)
{
    *first = *second = nullptr;
    return world == nullptr || object == nullptr ? 0 : HandOver(world, object);
}

int QR_pointsPolygons_dice(QR_World* world, QR_Object* object)
{
    return world == nullptr || object == nullptr ? 0 : HandOver(world, object);
}

void QR_pointsPolygons_free(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr) {
        return;
    }
    QR_platform_free(world, object->primitiveData);
    object->primitiveData = nullptr;
    QR_objects_cull(world, object);
}

int QR_boundingBox_copySample(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr ||
        world->motionSampleCount >= object->motionSamples) {
        return 0;
    }
    const QR_Grid& first = object->grids[0];
    const long count = static_cast<long>(first.uSize) * first.vSize;
    // Each later sample gets its own copy of the first grid's vertices, so QR_boundingBox_free can
    // release every array separately. The new array is made before the old one is freed, so a
    // failure leaves this grid as it was.
    for (int32_t i = 1; i < object->motionSamples; ++i) {
        QR_Grid& g = object->grids[i];
        auto* cv =
            static_cast<QR_CV*>(QR_platform_malloc(world, static_cast<unsigned long>(count) * sizeof(QR_CV)));
        if (cv == nullptr) {
            return 2;
        }
        std::memcpy(static_cast<void*>(cv), first.cv, static_cast<size_t>(count) * sizeof(QR_CV));
        QR_platform_free(world, g.cv);
        g = {first.uSize, first.vSize, cv};
    }
    return 0;
}

int QR_boundingBox_bound(QR_World* world, QR_Object* object)
{
    QR_objects_projectToScreen(world, object);
    return 0;
}

void QR_boundingBox_free(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr) {
        return;
    }
    // The vertex arrays go before the grid array that points to them. The null left in `grids`
    // makes a second call return at once.
    for (int32_t i = 0; i < object->motionSamples; ++i) {
        QR_platform_free(world, object->grids[i].cv);
        object->grids[i].cv = nullptr;
    }
    QR_platform_free(world, object->grids);
    object->grids = nullptr;
}

int QR_boundingBox_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second)
{
    *first = *second = nullptr;
    QR_boundingBox_free(world, object);
    return 0;
}

float QR_boundingBox_area(QR_World*, QR_Object*)
{
    return 0;
}
