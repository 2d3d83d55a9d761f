/*
 * Checks RV_Palette filled from a fixed system table, from a generic table and by a median cut of
 * an image's colours. ReferenceLookup and ReferenceAdaptive compute the same results by brute
 * force, and the tests compare them with the palette's arrays element by element. Pictures are
 * built with Fill32 and Set32 and handed to InitializeAdaptive as RV_image records, while Entry
 * and Opaque put colours into arrays that can be compared and sorted. Adaptive results share one
 * layout: black at entry 0, white at entry 1, the boxes from entry 2, then black padding up to
 * 256.
 */
#include "rv_base/rv_palette.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_result.h"
#include "rv_base/rv_vector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// Unpacks a packed entry into red, green, blue, alpha. The array gives the tests equality,
// printable failures and an order for std::sort.
std::array<int, 4> Entry(const RV_palette* p, int i)
{
    const rgb_color c = RV_ColorOps::UnpackColor32(p->entries[i]);
    return {c.r, c.g, c.b, c.a};
}

// Expected colours carry alpha 255, so comparing with Entry also checks that the palette stores
// opaque entries.
std::array<int, 4> Opaque(int r, int g, int b)
{
    return {r, g, b, 255};
}

// Nearest entry to every cell centre by full squared distances; the lowest index wins ties.
std::vector<uint8_t> ReferenceLookup(const RV_palette* p)
{
    // One cell for each combination of five bits of red, green and blue: 32 * 32 * 32 = 32768.
    std::vector<uint8_t> lookup(32768);
    for (int cell = 0; cell < 32768; ++cell) {
        // Red is in the top five bits of the cell number and blue in the lowest. A cell spans
        // eight levels, so its centre is 8 * level + 4: level 31 gives 252.
        const int cr = 8 * (cell >> 10) + 4, cg = 8 * ((cell >> 5) & 31) + 4, cb = 8 * (cell & 31) + 4;
        int best = 0, bestDistance = INT32_MAX;
        // Goes over all 256 entries whatever the palette's count is, so the padding of a short
        // palette takes part and must be readable.
        for (int i = 0; i < 256; ++i) {
            const rgb_color c = RV_ColorOps::UnpackColor32(p->entries[i]);
            const int d = (cr - c.r) * (cr - c.r) + (cg - c.g) * (cg - c.g) + (cb - c.b) * (cb - c.b);
            // Strictly less, so a later entry at the same distance does not replace an earlier
            // one.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        lookup[cell] = static_cast<uint8_t>(best);
    }
    return lookup;
}

void ExpectLookupMatchesReference(const RV_palette* p)
{
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_NE(p->lookup, nullptr);
    const std::vector<uint8_t> reference = ReferenceLookup(p);
    for (int cell = 0; cell < 32768; ++cell)
        ASSERT_EQ(p->lookup[cell], reference[cell]) << "cell " << cell;
}

// A 32-bit image of the given size filled with one pixel (bytes alpha, red, green, blue).
void Fill32(RV_BaseImage& image, int width, int height, std::array<uint8_t, 4> argb)
{
    // ASSERT needs a function returning void, which is why the image comes in by reference instead
    // of being returned.
    ASSERT_EQ(image.Initialize(width, height, 32), RV_OK);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(image.PixelPtr(x, y), argb.data(), 4);
}

void Set32(RV_BaseImage& image, int x, int y, std::array<uint8_t, 4> argb)
{
    // Copies the bytes in memory order, so the result does not depend on the host's byte order.
    // The image must be 32 bits deep and the position inside it; neither is checked here.
    std::memcpy(image.PixelPtr(x, y), argb.data(), 4);
}

// ---- Empty palettes and records ----

TEST(RV_Palette, NewPaletteIsEmpty)
{
    RV_Palette palette;
    EXPECT_FALSE(palette.IsValid());
    EXPECT_EQ(palette.Palette()->count, 0);
    EXPECT_EQ(palette.Palette()->entries, nullptr);
    // With no lookup there is nothing to search, and the answer is index 0 even for white.
    EXPECT_EQ(palette.IndexFromColor(255, 255, 255), 0);
    EXPECT_EQ(palette.PlatformPalette(), nullptr);
    RV_palette record;
    EXPECT_EQ(palette.FillPalette(&record), RV_ERR_NO_PALETTE);
    // The palette is still empty here, so this also shows that a null record is reported ahead of
    // the missing palette.
    EXPECT_EQ(palette.FillPalette(nullptr), RV_ERR_BAD_ARGUMENT);
    // Freeing a palette that was never filled must leave it in the same empty state.
    palette.FreeMe();
    EXPECT_FALSE(palette.IsValid());
}

TEST(RV_Palette, FillPaletteLendsTheArrays)
{
    RV_Palette palette;
    ASSERT_EQ(palette.Initialize(true), RV_OK);
    RV_palette record;
    ASSERT_EQ(palette.FillPalette(&record), RV_OK);
    EXPECT_EQ(record.count, 256);
    // The record gets the palette's own pointers and no copy, so it is usable only while the
    // palette keeps these contents.
    EXPECT_EQ(record.entries, palette.Palette()->entries);
    EXPECT_EQ(record.lookup, palette.Palette()->lookup);
    EXPECT_EQ(static_cast<const RV_palette*>(palette), palette.Palette());
}

// ---- System palette ----

TEST(RV_Palette, SystemPaletteFollowsTheFixedTable)
{
    // The samples below index 215 fit a cube of six levels, 255 down to 0 in steps of 51, with
    // blue changing fastest: index = 36 * r + 6 * g + b, counting levels down from 255. Entry 35
    // is 0 + 30 + 5, so green and blue are at their last level and the colour is pure red. The
    // samples from 215 on are the ends of the red ramp, the starts of the green, blue and grey
    // ones, the last grey and black.
    RV_Palette palette;
    ASSERT_EQ(palette.Initialize(true), RV_OK);
    const RV_palette* p = palette.Palette();
    ASSERT_EQ(p->count, 256);
    struct Case {
        int index;
        std::array<int, 4> colour;
    } cases[] = {
        {0, Opaque(255, 255, 255)}, {1, Opaque(255, 255, 204)},   {6, Opaque(255, 204, 255)},
        {35, Opaque(255, 0, 0)},    {36, Opaque(204, 255, 255)},  {214, Opaque(0, 0, 51)},
        {215, Opaque(238, 0, 0)},   {224, Opaque(17, 0, 0)},      {225, Opaque(0, 238, 0)},
        {235, Opaque(0, 0, 238)},   {245, Opaque(238, 238, 238)}, {254, Opaque(17, 17, 17)},
        {255, Opaque(0, 0, 0)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Entry(p, k.index), k.colour) << "entry " << k.index;

    EXPECT_EQ(p->entries[0], 0xFFFFFFFFu);  // pixel words: alpha in the low byte
    // Entry 35 is pure red, so this word fixes the place of the red byte: directly above alpha,
    // with green and blue in the two high bytes.
    EXPECT_EQ(p->entries[35], 0x0000FFFFu);
    // A repeated colour would shrink the set; the ramps must therefore avoid the levels already in
    // the cube.
    std::set<uint32_t> distinct(p->entries, p->entries + 256);
    EXPECT_EQ(distinct.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Entry(p, i)[3], 255) << i;
}

TEST(RV_Palette, SystemPaletteLookup)
{
    const RV_Palette* system = RV_Palette::SystemPalette();
    ASSERT_NE(system, nullptr);
    // Repeated calls return the same object, not a fresh palette each time.
    EXPECT_EQ(system, RV_Palette::SystemPalette());
    EXPECT_TRUE(system->IsValid());
    EXPECT_EQ(system->IndexFromColor(255, 255, 255), 0);
    // Black's cell has its centre at (4, 4, 4), at squared distance 48 from black and 201 from the
    // dark red (17, 0, 0), so the last entry wins.
    EXPECT_EQ(system->IndexFromColor(0, 0, 0), 255);
    EXPECT_EQ(system->IndexFromColor(255, 0, 0), 35);
    // Level 238 falls in the cell whose red centre is 236, which is closer to 238 than to 255, so
    // entry 215 is chosen over entry 35.
    EXPECT_EQ(system->IndexFromColor(238, 0, 0), 215);
    EXPECT_EQ(system->IndexFromColor(0, 0, 51), 214);
    ExpectLookupMatchesReference(system->Palette());
}

TEST(RV_Palette, SystemPaletteIsOneCompletePaletteForAllThreads)
{
    // Each thread writes only its own element of these vectors, so no lock is needed, and they are
    // read after the joins.
    std::vector<const RV_Palette*> seen(8, nullptr);
    std::vector<int> white(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            seen[t] = RV_Palette::SystemPalette();
            // White is index 0 and black is 255, so the sum is 255. A thread that saw the palette
            // before its lookup was ready would get 0 + 0.
            white[t] = seen[t]->IndexFromColor(255, 255, 255) + seen[t]->IndexFromColor(0, 0, 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(white[t], 255);
    }
}

TEST(RV_Palette, WithoutLookupEveryColourIsIndexZero)
{
    RV_Palette palette;
    ASSERT_EQ(palette.Initialize(false), RV_OK);
    EXPECT_EQ(palette.Palette()->count, 256);
    EXPECT_EQ(palette.Palette()->lookup, nullptr);
    EXPECT_EQ(palette.IndexFromColor(0, 0, 0), 0);
    EXPECT_EQ(palette.IndexFromColor(17, 17, 17), 0);

    ASSERT_EQ(palette.Initialize(true), RV_OK);  // replaces the contents
    EXPECT_EQ(palette.IndexFromColor(0, 0, 0), 255);
    // Finishing again without a lookup drops the one that was there: black goes from 255 back to
    // 0.
    ASSERT_EQ(palette.FinishInitialize(false), RV_OK);
    EXPECT_EQ(palette.IndexFromColor(0, 0, 0), 0);
}

// ---- Generic palette ----

TEST(RV_Palette, GenericPalette)
{
    RV_Palette palette;
    ASSERT_EQ(palette.InitializeGeneric(true), RV_OK);
    const RV_palette* p = palette.Palette();
    ASSERT_EQ(p->count, 256);
    // The grey ramp stops at 8 * 31 = 248, so it does not contain white.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(Entry(p, i), Opaque(8 * i, 8 * i, 8 * i)) << i;
    // Three ramps of ten entries follow the greys: blue from 32, red from 42 and green from 52.
    EXPECT_EQ(Entry(p, 32), Opaque(0, 0, 255));
    EXPECT_EQ(Entry(p, 41), Opaque(0, 0, 30));
    EXPECT_EQ(Entry(p, 42), Opaque(255, 0, 0));
    EXPECT_EQ(Entry(p, 52), Opaque(0, 255, 0));
    EXPECT_EQ(Entry(p, 62), Opaque(255, 255, 255));  // the cube starts at white
    std::set<uint32_t> distinct(p->entries, p->entries + 256);
    EXPECT_EQ(distinct.size(), 256u);
    // White's cell has its centre at 252 on each axis. The squared distance is 3 * 9 = 27 to white
    // and 3 * 16 = 48 to grey 248, so entry 62 wins although the grey has the lower index.
    EXPECT_EQ(palette.IndexFromColor(255, 255, 255), 62);
    ExpectLookupMatchesReference(p);
}

// ---- Adaptive palette ----

TEST(RV_Palette, AdaptiveBoxCount)
{
    RV_BaseImage image;
    Fill32(image, 3, 5, {255, 10, 20, 30});
    // The number of boxes is held between 2 and 254, and the count adds the fixed black and white:
    // -5 gives 2 + 2 = 4, 253 gives 255, and 300 gives 254 + 2 = 256.
    struct Case {
        int colours, count;
    } cases[] = {{-5, 4}, {0, 4}, {1, 4}, {2, 4}, {4, 6}, {253, 255}, {254, 256}, {300, 256}};
    for (const Case& k : cases) {
        RV_Palette palette;
        ASSERT_EQ(palette.InitializeAdaptive(image.Image(), k.colours, false), RV_OK) << k.colours;
        EXPECT_EQ(palette.Palette()->count, k.count) << k.colours;
    }
}

TEST(RV_Palette, AdaptiveOfOneColourKeepsItInTheFirstBox)
{
    RV_BaseImage image;
    Fill32(image, 5, 3, {255, 10, 200, 30});
    RV_Palette palette;
    ASSERT_EQ(palette.InitializeAdaptive(image.Image(), 4, true), RV_OK);
    const RV_palette* p = palette.Palette();
    ASSERT_EQ(p->count, 6);
    // A box of one colour is never split: the other boxes stay empty, and black.
    const std::array<int, 4> expected[] = {Opaque(0, 0, 0), Opaque(255, 255, 255), Opaque(10, 200, 30),
                                           Opaque(0, 0, 0), Opaque(0, 0, 0),       Opaque(0, 0, 0)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Entry(p, i), expected[i]) << i;
    for (int i = 6; i < 256; ++i)
        EXPECT_EQ(p->entries[i], p->entries[0]) << i;  // padding repeats entry 0 uncounted
    EXPECT_EQ(palette.IndexFromColor(10, 200, 30), 2);
    ExpectLookupMatchesReference(p);  // repeated entries: the lowest index wins
}

// Flat pictures keep their colours: each row is a picture of runs of colours (in row order, as
// many pixels of each), quantised into a number of boxes; the box colours that come back, in any
// order, and how many boxes stay empty.
TEST(RV_Palette, AdaptiveKeepsTheDistinctColoursOfAFlatPicture)
{
    using C = std::array<int, 4>;
    // Neighbouring pixels of one colour; the runs are laid from left to right in an image one
    // pixel high.
    struct Run {
        C colour;
        int pixels;
    };
    // The boxes field is the number asked of InitializeAdaptive. It may exceed the number of
    // colours, and the surplus boxes must then come back empty.
    struct Case {
        const char* name;
        std::vector<Run> runs;
        int boxes;
        std::vector<C> colours;
    };
    const C white = Opaque(255, 255, 255), red = Opaque(255, 0, 0), blue = Opaque(0, 0, 255),
            green = Opaque(0, 255, 0);
    std::vector<Run> sixteen;
    std::vector<C> sixteenColours;
    for (int i = 0; i < 16; ++i) {
        // Four reds, two greens and two blues, each level once: no two colours alike.
        const C c = Opaque(i % 4 * 80, i / 4 % 2 * 200 + 20, i / 8 * 150 + 50);
        // Runs of 7 to 22 pixels give each colour a different weight, so equal halves of pixels
        // are not equal halves of colours.
        sixteen.push_back({c, 7 + i});
        sixteenColours.push_back(c);
    }
    const Case cases[] = {
        // White behind three blocks: the dominant white holds the median of every axis.
        {"dominant background",
         {{white, 1200}, {red, 64}, {blue, 64}, {green, 64}},
         4,
         {white, red, blue, green}},
        {"dominant background, more boxes",
         {{white, 1200}, {red, 64}, {blue, 64}, {green, 64}},
         7,
         {white, red, blue, green}},
        // Reds 0, 100 (five times) and 200: the median level 100 ties between the cut below it and the
        // cut above; either keeps 100 whole.
        {"tie at the median",
         {{Opaque(0, 0, 0), 1}, {Opaque(100, 0, 0), 5}, {Opaque(200, 0, 0), 1}},
         3,
         {Opaque(0, 0, 0), Opaque(100, 0, 0), Opaque(200, 0, 0)}},
        {"an even tie",
         {{Opaque(10, 0, 0), 4}, {Opaque(20, 0, 0), 4}},
         2,
         {Opaque(10, 0, 0), Opaque(20, 0, 0)}},
        {"fewer colours than boxes", {{red, 5}, {green, 9}, {blue, 2}}, 8, {red, green, blue}},
        {"sixteen colours in sixteen boxes", sixteen, 16, sixteenColours},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int total = 0;
        for (const Run& run : k.runs)
            total += run.pixels;
        RV_BaseImage image;
        // The width is the sum of the runs, so the loop below overwrites every pixel of this first
        // fill and none of it reaches the palette.
        Fill32(image, total, 1, {255, 0, 0, 0});
        int x = 0;
        for (const Run& run : k.runs)
            for (int i = 0; i < run.pixels; ++i, ++x)
                Set32(image, x, 0,
                      {255, static_cast<uint8_t>(run.colour[0]), static_cast<uint8_t>(run.colour[1]),
                       static_cast<uint8_t>(run.colour[2])});
        RV_Palette palette;
        ASSERT_EQ(palette.InitializeAdaptive(image.Image(), k.boxes, true), RV_OK);
        const RV_palette* p = palette.Palette();
        // The count includes boxes that stayed empty, plus black and white at the front.
        ASSERT_EQ(p->count, k.boxes + 2);
        std::vector<C> got;
        // A split always puts pixels into the next free box, so the used boxes come first and the
        // empty ones form the tail.
        for (int i = 2; i < 2 + static_cast<int>(k.colours.size()); ++i)
            got.push_back(Entry(p, i));
        std::vector<C> want = k.colours;
        // Which box a colour ends up in depends on the order of the cuts, so both lists are sorted
        // before comparing.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        for (int i = 2 + static_cast<int>(k.colours.size()); i < p->count; ++i)
            EXPECT_EQ(Entry(p, i), Opaque(0, 0, 0)) << "the empty box " << i;
        for (const C& c : k.colours) {
            // The colour is compared, not the index: black and white also stand at entries 0 and
            // 1, and the lowest index wins, so a white box is found as entry 1.
            const int index = palette.IndexFromColor(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
                                                     static_cast<uint8_t>(c[2]));
            EXPECT_EQ(Entry(p, index), c) << "the colour maps to itself";
        }
    }
}

TEST(RV_Palette, AdaptiveIgnoresNearlyTransparentPixels)
{
    RV_BaseImage clear;
    // Alpha 12 is the highest value that is ignored; the picture below uses 13, the lowest that
    // counts.
    Fill32(clear, 3, 3, {12, 255, 255, 255});
    RV_Palette palette;
    // A picture without a single counted pixel is no error: all six boxes exist and stay black.
    ASSERT_EQ(palette.InitializeAdaptive(clear.Image(), 6, false), RV_OK);
    ASSERT_EQ(palette.Palette()->count, 8);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(Entry(palette.Palette(), i), Opaque(0, 0, 0)) << i;

    RV_BaseImage mixed;  // one counted pixel among uncounted white ones
    Fill32(mixed, 3, 1, {12, 200, 200, 200});
    Set32(mixed, 1, 0, {13, 0, 100, 0});
    ASSERT_EQ(palette.InitializeAdaptive(mixed.Image(), 2, false), RV_OK);
    // The pixel had alpha 13, yet its entry is opaque: alpha decides only whether a pixel counts.
    EXPECT_EQ(Entry(palette.Palette(), 2), Opaque(0, 100, 0));
    EXPECT_EQ(Entry(palette.Palette(), 3), Opaque(0, 0, 0));
}

TEST(RV_Palette, AdaptiveSplitsAtTheMedianAndRoundsTheMeans)
{
    // Reds 0, 1, 200: the median of red is 1 (the running count 2 first exceeds 3 / 2), so 1 and 200
    // move on and average 100.5, which rounds to 101.
    RV_BaseImage image;
    Fill32(image, 3, 1, {255, 0, 0, 0});
    Set32(image, 1, 0, {255, 1, 0, 0});
    Set32(image, 2, 0, {255, 200, 0, 0});
    RV_Palette palette;
    ASSERT_EQ(palette.InitializeAdaptive(image.Image(), 2, false), RV_OK);
    // Pixels below the cut stay in the box that was split and the others go to the new one, so the
    // lower half is entry 2 and the upper half entry 3.
    EXPECT_EQ(Entry(palette.Palette(), 2), Opaque(0, 0, 0));
    EXPECT_EQ(Entry(palette.Palette(), 3), Opaque(101, 0, 0));

    // Two red columns and three blue ones: red and blue extents tie, so blue is split; its median is
    // its top level, so the cut goes there and the blues move.
    RV_BaseImage columns;
    Fill32(columns, 5, 3, {255, 0, 0, 255});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            Set32(columns, x, y, {255, 255, 0, 0});
    ASSERT_EQ(palette.InitializeAdaptive(columns.Image(), 2, true), RV_OK);
    EXPECT_EQ(Entry(palette.Palette(), 2), Opaque(255, 0, 0));
    EXPECT_EQ(Entry(palette.Palette(), 3), Opaque(0, 0, 255));
    // A colour not in the picture goes to the nearest entry: its cell centre (252, 12, 4) is at
    // squared distance 169 from red, far closer than black, white or blue.
    EXPECT_EQ(palette.IndexFromColor(250, 10, 0), 2);
}

TEST(RV_Palette, AdaptiveReadsEachDepth)
{
    // The 16-bit and 15-bit pixels are little-endian words, and their levels are widened by
    // shifting without filling the low bits: five bits of 31 give 31 * 8 = 248, and six bits of 63
    // give 63 * 4 = 252. The 8-bit pixel is an index into the system palette, where 35 is red.
    struct Case {
        const char* name;
        int depth;
        std::vector<uint8_t> pixel;  // bytes of one pixel in memory
        std::array<int, 4> colour;
    } cases[] = {
        {"32-bit", 32, {255, 10, 20, 30}, Opaque(10, 20, 30)},
        {"24-bit", 24, {30, 20, 10}, Opaque(10, 20, 30)},  // bytes blue, green, red
        {"16-bit 5-6-5", 16, {0x00, 0xF8}, Opaque(248, 0, 0)},
        {"16-bit green", 16, {0xE0, 0x07}, Opaque(0, 252, 0)},
        {"15-bit 1-5-5-5", 15, {0x00, 0x7C}, Opaque(248, 0, 0)},
        {"15-bit blue", 15, {0x1F, 0x00}, Opaque(0, 0, 248)},
        {"8-bit system index", 8, {35}, Opaque(255, 0, 0)},
    };
    for (const Case& k : cases) {
        RV_BaseImage image;
        ASSERT_EQ(image.Initialize(3, 5, k.depth), RV_OK) << k.name;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                std::memcpy(image.PixelPtr(x, y), k.pixel.data(), k.pixel.size());
        RV_Palette palette;
        ASSERT_EQ(palette.InitializeAdaptive(image.Image(), 2, false), RV_OK) << k.name;
        // A picture of one colour is never split, so the first box's mean is exactly the converted
        // pixel.
        EXPECT_EQ(Entry(palette.Palette(), 2), k.colour) << k.name;
    }
}

TEST(RV_Palette, AdaptiveOfASubImageReadsOnlyItsPixels)
{
    RV_BaseImage image;
    Fill32(image, 7, 5, {255, 0, 0, 255});
    for (int y = 1; y < 3; ++y)
        for (int x = 2; x < 5; ++x)
            Set32(image, x, y, {255, 0, 255, 0});
    RV_image part;
    // The rectangle names its last column and row, not a size: columns 2 to 4 and rows 1 to 2,
    // exactly the green block. One column or row more would bring blue into entry 3.
    ASSERT_EQ(image.FillImage(&part, RV_Rect(2, 1, 4, 2)), RV_OK);
    RV_Palette palette;
    ASSERT_EQ(palette.InitializeAdaptive(&part, 2, false), RV_OK);
    EXPECT_EQ(Entry(palette.Palette(), 2), Opaque(0, 255, 0));
    EXPECT_EQ(Entry(palette.Palette(), 3), Opaque(0, 0, 0));
}

TEST(RV_Palette, AdaptiveRejectsBadImagesAndLeavesNoPalette)
{
    RV_BaseImage image;
    Fill32(image, 3, 3, {255, 1, 2, 3});
    // The copies below are changed one field at a time and still point at the pixels of image,
    // which must outlive them.
    RV_image badDepth = *image.Image();
    badDepth.depth = 12;
    RV_image noPixels = *image.Image();
    noPixels.pixels = nullptr;
    RV_image negative = *image.Image();
    negative.width = -3;
    struct Case {
        const char* name;
        const RV_image* image;
        int result;
    } cases[] = {
        {"null", nullptr, RV_ERR_BAD_ARGUMENT},
        {"depth 12", &badDepth, RV_ERR_BAD_ARGUMENT},
        {"no pixels", &noPixels, RV_ERR_NO_PIXELS},
        {"negative width", &negative, RV_ERR_BAD_ARGUMENT},
    };
    for (const Case& k : cases) {
        RV_Palette palette;
        // Starts from a filled palette, so that the failed call has something to clear.
        ASSERT_EQ(palette.Initialize(false), RV_OK);
        EXPECT_EQ(palette.InitializeAdaptive(k.image, 8, true), k.result) << k.name;
        EXPECT_FALSE(palette.IsValid()) << k.name;  // the old contents are gone too
        EXPECT_EQ(palette.Palette()->entries, nullptr) << k.name;
    }
}

// The median cut as a plain list algorithm: lists of record pointers with removed ones nulled,
// bounding boxes recomputed for every box at every split, every cut level tried.
std::vector<uint32_t> ReferenceAdaptive(const RV_image& image, int colours)
{
    // The same limits as the box count of InitializeAdaptive: 0 gives 2 and 300 gives 254.
    const int n = colours <= 1 ? 2 : (colours < 254 ? colours : 254);
    std::vector<rgb_color> storage;
    // The boxes hold pointers into storage, so it must not reallocate while it fills. One record
    // per pixel is the most it can get.
    storage.reserve(static_cast<size_t>(image.width) * image.height);
    std::vector<std::vector<const rgb_color*>> boxes(n);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Rows are stepped by rowBytes and pixels by four bytes, so this reference handles
            // only 32-bit images.
            const uint8_t* p = image.pixels + y * image.rowBytes + 4 * x;
            if (p[0] >= 13) {
                storage.push_back(rgb_color{p[1], p[2], p[3], 255});
                boxes[0].push_back(&storage.back());
            }
        }
    auto component = [](const rgb_color* c, int axis) { return axis == 0 ? c->r : axis == 1 ? c->g : c->b; };
    for (int i = 1; i < n; ++i) {
        // Only a box whose records differ is split.
        // The spread of each axis from the records' own lowest and highest levels; of equal spreads
        // the axis MaxAxis names, else the first.
        int largest = 0, split = -1, axis = 0;
        for (int j = 0; j < i; ++j) {
            // The start values lie outside 0 to 255, so hi stays at -1 for a box without records
            // and the test below can skip it.
            int lo[3] = {256, 256, 256}, hi[3] = {-1, -1, -1};
            RV_BBox box;
            for (const rgb_color* c : boxes[j])
                if (c) {
                    box.AccumulatePoint(RV_Vector3(c->r, c->g, c->b));
                    for (int a = 0; a < 3; ++a) {
                        lo[a] = std::min(lo[a], static_cast<int>(component(c, a)));
                        hi[a] = std::max(hi[a], static_cast<int>(component(c, a)));
                    }
                }
            if (hi[0] < 0)
                continue;
            const int named = box.MaxAxis();
            int along = named;
            // Strictly greater, so the axis from MaxAxis stays when another is merely as wide.
            for (int a = 0; a < 3; ++a)
                if (hi[a] - lo[a] > hi[along] - lo[along])
                    along = a;
            // With largest starting at 0, a box of a single colour is never chosen, and among
            // equally wide boxes the first one is.
            if (hi[along] - lo[along] > largest) {
                largest = hi[along] - lo[along];
                split = j;
                axis = along;
            }
        }
        // Each remaining box holds one colour or nothing, so the boxes not yet reached stay empty.
        if (split < 0)
            break;
        int records = 0;
        for (const rgb_color* c : boxes[split])
            records += c != nullptr;
        // The cut that leaves records on both sides and the count below it nearest half; the lowest
        // such cut on a tie.
        int cut = -1, best = 1 << 30;
        for (int v = 1; v < 256; ++v) {
            int below = 0;
            for (const rgb_color* c : boxes[split])
                below += c && component(c, axis) < v;
            if (below == 0 || below == records)
                continue;
            // Twice the count below minus the total measures the distance from half without a
            // division. For reds 0, 1 and 200, cut 1 gives |2 - 3| = 1 and cuts 2 to 200 give |4 -
            // 3| = 1, so cut 1 stays and the records 1 and 200 move.
            if (std::abs(2 * below - records) < best) {
                best = std::abs(2 * below - records);
                cut = v;
            }
        }
        // Moved records are nulled in place, so the list keeps its length and each later pass must
        // test for null.
        for (size_t k = boxes[split].size(); k-- > 0;) {
            const rgb_color* c = boxes[split][k];
            if (c && component(c, axis) >= cut) {
                boxes[i].push_back(c);
                boxes[split][k] = nullptr;
            }
        }
    }
    // Starting with black fills entry 0, the boxes that stay empty and the padding in one step.
    std::vector<uint32_t> entries(256, RV_ColorOps::PackColor32(RV_ColorOps::Black));
    entries[1] = RV_ColorOps::PackColor32(RV_ColorOps::White);
    for (int k = 0; k < n; ++k) {
        // The levels are whole numbers, and float sums of them are exact up to 16777216, so the
        // order of adding cannot change the mean of a small picture.
        float sum[3] = {0, 0, 0};
        int records = 0;
        for (size_t m = boxes[k].size(); m-- > 0;)
            if (const rgb_color* c = boxes[k][m]) {
                sum[0] += c->r;
                sum[1] += c->g;
                sum[2] += c->b;
                ++records;
            }
        // Skipping an empty box avoids a division by zero and leaves its entry black.
        if (records)
            entries[2 + k] = RV_ColorOps::PackColor32(rgb_color{RVi_ColorByte(sum[0] / records),
                                                                RVi_ColorByte(sum[1] / records),
                                                                RVi_ColorByte(sum[2] / records), 255});
    }
    return entries;
}

TEST(RV_Palette, AdaptiveMatchesThePlainListAlgorithm)
{
    const unsigned seed = 20240611;
    // The standard fixes the sequence of mt19937, so a seed gives the same picture on every
    // platform.
    std::mt19937 random(seed);
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(31, 17, 32), RV_OK);
    // Clustered colours with some transparent pixels, so boxes split unevenly and some stay empty.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x) {
            const unsigned cluster = random() % 5;
            // About one pixel in seven gets an alpha of 0 to 12, which is below the limit of 13,
            // and must not be counted.
            const uint8_t alpha = random() % 7 == 0 ? static_cast<uint8_t>(random() % 13) : 255;
            // Expressions in a braced list are evaluated from left to right, so the calls to
            // random() keep a fixed order; as plain function arguments they would not.
            Set32(image, x, y,
                  {alpha, static_cast<uint8_t>(cluster * 50 + random() % 20),
                   static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(cluster * 40 + random() % 60)});
        }
    // Runs from the fewest boxes to the most; all 256 entries are compared, so the padding is
    // checked too.
    for (int colours : {2, 3, 16, 100, 254}) {
        RV_Palette palette;
        ASSERT_EQ(palette.InitializeAdaptive(image.Image(), colours, false), RV_OK);
        const std::vector<uint32_t> expected = ReferenceAdaptive(*image.Image(), colours);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(palette.Palette()->entries[i], expected[i])
                << "seed " << seed << ", colours " << colours << ", entry " << i;
    }
}

}  // namespace
