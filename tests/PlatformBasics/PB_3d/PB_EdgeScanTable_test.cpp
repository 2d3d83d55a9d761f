/*
 * Checks the edge-scan member table against the row descriptions it has to cover. The first test
 * expands those rows into keys, demands the same set of keys from the members, and counts the
 * members by pixel class and scanner class. The second pins chosen masks by their place in the
 * sorted table and looks up each member by its own key. Both rely on the members ascending by
 * pixel class, scanner class and mask, which the first test enforces.
 */
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Tuples compare field by field, so the order of the fields here is the sort order the table is
// held to. Swapping two of them would change what the neighbour check accepts.
std::tuple<int, int, uint32_t> Key(const SPB_EdgeScannerRow& r)
{
    return {r.pixelClass, r.scannerClass, r.mask};
}

}  // namespace

TEST(PB_EdgeScanTable, GatheredMembersAreExactlyTheExpandedRows)
{
    const std::vector<SPB_EdgeScanKey> expanded = PB_ExpandEdgeScanRows();
    ASSERT_EQ(expanded.size(), kPB_EdgeScanMemberCount);
    std::set<std::tuple<int, int, uint32_t>> want, have;
    for (const SPB_EdgeScanKey& k : expanded)
        EXPECT_TRUE(want.insert({k.pixelClass, k.scannerClass, k.mask}).second)
            << "duplicate row key " << std::hex << k.mask;
    const SPB_EdgeScannerRow* rows = PB_EdgeScanMembers();
    std::set<PB_ScanProc> procs;
    for (size_t i = 0; i < kPB_EdgeScanMemberCount; ++i) {
        EXPECT_TRUE(have.insert(Key(rows[i])).second) << "duplicate member " << std::hex << rows[i].mask;
        EXPECT_TRUE(procs.insert(rows[i].proc).second) << "every key has its own member";
        if (i > 0) {
            EXPECT_LT(Key(rows[i - 1]), Key(rows[i]));
        }
    }
    EXPECT_EQ(have, want);
    // Per destination depth, per row of the table.
    const int perRow[kPB_EdgeScanRowCount] = {14, 26, 26, 26, 18, 150, 86, 66, 26, 18};
    std::map<std::pair<int, int>, int> counts;
    for (const auto& k : have)
        ++counts[{std::get<0>(k), std::get<1>(k)}];
    int perDepth[2] = {0, 0};
    for (size_t r = 0; r < kPB_EdgeScanRowCount; ++r)
        for (int twin = 0; twin < 2; ++twin) {
            // Adding the twin number to the row's pixel class gives the 32-bit class first and its
            // 16-bit partner next. A group without members reads as 0 from the map and so fails
            // the comparison.
            const auto group =
                std::make_pair(gPB_EdgeScanRows[r].pixelClass + twin, int(gPB_EdgeScanRows[r].scannerClass));
            EXPECT_EQ(counts[group], perRow[r]) << "row " << r << " twin " << twin;
            perDepth[twin] += counts[group];
        }
    EXPECT_EQ(perDepth[0], 456);
    EXPECT_EQ(perDepth[1], 456);
    int byScanner[3] = {0, 0, 0};
    for (const auto& k : have)
        ++byScanner[std::get<1>(k)];
    EXPECT_EQ(byScanner[kPB_ScannerGouraud], 28);
    EXPECT_EQ(byScanner[kPB_ScannerTextureRGB], 192);
    EXPECT_EQ(byScanner[kPB_ScannerTexture], 692);
}

TEST(PB_EdgeScanTable, ExamplesAndLookUp)
{
    auto masksOf = [](uint8_t pixelClass, uint8_t scannerClass) {
        std::vector<uint32_t> masks;
        const SPB_EdgeScannerRow* rows = PB_EdgeScanMembers();
        for (size_t i = 0; i < kPB_EdgeScanMemberCount; ++i)
            if (rows[i].pixelClass == pixelClass && rows[i].scannerClass == scannerClass)
                masks.push_back(rows[i].mask);
        return masks;  // sorted by the table's order
    };
    const std::vector<uint32_t> gouraud16 = masksOf(kPB_Pixel16Texel32Env16, kPB_ScannerGouraud);
    ASSERT_EQ(gouraud16.size(), 14u);
    EXPECT_EQ(gouraud16.front(), 0x4u);
    EXPECT_EQ(gouraud16[1], 0xCu);
    EXPECT_EQ(gouraud16[2], 0x80000083u);
    EXPECT_EQ(gouraud16.back(), 0x800000CFu);
    const std::vector<uint32_t> rgb16 = masksOf(kPB_Pixel16Texel32Env16, kPB_ScannerTextureRGB);
    // The masks are ascending, so the first one with bit 0x8000 is also the smallest such mask.
    const auto perspective = std::find_if(rgb16.begin(), rgb16.end(), [](uint32_t m) { return m & 0x8000; });
    ASSERT_NE(perspective, rgb16.end());
    EXPECT_EQ(*perspective, 0x8001ED81u);
    const std::vector<uint32_t> coverage16 = masksOf(kPB_Pixel16Texel8Env16, kPB_ScannerTexture);
    ASSERT_EQ(coverage16.size(), 18u);
    EXPECT_EQ(coverage16[0], 0x4u);
    EXPECT_EQ(coverage16[1], 0xCu);
    EXPECT_EQ(coverage16[2], 0x80191FA0u);
    EXPECT_EQ(coverage16.back(), 0x80199FECu);
    // Every key finds its own member.
    const SPB_EdgeScannerRow* rows = PB_EdgeScanMembers();
    // The first test shows that no two members share a proc, so an equal proc means that the
    // lookup found this very row.
    for (size_t i = 0; i < kPB_EdgeScanMemberCount; ++i)
        ASSERT_EQ(PB_FindEdgeScanner(SPB_EdgeScanKey{rows[i].pixelClass, rows[i].scannerClass, rows[i].mask}),
                  rows[i].proc);
}
