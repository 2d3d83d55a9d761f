/*
 * Checks a bit set kept in 32-bit words: single-bit access, growth, whole-word merging and
 * copying. Each test builds its own sets, so none relies on another. CountBits honours the bit
 * length, while Words shows the raw storage, and comparing the two is how bits beyond the length
 * come to light.
 */
#include "Base/BBitArray.h"

#include <gtest/gtest.h>

namespace {

TEST(BBitArray, EmptySets)
{
    for (int n : {0, -3}) {
        BBitArray b(n);
        EXPECT_EQ(b.WordCount(), 0) << n;
        EXPECT_EQ(b.Words(), nullptr) << n;
        EXPECT_FALSE(b.GetBit(0)) << n;
        EXPECT_EQ(b.CountBits(), 0) << n;
        b.SetAllBits();
        EXPECT_EQ(b.CountBits(), 0) << n;
    }
}

TEST(BBitArray, BitsAcrossWords)
{
    BBitArray b(33);
    EXPECT_EQ(b.WordCount(), 2);
    b.SetBit(32);
    EXPECT_EQ(b.Words()[1], 1u);
    b.SetBit(33);
    b.SetBit(-1);
    EXPECT_EQ(b.CountBits(), 1);
    EXPECT_TRUE(b.GetBit(32));
    EXPECT_FALSE(b.GetBit(33));
    b.SetBit(0);
    b.SetBit(31);
    EXPECT_EQ(b.Words()[0], 0x80000001u);
    b.ClearBit(0);
    b.ClearBit(40);
    EXPECT_EQ(b.CountBits(), 2);
    // Bits 31 and 32 are set here, so inverting 33 bits leaves 31. The unused upper bits of word 1
    // flip too or not, but must not be counted.
    b.InvertAllBits();
    EXPECT_EQ(b.CountBits(), 31);
    b.ClearAllBits();
    EXPECT_EQ(b.CountBits(), 0);
}

TEST(BBitArray, SpareBitsShowWhenTheSetGrows)
{
    BBitArray b(10);
    // This fills the whole word, not just its 10 bits, so growing within that word uncovers bits
    // that are already set.
    b.SetAllBits();
    EXPECT_EQ(b.CountBits(), 10);
    EXPECT_TRUE(b.SetSize(20));
    EXPECT_TRUE(b.GetBit(15));
    EXPECT_EQ(b.CountBits(), 20);
    EXPECT_TRUE(b.SetSize(40));  // a new word: copied whole, the new one clear
    EXPECT_EQ(b.CountBits(), 32);
    EXPECT_TRUE(b.SetSize(0));
    EXPECT_EQ(b.Words(), nullptr);
    EXPECT_TRUE(b.SetSize(5));
    EXPECT_EQ(b.CountBits(), 0);
}

TEST(BBitArray, WordOperationsNeedEqualLengths)
{
    // Lengths 8 and 9 both fit in one word, so the refusal must compare bit counts, not word
    // counts.
    BBitArray a(8), b(8), other(9);
    a.SetBit(1);
    a.SetBit(2);
    b.SetBit(2);
    b.SetBit(3);
    struct Case {
        const char* name;
        bool (BBitArray::*op)(const BBitArray&);
        int bits;
    } cases[] = {
        {"IncludeFrom", &BBitArray::IncludeFrom, 3},
        {"ExcludeFrom", &BBitArray::ExcludeFrom, 1},
        {"Xor", &BBitArray::Xor, 2},
    };
    for (const Case& c : cases) {
        BBitArray x(a);
        EXPECT_TRUE((x.*c.op)(b)) << c.name;
        EXPECT_EQ(x.CountBits(), c.bits) << c.name;
        EXPECT_FALSE((x.*c.op)(other)) << c.name;
        EXPECT_EQ(x.CountBits(), c.bits) << c.name;
    }
}

TEST(BBitArray, CopiesOwnTheirWords)
{
    BBitArray a(40);
    a.SetBit(35);
    BBitArray b(3);
    b = a;
    a.ClearBit(35);
    EXPECT_TRUE(b.GetBit(35));
    EXPECT_EQ(b.BitCount(), 40);
    // Self-assignment must not release the words before reading them.
    b = b;
    EXPECT_TRUE(b.GetBit(35));
}

}  // namespace
