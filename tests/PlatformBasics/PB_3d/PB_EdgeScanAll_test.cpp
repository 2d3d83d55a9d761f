// Every member of the variant table against the span reference on random spans.
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_RandomSpans.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

class PB_EdgeScanAll : public testing::TestWithParam<size_t> {};

// The shifts and multiply tables are set up before the member runs. The seed adds the row index to
// a fixed base, so each member gets its own spans and can be rerun alone with the same ones.
TEST_P(PB_EdgeScanAll, MemberMatchesTheReference)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    const SPB_EdgeScannerRow& row = PB_EdgeScanMembers()[GetParam()];
    const uint32_t seed = 0x912u * 7919u + static_cast<uint32_t>(GetParam());
    std::mt19937 gen(seed);
    std::string where;
    EXPECT_TRUE(PB_RandomMemberSpansMatch(row, gen, 2, &where))
        << "seed " << seed << std::hex << " class " << int(row.pixelClass) << " scanner "
        << int(row.scannerClass) << " mask " << row.mask << ": " << where;
}

// GoogleTest requires unique names without characters such as spaces or dashes. Class, scanner
// class and mask together form the name, so class 4, scanner 1 and mask 0x414D01 would read
// c4_s1_m00414D01.
INSTANTIATE_TEST_SUITE_P(Table, PB_EdgeScanAll, testing::Range<size_t>(0, kPB_EdgeScanMemberCount),
                         [](const testing::TestParamInfo<size_t>& info) {
                             const SPB_EdgeScannerRow& r = PB_EdgeScanMembers()[info.param];
                             char name[48];
                             std::snprintf(name, sizeof name, "c%d_s%d_m%08X", r.pixelClass, r.scannerClass,
                                           r.mask);
                             return std::string(name);
                         });

}  // namespace
