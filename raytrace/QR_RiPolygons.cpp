/*
 * Turns polygon, smooth-polygon, mesh and bounding-box requests into objects on the world's list.
 * The variadic forms collect their token-value pairs and call the list forms, which check the
 * input, open an object or find the open one, and store one motion sample. Calls of one motion
 * block are tied together by two fields of the world: lastObjectIndex names the open object and
 * motionObjectSample the next sample to fill, with 0 meaning that a new object is opened. When the
 * block's last sample is in, the object's remaining samples are filled and the counter returns to
 * 0. Polygons made from a mesh use none of this state.
 */
#include "raytrace/QR_RiPolygons.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_PointsPolygons.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_SmoothPolygon.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// Corners in order round the perimeter, used when a request has no "st". A triangle takes the
// first three.
constexpr float kDefaultSt[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
constexpr float kHair = 0.00001f;  // how far a triangle's fourth corner lies from its third

// Selects the set of callbacks the object gets and the starting value of its records' raster
// field; the rest of the request is handled alike.
enum class Kind { Polygon, Smooth };

// Gives null for a world without a usable attribute list or an index past its end, so callers have
// to test the result or pass it on as null.
QR_Attribute* AttributeAt(QR_World* world, uint32_t index)
{
    QR_AttributeList* list = world->attributes;
    if (list == nullptr || !list->array.Valid() || index >= list->count) {
        return nullptr;
    }
    return list->array.At(index);
}

uint32_t CurrentAttributeIndex(const QR_World* world)
{
    // A negative currentAttribute is taken as record 0, which also keeps the cast to unsigned from
    // giving a huge index.
    return static_cast<uint32_t>(std::max(world->currentAttribute, 0));
}

// The samples the finished object carries: its transform's, the motion block's, at least 1.
int32_t SampleCount(QR_World* world, uint32_t attribute, int32_t blockSamples)
{
    // Without a record the transform counts as one sample. A transform of 3 samples with a motion
    // block of 2 gives max(3, 2, 1) = 3, so one sample is left for the caller to fill after the
    // block ends.
    const QR_Attribute* a = AttributeAt(world, attribute);
    return std::max({a != nullptr ? a->objectToWorld.samples : 1, blockSamples, 1});
}

// The object that the first call of a motion block opened, found again by its index. Null when the
// index no longer falls inside the list.
QR_Object* LastObject(QR_World* world)
{
    const int32_t index = world->lastObjectIndex;
    if (world->objects == nullptr || index < 0 || index >= world->objects->count) {
        return nullptr;
    }
    return world->objects->array.At(static_cast<unsigned long>(index));
}

// A new object of the current attribute, recorded as the open object.
QR_Object* OpenObject(QR_World* world)
{
    QR_Object* object = nullptr;
    if (QR_objects_add(world, &object) != 0) {
        return nullptr;
    }
    // The new object is taken to be the last of the list, so nothing may be added between the call
    // above and this line.
    world->lastObjectIndex = world->objects->count - 1;
    object->objectId = world->nextObjectId++;
    object->attribute = CurrentAttributeIndex(world);
    // For now this is the number of calls to wait for. The request that completes the object
    // replaces it with the full sample count.
    object->motionSamples = std::max(world->motionSampleCount, 1);
    return object;
}

// One vertex of the input as the records take it.
struct Vertex {
    QR_point3 P, Pref, N;
    float s, t;
};

QR_point3 Lerp(QR_point3 a, QR_point3 b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float Distance(QR_point3 a, QR_point3 b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A triangle's vertices as four records: a strictly longest edge runs from record 2 to record 0,
// and record 3 lies a hair from record 2 towards record 0, so the patch's v = 1 edge (corners 2
// and 3) collapses. Record 3 beside record 0 would fold the patch over its diagonal corner and
// cover a third of the triangle.
void TriangleToQuad(const Vertex v[3], bool hasPref, Vertex out[4])
{
    const float d01 = Distance(v[0].P, v[1].P), d12 = Distance(v[1].P, v[2].P),
                d02 = Distance(v[0].P, v[2].P);
    // Each order is a rotation of 0, 1, 2, so the winding stays. With edge 0-1 longest the records
    // are vertices 1, 2, 0: record 2 is vertex 0 and record 0 is vertex 1, the two ends of that
    // edge. When edge 0-2 is longest, or the longest length is shared, the given order stays.
    int order[3] = {0, 1, 2};
    if (d01 > d12 && d01 > d02) {
        order[0] = 1, order[1] = 2, order[2] = 0;
    } else if (d12 > d01 && d12 > d02) {
        order[0] = 2, order[1] = 0, order[2] = 1;
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = v[order[k]];
    }
    const Vertex& from = out[2];
    const Vertex& to = out[0];
    Vertex& r3 = out[3];
    // With record 2 at x = 1 and record 0 at x = 0, record 3 gets x = 0.99999: distinct from
    // record 2, yet still on the triangle's edge, so the outline does not change.
    r3.P = Lerp(from.P, to.P, kHair);
    r3.N = Lerp(from.N, to.N, kHair);
    // Without "PRef" the other records' Pref equals their P, and the fourth follows the same rule.
    r3.Pref = hasPref ? Lerp(from.Pref, to.Pref, kHair) : r3.P;
    r3.s = static_cast<float>(from.s + (static_cast<double>(to.s) - from.s) * static_cast<double>(kHair));
    r3.t = static_cast<float>(from.t + (static_cast<double>(to.t) - from.t) * static_cast<double>(kHair));
}

// The first vertex whose st key is not above the least (vertex 0's capped at 2000) comes first,
// the others following cyclically; no such vertex leaves the order.
void OrientQuad(Vertex v[4])
{
    // A NaN coordinate loses each comparison here and so never becomes a minimum.
    float sMin = 1000, tMin = 1000;
    for (int k = 0; k < 4; ++k) {
        sMin = std::min(sMin, v[k].s);
        tMin = std::min(tMin, v[k].t);
    }
    float key[4];
    for (int k = 0; k < 4; ++k) {
        // The two minima are the same for all four vertices, so the keys rank the vertices by s +
        // t. The default corners give the keys 0, 1, 2, 1, and vertex 0 stays first.
        key[k] = (v[k].s - sMin) + v[k].t + tMin;
    }
    // A NaN key must not become the start value, since no later key would compare as less than it
    // and the search below would find nothing.
    float m = std::isnan(key[0]) ? 2000.0f : std::min(key[0], 2000.0f);
    for (int k = 1; k < 4; ++k) {
        m = std::min(m, key[k]);
    }
    for (int k = 0; k < 4; ++k) {
        // On equal least keys the lowest index wins. A NaN key fails this test, so its vertex is
        // never chosen.
        if (key[k] <= m) {
            if (k != 0) {
                // The rotation needs a second array because writing in place would overwrite
                // vertices still to be read. For k = 2 the result is vertices 2, 3, 0, 1.
                Vertex rotated[4];
                for (int i = 0; i < 4; ++i) {
                    rotated[i] = v[(k + i) % 4];
                }
                std::copy(rotated, rotated + 4, v);
            }
            return;
        }
    }
}

// Where the sample of a polygon request goes and whose state it takes.
struct Origin {
    QR_Object* mesh;  // null: the world's current attribute and motion block
};

// Shared body of the flat, smooth and mesh polygon requests. It returns the object only when this
// call completed it; null means either a refusal or a motion block that still waits for samples.
QR_Object* PolygonRequest(QR_World* world, Kind kind, int nverts, int n, char** tokens, void** values,
                          Origin origin)
{
    if (world == nullptr || world->objects == nullptr) {
        return nullptr;
    }
    const auto* N = static_cast<const float*>(QR_parse_getParmFromToken("N", n, tokens, values));
    const auto* st = static_cast<const float*>(QR_parse_getParmFromToken("st", n, tokens, values));
    const auto* P = static_cast<const float*>(QR_parse_getParmFromToken("P", n, tokens, values));
    const auto* PRef = static_cast<const float*>(QR_parse_getParmFromToken("PRef", n, tokens, values));
    // The input checks come before any object is opened or looked up, so a request refused here or
    // for its vertex count changes neither the object list nor the motion counter.
    if (N == nullptr || P == nullptr) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiSevere, "Parameter missing");
        return nullptr;
    }
    if (nverts != 3 && nverts != 4) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiSevere, "Unsupported polygon type");
        return nullptr;
    }
    Vertex given[4];
    for (int k = 0; k < nverts; ++k) {
        Vertex& v = given[k];
        v.P = {P[3 * k], P[3 * k + 1], P[3 * k + 2]};
        v.N = {N[3 * k], N[3 * k + 1], N[3 * k + 2]};
        v.Pref = PRef != nullptr ? QR_point3{PRef[3 * k], PRef[3 * k + 1], PRef[3 * k + 2]} : v.P;
        v.s = st != nullptr ? st[2 * k] : kDefaultSt[k][0];
        v.t = st != nullptr ? st[2 * k + 1] : kDefaultSt[k][1];
    }
    Vertex corners[4];
    if (nverts == 3) {
        TriangleToQuad(given, PRef != nullptr, corners);
    } else {
        // A quad comes round its perimeter; the records are patch corners (0, 0), (1, 0), (0, 1),
        // (1, 1), so the last two vertices change places. Taken as given the patch would join
        // opposite corners and cover an hourglass of half the quad.
        Vertex perimeter[4];
        std::copy(given, given + 4, perimeter);
        OrientQuad(perimeter);
        corners[0] = perimeter[0];
        corners[1] = perimeter[1];
        corners[2] = perimeter[3];
        corners[3] = perimeter[2];
    }

    // True for each request that does not come from a mesh, even when no motion block is open. The
    // block's sample count then has no effect below 1, and the first call completes the object.
    const bool inBlock = origin.mesh == nullptr;
    const uint32_t attribute = inBlock ? CurrentAttributeIndex(world) : origin.mesh->attribute;
    const int32_t samples = SampleCount(world, attribute, inBlock ? world->motionSampleCount : 1);
    // A mesh's polygon is always sample 0. It neither reads nor writes the world's motion counter
    // or open-object index, because it is made while the frame renders.
    const int32_t k = inBlock ? world->motionObjectSample : 0;
    QR_Object* object = nullptr;
    if (k == 0) {
        if (inBlock) {
            object = OpenObject(world);
        } else if (QR_objects_add(world, &object) != 0) {
            object = nullptr;
        }
        if (object == nullptr) {
            return nullptr;
        }
        if (!inBlock) {
            // A mesh's polygons keep its id: they are one surface to the outlines, and the id
            // does not depend on which render thread split the mesh.
            object->objectId = origin.mesh->objectId;
            QR_objects_deriveLineage(object, origin.mesh);
            object->attribute = attribute;
            // One call completes a mesh's polygon, so the test for waiting samples further down
            // lets it through at once.
            object->motionSamples = 1;
        }
        if (kind == Kind::Polygon) {
            object->bound = QR_polygon_bound;
            object->split = QR_polygon_split;
            object->dice = QR_polygon_dice;
            object->area = QR_polygon_area;
        } else {
            object->bound = QR_smoothPolygon_bound;
            object->split = QR_smoothPolygon_split;
            object->dice = QR_smoothPolygon_dice;
            object->area = QR_smoothPolygon_area;
        }
        object->flags |= QR_OBJECT_IS_PIECE | QR_OBJECT_VERTEX_NORMALS | QR_OBJECT_POLYGON_SAMPLES;
        if (nverts == 3) {
            object->flags |= QR_OBJECT_FROM_TRIANGLE;
        }
        // Room for all samples is taken at the first call, four records each; later calls of the
        // block only write into it.
        object->primitiveData =
            QR_platform_calloc(world, static_cast<unsigned long>(samples) * 4, sizeof(QR_polyCV));
        if (object->primitiveData == nullptr) {
            return nullptr;
        }
    } else {
        object = LastObject(world);
        if (object == nullptr || object->primitiveData == nullptr) {
            world->motionObjectSample = 0;  // the open object is gone: the next request opens one
            return nullptr;
        }
    }
    if (k >= samples) {
        return nullptr;
    }

    // The record comes from the object, not from the world's current attribute, so each sample's
    // normals go through the record chosen when the object was opened.
    QR_Attribute* record = AttributeAt(world, object->attribute);
    // Sample k occupies records 4k to 4k + 3; sample 1 starts at record 4.
    QR_polyCV* sample = static_cast<QR_polyCV*>(object->primitiveData) + 4 * k;
    for (int c = 0; c < 4; ++c) {
        const Vertex& v = corners[c];
        sample[c].P = v.P;
        sample[c].raster = kind == Kind::Polygon ? v.P : QR_point3{0, 0, 0};
        sample[c].Pref = v.Pref;
        // Of the record's fields only the normal is transformed here, with the matrix of sample k.
        // P and Pref are stored as they were given.
        sample[c].N = QR_objectToWorldV_ASI(world, record, k, v.N);
        sample[c].s = v.s;
        sample[c].t = v.t;
    }
    const int32_t filled = k + 1;
    if (inBlock) {
        world->motionObjectSample = filled;
    }
    // In a block of two samples the first call has filled = 1 and returns here; the second has
    // filled = 2 and goes on to complete the object.
    if (filled < object->motionSamples) {
        return nullptr;
    }
    // From here motionSamples is the final count. A still polygon under a transform of 3 samples
    // has one sample given, and samples 1 and 2 become copies of sample 0.
    object->motionSamples = samples;
    const auto* first = static_cast<QR_polyCV*>(object->primitiveData);
    for (int32_t later = filled; later < samples; ++later) {
        std::memcpy(static_cast<QR_polyCV*>(object->primitiveData) + 4 * later, first, 4 * sizeof(QR_polyCV));
    }
    if (inBlock) {
        // Closes the object: the next request then starts a new one instead of adding a sample to
        // this one.
        world->motionObjectSample = 0;
    }
    // Run only for a complete object, when each of its samples holds data.
    QR_objects_bound(world, object);
    QR_objects_setScreenMove(world, object);
    return object;
}

// The returned object is dropped, since the public requests report nothing to their caller.
void ForwardPolygon(QR_World* world, Kind kind, int nverts, va_list args)
{
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        PolygonRequest(world, kind, nverts, n, tokens, values, {nullptr});
    });
}

}  // namespace

void QR_RiPolygonV(QR_World* world, int nverts, int n, char** tokens, void** values)
{
    PolygonRequest(world, Kind::Polygon, nverts, n, tokens, values, {nullptr});
}

void QR_RiPolygon(QR_World* world, int nverts, ...)
{
    va_list args;
    va_start(args, nverts);
    ForwardPolygon(world, Kind::Polygon, nverts, args);
    va_end(args);
}

void QR_RiSmoothPolygonV(QR_World* world, int nverts, int n, char** tokens, void** values)
{
    PolygonRequest(world, Kind::Smooth, nverts, n, tokens, values, {nullptr});
}

void QR_RiSmoothPolygon(QR_World* world, int nverts, ...)
{
    va_list args;
    va_start(args, nverts);
    ForwardPolygon(world, Kind::Smooth, nverts, args);
    va_end(args);
}

// The null test matters: PolygonRequest takes a null mesh to mean a normal request, and would open
// an object in the world's motion state instead of refusing.
void QR_RiPolygonOfMesh(QR_World* world, QR_Object* mesh, int nverts, int n, char** tokens, void** values,
                        QR_Object** made)
{
    *made =
        mesh != nullptr ? PolygonRequest(world, Kind::Polygon, nverts, n, tokens, values, {mesh}) : nullptr;
}

// The request does not state how many vertices there are; the count follows from the largest
// index. Indices 0, 1, 2, 2, 1, 3 give 4 vertices, so P, N and, if present, PRef must hold at
// least 12 floats each and st at least 8.
void QR_RiPointsPolygonsV(QR_World* world, int npolys, int* nverts, int* verts, int n, char** tokens,
                          void** values)
{
    if (world == nullptr || world->objects == nullptr) {
        return;
    }
    const auto* N = static_cast<const float*>(QR_parse_getParmFromToken("N", n, tokens, values));
    const auto* st = static_cast<const float*>(QR_parse_getParmFromToken("st", n, tokens, values));
    const auto* P = static_cast<const float*>(QR_parse_getParmFromToken("P", n, tokens, values));
    const auto* PRef = static_cast<const float*>(QR_parse_getParmFromToken("PRef", n, tokens, values));
    if (N == nullptr || P == nullptr) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiSevere, "Parameter missing");
        return;
    }
    // Counts in 64 bits: a mesh of negative counts or indices, or beyond the int range, is refused.
    long long indices = 0;
    // Starting at -1 makes a mesh without indices come out with 0 vertices.
    int largest = -1;
    // Null arrays are accepted only when there are no polygons to read from them.
    bool bad = npolys < 0 || (npolys > 0 && (nverts == nullptr || verts == nullptr));
    for (int p = 0; !bad && p < npolys; ++p) {
        bad = nverts[p] < 0;
        indices += nverts[p];
        // Testing the sum after each addition ends the loop long before 64 bits could overflow.
        bad = bad || indices > 0x7fffffffLL;
    }
    for (long long i = 0; !bad && i < indices; ++i) {
        bad = verts[i] < 0;
        largest = std::max(largest, verts[i]);
    }
    // The largest int is refused as an index because the vertex count, one more than it, would not
    // fit in 32 bits.
    if (bad || largest == 0x7fffffff) {
        QR_handleError(world, 3);
        return;
    }
    const auto numIndices = static_cast<int32_t>(indices);
    const int32_t numVertices = largest + 1;

    const uint32_t attribute = CurrentAttributeIndex(world);
    const int32_t samples = SampleCount(world, attribute, world->motionSampleCount);
    QR_Object* object = nullptr;
    if (world->motionObjectSample == 0) {
        object = OpenObject(world);
        if (object == nullptr) {
            return;
        }
        object->bound = QR_pointsPolygons_bound;
        object->split = QR_pointsPolygons_split;
        object->dice = QR_pointsPolygons_dice;
        object->free = QR_pointsPolygons_free;
        object->area = QR_pointsPolygons_area;
        // Measurable, so the bucket driver weighs its area (always too large) and splits it.
        object->flags |= QR_OBJECT_POINTS_POLYGONS | QR_OBJECT_IS_PIECE;
        // All samples are sized by the first call's counts, which is why later calls of the block
        // are compared with them below.
        object->primitiveData = QR_pointsPolygons_newSamples(world, samples, npolys, numIndices, numVertices);
        if (object->primitiveData == nullptr) {
            return;
        }
    } else {
        // The flag test protects the cast below: a polygon's primitiveData holds QR_polyCV
        // records, not mesh samples.
        object = LastObject(world);
        if (object == nullptr || object->primitiveData == nullptr ||
            (object->flags & QR_OBJECT_POINTS_POLYGONS) == 0) {
            world->motionObjectSample = 0;
            return;
        }
    }
    const int32_t k = world->motionObjectSample;
    auto* records = static_cast<QR_pointsPolygonsSample*>(object->primitiveData);
    // A later sample must have the same polygon and index counts as the first and may not need
    // more vertices than were allocated. After a first sample with 4 vertices, one whose largest
    // index is 2 fits, while one with index 4 needs 5 and is refused. The refusal culls the whole
    // object and closes it. The test of k comes first so that records is not read past its end.
    if (k >= samples || records[k].numPolygons != npolys || records[k].numIndices != numIndices ||
        records[k].numVertices < numVertices) {
        QR_objects_cull(world, object);
        world->motionObjectSample = 0;
        return;
    }
    QR_pointsPolygonsSample& r = records[k];
    std::copy(nverts, nverts + npolys, r.nverts);
    std::copy(verts, verts + numIndices, r.verts);
    for (int32_t i = 0; i < numVertices; ++i) {
        r.P[i] = {P[3 * i], P[3 * i + 1], P[3 * i + 2]};
        r.N[i] = {N[3 * i], N[3 * i + 1], N[3 * i + 2]};
        r.Pref[i] = PRef != nullptr ? QR_point3{PRef[3 * i], PRef[3 * i + 1], PRef[3 * i + 2]} : r.P[i];
        // Without "st" the first four vertices of the mesh get the default corners and the others
        // (0, 0). This goes by vertex index, not by place within a polygon.
        const bool table = st == nullptr;
        r.st[2 * i] = table ? (i < 4 ? kDefaultSt[i][0] : 0) : st[2 * i];
        r.st[2 * i + 1] = table ? (i < 4 ? kDefaultSt[i][1] : 0) : st[2 * i + 1];
    }
    world->motionObjectSample = k + 1;
    if (world->motionObjectSample < object->motionSamples) {
        return;
    }
    object->motionSamples = samples;
    // The samples beyond the block repeat the one just stored: a still mesh under a transform of 3
    // samples gets records 1 and 2 as copies of record 0. Each array is copied by content, so
    // every record keeps its own storage.
    for (int32_t later = k + 1; later < samples; ++later) {
        QR_pointsPolygonsSample& to = records[later];
        std::copy(r.nverts, r.nverts + npolys, to.nverts);
        std::copy(r.verts, r.verts + numIndices, to.verts);
        std::copy(r.P, r.P + numVertices, to.P);
        std::copy(r.N, r.N + numVertices, to.N);
        std::copy(r.st, r.st + 2 * numVertices, to.st);
        std::copy(r.Pref, r.Pref + numVertices, to.Pref);
    }
    world->motionObjectSample = 0;
}

void QR_RiPointsPolygons(QR_World* world, int npolys, int* nverts, int* verts, ...)
{
    va_list args;
    va_start(args, verts);
    // The list form runs inside this call, while args is still open; va_end must follow in the
    // same function that called va_start.
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        QR_RiPointsPolygonsV(world, npolys, nverts, verts, n, tokens, values);
    });
    va_end(args);
}

// Each sample of a box is one grid of eight points, kept in the object's grids instead of
// primitiveData.
void QR_RiBoundingBoxV(QR_World* world, int n, char** tokens, void** values)
{
    if (world == nullptr || world->objects == nullptr) {
        return;
    }
    const int32_t samples = SampleCount(world, CurrentAttributeIndex(world), world->motionSampleCount);
    QR_Object* object = nullptr;
    if (world->motionObjectSample == 0) {
        object = OpenObject(world);
        if (object == nullptr) {
            return;
        }
        // A box bounds and holds its place; it never dices and its split gives no pieces.
        object->bound = QR_boundingBox_bound;
        object->split = QR_boundingBox_split;
        object->free = QR_boundingBox_free;
        object->area = QR_boundingBox_area;
        // One grid for each sample, zeroed, so cv is null until that sample arrives.
        object->grids = static_cast<QR_Grid*>(
            QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_Grid)));
        if (object->grids == nullptr) {
            return;
        }
    } else {
        object = LastObject(world);
        if (object == nullptr || object->grids == nullptr) {
            world->motionObjectSample = 0;
            return;
        }
    }
    const int32_t k = world->motionObjectSample;
    if (k >= samples) {
        return;
    }
    // The new points are allocated before the old ones are freed, so a failed allocation leaves
    // the grid as it was.
    auto* cv = static_cast<QR_CV*>(QR_platform_calloc(world, 8, sizeof(QR_CV)));
    if (cv == nullptr) {
        return;
    }
    // A call without "P" does not advance the counter. Within a block the next call can therefore
    // meet the same k with an array already in the grid, which is given back here before it is
    // replaced.
    QR_platform_free(world, object->grids[k].cv);
    // The grid takes the array before "P" is checked, so the early return below still leaves it
    // with an owner.
    object->grids[k] = {8, 1, cv};
    const auto* P = static_cast<const float*>(QR_parse_getParmFromToken("P", n, tokens, values));
    const auto* PRef = static_cast<const float*>(QR_parse_getParmFromToken("PRef", n, tokens, values));
    if (P == nullptr) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiSevere, "No P specified!");
        QR_objects_cull(world, object);
        return;
    }
    // The list carries no lengths: "P", and "PRef" when given, must hold eight points of three
    // floats, 24 in all.
    for (int i = 0; i < 8; ++i) {
        std::memcpy(cv[i].P, P + 3 * i, sizeof cv[i].P);
        std::memcpy(cv[i].Pref, (PRef != nullptr ? PRef : P) + 3 * i, sizeof cv[i].Pref);
    }
    world->motionObjectSample = k + 1;
    if (world->motionObjectSample < object->motionSamples) {
        return;
    }
    object->motionSamples = samples;
    // Needs the final motionSamples set just above. A failure is only reported; the object is
    // closed all the same by the reset below.
    if (QR_boundingBox_copySample(world, object) != 0) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Out of memory");
    }
    world->motionObjectSample = 0;
}

void QR_RiBoundingBox(QR_World* world, ...)
{
    va_list args;
    va_start(args, world);
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        QR_RiBoundingBoxV(world, n, tokens, values);
    });
    va_end(args);
}
