// GEOM group slots and material slots: names, polygon group bits and set operations, group
// extraction, material naming, assignment and purging.
#include "Base/BGeom.h"
#include "Base/BMemory.h"

#include <cstring>
#include <string>
#include <vector>

// Manages the named groups and material slots of a GEOM. A group is a slot number: its name sits
// in groupNames, and its members are the polygons with that bit set in the words at the end of
// their records. GEOM_GetGroupBit turns a name into a word and mask, and AddGroupName does the
// same but creates the slot when needed, widening the records through ExpandNumbGroups once the
// slots are full. A mask of 0 means no such group, and the operations stop on it. Materials are
// slots too, which polygons refer to by number, so purging them has to renumber the polygons.
extern unsigned char gMemAllocFailed;

namespace {

const char kPreviewMaterial[] = "Preview";

int Words(const GEOM* g)
{
    // Exact because group slots are added in whole words of 32; see the rounding in
    // ExpandNumbGroups.
    return g->numbGroups / 32;
}

bool HasBit(const ELEMENT* e, int32_t word, uint32_t mask)
{
    return (e->groupBits()[word] & mask) != 0;
}

// Calls f(elem) for every polygon of the named group; false when no slot carries the name.
template <class F>
bool ForEachInGroup(GEOM* g, const char* name, F f)
{
    // A null mesh yields a mask of 0 and never reaches the loop. True means the name exists, even
    // if no polygon belongs to it.
    int32_t word = 0;
    uint32_t mask = GEOM_GetGroupBit(g, name, &word);
    if (!mask)
        return false;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        ELEMENT* e = g->Elem(i);
        if (HasBit(e, word, mask))
            f(e, i);
    }
    return true;
}

// Bytes of the UTF-8 sequence a lead byte starts; 0 when c is no lead byte.
int Utf8SequenceLength(unsigned char c)
{
    // Bytes 0x80 to 0xBF only continue a character, and 0xC0, 0xC1 and those above 0xF4 do not
    // occur in valid UTF-8, so they all end up at 0.
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

template <class T>
void BGeomGroupsReverseRange(T* a, int32_t n)
{
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
        T t = a[i];
        a[i] = a[j];
        a[j] = t;
    }
}

}  // namespace

// ==== group names ==============================================================================

BString MakeValidGroupName(const char* text)
{
    std::string out;
    if (!text)
        return BString();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char c = *p;
        if (c < 128) {
            // White space is dropped, not replaced: "left arm" becomes "leftarm".
            if (!(c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'))
                out += static_cast<char>(c);
            ++p;
            continue;
        }
        int len = Utf8SequenceLength(c);
        if (len == 0) {
            out += static_cast<char>(c);
            ++p;
            continue;
        }
        // The length is tested where a multi-byte character is about to be added. After 14 bytes
        // such a character ends the name, along with whatever follows it, while plain ASCII
        // characters are not limited here.
        if (out.size() >= 14)
            break;
        out += static_cast<char>(c);
        ++p;
        // The continuation bytes that follow belong to the character; a cut sequence ends early.
        for (int k = 1; k < len && (*p & 0xC0) == 0x80; ++k)
            out += static_cast<char>(*p++);
    }
    return BString(out.c_str());
}

const char* GEOM::GroupName(const int32_t& i)
{
    if (i < 0 || i >= groupNames.Count())
        return nullptr;
    return groupNames[i].c_str();
}

void GEOM::SetGroupName(const int32_t& i, const char* name)
{
    if (i < 0 || i >= groupNames.Count())
        return;
    groupNames[i] = name ? name : "";
}

int32_t GEOM::NumGroupNames()
{
    return groupNames.Count();
}

void GEOM::SetNumGroupNames(const uint32_t& n)
{
    int32_t want = static_cast<int32_t>(n);
    while (groupNames.Count() < want) {
        // A failed append leaves the list shorter than asked for, which is why the searches in
        // this class test Count() as well as numbGroups.
        if (!groupNames.Append(BString()))
            return;
    }
    while (groupNames.Count() > want)
        groupNames.RemoveAt(groupNames.Count() - 1);
}

int32_t GEOM::FindGroupByName(const char* name)
{
    // An empty name marks a free slot, so it must not be found as a group. The text is compared as
    // given: a group added as "left arm" is stored as "leftarm" and is found under that spelling,
    // which AddGroupName hands back in cleaned.
    if (!name || !*name)
        return -1;
    for (int32_t s = 0; s < numbGroups && s < groupNames.Count(); ++s) {
        if (std::strcmp(groupNames[s].c_str(), name) == 0)
            return s;
    }
    return -1;
}

int32_t GEOM_FindGroupByName(GEOM* g, const char* name)
{
    return g ? g->FindGroupByName(name) : -1;
}

uint32_t GEOM::AddGroupName(const char* name, int32_t* word, char* cleaned, uint32_t len)
{
    // Emptied ahead of the early returns, so that GEOM_AddGroupName can read its buffer whatever
    // happens.
    if (cleaned && len)
        cleaned[0] = '\0';
    if (!word)
        return 0;
    *word = 0;
    if (!name || !*name)
        return 0;
    BString clean = MakeValidGroupName(name);
    auto copyOut = [&]() {
        if (cleaned && len) {
            // strncpy adds no terminator when the name fills the buffer, hence the explicit one.
            std::strncpy(cleaned, clean.c_str(), len - 1);
            cleaned[len - 1] = '\0';
        }
    };
    int32_t slot = -1, freeSlot = -1;
    // The search goes on after a free slot is found, because the name may exist further along and
    // must not be given a second slot.
    for (int32_t s = 0; s < numbGroups && s < groupNames.Count(); ++s) {
        const char* have = groupNames[s].c_str();
        if (!*have && freeSlot < 0) {
            freeSlot = s;
            continue;
        }
        if (std::strcmp(have, clean.c_str()) == 0) {
            slot = s;
            break;
        }
    }
    if (slot < 0) {
        if (freeSlot >= 0) {
            slot = freeSlot;
        } else {
            // The old slot count is the index of the first new slot: growing from 32 to 64 puts
            // the name in slot 32, which is bit 0 of word 1.
            int32_t old = numbGroups;
            ExpandNumbGroups(numbGroups + 32);
            // Expansion returns no status, so failure is read from the global flag or from a count
            // that did not change. The cleaned name is still handed back.
            if (gMemAllocFailed || numbGroups == old) {
                copyOut();
                return 0;
            }
            slot = old;
        }
        groupNames[slot] = clean.c_str();
    }
    *word = slot / 32;
    copyOut();
    // Slot 37 gives word 37 / 32 = 1 and bit 5, a mask of 32. A real slot can never give 0, which
    // leaves 0 free to mean failure.
    return 1u << (slot % 32);
}

uint32_t GEOM_AddGroupName(GEOM* g, const char* name, int32_t* word, BString* cleaned)
{
    if (!g)
        return 0;
    // The name handed back is cut to 127 bytes by this buffer; the one in the slot is not.
    char buf[128];
    uint32_t mask = g->AddGroupName(name, word, buf, sizeof buf);
    if (cleaned)
        *cleaned = buf;
    return mask;
}

// Gives the polygon records room for at least n groups. The new block is filled completely before
// elems and numbGroups change, so running out of memory leaves the records and the group count as
// they were.
void GEOM::ExpandNumbGroups(int n)
{
    if (numbGroups >= n)
        return;
    // Rounds up to whole words: 33 becomes 64.
    n = (n + 31) / 32 * 32;
    SetNumGroupNames(static_cast<uint32_t>(n));
    if (gMemAllocFailed)
        return;
    int oldSize = ElemSize(), newSize = ElemSizeFor(n);
    // The new block is obtained with the room of the old one and then set to the used count, so
    // the spare space for later polygons is not lost by widening.
    int room = elems ? MEM_GetTotalNumbBlocks(elems) : 0;
    if (room < numbElems)
        room = numbElems;
    uint8_t* block = static_cast<uint8_t*>(MEM_Calloc(room, newSize, 0));
    if (!block)
        return;
    block = static_cast<uint8_t*>(MEM_TotalSize(block, numbElems));
    if (!block)
        return;
    if (elems)
        MEM_SetDesiredExtra(block, MEM_DesiredExtra(elems));
    const uint8_t* src = reinterpret_cast<const uint8_t*>(elems);
    for (int32_t i = 0; i < numbElems; ++i) {
        uint8_t* dst = block + static_cast<size_t>(i) * newSize;
        // The group words end the record, so the old bytes fit unchanged at the front of the wider
        // one. Zeros in the new words put the polygon in none of the new groups.
        std::memcpy(dst, src + static_cast<size_t>(i) * oldSize, oldSize);
        std::memset(dst + oldSize, 0, newSize - oldSize);
    }
    // The records have moved, so an ELEMENT pointer taken before the call is no longer valid.
    // Adding a group name can lead here.
    if (elems)
        MEM_Free(elems);
    elems = reinterpret_cast<ELEMENT*>(block);
    numbGroups = n;
}

void GEOM::PurgeUnusedGroups()
{
    std::vector<uint8_t> used(numbGroups, 0);
    int words = Words(this);
    for (int32_t i = 0; i < numbElems; ++i) {
        const uint32_t* bits = Elem(i)->groupBits();
        for (int w = 0; w < words; ++w) {
            // b & (b - 1) removes the lowest set bit, so the loop runs once per group. A value of
            // 10 in word 1 marks slots 33 and 35.
            for (uint32_t b = bits[w]; b; b &= b - 1)
                used[w * 32 + __builtin_ctz(b)] = 1;
        }
    }
    for (int32_t s = 0; s < numbGroups && s < groupNames.Count(); ++s) {
        // Only the name is emptied. The slot keeps its place, so the bits of the other groups keep
        // their meaning, and AddGroupName can give it out again with no old members attached.
        if (!used[s])
            groupNames[s] = "";
    }
}

void GEOM_PurgeUnusedGroups(GEOM* g)
{
    if (g)
        g->PurgeUnusedGroups();
}

uint32_t GEOM_GetGroupBit(GEOM* g, const char* name, int32_t* word)
{
    if (!g || !name || !word)
        return 0;
    *word = 0;
    int32_t s = g->FindGroupByName(name);
    if (s < 0)
        return 0;
    *word = s / 32;
    // Slot 70 gives word 2 and bit 6, a mask of 64.
    return 1u << (s % 32);
}

// ==== group operations on polygons =============================================================

void GEOM_SetElemGroupBits(ELEMENT* elem, GEOM* g, const uint32_t* words)
{
    if (!elem || !g)
        return;
    // The words must come from a mesh with the same number of group slots. GEOM_GetGroup sees to
    // that by creating its result with the source's count.
    if (words)
        std::memcpy(elem->groupBits(), words, 4 * Words(g));
    else
        std::memset(elem->groupBits(), 0, 4 * Words(g));
}

void GEOM_GroupAddElem(GEOM* g, const char* name, int32_t elem, BString* cleaned)
{
    int32_t word = 0;
    // Comes before the polygon is looked up, because adding a name may move the records. The group
    // is created even when elem turns out to be out of range.
    uint32_t mask = GEOM_AddGroupName(g, name, &word, cleaned);
    if (mask && elem >= 0 && elem < g->numbElems)
        g->Elem(elem)->groupBits()[word] |= mask;
}

void GEOM_GroupAddAll(GEOM* g, const char* name, BString* cleaned)
{
    int32_t word = 0;
    uint32_t mask = GEOM_AddGroupName(g, name, &word, cleaned);
    if (!mask)
        return;
    // A nonzero mask proves that g is not null.
    for (int32_t i = 0; i < g->numbElems; ++i)
        g->Elem(i)->groupBits()[word] |= mask;
}

void GEOM_GroupRemoveAll(GEOM* g, const char* name)
{
    if (!g || !name || !*name)
        return;
    int32_t word = 0;
    // Clears the members only. The name stays in its slot until PurgeUnusedGroups finds it without
    // polygons.
    uint32_t mask = GEOM_GetGroupBit(g, name, &word);
    for (int32_t i = 0; mask && i < g->numbElems; ++i)
        g->Elem(i)->groupBits()[word] &= ~mask;
}

int GEOM_GroupIncludesElem(GEOM* g, const char* name, int32_t elem)
{
    int32_t word = 0;
    uint32_t mask = GEOM_GetGroupBit(g, name, &word);
    if (!mask || elem < 0 || elem >= g->numbElems)
        return 0;
    return HasBit(g->Elem(elem), word, mask) ? 1 : 0;
}

void GEOM_GroupIncludeFromGroup(GEOM* g, const char* from, const char* to)
{
    int32_t toWord = 0;
    // The target group must exist already; unlike GEOM_GroupAddElem, this does not create it.
    uint32_t toMask = GEOM_GetGroupBit(g, to, &toWord);
    if (!toMask)
        return;
    ForEachInGroup(g, from, [&](ELEMENT* e, int32_t) { e->groupBits()[toWord] |= toMask; });
}

void GEOM_GroupExcludeFromGroup(GEOM* g, const char* from, const char* to)
{
    int32_t toWord = 0;
    uint32_t toMask = GEOM_GetGroupBit(g, to, &toWord);
    if (!toMask)
        return;
    // Takes out of `to` the polygons that are also in `from`; `from` keeps its members. If `from`
    // holds polygons 1 and 2 and `to` holds 2 and 3, `to` is left with 3.
    ForEachInGroup(g, from, [&](ELEMENT* e, int32_t) { e->groupBits()[toWord] &= ~toMask; });
}

void GEOM_GroupAssignSmoothingBits(GEOM* g, uint32_t bits, const char* name)
{
    ForEachInGroup(g, name, [&](ELEMENT* e, int32_t) { e->smoothing = bits; });
}

int GEOM_GroupReverseNormals(GEOM* g, const char* name)
{
    if (!g)
        return 0;
    // Shared by the whole-mesh and the single-group case. It needs the index as well as the
    // record, because the texture run is found by polygon number.
    auto reverse = [g](ELEMENT* e, int32_t i) {
        if (e->numCorners <= 1)
            return;
        BGeomGroupsReverseRange(g->sets + e->firstCorner, e->numCorners);
        if (g->tex && i < g->tex->numbTElems) {
            const T_ELEMENT& t = g->tex->telems[i];
            BGeomGroupsReverseRange(g->tex->tsets + t.firstCorner, t.numCorners);
        }
    };
    // No name means the whole mesh and always gives 1; with a name, the result tells whether the
    // group exists.
    if (!name) {
        for (int32_t i = 0; i < g->numbElems; ++i)
            reverse(g->Elem(i), i);
        return 1;
    }
    return ForEachInGroup(g, name, reverse) ? 1 : 0;
}

void GEOM_GroupIncludeFromMaterial(GEOM* g, const char* material, const char* name)
{
    int32_t word = 0;
    uint32_t mask = GEOM_GetGroupBit(g, name, &word);
    if (!mask || !material)
        return;
    BArray<BGeomMaterial>& mats = g->Materials();
    for (int32_t i = 0; i < g->numbElems; ++i) {
        ELEMENT* e = g->Elem(i);
        uint16_t m = static_cast<uint16_t>(e->material);
        // Names are compared, not slot numbers, so polygons on different slots with the same name
        // all join. A negative slot reads as a large unsigned number and fails the range test.
        if (m < mats.Count() && std::strcmp(mats[m].name.c_str(), material) == 0)
            e->groupBits()[word] |= mask;
    }
}

void GEOM_GroupAssignMaterial(GEOM* g, const char* material, const char* name)
{
    if (!g || !material)
        return;
    BArray<BGeomMaterial>& mats = g->Materials();
    int32_t slot = -1;
    for (int32_t m = 0; m < mats.Count() && slot < 0; ++m) {
        if (std::strcmp(mats[m].name.c_str(), material) == 0)
            slot = m;
    }
    // An unknown material changes nothing; it is not added to the table. Of several slots with the
    // same name, the first is used.
    if (slot < 0)
        return;
    ForEachInGroup(g, name, [&](ELEMENT* e, int32_t) { e->material = static_cast<int16_t>(slot); });
}

void GEOM_CheckElemGroups(GEOM* g)
{
    if (!g)
        return;
    int words = Words(g);
    for (int32_t i = 0; i < g->numbElems; ++i) {
        ELEMENT* e = g->Elem(i);
        // Old results go first, also for deleted polygons, which then end up with neither flag.
        e->flags &= ~(kElemNoGroup | kElemManyGroups);
        if (e->flags & kElemDeleted)
            continue;
        int count = 0;
        // The bits of all words are added up: one group in word 0 and one in word 1 make 2, which
        // counts as many. A polygon in exactly one group gets no flag.
        for (int w = 0; w < words; ++w)
            count += __builtin_popcount(e->groupBits()[w]);
        if (count == 0)
            e->flags |= kElemNoGroup;
        else if (count >= 2)
            e->flags |= kElemManyGroups;
    }
}

// ==== group extraction =========================================================================

GEOM* GEOM_GetGroup(GEOM* g, const char* name, int keepGroups)
{
    int32_t word = 0;
    uint32_t mask = GEOM_GetGroupBit(g, name, &word);
    if (!mask)
        return nullptr;
    // Keeping the groups needs the same number of slots, because the bit words are copied as they
    // are. Otherwise one word is enough, as no bits are copied.
    GEOM* r = GEOM_AllocNumbGroups(keepGroups ? g->numbGroups : 32);
    auto fail = [r]() -> GEOM* {
        r->Destroy();
        return nullptr;
    };
    if (!r->verts || (g->tex && !r->TexAlloc()))
        return fail();
    // The vertex, normal and texture vertex lists are copied whole, so the polygons can be added
    // with their old indices. What they do not use is removed at the end.
    r->numbVerts = g->numbVerts;
    r->numbVNormals = g->numbVNormals;
    if (g->tex)
        r->tex->numbTVerts = g->tex->numbTVerts;
    if (r->AllocMembers(true) != 0)
        return fail();
    std::memcpy(r->verts, g->verts, sizeof(VERTEX) * g->numbVerts);
    std::memcpy(r->normals, g->normals, sizeof(VERTEX) * g->numbVNormals);
    if (g->tex)
        std::memcpy(r->tex->tverts, g->tex->tverts, sizeof(T_VERTEX) * g->tex->numbTVerts);
    r->SetMaterials(g->Materials());

    int32_t count = 0;
    for (int32_t i = 0; i < g->numbElems; ++i)
        count += HasBit(g->Elem(i), word, mask) ? 1 : 0;
    if (keepGroups) {
        for (int32_t s = 0; s < r->numbGroups; ++s) {
            const char* n = g->GroupName(s);
            r->SetGroupName(s, n ? n : "");
        }
    }
    if (count > 0) {
        // Reserve: set the final counts, then empty, so the appends below do not copy.
        int64_t corners = 4 * static_cast<int64_t>(count);
        if (corners > INT32_MAX)
            return fail();
        int32_t c4 = static_cast<int32_t>(corners);
        r->elems = static_cast<ELEMENT*>(MEM_TotalSize(r->elems, count));
        r->elemNormals = static_cast<VERTEX*>(MEM_TotalSize(r->elemNormals, count));
        r->sets = static_cast<int32_t*>(MEM_TotalSize(r->sets, c4));
        r->normSets = static_cast<int32_t*>(MEM_TotalSize(r->normSets, c4));
        if (!r->elems || !r->elemNormals || !r->sets || !r->normSets)
            return fail();
        MEM_Empty(r->elems);
        MEM_Empty(r->elemNormals);
        MEM_Empty(r->sets);
        MEM_Empty(r->normSets);
        if (r->tex) {
            r->tex->telems = static_cast<T_ELEMENT*>(MEM_TotalSize(r->tex->telems, count));
            r->tex->tsets = static_cast<int32_t*>(MEM_TotalSize(r->tex->tsets, c4));
            if (!r->tex->telems || !r->tex->tsets)
                return fail();
            MEM_Empty(r->tex->telems);
            MEM_Empty(r->tex->tsets);
        }
    }
    for (int32_t i = 0; i < g->numbElems; ++i) {
        ELEMENT* e = g->Elem(i);
        if (!HasBit(e, word, mask))
            continue;
        const int32_t* tsets = nullptr;
        int32_t numT = 0;
        // A polygon beyond the texture list is added without texture corners.
        if (g->tex && i < g->tex->numbTElems) {
            tsets = g->tex->tsets + g->tex->telems[i].firstCorner;
            numT = g->tex->telems[i].numCorners;
        }
        if (!GEOM_AddElemAsSets(r, g->sets + e->firstCorner, e->numCorners, tsets, numT, e->type, nullptr,
                                e->material, g->normSets + e->firstCorner, e->smoothing))
            return fail();
        // The polygon just added is the last one, and it takes over the source's stored normal.
        r->elemNormals[r->numbElems - 1] = g->elemNormals[i];
        // The record is fetched from r after the append, which may have moved the block.
        if (keepGroups)
            GEOM_SetElemGroupBits(r->Elem(r->numbElems - 1), r, e->groupBits());
    }
    // Runs once all bits are in place; earlier, the names copied above would look unused and be
    // emptied.
    if (keepGroups)
        r->PurgeUnusedGroups();
    GEOM_DeleteUnusedVerts(r, true, true);
    return r;
}

// ==== material slots ===========================================================================

void GEOM::SetMaterials(const BArray<BGeomMaterial>& a)
{
    materials = a;
}

BGeomMaterial* GEOM::Material(const int32_t& i)
{
    if (i < 0 || i >= materials.Count())
        return nullptr;
    // Points into the array, so it should not be kept across calls that add or remove materials.
    return &materials[i];
}

int32_t GEOM::NumMaterials()
{
    return materials.Count();
}

void GEOM::SetMaterial(const int32_t& i, const BGeomMaterial& m)
{
    if (i >= 0 && i < materials.Count())
        materials[i] = m;
}

void GEOM::SetMaterialMtl(const int32_t& i, const void* mtl)
{
    if (i >= 0 && i < materials.Count())
        materials[i].mtl = static_cast<MEMaterial*>(const_cast<void*>(mtl));
}

void GEOM::SetMaterialName(const int32_t& i, const char* name)
{
    if (i >= 0 && i < materials.Count())
        materials[i].SetName(name);
}

void GEOM::SetNumMaterials(const uint32_t& n)
{
    int32_t want = static_cast<int32_t>(n);
    while (materials.Count() > want)
        materials.RemoveAt(materials.Count() - 1);
    // Within the room the slots come back as the array held them; beyond it they are blank.
    while (materials.Count() < want) {
        BGeomMaterial slot;
        if (materials.Count() < materials.Capacity())
            slot = materials[materials.Count()];
        if (!materials.Append(slot))
            return;
    }
}

int32_t GEOM::AddMaterialName(const char* name)
{
    const char* text = name ? name : "";
    // A name already present is shared, not added twice; a null name counts as the empty one. The
    // result is -1 if the array cannot grow.
    for (int32_t m = 0; m < materials.Count(); ++m) {
        if (std::strcmp(materials[m].name.c_str(), text) == 0)
            return m;
    }
    BGeomMaterial slot;
    slot.SetName(text);
    if (!materials.Append(slot))
        return -1;
    return materials.Count() - 1;
}

int32_t GEOM_AddMaterialName(GEOM* g, const char* name)
{
    return g ? g->AddMaterialName(name) : -1;
}

int32_t GEOM_MakeDefaultMaterial(GEOM* g)
{
    // Without a mesh the result is 0, not the -1 that GEOM_AddMaterialName gives.
    return g ? g->AddMaterialName(kPreviewMaterial) : 0;
}

void GEOM::PurgeUnusedMaterials()
{
    int32_t n = materials.Count();
    if (n == 0)
        return;
    std::vector<uint8_t> used(n, 0);
    std::vector<int32_t> newIndex(n, 0);
    for (int32_t i = 0; i < numbElems; ++i) {
        uint16_t m = static_cast<uint16_t>(Elem(i)->material);
        if (m < n)
            used[m] = 1;
    }
    int32_t next = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (!used[k])
            continue;
        // next never passes k, so a material moves down over a slot already dealt with. With slots
        // 1 and 3 of four in use, they become 0 and 1, and a polygon on 3 is later rewritten to 1.
        newIndex[k] = next;
        if (k != next)
            materials[next] = materials[k];
        ++next;
    }
    SetNumMaterials(static_cast<uint32_t>(next));
    for (int32_t i = 0; i < numbElems; ++i) {
        ELEMENT* e = Elem(i);
        uint16_t m = static_cast<uint16_t>(e->material);
        // A number outside the old table has no entry in newIndex and is left alone.
        if (m < n)
            e->material = static_cast<int16_t>(newIndex[m]);
    }
}

void GEOM_PurgeUnusedMaterials(GEOM* g)
{
    if (g && g->NumMaterials() > 0)
        g->PurgeUnusedMaterials();
}

int mtlCompare(const void* a, const void* b)
{
    // Orders by the second int32_t of each record. Comparing instead of subtracting avoids
    // overflow for values far apart.
    int32_t x = static_cast<const int32_t*>(a)[1], y = static_cast<const int32_t*>(b)[1];
    return x < y ? -1 : (x > y ? 1 : 0);
}

int idxMatMapCompare(const void* a, const void* b)
{
    // Ascending order by the int16_t at the start of each entry, with the negative, zero or
    // positive result that qsort expects.
    int16_t x = *static_cast<const int16_t*>(a), y = *static_cast<const int16_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
