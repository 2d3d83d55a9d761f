/*
 * Checks a bit array in its two forms: one that owns its bytes and can grow, and one laid over
 * storage the caller describes and keeps.
 */
#include "PlatformBasics/PB_Core/PB_BitArray.h"

#include <gtest/gtest.h>

namespace {

TEST(PB_BitArray, OwnedBitsGrowCleared)
{
    CPB_BitArray bits;
    ASSERT_TRUE(bits.SetSize(10));
    bits.SetBit(9);
    bits.SetBit(10);  // outside: ignored
    EXPECT_TRUE(bits.GetBit(9));
    EXPECT_FALSE(bits.GetBit(10));
    // Bits count from the low end of each byte, so bit 9 is bit 1 of byte 1, or 0x02.
    EXPECT_EQ(bits.GetBytes()[1], 0x02);
    ASSERT_TRUE(bits.SetSize(40));
    EXPECT_TRUE(bits.GetBit(9));
    EXPECT_FALSE(bits.GetBit(39));
    // Shrinking below bit 9 and growing again must bring it back cleared, not with its old value.
    ASSERT_TRUE(bits.SetSize(5));
    ASSERT_TRUE(bits.SetSize(40));
    EXPECT_FALSE(bits.GetBit(9));
    bits.SetAllBits();
    EXPECT_TRUE(bits.GetBit(39));
    bits.ClearAllBits();
    EXPECT_FALSE(bits.GetBit(0));
}

TEST(PB_BitArray, ViewWritesTheDescribedStorageWithoutOwningIt)
{
    uint8_t storage[2] = {0, 0};
    SPB_BitArrayInfo info{2, 2, storage, 16};
    CPB_BitArray view;
    ASSERT_TRUE(view.BuildFromStruct(info));
    EXPECT_TRUE(view.IsFixed());
    view.SetBit(3);
    view.SetBit(15);
    EXPECT_EQ(storage[0], 0x08);
    EXPECT_EQ(storage[1], 0x80);
    // Seventeen bits would need a third byte, which a fixed view cannot get.
    EXPECT_FALSE(view.SetSize(17));
    EXPECT_TRUE(view.SetSize(8));
    SPB_BitArrayInfo out{};
    view.GetStruct(out);
    EXPECT_EQ(out.bits, storage);
    EXPECT_EQ(out.bitCount, 8);
    EXPECT_EQ(out.capacity, 2);
}

TEST(PB_BitArray, BadDescriptionsLeaveItEmpty)
{
    uint8_t storage[1] = {0};
    const SPB_BitArrayInfo bad[] = {
        {-1, 1, storage, 8}, {1, 1, storage, -1}, {1, 1, storage, 9}, {1, 1, nullptr, 8}};
    for (SPB_BitArrayInfo info : bad) {
        CPB_BitArray view;
        // Starting with bits of its own shows that a refused description also drops what the array
        // held before.
        view.SetSize(8);
        EXPECT_FALSE(view.BuildFromStruct(info));
        EXPECT_EQ(view.GetBitCount(), 0u);
        EXPECT_EQ(view.GetBytes(), nullptr);
    }
}

}  // namespace
