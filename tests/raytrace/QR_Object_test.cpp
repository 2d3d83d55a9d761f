/*
 * Checks how the chunked object and attribute arrays grow, shrink, find a record by index and
 * behave when memory runs out. An array holds a table of pointers to chunks of fixed size, and
 * ReAlloc turns a record count into a chunk count, rounding up. Each test creates a world,
 * attaches it to the array before the first allocation, and calls Free at the end. Allocation
 * failures are provoked through a countdown in the platform layer.
 */
#include "raytrace/QR_Object.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using qrtest::NewWorld;
using qrtest::PrintCapture;

constexpr unsigned long kPer = QR_OBJECTS_PER_CHUNK;

TEST(QR_ObjectArray, ResizingCountsWholeChunks)
{
    struct Row {
        unsigned long objects;
        int chunks;
    };
    // The rows run in order on one array, so each resizes what the row before left: from none to
    // one chunk, up to three, then back to one. One record past a full chunk already needs a
    // second.
    const Row rows[] = {{0, 0}, {1, 1}, {kPer, 1}, {kPer + 1, 2}, {3 * kPer, 3}, {kPer - 1, 1}};
    auto world = NewWorld();
    QR_ObjectArray array;
    array.SetWorld(world.get());
    EXPECT_FALSE(array.Valid());
    for (const Row& row : rows) {
        EXPECT_EQ(array.ReAlloc(row.objects), 0) << row.objects;
        EXPECT_EQ(array.chunkCount, row.chunks) << row.objects;
        EXPECT_EQ(array.Valid(), row.chunks > 0) << row.objects;
    }
    array.Free();
    EXPECT_EQ(array.chunkCount, 0);
    EXPECT_FALSE(array.Valid());
}

TEST(QR_ObjectArray, SameChunkCountLeavesTheTable)
{
    auto world = NewWorld();
    QR_ObjectArray array;
    array.SetWorld(world.get());
    // An eighth and a half of a chunk beyond the first both round up to two chunks, so the second
    // call has nothing to allocate or move.
    ASSERT_EQ(array.Alloc(kPer + kPer / 8), 0);
    QR_Object** table = array.chunks;
    QR_Object* second = array.chunks[1];
    EXPECT_EQ(array.ReAlloc(kPer + kPer / 2), 0);
    EXPECT_EQ(array.chunks, table);
    EXPECT_EQ(array.chunks[1], second);
    array.Free();
}

TEST(QR_ObjectArray, ShrinkingKeepsTheFirstChunksRecords)
{
    auto world = NewWorld();
    QR_ObjectArray array;
    array.SetWorld(world.get());
    ASSERT_EQ(array.ReAlloc(3 * kPer), 0);
    QR_Object* first = array.chunks[0];
    // The marked record lies in the first chunk, the only one of three that survives shrinking to
    // 10 records.
    array.At(5)->objectId = 55;
    EXPECT_EQ(array.ReAlloc(10), 0);
    EXPECT_EQ(array.chunkCount, 1);
    EXPECT_EQ(array.chunks[0], first);
    EXPECT_EQ(array.At(5)->objectId, 55);
    array.Free();  // LeakSanitizer checks the two released chunks went
}

// When ReAlloc fails, the old table and chunk count must still be in place, so the caller can go
// on using or freeing the array.
TEST(QR_ObjectArray, FailuresLeaveTheArrayUnchanged)
{
    struct Row {
        const char* name;
        int failingAllocation;  // 1: the chunk table, 2: the first new chunk, 3: the second
        int result;
    };
    const Row rows[] = {{"chunk table", 1, -1}, {"first new chunk", 2, -2}, {"second new chunk", 3, -2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto world = NewWorld();
        PrintCapture print;
        QR_ObjectArray array;
        array.SetWorld(world.get());
        // Starting with one chunk, growth to three needs exactly three allocations: the new table
        // and two chunks. In the last row the first new chunk has already been obtained when the
        // second fails, so it has to be given back.
        ASSERT_EQ(array.ReAlloc(1), 0);
        QR_Object** table = array.chunks;
        QR_platform_failAllocationsAfter(row.failingAllocation);
        EXPECT_EQ(array.ReAlloc(3 * kPer), row.result);
        // Zero switches the countdown off. Left armed, it could strike in a later row or test.
        QR_platform_failAllocationsAfter(0);
        EXPECT_EQ(array.chunkCount, 1);
        EXPECT_EQ(array.chunks, table);
        array.Free();
    }
}

TEST(QR_AttributeArray, ChunksAreZeroedAndFailuresChangeNothing)
{
    auto world = NewWorld();
    PrintCapture print;
    QR_AttributeArray array;
    array.world = world.get();
    ASSERT_EQ(array.ReAlloc(1025), 0);
    EXPECT_EQ(array.chunkCount, 2u);
    // Record 1024 is the first of the second chunk, so a chunk holds 1024 attributes.
    const QR_Attribute* record = array.At(1024);
    EXPECT_EQ(record, &array.chunks[1][0]);
    const auto* bytes = reinterpret_cast<const unsigned char*>(array.chunks[1]);
    // Looking at raw bytes covers every field of every record, including any padding.
    for (size_t i = 0; i < sizeof(QR_Attribute) * QR_ATTRIBUTES_PER_CHUNK; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    // 5000 records need five chunks, three more than are there. Failure 1 hits the table and
    // returns -1, failure 2 hits the first new chunk and returns -2. Both passes start from the
    // same array because a failure changes nothing.
    for (int failing : {1, 2}) {
        QR_Attribute** table = array.chunks;
        QR_platform_failAllocationsAfter(failing);
        EXPECT_EQ(array.ReAlloc(5000), -failing);
        QR_platform_failAllocationsAfter(0);
        EXPECT_EQ(array.chunkCount, 2u);
        EXPECT_EQ(array.chunks, table);
    }
    array.Free();
    EXPECT_FALSE(array.Valid());
}

TEST(QR_ObjectArray, IndexRuleCrossesChunks)
{
    auto world = NewWorld();
    QR_ObjectArray array;
    array.SetWorld(world.get());
    ASSERT_EQ(array.ReAlloc(kPer + 1), 0);
    // An index splits into chunk i / kPer and slot i % kPer, so kPer is slot 0 of chunk 1 and kPer
    // - 1 is the last slot of chunk 0.
    EXPECT_EQ(array.At(kPer), &array.chunks[1][0]);
    EXPECT_EQ(array.At(kPer - 1), &array.chunks[0][kPer - 1]);
    array.Free();
}

}  // namespace
