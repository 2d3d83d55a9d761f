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
#include "Base/BaseEnviorment.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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

}  // namespace

int GEOM_CreateUniMesh(long count, GEOM** meshes, GEOM** out, VERTEX** vertVectors, VERTEX** outVertVectors,
                       VERTEX** polyVectors, VERTEX** outPolyVectors, int keepGroupNames, int keepMaterialNames,
                       void (*)(MEMaterial*, MEMaterial*))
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

    // ---- totals ----
    int64_t numVerts = 0, numSets = 0, numElems = 0, numNormals = 0, namedGroups = 0;
    int64_t numTVerts = 0, numTSets = 0, numTElems = 0;
    for (long m = 0; m < count; ++m) {
        GEOM* g = meshes[m];
        GEOM_PurgeDeletedElems(g);
        numVerts += g->numbVerts;
        numSets += g->numbSets;
        numElems += g->numbElems;
        if (g->numbVNormals >= 2)
            numNormals += g->numbVNormals;
        for (int32_t s = 0; s < g->groupNames.Count(); ++s)
            namedGroups += g->groupNames[s].IsEmpty() ? 0 : 1;
        numTVerts += g->tex ? g->tex->numbTVerts : 1;
        numTSets += g->tex ? g->tex->numbTSets : g->numbSets;
        numTElems += g->tex ? g->tex->numbTElems : g->numbElems;
    }
    if (std::max({numVerts, numSets, numElems, numNormals, numTVerts, numTSets, numTElems}) > INT32_MAX)
        return -4;

    // ---- material table: one record per input slot, merged by material object ----
    std::vector<MaterialRecord> records;
    std::vector<int32_t> firstRecord(count);
    int32_t merged = 0;
    {
        BMapPtrToPtr byObject(10, 17);
        for (long m = 0; m < count; ++m) {
            firstRecord[m] = static_cast<int32_t>(records.size());
            BArray<BGeomMaterial>& mats = meshes[m]->materials;
            for (int32_t s = 0; s < mats.Count(); ++s) {
                MaterialRecord r = {static_cast<int32_t>(m), s, mats[s].mtl, 0};
                void* number = nullptr;
                if (records.empty()) {
                    r.merged = 0;
                } else if (byObject.Lookup(r.mtl, number)) {
                    r.merged = static_cast<int32_t>(reinterpret_cast<intptr_t>(number));
                } else {
                    r.merged = ++merged;
                }
                byObject[r.mtl] = reinterpret_cast<void*>(static_cast<intptr_t>(r.merged));
                records.push_back(r);
            }
        }
    }
    const int32_t numMaterials = merged + 1;

    // ---- the new mesh ----
    GEOM* r = new GEOM(namedGroups > 0 ? static_cast<int>(std::min<int64_t>(namedGroups, INT32_MAX - 31)) : 32);
    if (!r->verts || !r->elems) {
        r->Destroy();
        return -4;
    }
    if (numTVerts > 0 && numTSets > 0 && numTElems > 0 && !r->TexAlloc()) {
        r->Destroy();
        return -5;
    }
    r->flags = 0;
    r->numbVerts = static_cast<int32_t>(numVerts);
    r->numbSets = static_cast<int32_t>(numSets);
    r->numbElems = static_cast<int32_t>(numElems);
    if (numNormals > 0)
        r->numbVNormals = static_cast<int32_t>(numNormals);
    if (r->tex) {
        r->tex->numbTVerts = static_cast<int32_t>(numTVerts);
        r->tex->numbTSets = static_cast<int32_t>(numTSets);
        r->tex->numbTElems = static_cast<int32_t>(std::max(numTElems, numElems));
    }
    r->SetNumMaterials(static_cast<uint32_t>(numMaterials));
    if (r->AllocMembers(false) != 0 || r->NumMaterials() != numMaterials) {
        r->Destroy();
        return -6;
    }

    // ---- group names: one entry per input slot ----
    BArray<BString> names(8, 4);
    std::vector<int32_t> firstSlot(count);
    for (long m = 0; m < count; ++m) {
        GEOM* g = meshes[m];
        firstSlot[m] = names.Count();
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
            names.Append(name);
        }
    }

    for (long m = 0; m < count; ++m)
        r->flags |= meshes[m]->flags;
    r->flags &= ~kGeomNotCopied;

    // ---- positions, normals, corners ----
    {
        int32_t v = 0, n = 0, c = 0;
        for (long m = 0; m < count; ++m) {
            GEOM* g = meshes[m];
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

    // ---- material slots in order of first appearance, then unique names ----
    {
        int32_t next = 0;
        std::vector<bool> placed(numMaterials, false);
        for (const MaterialRecord& rec : records) {
            if (placed[rec.merged])
                continue;
            placed[rec.merged] = true;
            r->SetMaterial(next++, meshes[rec.mesh]->materials[rec.slot]);
        }
        std::vector<NameMap> entries(numMaterials);
        for (int32_t k = 0; k < numMaterials; ++k) {
            entries[k].mName = r->materials[k].name;
            entries[k].mIndex = k;
        }
        // Equal names keep their slot order, so the lowest slot of a run keeps its name.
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
            // A material flagged 0x800 gives up its name to the later slot.
            if (firstMtl && (firstMtl->mMatFlags & 0x800))
                entries[first].mName = text;
            else
                entries[e].mName = text;
        }
        for (const NameMap& e : entries) {
            r->SetMaterialName(e.mIndex, e.mName.c_str());
            if (MEMaterial* mtl = r->materials[e.mIndex].mtl)
                mtl->SetInternalName(e.mName);
        }
    }

    // ---- groups: one slot per distinct name ----
    {
        int32_t next = 0;
        for (int32_t i = 0; i < names.Count(); ++i) {
            if (names[i].IsEmpty())
                continue;
            bool present = false;
            for (int32_t s = 0; s < next && !present; ++s)
                present = std::strcmp(r->groupNames[s].c_str(), names[i].c_str()) == 0;
            if (!present)
                r->SetGroupName(next++, names[i].c_str());
        }
    }

    // ---- polygons and texture ranges ----
    {
        int32_t e = 0, c = 0, texPos = 0;
        const int words = r->numbGroups / 32;
        for (long m = 0; m < count; ++m) {
            GEOM* g = meshes[m];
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
                dst->material = src->material >= 0 && src->material < numMats
                                    ? static_cast<int16_t>(records[firstRecord[m] + src->material].merged)
                                    : 0;
                r->elemNormals[e] = g->elemNormals[i];
                const uint32_t* bits = src->groupBits();
                for (int w = 0; w < g->numbGroups / 32; ++w) {
                    for (int b = 0; b < 32; ++b) {
                        if (!(bits[w] & (1u << b)))
                            continue;
                        const BString& name = names[firstSlot[m] + 32 * w + b];
                        if (name.IsEmpty())
                            continue;
                        int32_t word = 0;
                        char cleaned[128];
                        const uint32_t mask = r->AddGroupName(name.c_str(), &word, cleaned, sizeof cleaned);
                        r->Elem(e)->groupBits()[word] |= mask;  // the slots may have grown
                    }
                }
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

    // ---- texture vertices and corners ----
    if (r->tex) {
        int32_t tv = 0, tc = 0;
        for (long m = 0; m < count; ++m) {
            GEOM* g = meshes[m];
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

    *out = r;

    // ---- the caller's vector arrays ----
    if (vertVectors && outVertVectors) {
        VERTEX* v = static_cast<VERTEX*>(MEM_Calloc(static_cast<int>(numVerts), sizeof(VERTEX), 0));
        if (!v)
            return 1;
        int32_t at = 0;
        for (long m = 0; m < count; ++m) {
            if (!vertVectors[m])
                PB_CallAssert_("Base/BGeom", 9660);
            else
                Put(v, at, vertVectors[m], meshes[m]->numbVerts);
            at += meshes[m]->numbVerts;
        }
        *outVertVectors = v;
    }
    if (polyVectors && outPolyVectors) {
        VERTEX* v = static_cast<VERTEX*>(MEM_Calloc(static_cast<int>(numElems), sizeof(VERTEX), 0));
        if (!v)
            return 2;
        int32_t at = 0;
        for (long m = 0; m < count; ++m) {
            if (!polyVectors[m])
                PB_CallAssert_("Base/BGeom", 9682);
            else
                Put(v, at, polyVectors[m], meshes[m]->numbElems);
            at += meshes[m]->numbElems;
        }
        *outPolyVectors = v;
    }

    Geom_RemoveDegeneratedData(r);
    GEOM_PurgeDeletedElems(r);
    GEOM_VerifyAndFix(r);
    return 0;
}

// ==== material cloning ==========================================================================

namespace {

// dest's own copy of src's text; dest keeps its text when src has none.
void CopyText(char*& dest, const char* src)
{
    if (!src)
        return;
    char* copy = strdup(src);
    if (!copy)
        return;
    std::free(dest);
    dest = copy;
}

}  // namespace

void Material_Clone(MEMaterial* dest, MEMaterial* src, void (*extra)(MEMaterial* dest, MEMaterial* src))
{
    if (!dest)
        PB_CallAssert_("Base/BGeom", 7978);
    if (!src)
        PB_CallAssert_("Base/BGeom", 7979);
    if (!dest || !src)
        return;
    dest->SetInternalName(src->mInternalName);
    dest->SetExternalName(src->mExternalName);
    dest->mKd = src->mKd;
    dest->mKs = src->mKs;
    dest->mKa = src->mKa;
    dest->mTextureColor = src->mTextureColor;
    dest->mReflectionColor = src->mReflectionColor;
    dest->mNsExponent = src->mNsExponent;
    dest->mBumpStrength = src->mBumpStrength;
    dest->mReflectionStrength = src->mReflectionStrength;
    if (dest->mCloneCheck != 0)
        PB_CallAssert_("Base/BGeom", 7996);
    dest->mCloneCheck = 0;
    dest->mTMin = src->mTMin;
    dest->mTMax = src->mTMax;
    dest->mTExpo = src->mTExpo;
    dest->mMatFlags = src->mMatFlags;
    CopyText(dest->mText1, src->mText1);
    CopyText(dest->mText2, src->mText2);
    // The buffers belong to dest: released rather than dropped.
    std::free(dest->mBuffer1);
    std::free(dest->mBuffer2);
    dest->mBuffer1 = dest->mBuffer2 = nullptr;
    dest->mTextureMap = src->mTextureMap;
    dest->mReflectionMap = src->mReflectionMap;
    dest->mTransparencyMap = src->mTransparencyMap;
    dest->mBumpMap = src->mBumpMap;
    if (extra)
        extra(dest, src);
    if (BaseEnviorment::korvuSDKOnly) {
        for (int k = 0; k < 4; ++k) {
            delete dest->mMapPlacements[k];
            dest->mMapPlacements[k] = src->mMapPlacements[k] ? new MEMaterialTMapInfo(*src->mMapPlacements[k]) : nullptr;
        }
    }
}
