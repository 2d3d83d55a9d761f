/*
 * Creates, sizes, copies and extends polygon meshes whose arrays are counted MEM blocks with
 * matching counters in GEOM. A polygon record names a range of corners in sets, whose entries
 * index verts; normSets runs parallel to sets and indexes normals. An optional GEOM_TEX holds the
 * same kind of structure for texture coordinates. Construction leaves empty blocks; AllocMembers
 * then fits the blocks to counters set beforehand, while the append functions grow a block first
 * and its counter after. Polygon records vary in width with the number of group slots, so they are
 * reached through Elem() and ElemSize(), never by plain indexing.
 */
#include "Base/BGeom.h"

#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Stored in slot 0 of every normals array that is set up here, so a zero entry in normSets refers
// to this vector.
const VERTEX kBGeomDefaultNormal = {0.0f, 0.0f, 1.0f};

// The pointer is taken by reference and nulled, so releasing the same member twice does nothing
// the second time.
template <class T>
void FreeBlock(T*& block)
{
    if (block)
        MEM_Free(block);
    block = nullptr;
}

// Gives *block exactly n used entries: an existing block keeps its first entries (MEM_TotalSize),
// a missing one is made zero-filled. False when the storage cannot be had.
template <class T>
bool SizeBlock(T*& block, int32_t n, int elementSize = sizeof(T))
{
    if (n < 0)
        return false;
    // elementSize matters only when the block has to be made; an existing block is resized without
    // it. The returned pointer replaces the old one, and on failure the old pointer stays in
    // place.
    void* b = block ? MEM_TotalSize(block, n) : MEM_Calloc(n, elementSize, 0);
    if (!b)
        return false;
    block = static_cast<T*>(b);
    return MEM_NumbBlocks(b) == n;
}

// *dst becomes a copy of src's used entries (an empty one for a null src); false on failure.
template <class T>
bool CopyBlock(T*& dst, const T* src, int elementSize = sizeof(T))
{
    if (!dst) {
        // A missing destination is first made as an empty block, which gives it its element size
        // before anything is copied in.
        dst = static_cast<T*>(MEM_Calloc(0, elementSize, 0));
        if (!dst)
            return false;
    }
    if (!src) {
        MEM_Empty(dst);
        return true;
    }
    void* b = MEM_Copy(const_cast<T*>(src), dst);
    if (!b)
        return false;
    dst = static_cast<T*>(b);
    return MEM_NumbBlocks(b) == MEM_NumbBlocks(src);
}

// Adds n entries at the end. The block may be replaced, so pointers into it must be read again
// after a call. Counters are not touched here; callers raise them once the append has succeeded.
template <class T>
bool AppendBlock(T*& block, const T* src, int32_t n)
{
    short failed = 0;
    void* b = MEM_Append(block, src, n, &failed);
    if (!b || failed)
        return false;
    block = static_cast<T*>(b);
    return true;
}

void CopyTexRecord(GEOM_TEX* dst, const GEOM_TEX* src, bool* ok)
{
    *ok = CopyBlock(dst->telems, src->telems) && CopyBlock(dst->tverts, src->tverts) &&
          CopyBlock(dst->tsets, src->tsets);
    dst->numbTElems = src->numbTElems;
    dst->numbTVerts = src->numbTVerts;
    dst->numbTSets = src->numbTSets;
}

// The three arrays go before the record, because their pointers live inside it. The caller's
// pointer is nulled as well.
void FreeTexRecord(GEOM_TEX*& tex)
{
    if (!tex)
        return;
    FreeBlock(tex->tverts);
    FreeBlock(tex->tsets);
    FreeBlock(tex->telems);
    MEM_Free(tex);
    tex = nullptr;
}

}  // namespace

// ==== BGeomMaterial and GEOM_Factory ==========================================================

void BGeomMaterial::SetName(const char* text)
{
    if (name.Cmp(text) == 0)
        return;
    name = text;
}

BGeomMaterial& BGeomMaterial::operator=(const BGeomMaterial& other)
{
    if (this == &other)
        return *this;
    // mtl is taken over as it stands; CopyInternals clears it afterwards unless its caller asked
    // to keep it.
    SetName(other.name);
    mtl = other.mtl;
    extra = other.extra;
    return *this;
}

GEOM* GEOM_Factory::CreateGeom(int numbGroups)
{
    return new GEOM(numbGroups);
}

BGeomMaterial* GEOM_Factory::CreateGeomMaterial()
{
    return new BGeomMaterial();
}

// ==== creation and release =====================================================================

GEOM::GEOM() : GEOM(32) {}

GEOM::GEOM(int numbGroups) : materials(8, 4), groupNames(8, 4)
{
    // Init must come first: AllocNumbGroups tests verts and releases earlier arrays, so it needs
    // pointers that are either null or valid.
    Init();
    AllocNumbGroups(numbGroups);
}

GEOM::~GEOM()
{
    FreeTexRecord(tex);
    materials.RemoveAll();
    ReleaseArrays();
}

// Sets the pointers to null without releasing anything, so it suits only a GEOM that owns no
// blocks yet.
void GEOM::Init()
{
    verts = nullptr;
    numbVerts = 0;
    sets = nullptr;
    numbSets = 0;
    elems = nullptr;
    numbElems = 0;
    tex = nullptr;
    numbGroups = 0;
    flags = 0;
    numbVNormals = 0;
    normSets = nullptr;
    normals = nullptr;
    elemNormals = nullptr;
    materials.RemoveAll();
    groupNames.RemoveAll();
}

// Frees the arrays but leaves the counters and the texture record alone; callers deal with those.
void GEOM::ReleaseArrays()
{
    FreeBlock(verts);
    FreeBlock(elems);
    FreeBlock(elemNormals);
    FreeBlock(sets);
    FreeBlock(normSets);
    FreeBlock(normals);
}

// Brings the GEOM to an empty, usable state for n group slots, dropping earlier contents. Returns
// 0, or a negative code for the allocation that failed. After a failure the remaining steps are
// skipped, and blocks already made stay with the GEOM to be released later.
int GEOM::AllocNumbGroups(int n)
{
    if (verts)
        PB_CallAssert_("Base/BGeom", 433);
    if (n < 0)
        n = 0;
    // Group membership is held in 32-bit words, so the count is rounded up to full words: 1
    // becomes 32, 33 becomes 64, and 0 stays 0.
    n = (n + 31) / 32 * 32;
    // Set up afresh: storage of an earlier set-up is released rather than leaked.
    ReleaseArrays();
    FreeTexRecord(tex);
    numbGroups = n;
    numbVerts = numbSets = numbElems = 0;
    int result = 0;
    verts = static_cast<VERTEX*>(MEM_Calloc(0, sizeof(VERTEX), 0));
    if (!verts)
        result = -1;
    // The record width is fixed in the block at this point, from the group count. Appending passes
    // no size, so changing the number of groups later calls for a new block.
    if (!result && !(elems = static_cast<ELEMENT*>(MEM_Calloc(0, ElemSizeFor(n), 0))))
        result = -2;
    if (!result && !(elemNormals = static_cast<VERTEX*>(MEM_Calloc(0, sizeof(VERTEX), 0))))
        result = -3;
    if (!result && !(sets = static_cast<int32_t*>(MEM_Calloc(0, sizeof(int32_t), 0))))
        result = -3;
    if (!result) {
        groupNames.Resize(n, false);
        groupNames.RemoveAll();
        // One empty name per group slot, so that a slot number can index groupNames directly.
        for (int i = 0; i < n; ++i)
            groupNames.Append(BString());
        materials.RemoveAll();
        flags = 0;
        if (!(normSets = static_cast<int32_t*>(MEM_Calloc(0, sizeof(int32_t), 0))))
            result = -4;
    }
    if (!result) {
        // The array starts with the default normal in slot 0, which corners without a normal of
        // their own refer to.
        normals = static_cast<VERTEX*>(MEM_Calloc(1, sizeof(VERTEX), 0));
        if (normals) {
            normals[0] = kBGeomDefaultNormal;
            numbVNormals = 1;
        } else {
            result = -5;
        }
    }
    if (result)
        std::fputs("cant allocate memory in GEOM::AllocNumbGroups\n", stderr);
    return result;
}

GEOM* GEOM_Alloc()
{
    return new GEOM();
}

GEOM* GEOM_AllocNumbGroups(int numbGroups)
{
    return new GEOM(numbGroups);
}

GEOM* GEOM_PreAllocate(int32_t numbElems, int32_t cornersPerElem, int withTex)
{
    // The product is formed in 64 bits so that it cannot wrap before the check: 70000 polygons of
    // 40000 corners give 2800000000, above INT32_MAX, and are refused.
    int64_t corners = static_cast<int64_t>(numbElems) * cornersPerElem;
    if (numbElems < 0 || cornersPerElem < 0 || corners > INT32_MAX)
        return nullptr;
    GEOM* g = new GEOM();
    g->numbElems = numbElems;
    // Each corner gets a vertex of its own: 100 triangles give 300 vertices and 300 set entries.
    g->numbVerts = g->numbSets = static_cast<int32_t>(corners);
    if (withTex && numbElems > 0 && cornersPerElem > 0) {
        if (!g->TexAlloc()) {
            g->Destroy();
            return nullptr;
        }
        g->tex->numbTVerts = g->tex->numbTSets = static_cast<int32_t>(corners);
        g->tex->numbTElems = numbElems;
    }
    g->flags = 0;
    // The counters above are the request, and AllocMembers makes the blocks fit them, so they must
    // be set first.
    if (g->AllocMembers(false) != 0) {
        g->Destroy();
        return nullptr;
    }
    return g;
}

int GEOM_Free(GEOM* g)
{
    if (g)
        g->Destroy();
    return 0;
}

// ==== sizing ===================================================================================

int GEOM::AllocMembers(bool keepMtl)
{
    // The counters say how large each block must become, so callers set them before calling.
    if (!SizeBlock(verts, numbVerts) || !SizeBlock(normals, numbVNormals))
        return -2;
    int result = 0;
    // normSets is sized by numbSets as well, since it holds one normal index for each corner.
    if (!SizeBlock(sets, numbSets) || !SizeBlock(normSets, numbSets))
        result = -3;
    else if (!SizeBlock(elems, numbElems, ElemSize()) || !SizeBlock(elemNormals, numbElems))
        result = -4;
    else if (tex && !SizeBlock(tex->tverts, tex->numbTVerts))
        result = -5;
    else if (tex && !SizeBlock(tex->tsets, tex->numbTSets))
        result = -6;
    else if (tex && !SizeBlock(tex->telems, tex->numbTElems))
        result = -7;
    if (result) {
        // After a failure here the counters would no longer match the blocks, so the GEOM is put
        // back to zero polygons and 32 group slots.
        Empty();
        return result;
    }
    // Material links are dropped unless the caller keeps them, as ReallocMembers does.
    if (!keepMtl) {
        for (int32_t i = 0; i < materials.Count(); ++i)
            materials[i].mtl = nullptr;
    }
    return 0;
}

int GEOM_AllocMembers(GEOM* g)
{
    return g ? g->AllocMembers(false) : -1;
}

int GEOM::ReallocMembers(int32_t newElems, int32_t newVerts, int32_t newSets, int withTex, int numbTSets)
{
    int32_t numbTVerts = tex ? tex->numbTVerts : 0;
    int32_t numbTElems = tex ? tex->numbTElems : 0;
    // With withTex set, the texture counts follow the new vertex and polygon counts; otherwise an
    // existing record keeps its own.
    if (withTex) {
        numbTVerts = newVerts;
        numbTElems = newElems;
    }
    // A missing texture record is made only when all three of its counts would be positive.
    if (numbTVerts > 0 && numbTElems > 0 && numbTSets > 0 && !tex && !TexAlloc())
        return -1;
    // All flags are cleared, the shared mark and the dirty mark included.
    flags = 0;
    numbVerts = newVerts;
    numbSets = newSets;
    numbElems = newElems;
    if (tex) {
        tex->numbTVerts = numbTVerts;
        tex->numbTSets = numbTSets;
        // There is never less than one texture range per polygon: with 5 ranges and 8 new polygons
        // the count becomes 8.
        tex->numbTElems = numbTElems > newElems ? numbTElems : newElems;
    }
    return AllocMembers(true) == 0 ? 0 : -1;
}

int GEOM_ReallocMembers(GEOM* g, int32_t numbElems, int32_t numbVerts, int32_t numbSets, int withTex)
{
    if (!g)
        return -1;
    // The present texture corner count is passed on. Without a texture record it is 0, so this
    // call does not create one even when withTex is set.
    return g->ReallocMembers(numbElems, numbVerts, numbSets, withTex, g->tex ? g->tex->numbTSets : 0);
}

void GEOM::Empty()
{
    // Emptying a block keeps its element size, so a block made for another group count has to be
    // replaced by one for 32 slots.
    if (numbGroups != 32 || !elems) {
        FreeBlock(elems);
        numbGroups = 32;
        elems = static_cast<ELEMENT*>(MEM_Calloc(0, ElemSizeFor(32), 0));
    }
    groupNames.Resize(32, false);
    groupNames.RemoveAll();
    for (int i = 0; i < 32; ++i)
        groupNames.Append(BString());
    MEM_Empty(verts);
    MEM_Empty(elems);
    MEM_Empty(elemNormals);
    MEM_Empty(sets);
    MEM_Empty(normSets);
    numbVerts = numbElems = numbSets = 0;
    TexEmpty();
    materials.RemoveAll();
    // The count is zero while the block is resized and becomes 1 only once the default normal is
    // really there.
    numbVNormals = 0;
    if (SizeBlock(normals, 1)) {
        normals[0] = kBGeomDefaultNormal;
        numbVNormals = 1;
    }
}

GEOM_TEX* GEOM_TexAlloc()
{
    GEOM_TEX* t = static_cast<GEOM_TEX*>(MEM_Calloc(1, sizeof(GEOM_TEX), 0));
    if (t) {
        t->tverts = static_cast<T_VERTEX*>(MEM_Calloc(0, sizeof(T_VERTEX), 0));
        t->tsets = static_cast<int32_t*>(MEM_Calloc(0, sizeof(int32_t), 0));
        t->telems = static_cast<T_ELEMENT*>(MEM_Calloc(0, sizeof(T_ELEMENT), 0));
        // If any array is missing, the whole record is released and t becomes null, which leads to
        // the message below and a null result.
        if (!t->tverts || !t->tsets || !t->telems)
            FreeTexRecord(t);
    }
    if (!t)
        std::fputs("cant allocate memory in GEOM_TexAlloc\n", stderr);
    return t;
}

GEOM_TEX* GEOM::TexAlloc()
{
    // An earlier record is released first, so its contents are lost even if the new allocation
    // fails.
    FreeTexRecord(tex);
    tex = GEOM_TexAlloc();
    return tex;
}

// Keeps the record and its blocks but drops their contents, so textures can be added again without
// another TexAlloc.
void GEOM::TexEmpty()
{
    if (!tex)
        return;
    MEM_Empty(tex->tverts);
    MEM_Empty(tex->tsets);
    MEM_Empty(tex->telems);
    tex->numbTVerts = tex->numbTSets = tex->numbTElems = 0;
}

void GEOM_TexFree(GEOM* g)
{
    if (g)
        FreeTexRecord(g->tex);
}

// ==== copies ===================================================================================

GEOM* GEOM::Clone()
{
    // The group count is already a multiple of 32, so the rounding leaves it alone and both GEOMs
    // have records of equal width.
    GEOM* g = new GEOM(numbGroups);
    if (!g->CopyInternals(this, 0)) {
        g->Destroy();
        return nullptr;
    }
    // A clone carries no material extras, no material links and no flags, whereas GEOM_Copy keeps
    // the extras and lets its caller choose the other two.
    for (int32_t i = 0; i < g->materials.Count(); ++i)
        g->materials[i].extra = 0;
    g->flags = 0;
    return g;
}

GEOM* GEOM_Clone(GEOM* g)
{
    return g ? g->Clone() : nullptr;
}

// Copies the contents of src while keeping this GEOM's own group count. Bit 0x1 of how takes the
// flags over, and bit 0x2 keeps the material links. Returns this, or null on failure, when some
// arrays may already have been replaced; Clone and GEOM_Copy then destroy the target.
GEOM* GEOM::CopyInternals(GEOM* src, int32_t how)
{
    if (!src || !elems)
        return nullptr;
    if (src->ElemSize() == ElemSize()) {
        if (!CopyBlock(elems, src->elems, ElemSize()))
            return nullptr;
    } else {
        // Records of another group width: the fixed part and the common group words.
        FreeBlock(elems);
        if (!SizeBlock(elems, src->numbElems, ElemSize()))
            return nullptr;
        // From 64 slots to 32, one group word per record is copied and the second is dropped. From
        // 32 to 96, one word is copied and the other two stay zero from the new block.
        int common = (src->numbGroups < numbGroups ? src->numbGroups : numbGroups) / 32;
        for (int32_t i = 0; i < src->numbElems; ++i)
            std::memcpy(Elem(i), src->Elem(i), sizeof(ELEMENT) + 4 * common);
    }
    numbElems = src->numbElems;
    if (!CopyBlock(elemNormals, src->elemNormals) || !CopyBlock(verts, src->verts))
        return nullptr;
    numbVerts = src->numbVerts;
    if (!CopyBlock(sets, src->sets))
        return nullptr;
    numbSets = src->numbSets;
    if (src->normSets) {
        if (!CopyBlock(normSets, src->normSets))
            return nullptr;
    } else {
        // A source without normal indices gets one zero per corner, so each corner refers to
        // normal 0. numbSets already holds the new count here.
        if (!SizeBlock(normSets, numbSets))
            return nullptr;
        std::memset(normSets, 0, sizeof(int32_t) * numbSets);
    }
    if (!CopyBlock(normals, src->normals))
        return nullptr;
    numbVNormals = src->numbVNormals;
    for (int32_t s = 0; s < numbGroups && s < src->groupNames.Count() && s < groupNames.Count(); ++s)
        groupNames[s] = src->groupNames[s];
    if (src->tex) {
        GEOM_TEX* t = GEOM_TexAlloc();
        if (!t)
            return nullptr;
        bool ok;
        CopyTexRecord(t, src->tex, &ok);
        // The new record is attached before ok is tested, so that even a partly filled one belongs
        // to this GEOM and is released with it.
        FreeTexRecord(tex);
        tex = t;
        if (!ok)
            return nullptr;
    }
    materials = src->materials;
    if (!(how & 0x2)) {
        for (int32_t i = 0; i < materials.Count(); ++i)
            materials[i].mtl = nullptr;
    }
    if (how & 0x1)
        flags = src->flags & ~kGeomNotCopied;
    return this;
}

GEOM* GEOM_CopyInternals(GEOM* dst, GEOM* src, int32_t how)
{
    if (!dst || !src)
        return nullptr;
    return dst->CopyInternals(src, how);
}

GEOM* GEOM_Copy(GEOM* src, int32_t how)
{
    if (!src)
        return nullptr;
    GEOM* g = new GEOM(src->numbGroups);
    if (!g->CopyInternals(src, how)) {
        g->Destroy();
        return nullptr;
    }
    return g;
}

// ==== polygon building =========================================================================

int GEOM_AddElemAsSets(GEOM* g, const int32_t* sets, int32_t numCorners, const int32_t* tsets,
                       int32_t numTCorners, char type, const uint32_t* groupBits, int16_t material,
                       const int32_t* normSets, uint32_t smoothing)
{
    // A polygon without corners is accepted, and only then may sets be null. The result is 1 on
    // success and 0 on failure.
    if (!g || numCorners < 0 || (numCorners > 0 && !sets))
        return 0;
    int words = g->numbGroups / 32;
    // Records of up to 256 group slots are built on the stack: readers add millions of them.
    alignas(ELEMENT) uint8_t local[sizeof(ELEMENT) + 4 * 8];
    std::vector<uint8_t> large;
    uint8_t* bytes = local;
    // The local buffer holds 8 group words, enough for 256 slots; wider records use the vector.
    if (g->ElemSize() > static_cast<int>(sizeof local)) {
        large.resize(g->ElemSize());
        bytes = large.data();
    }
    // Clearing the full width also clears the group words, so a null groupBits means membership in
    // no group.
    std::memset(bytes, 0, g->ElemSize());
    ELEMENT* e = reinterpret_cast<ELEMENT*>(bytes);
    // The range starts at the present end of sets, so this must be read before the corners are
    // appended and the counter rises.
    e->firstCorner = g->numbSets;
    e->numCorners = numCorners;
    e->flags = 0;
    e->type = static_cast<int8_t>(type);
    e->material = material;
    e->smoothing = smoothing;
    if (groupBits)
        std::memcpy(e->groupBits(), groupBits, 4 * words);

    if (!AppendBlock(g->sets, sets, numCorners))
        return 0;
    g->numbSets += numCorners;
    if (normSets) {
        if (!AppendBlock(g->normSets, normSets, numCorners))
            return 0;
    } else {
        // normSets must stay as long as sets, so missing indices are filled with zeros, which
        // refer to the default normal.
        for (int32_t k = 0; k < numCorners; ++k) {
            const int32_t zero = 0;
            if (!AppendBlock(g->normSets, &zero, 1))
                return 0;
        }
    }
    // The number of bytes taken from e follows the element size stored in the block, so the group
    // words behind the fixed part are copied too.
    if (!AppendBlock(g->elems, e, 1))
        return 0;
    g->numbElems += 1;
    // The default is stored to keep one normal per polygon; the dirty flag set next marks that it
    // was not computed from the corners.
    if (!AppendBlock(g->elemNormals, &kBGeomDefaultNormal, 1))
        return 0;
    g->flags |= kGeomPolyNormalsDirty;
    if (g->tex) {
        // With a texture record present, each polygon gets a range, an empty one if it has no
        // texture corners, so that polygon and range numbers stay in step.
        T_ELEMENT range = {g->tex->numbTSets, 0};
        if (numTCorners > 0 && tsets) {
            if (!AppendBlock(g->tex->tsets, tsets, numTCorners))
                return 0;
            g->tex->numbTSets += numTCorners;
            range.numCorners = numTCorners;
        }
        if (!AppendBlock(g->tex->telems, &range, 1))
            return 0;
        g->tex->numbTElems += 1;
    }
    return 1;
}

// Adds count new vertices and one polygon that uses them in order. Normals are optional, and
// texture coordinates are ignored when the GEOM has no texture record.
void GEOM_AddCoords(GEOM* g, const VERTEX* coords, const T_VERTEX* tcoords, int count, char type,
                    const VERTEX* normals)
{
    if (!g || count <= 0 || !coords)
        return;
    std::vector<int32_t> vertIndex(count), normIndex(count, 0), texIndex;
    // Indices are worked out before the counter rises: with 10 vertices present, three new ones
    // get 10, 11 and 12.
    for (int i = 0; i < count; ++i)
        vertIndex[i] = g->numbVerts + i;
    if (!AppendBlock(g->verts, coords, count))
        return;
    g->numbVerts += count;
    // Without normals the indices keep their initial zeros and point at the default normal.
    if (normals) {
        for (int i = 0; i < count; ++i)
            normIndex[i] = g->numbVNormals + i;
        if (!AppendBlock(g->normals, normals, count))
            return;
        g->numbVNormals += count;
    }
    if (tcoords && g->tex) {
        texIndex.resize(count);
        for (int i = 0; i < count; ++i)
            texIndex[i] = g->tex->numbTVerts + i;
        if (!AppendBlock(g->tex->tverts, tcoords, count))
            return;
        g->tex->numbTVerts += count;
    }
    GEOM_AddElemAsSets(g, vertIndex.data(), count, texIndex.empty() ? nullptr : texIndex.data(),
                       texIndex.empty() ? 0 : count, type, nullptr, 0, normIndex.data(), 0);
}

// Joins each polygon in the range first to end, end excluded, to its successor with a ring of
// four-cornered faces, as between two outlines.
void GEOM_LinkElements(GEOM* g, int32_t first, int32_t end)
{
    if (!g)
        return;
    if (first < 0)
        first = 0;
    // end is fixed before anything is added, so the new faces at the end of the array are not
    // linked themselves.
    if (end > g->numbElems)
        end = g->numbElems;
    // With first 0 and end 3, the pairs are 0 with 1 and 1 with 2.
    for (int32_t a = first; a <= end - 2; ++a) {
        int32_t n = g->Elem(a)->numCorners;
        // Corners are matched one to one, so pairs with differing counts, or with no corners, are
        // passed over.
        if (n != g->Elem(a + 1)->numCorners || n <= 0)
            continue;
        for (int32_t k = 0; k < n; ++k) {
            // The records are read again after every addition: the polygon array may move.
            const int32_t* p = g->sets + g->Elem(a)->firstCorner;
            const int32_t* q = g->sets + g->Elem(a + 1)->firstCorner;
            // The modulo closes the ring: with four corners, k = 3 leads back to corner 0.
            int32_t next = (k + 1) % n;
            // The indices are copied out first, because adding the face appends to the same sets
            // array that p and q point into.
            int32_t quad[4] = {p[k], q[k], q[next], p[next]};
            if (!GEOM_AddElemAsSets(g, quad, 4, nullptr, 0, kElemFaceOutline, nullptr, 0, nullptr, 0))
                return;
        }
    }
}

// ==== flags ====================================================================================

void GEOM_SetPolyNormalsDirty(GEOM* g)
{
    if (g)
        g->flags |= kGeomPolyNormalsDirty;
}

void GEOM_SetPolyNormalsClean(GEOM* g)
{
    if (g)
        g->flags &= ~kGeomPolyNormalsDirty;
}

// Unlike the setters above, this requires a GEOM that is not null.
int GEOM_PolyNormalsDirty(GEOM* g)
{
    return (g->flags & kGeomPolyNormalsDirty) ? 1 : 0;
}

void GEOM_SetShared(GEOM* g, bool shared)
{
    if (!g)
        return;
    if (shared)
        g->flags |= kGeomShared;
    else
        g->flags &= ~kGeomShared;
}

// A null GEOM counts as not shared.
bool GEOM_IsShared(GEOM* g)
{
    return g && (g->flags & kGeomShared);
}
