// GEOM_CreateUniMesh: several meshes joined one after another into a new mesh, groups merged by
// name and materials by material object.
//
//   totals over the inputs (deleted polygons purged first)
//   material table: merged number per (mesh, slot), by material object
//   new mesh sized to the totals
//   positions, normals, corners  -> concatenated, indices offset
//   material slots               -> first appearance order, then unique names
//   group names                  -> one slot per distinct name
//   polygons, texture ranges, texture vertices and corners
//   caller's vector arrays, then the clean-up
#include "Base/BGeom.h"
#include "Base/BMapPtrToPtr.h"
#include "Base/BMemory.h"
#include "Base/BaseEnviorment.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::atomic<const GEOM_MaterialNaming*> gMaterialNaming{nullptr};

struct MaterialRecord {
    int32_t mesh;
    int32_t slot;
    MEMaterial* mtl;
    int32_t merged;  // material number in the result
};

// Copies n elements into the result's block, which is already sized for them.
template <class T>
void Put(T* block, int32_t at, const T* src, int32_t n)
{
    if (n > 0)
        std::memcpy(block + at, src, sizeof(T) * static_cast<size_t>(n));
}

bool ByName(const NameMap& a, const NameMap& b)
{
    const int c = std::strcmp(a.mName.c_str(), b.mName.c_str());
    return c != 0 ? c < 0 : a.mIndex < b.mIndex;
}

// Element counts of the result, summed over the inputs in 64 bits.
struct UniTotals {
    int64_t verts = 0, sets = 0, elems = 0, normals = 0, namedGroups = 0;
    int64_t tverts = 0, tsets = 0, telems = 0;
};

// What the joining passes share: the inputs, their materials' merged numbers and their group names.
struct UniJoin {
    long count = 0;
    GEOM** meshes = nullptr;  // borrows
    std::vector<MaterialRecord> records;
    std::vector<int32_t> firstRecord;  // per mesh, its first material record
    int32_t numMaterials = 0;
    BArray<BString> names{8, 4};     // one group name per input slot, empty for unnamed slots
    std::vector<int32_t> firstSlot;  // per mesh, its first entry in names
};

// Totals over the inputs, deleted polygons purged first. A mesh without texture data counts one
// texture vertex and one texture corner per corner.
UniTotals CountTotals(long count, GEOM** meshes)
{
    UniTotals t;
    for (long m = 0; m < count; ++m) {
        GEOM* g = meshes[m];
        GEOM_PurgeDeletedElems(g);
        t.verts += g->numbVerts;
        t.sets += g->numbSets;
        t.elems += g->numbElems;
        if (g->numbVNormals >= 2)
            t.normals += g->numbVNormals;
        for (int32_t s = 0; s < g->groupNames.Count(); ++s)
            t.namedGroups += g->groupNames[s].IsEmpty() ? 0 : 1;
        t.tverts += g->tex ? g->tex->numbTVerts : 1;
        t.tsets += g->tex ? g->tex->numbTSets : g->numbSets;
        t.telems += g->tex ? g->tex->numbTElems : g->numbElems;
    }
    return t;
}

// One record per input slot; slots of one material object share a merged number.
void MergeMaterials(UniJoin& join)
{
    join.firstRecord.resize(static_cast<size_t>(join.count));
    int32_t merged = 0;
    BMapPtrToPtr byObject(10, 17);
    for (long m = 0; m < join.count; ++m) {
        join.firstRecord[m] = static_cast<int32_t>(join.records.size());
        BArray<BGeomMaterial>& mats = join.meshes[m]->materials;
        for (int32_t s = 0; s < mats.Count(); ++s) {
            MaterialRecord r = {static_cast<int32_t>(m), s, mats[s].mtl, 0};
            void* number = nullptr;
            if (join.records.empty()) {
                r.merged = 0;
            } else if (byObject.Lookup(r.mtl, number)) {
                r.merged = static_cast<int32_t>(reinterpret_cast<intptr_t>(number));
            } else {
                r.merged = ++merged;
            }
            byObject[r.mtl] = reinterpret_cast<void*>(static_cast<intptr_t>(r.merged));
            join.records.push_back(r);
        }
    }
    join.numMaterials = merged + 1;
}

// The new mesh sized to the totals, or a negative code with nothing left allocated.
int NewUniMesh(const UniTotals& t, int32_t numMaterials, GEOM** out)
{
    GEOM* r =
        new GEOM(t.namedGroups > 0 ? static_cast<int>(std::min<int64_t>(t.namedGroups, INT32_MAX - 31)) : 32);
    if (!r->verts || !r->elems) {
        r->Destroy();
        return -4;
    }
    if (t.tverts > 0 && t.tsets > 0 && t.telems > 0 && !r->TexAlloc()) {
        r->Destroy();
        return -5;
    }
    r->flags = 0;
    r->numbVerts = static_cast<int32_t>(t.verts);
    r->numbSets = static_cast<int32_t>(t.sets);
    r->numbElems = static_cast<int32_t>(t.elems);
    if (t.normals > 0)
        r->numbVNormals = static_cast<int32_t>(t.normals);
    if (r->tex) {
        r->tex->numbTVerts = static_cast<int32_t>(t.tverts);
        r->tex->numbTSets = static_cast<int32_t>(t.tsets);
        r->tex->numbTElems = static_cast<int32_t>(std::max(t.telems, t.elems));
    }
    r->SetNumMaterials(static_cast<uint32_t>(numMaterials));
    if (r->AllocMembers(false) != 0 || r->NumMaterials() != numMaterials) {
        r->Destroy();
        return -6;
    }
    *out = r;
    return 0;
}

// One name per input slot: the slot's own, or with ":l<mesh>" unless group names are kept.
void CollectGroupNames(UniJoin& join, int keepGroupNames)
{
    join.firstSlot.resize(static_cast<size_t>(join.count));
    for (long m = 0; m < join.count; ++m) {
        GEOM* g = join.meshes[m];
        join.firstSlot[m] = join.names.Count();
        for (int32_t s = 0; s < g->numbGroups; ++s) {
            BString name;
            const char* text = s < g->groupNames.Count() ? g->groupNames[s].c_str() : "";
            if (*text) {
                char buf[256];
                if (keepGroupNames)
                    std::snprintf(buf, sizeof buf, "%s", text);
                else
                    std::snprintf(buf, sizeof buf, "%s:l%ld", text, m);
                name = buf;
            }
            join.names.Append(name);
        }
    }
}

// Positions, normals and corners concatenated, corner indices offset by the meshes before.
void CopyPositions(GEOM* r, const UniJoin& join)
{
    int32_t v = 0, n = 0, c = 0;
    for (long m = 0; m < join.count; ++m) {
        GEOM* g = join.meshes[m];
        Put(r->verts, v, g->verts, g->numbVerts);
        const bool ownNormals = g->numbVNormals >= 2;
        if (ownNormals)
            Put(r->normals, n, g->normals, g->numbVNormals);
        if (!g->normSets)
            PB_CallAssert_("Base/BGeom", 9308);
        for (int32_t k = 0; k < g->numbSets; ++k) {
            r->sets[c + k] = g->sets[k] + v;
            r->normSets[c + k] = ownNormals && g->normSets ? g->normSets[k] + n : 0;
        }
        v += g->numbVerts;
        n += ownNormals ? g->numbVNormals : 0;
        c += g->numbSets;
    }
}

// Equal names made unique: the lowest slot of a run keeps its name, the later ones get ":<n>"
// unless material names are kept.
void UniqueMaterialNames(GEOM* r, int32_t numMaterials, int keepMaterialNames)
{
    const GEOM_MaterialNaming* naming = gMaterialNaming.load(std::memory_order_acquire);
    std::vector<NameMap> entries(numMaterials);
    for (int32_t k = 0; k < numMaterials; ++k) {
        entries[k].mName = r->materials[k].name;
        entries[k].mIndex = k;
    }
    // Equal names keep their slot order.
    std::sort(entries.begin(), entries.end(), ByName);
    size_t first = 0;
    int counter = 0;
    for (size_t e = 1; e < entries.size(); ++e) {
        if (std::strcmp(entries[e].mName.c_str(), entries[first].mName.c_str()) != 0) {
            first = e;
            counter = 0;
            continue;
        }
        BString text;
        if (keepMaterialNames)
            text.Printf("%s", entries[first].mName.c_str());
        else
            text.Printf("%s:%d", entries[first].mName.c_str(), counter++);
        const MEMaterial* firstMtl = r->materials[entries[first].mIndex].mtl;
        // A material flagged so gives up its name to the later slot.
        if (firstMtl && naming && naming->yieldsName(firstMtl))
            entries[first].mName = text;
        else
            entries[e].mName = text;
    }
    for (const NameMap& e : entries) {
        r->SetMaterialName(e.mIndex, e.mName.c_str());
        if (MEMaterial* mtl = r->materials[e.mIndex].mtl; mtl && naming)
            naming->rename(mtl, e.mName);
    }
}

// Material slots in order of first appearance.
void PlaceMaterials(GEOM* r, const UniJoin& join)
{
    int32_t next = 0;
    std::vector<bool> placed(join.numMaterials, false);
    for (const MaterialRecord& rec : join.records) {
        if (placed[rec.merged])
            continue;
        placed[rec.merged] = true;
        r->SetMaterial(next++, join.meshes[rec.mesh]->materials[rec.slot]);
    }
}

// One group slot per distinct name.
void PlaceGroups(GEOM* r, const UniJoin& join)
{
    int32_t next = 0;
    for (int32_t i = 0; i < join.names.Count(); ++i) {
        if (join.names[i].IsEmpty())
            continue;
        bool present = false;
        for (int32_t s = 0; s < next && !present; ++s)
            present = std::strcmp(r->groupNames[s].c_str(), join.names[i].c_str()) == 0;
        if (!present)
            r->SetGroupName(next++, join.names[i].c_str());
    }
}

// The result polygon's group bits from the source polygon's named groups of mesh m.
void CopyGroupBits(GEOM* r, int32_t e, const ELEMENT* src, const GEOM* g, const UniJoin& join, long m)
{
    const uint32_t* bits = src->groupBits();
    for (int w = 0; w < g->numbGroups / 32; ++w) {
        for (int b = 0; b < 32; ++b) {
            if (!(bits[w] & (1u << b)))
                continue;
            const BString& name = join.names[join.firstSlot[m] + 32 * w + b];
            if (name.IsEmpty())
                continue;
            int32_t word = 0;
            char cleaned[128];
            const uint32_t mask = r->AddGroupName(name.c_str(), &word, cleaned, sizeof cleaned);
            r->Elem(e)->groupBits()[word] |= mask;  // the slots may have grown
        }
    }
}

// Polygons with their corners offset, merged materials, group bits and texture ranges. A mesh
// without texture data gets a range of its own corners, counted on from the texture corners before.
void CopyPolygons(GEOM* r, const UniJoin& join)
{
    int32_t e = 0, c = 0, texPos = 0;
    const int words = r->numbGroups / 32;
    for (long m = 0; m < join.count; ++m) {
        GEOM* g = join.meshes[m];
        const int32_t numMats = g->materials.Count();
        for (int32_t i = 0; i < g->numbElems; ++i, ++e) {
            const ELEMENT* src = g->Elem(i);
            ELEMENT* dst = r->Elem(e);
            std::memset(dst->groupBits(), 0, 4 * words);
            dst->firstCorner = src->firstCorner + c;
            dst->numCorners = src->numCorners;
            dst->flags = src->flags;
            dst->type = src->type;
            dst->smoothing = src->smoothing;
            dst->material =
                src->material >= 0 && src->material < numMats
                    ? static_cast<int16_t>(join.records[join.firstRecord[m] + src->material].merged)
                    : 0;
            r->elemNormals[e] = g->elemNormals[i];
            CopyGroupBits(r, e, src, g, join, m);
            if (r->tex) {
                T_ELEMENT range = {texPos, src->numCorners};
                if (g->tex) {
                    range = i < g->tex->numbTElems ? g->tex->telems[i] : T_ELEMENT{0, 0};
                    range.firstCorner += texPos;
                } else {
                    texPos += src->numCorners;
                }
                r->tex->telems[e] = range;
            }
        }
        if (r->tex && g->tex)
            texPos += g->tex->numbTSets;
        c += g->numbSets;
    }
}

// Texture vertices and corners; a mesh without texture data gets one vertex at (0, 0) for all its
// corners.
void CopyTextureVertices(GEOM* r, const UniJoin& join)
{
    int32_t tv = 0, tc = 0;
    for (long m = 0; m < join.count; ++m) {
        GEOM* g = join.meshes[m];
        if (g->tex) {
            Put(r->tex->tverts, tv, g->tex->tverts, g->tex->numbTVerts);
            for (int32_t k = 0; k < g->tex->numbTSets; ++k)
                r->tex->tsets[tc + k] = g->tex->tsets[k] + tv;
            tv += g->tex->numbTVerts;
            tc += g->tex->numbTSets;
        } else {
            r->tex->tverts[tv] = {0.0f, 0.0f};
            for (int32_t k = 0; k < g->numbSets; ++k)
                r->tex->tsets[tc + k] = tv;
            tv += 1;
            tc += g->numbSets;
        }
    }
}

// The caller's per-mesh vector arrays (one vector per vertex, or per polygon: `perMesh` counts them)
// joined into a new array of `total`; null when it cannot be allocated. A missing array asserts
// with `assertLine` and leaves its range zero.
VERTEX* JoinVectors(const UniJoin& join, VERTEX** vectors, int64_t total, int32_t GEOM::*perMesh,
                    int assertLine)
{
    VERTEX* v = static_cast<VERTEX*>(MEM_Calloc(static_cast<int>(total), sizeof(VERTEX), 0));
    if (!v)
        return nullptr;
    int32_t at = 0;
    for (long m = 0; m < join.count; ++m) {
        const int32_t n = join.meshes[m]->*perMesh;
        if (!vectors[m])
            PB_CallAssert_("Base/BGeom", assertLine);
        else
            Put(v, at, vectors[m], n);
        at += n;
    }
    return v;
}

}  // namespace

void GEOM_SetMaterialNaming(const GEOM_MaterialNaming* naming)
{
    gMaterialNaming.store(naming, std::memory_order_release);
}

int GEOM_CreateUniMesh(long count, GEOM** meshes, GEOM** out, VERTEX** vertVectors, VERTEX** outVertVectors,
                       VERTEX** polyVectors, VERTEX** outPolyVectors, int keepGroupNames,
                       int keepMaterialNames, void (*)(MEMaterial*, MEMaterial*))
{
    if (!out)
        return -1;
    *out = nullptr;
    if (outVertVectors)
        *outVertVectors = nullptr;
    if (outPolyVectors)
        *outPolyVectors = nullptr;
    if (count <= 0 || !meshes)
        return -2;

    const UniTotals totals = CountTotals(count, meshes);
    if (std::max({totals.verts, totals.sets, totals.elems, totals.normals, totals.tverts, totals.tsets,
                  totals.telems}) > INT32_MAX)
        return -4;
    UniJoin join;
    join.count = count;
    join.meshes = meshes;
    MergeMaterials(join);
    GEOM* r = nullptr;
    if (const int made = NewUniMesh(totals, join.numMaterials, &r); made != 0)
        return made;
    CollectGroupNames(join, keepGroupNames);
    for (long m = 0; m < count; ++m)
        r->flags |= meshes[m]->flags;
    r->flags &= ~kGeomNotCopied;

    CopyPositions(r, join);
    PlaceMaterials(r, join);
    UniqueMaterialNames(r, join.numMaterials, keepMaterialNames);
    PlaceGroups(r, join);
    CopyPolygons(r, join);
    if (r->tex)
        CopyTextureVertices(r, join);
    *out = r;

    if (vertVectors && outVertVectors) {
        *outVertVectors = JoinVectors(join, vertVectors, totals.verts, &GEOM::numbVerts, 9660);
        if (!*outVertVectors)
            return 1;
    }
    if (polyVectors && outPolyVectors) {
        *outPolyVectors = JoinVectors(join, polyVectors, totals.elems, &GEOM::numbElems, 9682);
        if (!*outPolyVectors)
            return 2;
    }

    Geom_RemoveDegeneratedData(r);
    GEOM_PurgeDeletedElems(r);
    GEOM_VerifyAndFix(r);
    return 0;
}
