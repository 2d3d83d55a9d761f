/*
 * Checks how CPB_CacheBuffer sizes its work arrays, keeps or trims their storage, and hands them
 * to another buffer. Alloc sets the counts, and Compress cuts the capacities down to them. For a
 * handover NewCache makes an empty buffer, CopyCache gives it the same pointers, and Release makes
 * the source forget them, after which Free on the receiver frees the arrays.
 */
#include "PlatformBasics/PB_3d/PB_CacheBuffer.h"

#include <gtest/gtest.h>

TEST(PB_CacheBuffer, AllocSizesTheWorkArrays)
{
    const struct {
        // The first number sizes mX1 and mX2, the third mY1, and the larger of the first two sizes
        // mX3, mY2 and mZ: 3, 8, 5 gives 3, 5 and 8.
        unsigned v, n, t;
        int x, m, y1;
    } cases[] = {{10, 4, 0, 10, 10, 0}, {3, 8, 5, 3, 8, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        CPB_CacheBuffer b;
        ASSERT_TRUE(b.Alloc(c.v, c.n, c.t));
        EXPECT_EQ(b.mX1->Count(), c.x);
        EXPECT_EQ(b.mX2->Count(), c.x);
        EXPECT_EQ(b.mX3->Count(), c.m);
        EXPECT_EQ(b.mY2->Count(), c.m);
        EXPECT_EQ(b.mZ->Count(), c.m);
        // A size of 0 still makes an array, with count 0, while mX4 stays null.
        EXPECT_EQ(b.mY1->Count(), c.y1);
        EXPECT_EQ(b.mX4, nullptr);
        for (int i = 0; i < c.m; ++i)
            EXPECT_EQ((*b.mZ)[i], 0.0f);  // new elements are zero
    }
}

TEST(PB_CacheBuffer, SmallerAllocKeepsStorageCompressTrims)
{
    CPB_CacheBuffer b;
    ASSERT_TRUE(b.Alloc(100, 100, 100));
    CPB_Point3d* storage = b.mX1->Data();
    ASSERT_TRUE(b.Alloc(10, 10, 10));
    EXPECT_EQ(b.mX1->Count(), 10);
    EXPECT_EQ(b.mX1->Capacity(), 100);
    EXPECT_EQ(b.mX1->Data(), storage);
    ASSERT_TRUE(b.Compress());
    EXPECT_EQ(b.mX1->Capacity(), 10);
    EXPECT_EQ(b.mZ->Capacity(), 10);
    EXPECT_EQ(b.mY1->Capacity(), 10);

    CPB_CacheBuffer never;
    EXPECT_FALSE(never.Compress());
}

TEST(PB_CacheBuffer, HandOverFreesOnce)
{
    // Run under AddressSanitizer in CI: a double free or a leak fails there.
    CPB_CacheBuffer* source = new CPB_CacheBuffer();
    ASSERT_TRUE(source->Alloc(8, 8, 8));
    CPB_Point3d vertices[2]{};
    source->mVertices = vertices;
    source->mVertexCount = 2;
    source->mVertexStride = 3;
    CPB_CacheBuffer* copy = source->NewCache();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mX1, nullptr);
    EXPECT_FALSE(copy->mTextureValid);
    copy->CopyCache(source);
    EXPECT_EQ(copy->mX1, source->mX1);
    EXPECT_EQ(copy->mVertices, vertices);
    EXPECT_EQ(copy->mVertexStride, 3);
    // This has to come before the delete, so that the source no longer holds arrays the copy still
    // uses.
    source->Release();
    EXPECT_EQ(source->mX1, nullptr);
    EXPECT_EQ(source->mVertices, nullptr);
    EXPECT_EQ(source->mVertexCount, 0u);
    EXPECT_EQ(source->mVertexStride, 3);  // everything else stays
    delete source;
    ASSERT_NE(copy->mX1, nullptr);
    EXPECT_EQ(copy->mX1->Count(), 8);
    copy->Free();
    EXPECT_EQ(copy->mX1, nullptr);
    delete copy;
}
