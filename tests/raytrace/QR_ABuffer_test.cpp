/*
 * Checks the per-cell fragment lists of the A-buffer: that each stays sorted by depth whatever
 * order fragments come in, and that memory limits and failed allocations leave the buffer usable
 * or empty. Most tests go through a small fixture that sizes a buffer, adds fragments tagged with
 * an index, and walks a cell's linked list to read those indices back. The expected order comes
 * from a stable sort of the same input or is written out by hand. Tests that force an allocation
 * to fail set a global counter in the platform layer and put it back to 0 straight afterwards, so
 * that later allocations succeed.
 */
#include "raytrace/QR_ABuffer.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using qrtest::NewWorld;
using qrtest::PrintCapture;

// A buffer of w x h cells owned by a world of its own.
struct TestBuffer {
    std::unique_ptr<QR_World> world = NewWorld();
    aBuffer buffer{};

    TestBuffer(float w, float h)
    {
        buffer.owner = world.get();
        // The rectangle starts at a negative corner, so width and height must come from its
        // extent: w = 108 spans -6 to 102. Cells are still addressed from 0.
        buffer.bucketRect = {-6, -6, w - 6, h - 6};
        EXPECT_EQ(aB_initABuffer(&buffer), 0);
    }
    // The destructor body runs before the members are destroyed, so the owning world is still
    // alive while the buffer is released.
    ~TestBuffer() { aB_disposeABuffer(&buffer); }

    int Add(int x, int y, float z, int index)
    {
        aB_pixel fragment{};
        fragment.z = z;
        fragment.index = index;
        // The fragment is a local that ends with this call, so the list must hold a record of its
        // own. If this pointer were carried over, the walk in Indices would run into the fixture
        // itself.
        fragment.next = reinterpret_cast<aB_pixel*>(this);  // ignored on input
        return aB_addPixel(x, y, &buffer, &fragment);
    }

    std::vector<int> Indices(int x, int y) const
    {
        std::vector<int> out;
        for (const aB_pixel* p = buffer.cells[y * buffer.width + x]; p != nullptr; p = p->next) {
            out.push_back(p->index);
        }
        return out;
    }
};

TEST(QR_ABuffer, SizesFromTheRectangle)
{
    TestBuffer test(108, 50);
    EXPECT_EQ(test.buffer.width, 108);
    EXPECT_EQ(test.buffer.height, 50);
    EXPECT_NE(test.buffer.results, nullptr);
    EXPECT_EQ(test.buffer.currentBlock, test.buffer.firstBlock);
    for (int i = 0; i < 108 * 50; ++i) {
        ASSERT_EQ(test.buffer.cells[i], nullptr);
    }
    // A rectangle of zero width has no cells and is refused with 2, the same code as a null
    // buffer.
    aBuffer empty{};
    empty.bucketRect = {0, 0, 0, 10};
    EXPECT_EQ(aB_initABuffer(&empty), 2);
    EXPECT_EQ(aB_initABuffer(nullptr), 2);
}

TEST(QR_ABuffer, FragmentsSortFrontToBackStably)
{
    constexpr unsigned kSeed = 157;
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> depth(0, 20);  // few depths: many ties
    TestBuffer test(7, 5);
    std::vector<std::pair<float, int>> expected;
    // 500 fragments over 21 depths put at least 24 on one depth, so an unstable insertion would
    // show. The index doubles as the arrival number.
    for (int i = 0; i < 500; ++i) {
        float z = static_cast<float>(depth(random));
        ASSERT_EQ(test.Add(3, 2, z, i), 0);
        expected.emplace_back(z, i);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> order;
    for (const auto& [z, index] : expected) {
        order.push_back(index);
    }
    EXPECT_EQ(test.Indices(3, 2), order) << "seed " << kSeed;
    // The mirrored cell must be empty: in a buffer 7 wide, (3, 2) is cell 17 and (2, 3) is cell
    // 23, so swapped coordinates would be caught here.
    EXPECT_TRUE(test.Indices(2, 3).empty());
}

// Fragments arriving in several orders into interleaved cells, lists from 1 fragment to well past
// what the depth index holds, with and without the index, and again after the buffer was emptied;
// the reference is a stable sort of what went in.
TEST(QR_ABuffer, ListsStaySortedInEveryArrivalOrder)
{
    enum Order { kAscending, kDescending, kRandom, kFewDepths, kZigzag };
    struct Case {
        Order order;
        int perCell;
    };
    const Case cases[] = {{kAscending, 40}, {kDescending, 40}, {kRandom, 1},
                          {kRandom, 15},    {kRandom, 16},     {kRandom, 31},
                          {kRandom, 200},   {kFewDepths, 120}, {kZigzag, 90}};
    constexpr unsigned kSeed = 35109;
    constexpr int kCells = 6;
    for (bool withIndex : {true, false}) {
        TestBuffer test(3, 2);
        if (!withIndex) {  // the fourth allocation of the sizing is the index
            aB_disposeABuffer(&test.buffer);
            test.buffer.bucketRect = {0, 0, 3, 2};
            // The fourth allocation fails, yet sizing must still return 0: the lists work without
            // the index. The constructor has already sized this buffer, hence the disposal first.
            QR_platform_failAllocationsAfter(4);
            ASSERT_EQ(aB_initABuffer(&test.buffer), 0);
            QR_platform_failAllocationsAfter(0);
            ASSERT_EQ(test.buffer.depthIndex, nullptr);
        } else {
            ASSERT_NE(test.buffer.depthIndex, nullptr);
        }
        // Seeded once per buffer, so the runs with and without the index get the same depths,
        // while successive cases draw different ones.
        std::mt19937 random(kSeed);
        for (const Case& c : cases) {
            std::vector<std::vector<std::pair<float, int>>> expected(kCells);
            // Serials run across all the cells: fragment i of cell c gets 6i + c, so the third
            // fragment (i = 2) of cell 3 is 15. A fragment landing in the wrong cell is therefore
            // noticed too.
            int serial = 0;
            for (int i = 0; i < c.perCell; ++i) {
                for (int cell = 0; cell < kCells; ++cell) {
                    float z = 0;
                    switch (c.order) {
                        case kAscending:
                            z = static_cast<float>(i);
                            break;
                        case kDescending:
                            z = static_cast<float>(c.perCell - i);
                            break;
                        case kRandom:
                            z = std::uniform_real_distribution<float>(0, 1)(random);
                            break;
                        case kFewDepths:
                            z = static_cast<float>(random() % 4);
                            break;
                        case kZigzag:
                            // Gives 0, -1, 2, -3, 4 and so on, so arrivals go by turns to the back
                            // and the front of the list.
                            z = static_cast<float>(i % 2 == 0 ? i : -i);
                            break;
                    }
                    ASSERT_EQ(test.Add(cell % 3, cell / 3, z, serial), 0);
                    expected[cell].emplace_back(z, serial++);
                }
            }
            for (int cell = 0; cell < kCells; ++cell) {
                std::stable_sort(expected[cell].begin(), expected[cell].end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                std::vector<int> order;
                for (const auto& [z, serialOf] : expected[cell]) {
                    order.push_back(serialOf);
                }
                ASSERT_EQ(test.Indices(cell % 3, cell / 3), order)
                    << "order " << c.order << ", " << c.perCell << " a cell, index " << withIndex << ", seed "
                    << kSeed;
            }
            // Emptied but not resized: the next case fills the same buffer, so anything left over
            // from this one would show in its lists.
            aB_disposeABufferPixels(&test.buffer);
        }
    }
}

TEST(QR_ABuffer, EqualDepthsKeepTheirOrder)
{
    TestBuffer test(4, 4);
    test.Add(1, 1, 2.0f, 10);
    test.Add(1, 1, 2.0f, 11);
    test.Add(1, 1, 1.0f, 12);
    test.Add(1, 1, 2.0f, 13);
    EXPECT_EQ(test.Indices(1, 1), (std::vector<int>{12, 10, 11, 13}));
}

// Fragments of different objects at one depth, as coincident surfaces or pieces meeting at a
// seam give, come in whatever order the render threads hand the objects over: every arrival order
// gives the one list, by the objects' ids and then lineages, with a fragment of no object first
// and one object's fragments in the order they came.
TEST(QR_ABuffer, EqualDepthsGoByTheirObjectsInEveryArrivalOrder)
{
    QR_Object sleeve{}, arm{}, armPiece{};
    sleeve.objectId = 7;
    arm.objectId = 3;
    armPiece.objectId = 3;
    arm.lineage = 0x100;
    // Both arms have id 3, so the lineage decides. It must be compared as a full unsigned 64-bit
    // number: read as signed, or cut to its low 32 bits, this one would sort before 0x100.
    armPiece.lineage = 0xff00000000000000ull;
    struct Fragment {
        QR_Object* object;
        int index;
    };
    const Fragment fragments[] = {{&sleeve, 1}, {&arm, 2}, {&armPiece, 3}, {nullptr, 4}, {&sleeve, 5}};
    // Positions in the fragment array, starting in ascending order because next_permutation stops
    // after the last arrangement; from here it visits all 120.
    std::vector<int> order = {0, 1, 2, 3, 4};
    do {
        TestBuffer test(4, 4);
        test.Add(1, 1, 1.0f, 0);  // nearer, and one farther: the ties sit between them
        test.Add(1, 1, 3.0f, 9);
        for (int k : order) {
            aB_pixel fragment{};
            fragment.z = 2.0f;
            fragment.object = fragments[k].object;
            fragment.index = fragments[k].index;
            ASSERT_EQ(aB_addPixel(1, 1, &test.buffer, &fragment), 0);
        }
        // Positions 0 and 4 are the sleeve's two fragments, indices 1 and 5. They alone share an
        // object, so only their arrival order may change the expected list.
        const bool sleeveInOrder =
            std::find(order.begin(), order.end(), 0) < std::find(order.begin(), order.end(), 4);
        const std::vector<int> expected =
            sleeveInOrder ? std::vector<int>{0, 4, 2, 3, 1, 5, 9} : std::vector<int>{0, 4, 2, 3, 5, 1, 9};
        ASSERT_EQ(test.Indices(1, 1), expected);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(QR_ABuffer, OutsideCellsAreIgnored)
{
    TestBuffer test(6, 3);
    // Column 6 of row 0 would compute to cell 6, which is really (0, 1), so x has to be checked
    // before the cell number is formed.
    const std::pair<int, int> outside[] = {{-1, 0}, {6, 0}, {0, -1}, {0, 3}, {100000, 100000}};
    for (auto [x, y] : outside) {
        EXPECT_EQ(test.Add(x, y, 1.0f, 1), 0);
    }
    aB_pixel fragment{};
    EXPECT_EQ(aB_indexAddPixel(-1, &test.buffer, &fragment), 0);
    EXPECT_EQ(aB_indexAddPixel(18, &test.buffer, &fragment), 0);
    // Ignored fragments must not use up a record either. With 6 x 3 cells the last valid number is
    // 17, which takes the first one.
    EXPECT_EQ(test.buffer.blockUsed, 0);
    EXPECT_EQ(aB_indexAddPixel(17, &test.buffer, &fragment), 0);
    EXPECT_EQ(test.buffer.blockUsed, 1);
}

// One fragment per cell, so the lists stay short.
constexpr int kSide = 257;

TEST(QR_ABuffer, ABlockFullContinuesInASecondAndEmptyingKeepsTheFirst)
{
    TestBuffer test(kSide, kSide);
    for (int i = 0; i < QR_ABUFFER_BLOCK_RECORDS + 1; ++i) {
        ASSERT_EQ(test.Add(i % kSide, i / kSide, 1.0f, i), 0);
    }
    ASSERT_NE(test.buffer.firstBlock->next, nullptr);
    EXPECT_EQ(test.buffer.currentBlock, test.buffer.firstBlock->next);
    EXPECT_EQ(test.buffer.blockUsed, 1);
    int last = QR_ABUFFER_BLOCK_RECORDS;
    EXPECT_EQ(test.Indices(last % kSide, last / kSide), std::vector<int>{last});

    aB_block* first = test.buffer.firstBlock;
    EXPECT_EQ(aB_disposeABufferPixels(&test.buffer), 0);
    EXPECT_EQ(test.buffer.firstBlock, first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(test.buffer.currentBlock, first);
    EXPECT_EQ(test.buffer.blockUsed, 0);
    EXPECT_TRUE(test.Indices(0, 0).empty());
    EXPECT_TRUE(test.Indices(last % kSide, last / kSide).empty());
    EXPECT_EQ(test.Add(1, 0, 1.0f, 9), 0);
    EXPECT_EQ(test.Indices(1, 0), std::vector<int>{9});
}

TEST(QR_ABuffer, AFailedBlockAddsNothing)
{
    TestBuffer test(kSide, kSide);
    for (int i = 0; i < QR_ABUFFER_BLOCK_RECORDS; ++i) {
        ASSERT_EQ(test.Add(i % kSide, i / kSide, 1.0f, i), 0);
    }
    // The block is exactly full, so the next add needs a new one and that allocation fails.
    QR_platform_failAllocationsAfter(1);
    EXPECT_EQ(test.Add(0, 0, 0.5f, -1), 2);
    QR_platform_failAllocationsAfter(0);
    EXPECT_EQ(test.Indices(0, 0), std::vector<int>{0});
    EXPECT_EQ(test.Indices(100, 100), std::vector<int>{100 * kSide + 100});
    // The same add succeeds once memory is available, so the failure must leave the buffer able to
    // ask for a block again. Index -1 never appears, and -2 goes in front because 0.5 is nearer
    // than 1.
    EXPECT_EQ(test.Add(0, 0, 0.5f, -2), 0);
    EXPECT_EQ(test.Indices(0, 0), (std::vector<int>{-2, 0}));
}

TEST(QR_ABuffer, SizingFailureFreesWhatWasMade)
{
    // Each of the first three allocations is essential; the fourth, the depth index, is not.
    for (int failing : {1, 2, 3}) {
        auto world = NewWorld();
        PrintCapture print;
        aBuffer buffer{};
        buffer.owner = world.get();
        buffer.bucketRect = {0, 0, 10, 10};
        QR_platform_failAllocationsAfter(failing);
        EXPECT_EQ(aB_initABuffer(&buffer), 2) << failing;
        QR_platform_failAllocationsAfter(0);
        EXPECT_EQ(buffer.cells, nullptr);
        EXPECT_EQ(buffer.results, nullptr);
        EXPECT_EQ(buffer.firstBlock, nullptr);
        // Adding to a buffer that failed to size is a no-op returning 0, and it must return before
        // reading the fragment, which is null here.
        EXPECT_EQ(aB_addPixel(0, 0, &buffer, nullptr), 0);
    }
}

}  // namespace
