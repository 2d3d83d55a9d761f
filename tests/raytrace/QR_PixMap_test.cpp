/*
 * Exercises pixmap creation, destruction and the world's texture table, judging each call by its
 * return code and the fields it leaves behind. The first tests keep their pixmaps on the stack and
 * destroy them by hand. The texture tests share a fixture that pairs a temporary folder with a new
 * world: a small file is written, loaded by name, and then looked up by the slot index the load
 * gave. Names, pixmap pointers and the count in the world must agree after every load, release and
 * flush.
 */
#include "raytrace/QR_PixMap.h"

#include "raytrace/QR_World.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A pixmap of `flags` and size, made by the code under test.
QR_pixMap Made(uint32_t flags, float width, float height, unsigned char extra = 0)
{
    // The pixmap starts zeroed and is returned by value, pixel pointers included, so the caller
    // must destroy it once. The check is an EXPECT because gtest's ASSERT macros need a function
    // returning void.
    QR_pixMap map{};
    map.bounds = QR_Rect{0, 0, width, height};
    map.flags = flags;
    EXPECT_EQ(QR_pixMap_createPixMap(nullptr, &map, extra), 0);
    return map;
}

TEST(QR_PixMap, CreationLaysOutEachKindAndFillsMidGrey)
{
    // The chunk is the byte size of a whole pixel and can't be taken as count times size: float
    // colour gives 3 * 4 = 12, but float colour with depth has 5 components of size 1 in a chunk
    // of 8. The mipmap flag wins over colour and leaves both layout and storage empty.
    struct {
        uint32_t flags;
        int count, size, chunk;
        bool storage;
    } const cases[] = {
        {QR_PIXMAP_COLOR, 4, 1, 4, true},
        {QR_PIXMAP_DEPTH, 4, 1, 4, true},
        {QR_PIXMAP_COLOR | QR_PIXMAP_FLOAT_COLOR, 3, 4, 12, true},
        {QR_PIXMAP_FLOAT_COLOR | QR_PIXMAP_COLOR_DEPTH, 5, 1, 8, true},
        {QR_PIXMAP_MIPMAP | QR_PIXMAP_COLOR, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        QR_pixMap map = Made(c.flags, 3, 2);
        EXPECT_EQ(map.compCount, c.count) << c.flags;
        EXPECT_EQ(map.compSize, c.size) << c.flags;
        EXPECT_EQ(map.chunkSize, c.chunk) << c.flags;
        EXPECT_EQ(map.pixelData != nullptr, c.storage) << c.flags;
        EXPECT_FLOAT_EQ(map.sourceGamma, 1.0f);
        QR_pixMap_destroyPixMap(&map);
    }
    // Two pixels of 4 bytes make a row of 8, and two rows make the 16 bytes compared below. The
    // last argument asks for the extra plane, whose entry 3 belongs to the fourth and last pixel.
    QR_pixMap grey = Made(QR_PIXMAP_COLOR, 2, 2, 1);
    EXPECT_EQ(grey.rowBytes, 8);
    const std::vector<uint8_t> bytes(static_cast<uint8_t*>(grey.pixelData),
                                     static_cast<uint8_t*>(grey.pixelData) + 16);
    EXPECT_EQ(bytes, std::vector<uint8_t>(16, 128));
    ASSERT_NE(grey.extraPlane, nullptr);
    EXPECT_EQ(static_cast<uint32_t*>(grey.extraPlane)[3], 0u);
    QR_pixMap_destroyPixMap(&grey);
    // Destroying clears the caller's struct but does not free it, so its fields can still be read
    // here.
    EXPECT_EQ(grey.pixelData, nullptr);
    EXPECT_EQ(grey.extraPlane, nullptr);
    EXPECT_EQ(grey.rowBytes, 0);
    EXPECT_EQ(grey.flags, QR_PIXMAP_COLOR);  // flags stay
    EXPECT_EQ(QR_pixMap_createPixMap(nullptr, nullptr, 0), 0);
    EXPECT_EQ(QR_pixMap_destroyPixMap(nullptr), 0);

    // Sizes no block can have are refused, not attempted.
    QR_pixMap huge{};
    // Each side fits a float, whose limit is about 3.4e38, but their product does not.
    huge.bounds = QR_Rect{0, 0, 3e38f, 3e38f};
    huge.flags = QR_PIXMAP_COLOR;
    EXPECT_EQ(QR_pixMap_createPixMap(nullptr, &huge, 0), 2);

    // Inverted bounds make no storage: their negative width times negative height once asked for
    // tens of gigabytes.
    const QR_Rect inverted[] = {{0, 0, -10, -1e9f}, {0, 0, -3, 2}, {0, 0, 3, -2}, {5, 5, 2, 1}};
    for (const QR_Rect& bounds : inverted) {
        SCOPED_TRACE(bounds.xmax);
        QR_pixMap map{};
        map.bounds = bounds;
        map.flags = QR_PIXMAP_COLOR;
        // Success here does not promise pixels, so callers have to look at pixelData as well.
        EXPECT_EQ(QR_pixMap_createPixMap(nullptr, &map, 1), 0);
        EXPECT_EQ(map.pixelData, nullptr);
        EXPECT_EQ(map.extraPlane, nullptr);
        QR_pixMap_destroyPixMap(&map);
    }
}

// The callback receives the pixel pointer and nothing else, so a global carries the result back to
// the test, which resets it first.
void* gReleased = nullptr;
void Release(void* pixels)
{
    gReleased = pixels;
}

TEST(QR_PixMap, AHostPixmapIsReleasedThroughItsCallback)
{
    // This buffer lives on the stack, so destroying the pixmap must hand it to the callback and
    // never free it. The layout is filled in by hand since no creation call runs: 2 pixels of 4
    // bytes give rowBytes 8.
    uint8_t host[16];
    QR_pixMap map{};
    map.bounds = QR_Rect{0, 0, 2, 2};
    map.flags = QR_PIXMAP_HOST;
    map.compCount = 4, map.compSize = 1, map.chunkSize = 4, map.rowBytes = 8;
    map.pixelData = host;
    map.releaseCallback = &Release;
    gReleased = nullptr;
    EXPECT_EQ(QR_pixMap_destroyPixMap(&map), 0);
    EXPECT_EQ(gReleased, host);
    EXPECT_EQ(map.pixelData, nullptr);
    EXPECT_EQ(map.chunkSize, 0);
    EXPECT_FLOAT_EQ(map.bounds.xmax, 0);
}

class QR_Textures : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A locked world keeps its table on a flush, so the lock is lifted before the textures are
        // released, whatever state a test left.
        world->settingsLocked = false;
        QR_pixMap_releaseTextures(world.get());
    }
    // A one-texel colour file at `relative` inside the folder.
    std::string WriteTexture(const std::string& relative)
    {
        QR_pixMap map = Made(QR_PIXMAP_COLOR, 1, 1);
        // Made sets only bounds and flags on a zeroed pixmap, so the matrices to be written are
        // supplied here.
        std::memcpy(map.worldToLocal, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
        std::memcpy(map.localToParam, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
        const std::string path = folder.Path() + "/" + relative;
        FILE* file = std::fopen(path.c_str(), "wb");
        QR_pixMap_write(&map, file);
        // Closing flushes the data, so a load right after this call sees the whole file.
        std::fclose(file);
        QR_pixMap_destroyPixMap(&map);
        return path;
    }
    std::string In(const std::string& name) const { return folder.Path() + "/" + name; }

    TempFolder folder;
    std::unique_ptr<QR_World> world = qrtest::NewWorld();
};

TEST_F(QR_Textures, ATextureIsFoundByItsNameItsTtxFormOrItsFrameNumber)
{
    WriteTexture("wood.ttx");
    WriteTexture("stone");
    WriteTexture("sky.00012");
    // No load gives -7, so a changed value shows that the index was written.
    int index = -7;
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("wood").c_str(), &index), 0);
    EXPECT_EQ(index, 0);
    // The table stores the path that was found, not the one asked for.
    EXPECT_STREQ(world->textureNames[0], In("wood.ttx").c_str());
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("stone").c_str(), &index), 0);
    EXPECT_EQ(index, 1);
    // Frame number 12 is tried padded to five digits, which matches sky.00012.
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("sky.12").c_str(), &index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_STREQ(world->textureNames[2], In("sky.00012").c_str());
    QR_pixMap* sky = QR_pixMap_getTexturePixMap(world.get(), 2);
    ASSERT_NE(sky, nullptr);
    EXPECT_NE(sky->pixelData, nullptr);
    EXPECT_EQ(world->textureCount, 3);
    EXPECT_EQ(QR_pixMap_getTexturePixMap(world.get(), -1), nullptr);
    EXPECT_EQ(QR_pixMap_getTexturePixMap(world.get(), world->textureCount), nullptr);

    // A cleared slot is the first taken by the next load, from the top.
    QR_pixMap* wood = world->texturePixMaps[0];
    // Clearing a slot by hand takes three steps: destroy drops the pixels, free drops the struct,
    // and the null pointer marks the slot as open. The count stays 3, since it covers slots and
    // not live pixmaps.
    QR_pixMap_destroyPixMap(wood);
    std::free(wood);
    world->texturePixMaps[0] = nullptr;
    WriteTexture("bark.ttx");
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("bark").c_str(), &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(world->textureCount, 3);
}

TEST_F(QR_Textures, AMissingTextureIsEnteredWithoutPixels)
{
    int index = -7;
    // The name has a dot, so the load succeeds with an empty pixmap even though no file exists.
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("sky.10000").c_str(), &index), 0);
    EXPECT_EQ(index, 0);
    QR_pixMap* empty = QR_pixMap_getTexturePixMap(world.get(), 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->pixelData, nullptr);
    EXPECT_EQ(empty->flags, 0u);
    // Asked again: the same slot and the same pixmap.
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("sky.10000").c_str(), &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(QR_pixMap_getTexturePixMap(world.get(), 0), empty);
    EXPECT_EQ(world->textureCount, 1);
    // Without a dot there is no frame number to try.
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("wood").c_str(), &index), 1);
    EXPECT_EQ(world->textureCount, 1);

    // An unreadable file: -1, nothing entered.
    const std::string junk = In("junk.ttx");
    FILE* file = std::fopen(junk.c_str(), "wb");
    std::fputs("not a raster image\n", file);
    std::fclose(file);
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("junk").c_str(), &index), -1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(world->textureCount, 1);
}

// A slot may hold a pixmap that is not the world's (the figure bridge enters its texture maps'
// own): a file of that name gone missing later leaves the pixmap and its pixels alone, and a
// released slot gets an empty pixmap again.
TEST_F(QR_Textures, AMissingFileAskedAgainLeavesTheSlotsPixmapAlone)
{
    const std::string path = WriteTexture("wood.ttx");
    int index = -7;
    // The path is asked for by its full name each time, so the later loads match the stored entry
    // even after the file is gone.
    ASSERT_EQ(QR_pixMap_readTexture(world.get(), path.c_str(), &index), 0);
    ASSERT_EQ(index, 0);
    QR_pixMap* owned = world->texturePixMaps[0];
    ASSERT_NE(owned->pixelData, nullptr);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), path.c_str(), &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(world->texturePixMaps[0], owned);
    EXPECT_NE(owned->pixelData, nullptr);
    EXPECT_EQ(world->textureCount, 1);

    // With the slot's pixmap released, the same name gets a fresh empty one in place of the old
    // pixels.
    QR_pixMap_releaseTexture(world.get(), 0);
    EXPECT_EQ(QR_pixMap_readTexture(world.get(), path.c_str(), &index), 0);
    EXPECT_EQ(index, 0);
    ASSERT_NE(world->texturePixMaps[0], nullptr);
    EXPECT_EQ(world->texturePixMaps[0]->pixelData, nullptr);
}

TEST_F(QR_Textures, TheTableHoldsAThousandAndTwentyFourAndFlushesUnlessLocked)
{
    int index = 0;
    // Every name has a dot, so each missing file is still entered, and every name differs, since a
    // repeated one would reuse its slot and the table would never fill.
    for (int i = 0; i < QR_MAX_TEXTURES; ++i)
        ASSERT_EQ(QR_pixMap_readTexture(world.get(), In("missing." + std::to_string(i)).c_str(), &index), 0);
    EXPECT_EQ(world->textureCount, QR_MAX_TEXTURES);
    {
        qrtest::PrintCapture printed;
        // This name has a dot too, so the refusal comes from the full table and not from a missing
        // frame number.
        EXPECT_EQ(QR_pixMap_readTexture(world.get(), In("one.more").c_str(), &index), 1);
        EXPECT_EQ(index, -1);
        EXPECT_NE(printed.text().find("ERROR: Too many textures"), std::string::npos);
    }
    world->settingsLocked = true;
    // A locked flush also returns 0, so only the unchanged count shows that it did nothing.
    EXPECT_EQ(QR_pixMap_flushTextures(world.get()), 0);
    EXPECT_EQ(world->textureCount, QR_MAX_TEXTURES);
    world->settingsLocked = false;
    // The flush nulls the slots, so the pointers are copied first or the pixmaps could no longer
    // be freed.
    std::vector<QR_pixMap*> kept(world->texturePixMaps, world->texturePixMaps + QR_MAX_TEXTURES);
    EXPECT_EQ(QR_pixMap_flushTextures(world.get()), 0);
    EXPECT_EQ(world->textureCount, 0);
    EXPECT_EQ(world->texturePixMaps[5], nullptr);
    // Freeing the structs is enough, as their files were missing and they hold no pixels.
    for (QR_pixMap* map : kept)
        std::free(map);  // flushing releases nothing: the frame's teardown would
}

}  // namespace
