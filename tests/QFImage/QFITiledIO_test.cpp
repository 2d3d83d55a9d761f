// Tiled render output: tiles written and read back with extra outputs, the factories' refusals,
// gamma on 8-bit images, previews, and exrheader listing what we write.
#include "QFImage/QFITiledIO.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <ImfPreviewImage.h>
#include <ImfRgbaFile.h>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tile edge in pixels. The render is 64 x 40, so tiles divide it evenly across but not down.
constexpr uint32_t kTile = 32;

// A 64 x 40 render of 2 x 2 tiles (the bottom row of tiles is cut), float RGBA tiles whose pixel
// (x, y) of tile (tx, ty) holds red x / 32, green y / 32, blue tx + ty / 2, alpha 0.5.
struct TileImage {
    // The image is built over the vector's storage, with rows of kTile * 16 bytes, four floats a
    // pixel. This works because the vector is declared, and so constructed, before the image.
    TileImage()
        : floats(kTile * kTile * 4),
          image(kTile, kTile, floats.data(), kTile * 16, false, QFImage::eOrderRGBA)
    {}
    void Fill(uint32_t tx, uint32_t ty)
    {
        for (uint32_t y = 0; y < kTile; ++y)
            for (uint32_t x = 0; x < kTile; ++x) {
                float* p = &floats[(y * kTile + x) * 4];
                p[0] = float(x) / 32;
                p[1] = float(y) / 32;
                // Makes each tile's blue unique: 0 and 1 in the top row, 0.5 and 1.5 in the bottom
                // one. A tile read from the wrong place is noticed.
                p[2] = float(tx) + float(ty) / 2;
                p[3] = 0.5f;
            }
    }
    std::vector<float> floats;
    QFIMemoryBitmap128 image;
};

class QFITiledIOTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.Made()); }

    // Writes the 64 x 40 render with the outputs, every tile given the output buffers.
    std::string WriteRender(const std::string& name, std::vector<QFIChannel>* outputs,
                            const std::vector<std::vector<float>>& buffers, bool shortList = false)
    {
        const std::string path = mFolder.File(name);
        // The writer is destroyed when the function returns, so the file is closed before the
        // caller opens it.
        std::unique_ptr<QFITiledWriter> writer(
            QFITiledWriter::CreateWriter("exr", path.c_str(), 64, 40, kTile, kTile, true, 2.2f, outputs));
        // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and
        // cannot be used in a function that returns a string.
        EXPECT_NE(writer, nullptr);
        TileImage tile;
        for (uint32_t ty = 0; ty < 2; ++ty)
            for (uint32_t tx = 0; tx < 2; ++tx) {
                tile.Fill(tx, ty);
                std::vector<void*> pointers;
                for (const std::vector<float>& buffer : buffers)
                    pointers.push_back(const_cast<float*>(buffer.data()));
                // Leaves one buffer fewer than there are outputs, for the test of a list that does
                // not match.
                if (shortList && !pointers.empty())
                    pointers.pop_back();
                writer->WriteTile(tx, ty, tile.image, &pointers);
            }
        return path;
    }

    TempFolder mFolder{"qfimage-test"};
};

}  // namespace

TEST_F(QFITiledIOTest, FactoriesTakeOnlyTheirFormat)
{
    // The format name is matched by case, so EXR is refused where exr is taken.
    EXPECT_EQ(
        QFITiledWriter::CreateWriter("EXR", mFolder.File("a.exr").c_str(), 8, 8, 8, 8, false, 1.0f, nullptr),
        nullptr);
    EXPECT_EQ(QFITiledWriter::CreateWriter(nullptr, mFolder.File("a.exr").c_str(), 8, 8, 8, 8, false, 1.0f,
                                           nullptr),
              nullptr);
    std::unique_ptr<QFITiledWriter> writer(
        QFITiledWriter::CreateWriter("exr", mFolder.File("a.exr").c_str(), 8, 8, 8, 8, false, 1.0f, nullptr));
    EXPECT_NE(writer, nullptr);
    // The writer has to be gone before its file is examined.
    writer.reset();
    EXPECT_TRUE(isOpenExrFile(mFolder.File("a.exr").c_str()));
    // These are the first three bytes of the OpenEXR magic number, one short of the four needed.
    EXPECT_EQ(QFITiledReader::CreateReader(mFolder.Write("short.exr", "v/1").c_str(), nullptr), nullptr);
    EXPECT_EQ(QFITiledReader::CreateReader(mFolder.Write("a.png", "\x89PNG\r\n").c_str(), nullptr), nullptr);
    EXPECT_EQ(QFITiledReader::CreateReader(mFolder.File("missing.exr").c_str(), nullptr), nullptr);
    EXPECT_FALSE(isOpenExrFile(nullptr));
    // The magic number and nothing else: a reader without a file, whose reads fail.
    std::unique_ptr<QFITiledReader> broken(QFITiledReader::CreateReader(
        mFolder.Write("broken.exr", std::string("\x76\x2f\x31\x01", 4)).c_str(), nullptr));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->Width(), 0u);
    EXPECT_EQ(broken->FileName(), nullptr);
    QFIMemoryBitmap32 empty;
    // The reads return a code instead of throwing. These tests see 0 for success, 5 without a
    // file, 7 for an image that is too large and 8 for a tile outside the grid.
    EXPECT_EQ(broken->ReadTile(0, 0, empty, nullptr, nullptr), 5);
}

TEST_F(QFITiledIOTest, TilesAndOutputsComeBack)
{
    // The number selects the layout: 0 is one float a pixel, 1 three floats, 2 one 32-bit unsigned
    // integer and 3 two floats. The 9 matches none of these and is passed over.
    std::vector<QFIChannel> outputs = {{"depth", 0}, {"normal", 1}, {"id", 2}, {"motion", 3}, {"ignored", 9}};
    std::vector<std::vector<float>> buffers(5);
    buffers[0].assign(kTile * kTile, 0.25f);
    buffers[1].resize(kTile * kTile * 3);
    for (size_t i = 0; i < buffers[1].size(); ++i)
        buffers[1][i] = float(i % 3 + 1);  // 1, 2, 3 a pixel
    std::vector<uint32_t> ids(kTile * kTile, 77);
    buffers[2].resize(kTile * kTile);
    // The integers are copied as raw bits into the float buffer, since every output is passed as
    // an untyped pointer. They are later compared as bytes too, not as floats.
    std::memcpy(buffers[2].data(), ids.data(), ids.size() * 4);
    buffers[3].resize(kTile * kTile * 2);
    for (size_t i = 0; i < buffers[3].size(); ++i)
        buffers[3][i] = i % 2 ? -4.0f : 8.0f;
    // The ignored output still needs an entry so that the list is as long as the outputs; one
    // element is enough, as it is not filled with pixels.
    buffers[4].resize(1);
    const std::string path = WriteRender("render.exr", &outputs, buffers);

    std::unique_ptr<QFITiledReader> reader(QFITiledReader::CreateReader(path.c_str(), nullptr));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Width(), 64u);
    EXPECT_EQ(reader->Height(), 40u);
    EXPECT_EQ(reader->TileWidth(), kTile);
    EXPECT_EQ(reader->NumXTiles(), 2u);
    EXPECT_EQ(reader->NumYTiles(), 2u);
    EXPECT_FLOAT_EQ(reader->Gamma(), 2.2f);
    EXPECT_STREQ(reader->FileName(), path.c_str());

    TileImage tile;
    std::vector<std::vector<float>> back(5);
    for (size_t i = 0; i < 4; ++i)
        back[i].assign(buffers[i].size(), -1.0f);
    back[4].resize(1);
    std::vector<void*> pointers;
    for (std::vector<float>& buffer : back)
        pointers.push_back(buffer.data());
    ASSERT_EQ(reader->ReadTile(1, 0, tile.image, &outputs, &pointers), 0);
    for (uint32_t y = 0; y < kTile; y += 7)
        for (uint32_t x = 0; x < kTile; x += 5) {
            const float* p = &tile.floats[(y * kTile + x) * 4];
            // Colours are stored as 16-bit half floats, so the expected value goes through half as
            // well, while the extra float outputs come back at full precision.
            EXPECT_EQ(p[0], float(half(float(x) / 32)));
            EXPECT_EQ(p[1], float(half(float(y) / 32)));
            EXPECT_EQ(p[2], 1.0f);
            EXPECT_EQ(p[3], 0.5f);
        }
    EXPECT_EQ(back[0], buffers[0]);
    // The three channels come back in reverse order, so the 1, 2, 3 written for a pixel is
    // expected as 3, 2, 1.
    for (size_t i = 0; i < back[1].size(); i += 3)  // written blue first, read red first
        ASSERT_EQ((std::vector<float>{back[1][i], back[1][i + 1], back[1][i + 2]}),
                  (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(std::memcmp(back[2].data(), ids.data(), ids.size() * 4), 0);
    EXPECT_EQ(back[3], buffers[3]);

    // The cut bottom tile holds 8 rows of the file; an image one pixel larger is refused untouched.
    ASSERT_EQ(reader->ReadTile(0, 1, tile.image, nullptr, nullptr), 0);
    // The blue of tile (0, 1) is 0 + 1 / 2, which shows that the second row of tiles was read.
    EXPECT_EQ(tile.floats[2], 0.5f);
    std::vector<float> larger(33 * 33 * 4, -1.0f);
    QFIMemoryBitmap128 big(33, 33, larger.data(), 33 * 16, false, QFImage::eOrderRGBA);
    EXPECT_EQ(reader->ReadTile(0, 0, big, nullptr, nullptr), 7);
    EXPECT_EQ(larger, std::vector<float>(larger.size(), -1.0f));
    // The grid is 2 x 2, so tile (5, 5) does not exist.
    EXPECT_EQ(reader->ReadTile(5, 5, tile.image, nullptr, nullptr), 8);

    // An 8-bit tile takes the file's gamma: bytes blue, green, red, alpha, rounded.
    std::vector<uint8_t> bytes(kTile * kTile * 4);
    QFIMemoryBitmap32 eight(kTile, kTile, bytes.data(), kTile * 4, false, QFImage::eOrderBGRA);
    ASSERT_EQ(reader->ReadTile(0, 0, eight, nullptr, nullptr), 0);
    const float red = float(half(16.0f / 32));
    // Red at x 16 is 0.5, and 0.5 to the power 1 / 2.2 is about 0.730, which times 255 rounds to
    // 186. Red is the third byte of the pixel. The next check shows that alpha goes through the
    // same curve.
    EXPECT_EQ(bytes[(3 * kTile + 16) * 4 + 2], uint8_t(std::floor(std::pow(red, 1 / 2.2f) * 255 + 0.5f)));
    EXPECT_EQ(bytes[(3 * kTile + 16) * 4 + 3], uint8_t(std::floor(std::pow(0.5f, 1 / 2.2f) * 255 + 0.5f)));

    // Everything above has already been checked without the tool.
    if (!testtools::HaveTool("exrheader"))
        GTEST_SKIP() << "exrheader is not installed (tools/install-deps installs openexr)";
    const testtools::ToolResult header = testtools::RunTool({"exrheader", path});
    ASSERT_EQ(header.status, 0) << header.out;
    // Each text must appear somewhere in the tool's listing. Colours appear as 16-bit channels and
    // the outputs as 32-bit ones, with a suffix for those of several components, such as motion.X.
    for (const char* expected :
         {"tiles (type tiledesc):\n    single level\n    tile size 32 by 32 pixels",
          "lineOrder (type lineOrder): random y", "korvuGamma (type float): 2.2",
          "    A, 16-bit floating-point", "    B, 16-bit floating-point", "    G, 16-bit floating-point",
          "    R, 16-bit floating-point", "    depth, 32-bit floating-point",
          "    id, 32-bit unsigned integer", "    motion.X, 32-bit floating-point",
          "    normal.B, 32-bit floating-point", "zip, multi-scanline blocks"})
        EXPECT_NE(header.out.find(expected), std::string::npos) << expected << " in " << header.out;
}

TEST_F(QFITiledIOTest, ShortBufferListWritesOnlyRgba)
{
    std::vector<QFIChannel> outputs = {{"depth", 0}, {"id", 2}};
    std::vector<std::vector<float>> buffers = {std::vector<float>(kTile * kTile, 3.0f),
                                               std::vector<float>(kTile * kTile, 0.0f)};
    // Two outputs but only one buffer for each tile: the writer then leaves out both outputs, even
    // the one whose buffer was given.
    const std::string path = WriteRender("short.exr", &outputs, buffers, true);
    std::unique_ptr<QFITiledReader> reader(QFITiledReader::CreateReader(path.c_str(), nullptr));
    ASSERT_NE(reader, nullptr);
    // Filled with -1, so the zeros expected below must have been put there by the read.
    std::vector<float> depth(kTile * kTile, -1.0f);
    std::vector<void*> pointers = {depth.data()};
    TileImage tile;
    // Asks for a single output, so that this time the list and the buffers match.
    std::vector<QFIChannel> asked = {{"depth", 0}};
    ASSERT_EQ(reader->ReadTile(0, 0, tile.image, &asked, &pointers), 0);
    EXPECT_EQ(depth, std::vector<float>(depth.size(), 0.0f)) << "the channel is there, never written";
    EXPECT_EQ(tile.floats[3], 0.5f);
}

TEST_F(QFITiledIOTest, PreviewsAreSixtyFourPixelsWide)
{
    struct Case {
        const char* name;
        int width, height;
        uint32_t previewHeight;
    };
    // The height follows the picture's shape: 64 * 480 / 640 = 48. For 6400 x 10 it would be 0.1,
    // so one row is the least a preview gets.
    const Case cases[] = {{"640x480.exr", 640, 480, 48}, {"6400x10.exr", 6400, 10, 1}};
    for (const Case& c : cases) {
        // A scan-line file whose row y is grey y / height, so the preview shows which row it took.
        std::vector<Imf::Rgba> pixels(size_t(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels[size_t(y) * c.width + x] = Imf::Rgba(float(y) / c.height, 0, 1.0f, 1.0f);
        const std::string source = mFolder.File(std::string("source-") + c.name);
        {
            // The inner scope destroys the output file, which finishes it on disk before
            // MakePreview reads it.
            Imf::RgbaOutputFile file(source.c_str(), c.width, c.height, Imf::WRITE_RGBA);
            // The strides are counted in pixels, not bytes: 1 to the next pixel and the width to
            // the next row.
            file.setFrameBuffer(pixels.data(), 1, size_t(c.width));
            file.writePixels(c.height);
        }
        const std::string destination = mFolder.File(c.name);
        ASSERT_TRUE(QFITiledWriter::MakePreview(source.c_str(), destination.c_str())) << c.name;
        Imf::RgbaInputFile copied(destination.c_str());
        ASSERT_TRUE(copied.header().hasPreviewImage()) << c.name;
        const Imf::PreviewImage& preview = copied.header().previewImage();
        EXPECT_EQ(preview.width(), 64u) << c.name;
        EXPECT_EQ(preview.height(), c.previewHeight) << c.name;
        // Red is the row divided by the height, so 0 means the preview's first row was taken from
        // row 0 of the source.
        EXPECT_EQ(preview.pixel(0, 0).r, 0) << c.name << ": from row 0";
        EXPECT_EQ(preview.pixel(63, 0).b, 255) << c.name;
        EXPECT_EQ(preview.pixel(0, 0).a, 255) << c.name;
    }
    EXPECT_FALSE(
        QFITiledWriter::MakePreview(mFolder.File("missing.exr").c_str(), mFolder.File("out.exr").c_str()));

    // A tiled render with a preview: the reader hands it out to a destination large enough.
    std::vector<QFIChannel> none;
    const std::string render = WriteRender("tiled.exr", &none, {});
    const std::string withPreview = mFolder.File("tiled-preview.exr");
    ASSERT_TRUE(QFITiledWriter::MakePreview(render.c_str(), withPreview.c_str()));
    std::unique_ptr<QFITiledReader> reader(QFITiledReader::CreateReader(withPreview.c_str(), nullptr));
    ASSERT_NE(reader, nullptr);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(reader->GetPreviewDimensions(width, height));
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 40u);
    std::vector<uint8_t> preview(64 * 40 * 4);
    // 39 rows are one too few for the 40-row preview, and a null destination is refused even with
    // the right size.
    EXPECT_FALSE(reader->GetPreview(preview.data(), 64, 39));
    EXPECT_FALSE(reader->GetPreview(nullptr, 64, 40));
    ASSERT_TRUE(reader->GetPreview(preview.data(), 64, 40));
    // 0.5 * 255 = 127.5 rounds up to 128. Preview alpha is linear, unlike the alpha of 8-bit
    // tiles, where the gamma would make it 186.
    EXPECT_EQ(preview[3], 128) << "alpha 0.5";
    TileImage tile;
    EXPECT_EQ(reader->ReadTile(1, 1, tile.image, nullptr, nullptr), 0) << "the pixels were copied";
    std::unique_ptr<QFITiledReader> plain(QFITiledReader::CreateReader(render.c_str(), nullptr));
    // The render that MakePreview read has no preview of its own; only the copy received one.
    EXPECT_FALSE(plain->GetPreviewDimensions(width, height));
    if (testtools::HaveTool("exrheader")) {
        const testtools::ToolResult header = testtools::RunTool({"exrheader", withPreview});
        EXPECT_NE(header.out.find("preview (type preview): 64 by 40 pixels"), std::string::npos)
            << header.out;
    }
}
