/*
 * Checks how polygon groups and materials are named, stored on a GEOM and used to edit it. A group
 * name owns a slot, which GEOM_AddGroupName returns as a word index and a one-bit mask; polygons
 * carry the matching words in groupBits(). Materials are a plain index per polygon instead. Slot
 * numbers follow the order in which names are added, so the calls inside a test depend on their
 * order.
 */
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "tests/Base/GeomFixtures.h"

#include <gtest/gtest.h>
#include <string>

TEST(BGeomGroups, NamesAreCleanedAndFoundAgain)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"left hand", "lefthand"},
        {" a\tb\r\n", "ab"},
        // A two-byte character is kept whole; none starts once 14 bytes are written.
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"abcdefghijklm\xC3\xA9x", "abcdefghijklm\xC3\xA9x"},
        {"abcdefghijklmn\xC3\xA9x", "abcdefghijklmn"},
        {"\xE2\x82\xAC-sign", "\xE2\x82\xAC-sign"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MakeValidGroupName(c.in).c_str(), c.out) << c.in;
    EXPECT_STREQ(MakeValidGroupName(nullptr).c_str(), "");

    GEOM* g = GEOM_Alloc();
    int32_t w1 = -1, w2 = -1;
    BString cleaned;
    const uint32_t m1 = GEOM_AddGroupName(g, "left hand", &w1, &cleaned);
    EXPECT_STREQ(cleaned.c_str(), "lefthand");
    // The cleaned spelling reaches the slot made from the raw one.
    const uint32_t m2 = GEOM_AddGroupName(g, "lefthand", &w2, nullptr);
    EXPECT_EQ(m1, 1u);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(w1, w2);
    // Starts at 7 to show that the call writes 0 even when the name is empty.
    int32_t word = 7;
    EXPECT_EQ(GEOM_GetGroupBit(g, "", &word), 0u);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(GEOM_FindGroupByName(g, "lefthand"), 0);
    EXPECT_EQ(GEOM_FindGroupByName(g, "left hand"), -1);  // lookups compare the text as given
    GEOM_Free(g);
}

TEST(BGeomGroups, The33rdGroupGrowsTheSlotsAndKeepsEarlierBits)
{
    // The lowest and highest bits of the group word are set, so a shift or loss during growth
    // would show.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, kElemFace, 0x80000001u}});
    for (int i = 0; i < 32; ++i) {
        int32_t w = -1;
        const uint32_t m = GEOM_AddGroupName(g, ("g" + std::to_string(i)).c_str(), &w, nullptr);
        EXPECT_EQ(m, 1u << i);
        EXPECT_EQ(w, 0);
    }
    EXPECT_EQ(g->numbGroups, 32);
    int32_t w = -1;
    // Slot 32 is bit 32 % 32 = 0 of word 32 / 32 = 1, hence mask 1 again.
    EXPECT_EQ(GEOM_AddGroupName(g, "g32", &w, nullptr), 1u);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(g->numbGroups, 64);
    EXPECT_EQ(g->groupNames.Count(), 64);
    EXPECT_EQ(MEM_NumbBlocks(g->elems), 1);
    EXPECT_EQ(g->Elem(0)->groupBits()[0], 0x80000001u);
    EXPECT_EQ(g->Elem(0)->groupBits()[1], 0u);
    EXPECT_EQ(CornersOf(g, 0), (std::vector<int32_t>{0, 1, 2}));
    GEOM_Free(g);
}

TEST(BGeomGroups, SetOperationsAndMembershipFlags)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{{0, 1, 2}}, {{1, 3, 2}}, {{0, 1, 3}}});
    GEOM_GroupAddElem(g, "arm", 0, nullptr);
    GEOM_GroupAddElem(g, "arm", 1, nullptr);
    GEOM_GroupAddElem(g, "hand", 2, nullptr);
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "arm", 1), 1);
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "arm", 2), 0);
    // Source first, target second: hand becomes {0, 1, 2}, and excluding arm leaves {2}.
    GEOM_GroupIncludeFromGroup(g, "arm", "hand");
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "hand", 0), 1);
    GEOM_GroupExcludeFromGroup(g, "arm", "hand");
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "hand", 0), 0);
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "hand", 2), 1);
    // 8 is stored as a mask, not read as a smoothing group number.
    GEOM_GroupAssignSmoothingBits(g, 8, "arm");
    EXPECT_EQ(g->Elem(0)->smoothing, 8u);
    EXPECT_EQ(g->Elem(2)->smoothing, 0u);

    EXPECT_EQ(GEOM_GroupReverseNormals(g, "nobody"), 0);
    EXPECT_EQ(GEOM_GroupReverseNormals(g, "hand"), 1);
    EXPECT_EQ(CornersOf(g, 2), (std::vector<int32_t>{3, 1, 0}));
    EXPECT_EQ(CornersOf(g, 0), (std::vector<int32_t>{0, 1, 2}));

    // Groups 3 and 40 give "many groups"; none gives "no group"; deleted polygons get neither.
    GEOM_GroupRemoveAll(g, "arm");
    GEOM_GroupRemoveAll(g, "hand");
    // The names take slots 2 to 42, as arm and hand keep 0 and 1 without members. Slot 40 is bit 8
    // of word 1, so counting a polygon's groups must span both words.
    for (int i = 0; i < 41; ++i) {
        int32_t w;
        GEOM_AddGroupName(g, ("s" + std::to_string(i)).c_str(), &w, nullptr);
    }
    GEOM_GroupAddElem(g, "s1", 0, nullptr);   // slot 3
    GEOM_GroupAddElem(g, "s38", 0, nullptr);  // slot 40
    g->Elem(2)->flags |= kElemDeleted;
    GEOM_CheckElemGroups(g);
    EXPECT_EQ(GEOM_FindGroupByName(g, "s1"), 3);
    EXPECT_EQ(GEOM_FindGroupByName(g, "s38"), 40);
    EXPECT_EQ(g->Elem(0)->flags & (kElemNoGroup | kElemManyGroups), kElemManyGroups);
    EXPECT_EQ(g->Elem(1)->flags & (kElemNoGroup | kElemManyGroups), kElemNoGroup);
    EXPECT_EQ(g->Elem(2)->flags & (kElemNoGroup | kElemManyGroups), 0);

    // A purged slot is reused by the next new group.
    GEOM_PurgeUnusedGroups(g);
    // Purging blanks a name without renumbering; a shift would make the polygons' bits point at
    // other groups.
    EXPECT_STREQ(g->GroupName(0), "");
    EXPECT_STREQ(g->GroupName(3), "s1");
    int32_t w = -1;
    EXPECT_EQ(GEOM_AddGroupName(g, "fresh", &w, nullptr), 1u);
    EXPECT_EQ(w, 0);
    GEOM_Free(g);
}

TEST(BGeomGroups, MaterialsAreNamedAssignedAndPurged)
{
    // The last two numbers of a polygon are its group mask and material index.
    GEOM* g =
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                 {{{0, 1, 2}, kElemFace, 1, 1}, {{1, 3, 2}, kElemFace, 2, 2}, {{0, 1, 3}, kElemFace, 2, 1}});
    EXPECT_EQ(g->AddMaterialName("unused"), 0);
    EXPECT_EQ(g->AddMaterialName("skin"), 1);
    EXPECT_EQ(g->AddMaterialName("cloth"), 2);
    EXPECT_EQ(g->AddMaterialName("skin"), 1);
    EXPECT_EQ(g->NumMaterials(), 3);
    // Materials are compacted, unlike group slots: with index 0 gone, skin moves from 1 to 0 and
    // cloth from 2 to 1, and the polygons' indices must follow.
    GEOM_PurgeUnusedMaterials(g);
    ASSERT_EQ(g->NumMaterials(), 2);
    EXPECT_STREQ(g->Material(0)->name.c_str(), "skin");
    EXPECT_STREQ(g->Material(1)->name.c_str(), "cloth");
    EXPECT_EQ(g->Material(2), nullptr);
    EXPECT_EQ(g->Elem(0)->material, 0);
    EXPECT_EQ(g->Elem(1)->material, 1);
    EXPECT_EQ(g->Elem(2)->material, 0);

    GEOM_GroupAddAll(g, "all", nullptr);
    GEOM_GroupAssignMaterial(g, "no such", "all");
    EXPECT_EQ(g->Elem(0)->material, 0);
    GEOM_GroupAssignMaterial(g, "cloth", "all");
    EXPECT_EQ(g->Elem(0)->material, 1);
    // Adding and then removing all polygons leaves a named group without members, so the
    // membership found below comes from the material.
    GEOM_GroupAddAll(g, "clothed", nullptr);
    GEOM_GroupRemoveAll(g, "clothed");
    GEOM_GroupIncludeFromMaterial(g, "cloth", "clothed");
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "clothed", 2), 1);
    EXPECT_EQ(GEOM_MakeDefaultMaterial(g), 2);
    EXPECT_STREQ(g->Material(2)->name.c_str(), "Preview");
    GEOM_Free(g);
}

TEST(BGeomGroups, ExtractingAGroupKeepsOnlyItsVertices)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}},
                       {{{0, 1, 2}, kElemFace, 0}, {{3, 4, 5}, kElemFace, 0}});
    GEOM_GroupAddElem(g, "far", 1, nullptr);
    GEOM_GroupAddElem(g, "near", 0, nullptr);
    EXPECT_EQ(GEOM_GetGroup(g, "missing", 0), nullptr);
    // keep decides whether the part retains group names and bits. Either way vertices 3, 4, 5
    // become 0, 1, 2 and the corners are rewritten to match.
    for (int keep : {0, 1}) {
        GEOM* part = GEOM_GetGroup(g, "far", keep);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->numbElems, 1);
        ASSERT_EQ(part->numbVerts, 3);
        EXPECT_EQ(part->verts[0].x, 5.0f);
        EXPECT_EQ(part->verts[1].x, 6.0f);
        EXPECT_EQ(CornersOf(part, 0), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(part->numbGroups, 32);
        if (keep) {
            EXPECT_STREQ(part->GroupName(0), "far");
            EXPECT_STREQ(part->GroupName(1), "");  // "near" is not used in the part
            EXPECT_EQ(part->Elem(0)->groupBits()[0], 1u);
        } else {
            for (int s = 0; s < 32; ++s)
                EXPECT_STREQ(part->GroupName(s), "") << s;
        }
        // The part is a separate mesh with its own release.
        GEOM_Free(part);
    }
    GEOM_Free(g);
}
