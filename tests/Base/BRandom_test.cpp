/*
 * Checks BRandom against known MT19937 outputs, which pin down the raw sequence, the reduction by
 * modulo and the scaling to a float. Pairs of generators with equal seeds must stay in step. The
 * seed can come from the caller, the clock or a default.
 */
#include "Base/BRandom.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// The first outputs of the 1998 MT19937 reference (sgenrand(4357), genrand).
const uint32_t kFirstOutputs[] = {3510405877u, 4290933890u, 2191955339u, 564929546u, 152112058u};

TEST(BRandom, UnseededGeneratorUsesSeed4357)
{
    BRandom r;
    // Seeding waits for the first draw: the seed reads 1 before it and 4357 afterwards.
    EXPECT_EQ(r.GetRandomSeed(), 1u);
    EXPECT_EQ(r.Random(0xFFFFFFFFu), kFirstOutputs[0] % 0xFFFFFFFFu);
    EXPECT_EQ(r.GetRandomSeed(), 4357u);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(r.Random(0xFFFFFFFFu), kFirstOutputs[i]) << i;
}

TEST(BRandom, ModuloAndZero)
{
    BRandom a, b;
    EXPECT_EQ(a.Random(0u), 0u);  // draws nothing
    EXPECT_EQ(a.Random(1000u), kFirstOutputs[0] % 1000u);
    EXPECT_EQ(b.Random(7u), kFirstOutputs[0] % 7u);
}

TEST(BRandom, SameSeedSameSequence)
{
    BRandom a, b;
    a.SetRandomSeed(20240);
    b.SetRandomSeed(20240);
    // 2000 draws pass through the 624-word state of MT19937 several times, so its refill is
    // compared too.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(a.Random(1u << 31), b.Random(1u << 31)) << i;
    a.SetRandomSeed(20240);
    BRandom c;
    c.SetRandomSeed(20240);
    EXPECT_EQ(a.Random(100000u), c.Random(100000u));
    EXPECT_EQ(a.GetRandomSeed(), 20240u);
    BRandom seeded;
    seeded.SetRandomSeed(4357);
    EXPECT_EQ(seeded.Random(0xFFFFFFFFu), kFirstOutputs[0]);
}

TEST(BRandom, UnitValuesStayInRange)
{
    BRandom r;
    r.SetRandomSeed(99);
    for (int i = 0; i < 10000; ++i) {
        float v = r.Random();
        ASSERT_GE(v, 0.0f);
        // The bound includes 1 because a value just below it can round up to 1.0f when narrowed to
        // float.
        ASSERT_LE(v, 1.0f);
    }
    BRandom first;
    // (3510405877 + 0.5) / 2^32 is about 0.8173.
    EXPECT_FLOAT_EQ(first.Random(), static_cast<float>((kFirstOutputs[0] + 0.5) / 4294967296.0));
    EXPECT_FLOAT_EQ(first.Random(), static_cast<float>((kFirstOutputs[1] + 0.5) / 4294967296.0));
}

TEST(BRandom, RandomizeSeedsFromTheClock)
{
    // The seed is the clock's second: read before and after, it is one of the two.
    BRandom r;
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    r.Randomize();
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(r.GetRandomSeed(), before);
    EXPECT_LE(r.GetRandomSeed(), after);
    BRandom seeded;
    seeded.SetRandomSeed(r.GetRandomSeed());
    EXPECT_FLOAT_EQ(r.Random(), seeded.Random());
}

}  // namespace
