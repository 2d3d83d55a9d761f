#include "raytrace/SMP_ImageNode.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFIMipMap.h"
#include "QFImage/QFITextureCache.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_shader_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using qrtest::ExpectColor;

namespace {

enum Input {
    kImageSource,
    kAutoFit,
    kUScale,
    kVScale,
    kUOffset,
    kVOffset,
    kTextureCoords,
    kImageMapped,
    kBackground,
    kGlobalCoordinates,
    kMirrorU,
    kMirrorV,
    kTextureStrength,
    kFiltering,
};

const QR_rgbColor kBack{0.1f, 0.2f, 0.3f};

// An image node as a new one is made, on texture `id`, with a visible background.
struct ImageNode : qrtest::TestTree {
    explicit ImageNode(float id) : TestTree(1)
    {
        const struct {
            int32_t type;
            QR_rgbColor value;
        } inputs[] = {
            {SMP_INPUT_STRING, {id, 0, 0}}, {SMP_INPUT_BOOLEAN, {0, 0, 0}}, {SMP_INPUT_FLOAT, {1, 0, 0}},
            {SMP_INPUT_FLOAT, {1, 0, 0}},   {SMP_INPUT_FLOAT, {0, 0, 0}},   {SMP_INPUT_FLOAT, {0, 0, 0}},
            {SMP_INPUT_MENU, {1, 0, 0}},    {SMP_INPUT_MENU, {4, 0, 0}},    {SMP_INPUT_COLOR, kBack},
            {SMP_INPUT_BOOLEAN, {0, 0, 0}}, {SMP_INPUT_BOOLEAN, {0, 0, 0}}, {SMP_INPUT_BOOLEAN, {0, 0, 0}},
            {SMP_INPUT_FLOAT, {1, 0, 0}},   {SMP_INPUT_MENU, {3, 0, 0}},
        };
        for (const auto& in : inputs) {
            Add(0, in.type, -1, -1, in.value);
        }
    }
    void Set(int input, float value) { inputs[0][static_cast<size_t>(input)].theColor = {value, 0, 0}; }
};

// A float-colour ramp: red = u and green = v at every point, blue 0.25, so a bilinear lookup tells
// where the node sampled.
struct Ramp {
    QR_pixMap map{};
    Ramp(int width, int height)
    {
        map.bounds = QR_Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
        map.flags = QR_PIXMAP_FLOAT_COLOR;
        EXPECT_EQ(QR_pixMap_createPixMap(nullptr, &map, 0), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float texel[3] = {static_cast<float>(x) / static_cast<float>(width - 1),
                                        static_cast<float>(y) / static_cast<float>(height - 1), 0.25f};
                std::memcpy(static_cast<uint8_t*>(map.pixelData) + y * map.rowBytes + x * map.chunkSize,
                            texel, sizeof texel);
            }
        }
    }
    ~Ramp() { QR_pixMap_destroyPixMap(&map); }
    Ramp(const Ramp&) = delete;
    Ramp& operator=(const Ramp&) = delete;
};

// A world whose texture table holds the given maps (null for an empty entry); the table is emptied
// before the world goes.
struct TextureWorld {
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    explicit TextureWorld(std::initializer_list<QR_pixMap*> maps)
    {
        for (QR_pixMap* m : maps) {
            world->texturePixMaps[world->textureCount++] = m;
        }
        world->raytracedNodesOn = true;
        world->rayQueryMode = 1;
        world->rasterBounds = {0, 0, 320, 240};
    }
    ~TextureWorld()
    {
        for (int i = 0; i < world->textureCount; ++i) {
            world->texturePixMaps[i] = nullptr;
        }
        world->textureCount = 0;
    }
    QR_ShadingGlobals& g() { return world->privateGlobals.globals; }
    QR_rgbColor At(ImageNode& node, float s, float t)
    {
        g().s = s;
        g().t = t;
        return SMP_shadernode_image(world.get(), node[0], 0);
    }
};

}  // namespace

TEST(SMP_ImageNode, MissingImagesAndStrength)
{
    Ramp ramp(200, 100);
    TextureWorld w({&ramp.map, nullptr});
    struct Case {
        const char* name;
        float id, strength;
        QR_rgbColor expected;
    };
    const Case cases[] = {
        {"no image", -1, 1, {1, 1, 1}},                    // no image
        {"beyond the table", 2, 1, {1, 1, 1}},             // beyond the table
        {"far beyond the table", 1e30f, 1, {1, 1, 1}},     //
        {"an empty entry", 1, 1, kBack},                   // an empty entry: the background
        {"an empty entry half strength", 1, 0.5f, kBack},  // without the fade
        {"strength 0", 0, 0, {1, 1, 1}},                   // strength 0: white wherever the point falls
        {"image 0.9 is image 0", 0.9f, 1, {0.3f, 0.6f, 0.25f}},
        {"half strength", 0, 0.5f, {0.65f, 0.8f, 0.625f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageNode node(c.id);
        node.Set(kTextureStrength, c.strength);
        ExpectColor(w.At(node, 0.3f, 0.6f), c.expected.r, c.expected.g, c.expected.b, 2e-6f);
    }
}

TEST(SMP_ImageNode, ProjectionsScalesAndEdges)
{
    Ramp ramp(200, 100);
    TextureWorld w({&ramp.map});
    w.g().PRef = {0.2f, -0.7f, 0.5f};
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> settings;
        float s, t;
        float u, v;  // where the ramp is sampled; negative: the background
    };
    const Case cases[] = {
        {"s and t", {}, 0.3f, 0.6f, 0.3f, 0.6f},
        {"the sixth entry",
         {{kTextureCoords, 6}},
         0.3f,
         0.6f,
         0.3f,
         0.6f},  // the sixth entry, 0 and negatives are (s, t)
        {"entry 0", {{kTextureCoords, 0}}, 0.3f, 0.6f, 0.3f, 0.6f},
        {"entry -1", {{kTextureCoords, -1}}, 0.3f, 0.6f, 0.3f, 0.6f},
        {"turned a quarter", {{kTextureCoords, 2}}, 0.3f, 0.6f, 0.4f, 0.7f},  // turned a quarter
        {"Pref x and -y", {{kTextureCoords, 3}}, 0, 0, 0.2f, 0.7f},           // Pref x and -y
        {"Pref x and z", {{kTextureCoords, 4}}, 0, 0, 0.2f, 0.5f},            // x and z
        {"Pref z and -y", {{kTextureCoords, 5}}, 0, 0, 0.5f, 0.7f},           // z and -y
        {"u scale 0", {{kUScale, 0}}, 0.3f, 0.6f, 0.3f, 0.6f},                // below 1e-5: 1
        {"u scale 5e-6", {{kUScale, 5e-6f}}, 0.3f, 0.6f, 0.3f, 0.6f},
        {"u flipped and tiled", {{kUScale, -1}}, 0.3f, 0.6f, 0.7f, 0.6f},  // flipped, then tiled
        {"u scaled and offset", {{kUScale, 0.5f}, {kUOffset, 0.1f}}, 0.3f, 0.6f, 0.4f, 0.6f},
        {"v scaled and offset", {{kVScale, 2}, {kVOffset, 0.2f}}, 0.3f, 0.6f, 0.3f, 0.2f},
        {"tiled past 1", {}, 1.25f, 0.6f, 0.25f, 0.6f},  // tiling
        {"mirrored past 1", {{kMirrorU, 1}}, 1.25f, 0.6f, 0.75f, 0.6f},
        {"tiled below 0", {}, -0.25f, 0.6f, 0.75f, 0.6f},
        {"mirrored below 0", {{kMirrorU, 1}}, -0.25f, 0.6f, 0.75f, 0.6f},
        {"mirrored below -2", {{kMirrorU, 1}}, -2.25f, 0.6f, 0.25f, 0.6f},
        {"mirrored below -1", {{kMirrorU, 1}}, -1.25f, 0.6f, 0.75f, 0.6f},
        {"v mirrored past 1", {{kMirrorV, 1}}, 0.3f, 1.4f, 0.3f, 0.6f},
        {"exactly 1", {}, 1, 1, 1, 1},                         // exactly 1 stays 1
        {"clamped", {{kImageMapped, 3}}, 1.5f, -0.5f, 1, 0},   // clamped: the right edge
        {"outside", {{kImageMapped, 1}}, 1.5f, 0.5f, -1, -1},  // outside: the background
        {"outside below 0", {{kImageMapped, 2}}, 0.5f, -0.01f, -1, -1},
        {"NaN s", {}, std::nanf(""), 0.5f, -1, -1},
        // Fitted to the 320 x 240 frame: 200 x 100 gives scales (4/3, 2/3) and offsets (-1/6, 1/6),
        // whatever the scale inputs say.
        {"fitted, u scale ignored", {{kAutoFit, 1}, {kUScale, 5}}, 0.5f, 0.5f, 0.5f, 0.5f},
        {"fitted, v offset", {{kAutoFit, 1}, {kVOffset, 3}}, 0, 0.2f, 0.125f, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageNode node(0);
        for (const auto& [input, value] : c.settings) {
            node.Set(input, value);
        }
        const QR_rgbColor got = w.At(node, c.s, c.t);
        if (c.u < 0) {
            ExpectColor(got, kBack.r, kBack.g, kBack.b);
        } else {
            ExpectColor(got, c.u, c.v, 0.25f, 2e-5f);
        }
    }
}

TEST(SMP_ImageNode, AutoFitFollowsTheFrameAndImageShapes)
{
    // Four frames against a 200 x 100 image (A = 2): F > A, F > 1 gives (A, 1); F > A, F <= 1 cannot
    // happen with A = 2, so a tall image (A = 0.5) shows it: (A / F, 1 / F); F <= A, F > 1 gives
    // (F, F / A); F <= A, F <= 1 gives (1, 1 / A).
    struct Case {
        const char* name;
        int imageWidth, imageHeight;
        float frameWidth, frameHeight;
        double Us, Vs;
    };
    const Case cases[] = {
        {"wide frame, wider image", 200, 100, 300, 100, 2, 1},
        {"tall image", 50, 100, 80, 100, 0.5 / 0.8, 1 / 0.8},
        {"4:3 frame", 200, 100, 320, 240, 4.0 / 3, 2.0 / 3},
        {"tall frame", 200, 100, 100, 200, 1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ramp ramp(c.imageWidth, c.imageHeight);
        TextureWorld w({&ramp.map});
        w.world->rasterBounds = {0, 0, c.frameWidth, c.frameHeight};
        ImageNode node(0);
        node.Set(kAutoFit, 1);
        node.Set(kImageMapped, 0);  // no edge treatment: the fitted coordinates as they are
        // s = t = 0.5 maps to the middle in every case; s = 0.5 + 0.25 Us to u = 0.75.
        ExpectColor(w.At(node, 0.5f, 0.5f), 0.5f, 0.5f, 0.25f, 2e-5f);
        const QR_rgbColor quarter =
            w.At(node, static_cast<float>(0.5 + 0.25 * c.Us), static_cast<float>(0.5 - 0.25 * c.Vs));
        ExpectColor(quarter, 0.75f, 0.25f, 0.25f, 2e-5f);
    }
}

TEST(SMP_ImageNode, CoverageCompositesOverTheBackgroundInModeTwo)
{
    // Two texels: transparent red and opaque blue; half way the coverage is 0.5.
    QR_pixMap map{};
    map.bounds = QR_Rect{0, 0, 2, 1};
    map.flags = QR_PIXMAP_COLOR;
    ASSERT_EQ(QR_pixMap_createPixMap(nullptr, &map, 0), 0);
    map.sourceGamma = 1;
    const uint32_t texels[2] = {0x00ff0000u, 0xff0000ffu};
    std::memcpy(map.pixelData, texels, sizeof texels);
    TextureWorld w({&map});
    struct Case {
        const char* name;
        float mapped, s;
        QR_rgbColor expected;
    };
    const QR_rgbColor sample{0.5f, 0, 0.5f};
    const Case cases[] = {
        {"half coverage",
         2,
         0.5f,
         {0.5f * sample.r + 0.5f * kBack.r, 0.5f * kBack.g, 0.5f * sample.b + 0.5f * kBack.b}},
        {"full coverage", 2, 1, {0, 0, 1}},            // full coverage: the sample alone
        {"mode 4 ignores coverage", 4, 0.5f, sample},  // other modes ignore the coverage
        {"mode 3 ignores coverage", 3, 0.5f, sample},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageNode node(0);
        node.Set(kImageMapped, c.mapped);
        ExpectColor(w.At(node, c.s, 0), c.expected.r, c.expected.g, c.expected.b, 1e-6f);
    }
    QR_pixMap_destroyPixMap(&map);
}

namespace {

struct HostCall {
    int calls = 0;
    void* handle = nullptr;
    double s = 0, t = 0, ds = 0, dt = 0;
};
thread_local HostCall hostCall;

bool HostSample(void* texture, const double& s, const double& t, const double& ds, const double& dt, float& r,
                float& g, float& b)
{
    ++hostCall.calls;
    hostCall = {hostCall.calls, texture, s, t, ds, dt};
    r = 0.9f;
    g = 0.8f;
    b = 0.7f;
    return true;
}

}  // namespace

TEST(SMP_ImageNode, HostImagesAreSampledByTheHost)
{
    int handle = 0;
    QR_pixMap map{};
    map.bounds = QR_Rect{0, 0, 16, 16};
    map.flags = QR_PIXMAP_HOST;
    map.pixelData = &handle;
    TextureWorld w({&map});
    w.world->host.textureSample = HostSample;
    w.g().du = 0.02;
    w.g().dv = -3;  // the footprint is clamped to 1
    hostCall = {};
    ImageNode node(0);
    node.Set(kImageMapped, 2);  // the host's coverage is 1: nothing is composited
    ExpectColor(w.At(node, 0.3f, 0.6f), 0.9f, 0.8f, 0.7f);
    EXPECT_EQ(hostCall.calls, 1);
    EXPECT_EQ(hostCall.handle, &handle);
    EXPECT_NEAR(hostCall.s, 0.3, 1e-7);
    EXPECT_NEAR(hostCall.t, 0.6, 1e-7);
    EXPECT_DOUBLE_EQ(hostCall.ds, 0.02);
    EXPECT_DOUBLE_EQ(hostCall.dt, 1);
    // Without the host's lookup the record is sampled as an image of no pixels: black, coverage 0.
    w.world->host.textureSample = nullptr;
    ExpectColor(w.At(node, 0.3f, 0.6f), kBack.r, kBack.g, kBack.b);
    EXPECT_EQ(hostCall.calls, 1);
    map.pixelData = nullptr;
}

TEST(SMP_ImageNode, FilterModeFollowsFilteringAndSecondaryShading)
{
    // A 16 x 16 checkerboard of single texels, mip-mapped: the filter modes blur it differently.
    TempFolder folder("smp-image-mip");
    ASSERT_TRUE(folder.Made());
    QFIMemoryBitmap32* bitmap = QFIMemoryBitmap32::Create(16, 16);
    ASSERT_NE(bitmap, nullptr);
    uint8_t* pixels = bitmap->RawData();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
            uint8_t* p = pixels + (y * 16 + x) * 4;
            p[0] = v;
            p[1] = static_cast<uint8_t>(x * 16);
            p[2] = static_cast<uint8_t>(255 - v);
            p[3] = 255;
        }
    }
    QFImage* image = bitmap;
    std::unique_ptr<QFIMipMap> mip(
        QFIMipMap::ConvertFromQFImageChar(&image, (folder / "m.exr").c_str(), false));
    ASSERT_NE(mip, nullptr);
    QR_pixMap map{};
    map.bounds = QR_Rect{0, 0, 16, 16};
    map.flags = QR_PIXMAP_MIPMAP;
    map.pixelData = mip.get();
    TextureWorld w({&map});
    QFITextureCache cache;
    w.world->textureCache = &cache;
    w.g().du = 0.1;
    w.g().dv = 0.05;
    const float s = 0.37f, t = 0.61f;
    // The footprint in texels: 15 x du and 15 x dv.
    auto direct = [&](int mode) {
        QR_rgbColor c{0, 0, 0};
        float alpha = 0;
        QR_pixMap_sampleRegion(&c, &alpha, s, t, 1.5f, 0.75f, 1, 1, 1, 1, &map, QR_point2{1, 1}, mode,
                               &cache);
        return c;
    };
    const QR_rgbColor byMode[4] = {direct(0), direct(1), direct(2), direct(3)};
    ASSERT_GT(std::fabs(byMode[0].r - byMode[2].r) + std::fabs(byMode[1].r - byMode[2].r) +
                  std::fabs(byMode[3].r - byMode[2].r),
              0.01f);
    struct Case {
        const char* name;
        float filtering;
        int32_t prepass;
        bool primary;
        int32_t queryMode;
        int expectedMode;
    };
    const Case cases[] = {
        {"filtering 1", 1, 0, true, 1, 0},  {"filtering 2", 2, 0, true, 1, 1},
        {"filtering 3", 3, 0, true, 1, 2},  {"filtering 7", 7, 0, true, 1, 2},
        {"prepass", 1, 1, true, 1, 3},      {"secondary ray", 1, 0, false, 1, 3},
        {"query mode 2", 2, 0, true, 2, 3}, {"query mode 0", 3, 0, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.world->isPrepass = c.prepass;
        w.world->raytracedNodesOn = c.primary;
        w.world->rayQueryMode = c.queryMode;
        ImageNode node(0);
        node.Set(kFiltering, c.filtering);
        const QR_rgbColor& e = byMode[c.expectedMode];
        ExpectColor(w.At(node, s, t), e.r, e.g, e.b, 1e-6f);
    }
    w.world->textureCache = nullptr;
    map.pixelData = nullptr;
}

TEST(SMP_ImageNode, RegistryBindsTheKind)
{
    EXPECT_EQ(SMP_standardEvaluator("image_map"), &SMP_shadernode_image);
}

// ---- Outside reference: ImageMagick resamples the image and tiles it ----

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

}  // namespace

TEST(SMP_ImageNode, TiledPlaneMatchesImageMagick)
{
    if (!testtools::HaveTool("convert") || !testtools::HaveTool("compare")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    TempFolder dir("smp-image-im");
    ASSERT_TRUE(dir.Made());
    const std::string png = dir / "map.png", raw = dir / "map.rgba";
    // A gradient with text on it; a drawn shape where no font is installed.
    if (testtools::RunTool({"convert", "-size", "64x64", "gradient:red-blue", "-fill", "white", "-pointsize",
                            "30", "-gravity", "center", "-annotate", "0", "Vm", png})
            .status != 0) {
        ASSERT_EQ(
            testtools::RunTool({"convert", "-size", "64x64", "gradient:red-blue", "-fill", "white", "-draw",
                                "circle 30,30 30,10", "-fill", "black", "-draw", "rectangle 6,44 58,50", png})
                .status,
            0);
    }
    ASSERT_EQ(testtools::RunTool({"convert", png, "-depth", "8", "rgba:" + raw}).status, 0);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadFile(raw, rgba));
    ASSERT_EQ(rgba.size(), 64u * 64u * 4u);

    QR_pixMap map{};
    map.bounds = QR_Rect{0, 0, 64, 64};
    map.flags = QR_PIXMAP_COLOR;
    ASSERT_EQ(QR_pixMap_createPixMap(nullptr, &map, 0), 0);
    map.sourceGamma = 1;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = &rgba[static_cast<size_t>((y * 64 + x) * 4)];
            const uint32_t word = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            std::memcpy(static_cast<uint8_t*>(map.pixelData) + y * map.rowBytes + x * 4, &word, 4);
        }
    }
    TextureWorld w({&map});

    // One tile of the reference: texel centres 0 .. 63 span u = 0 .. 1, so an output pixel centre
    // x + 0.5 of the 64-pixel tile reads the image at 63 (x + 0.5) / 64 + 0.5.
    const std::string tile = dir / "tile.png";
    ASSERT_EQ(
        testtools::RunTool({"convert", png, "-filter", "point", "-interpolate", "bilinear", "-virtual-pixel",
                            "edge", "-define", "distort:viewport=64x64+0+0", "-distort", "AffineProjection",
                            "1.015873016,0,0,1.015873016,-0.507936508,-0.507936508", "+repage", tile})
            .status,
        0);
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirrored" : "tiled");
        // The plane over (s, t) in [-2, 2]^2, 64 pixels a tile. Tiles are counted from the integer
        // part toward zero, so with mirroring only the tile over [1, 2) is turned in each direction.
        ImageNode node(0);
        node.Set(kFiltering, 1);
        node.Set(kMirrorU, mirror ? 1 : 0);
        node.Set(kMirrorV, mirror ? 1 : 0);
        std::string ppm = "P6\n256 256\n255\n";
        for (int py = 0; py < 256; ++py) {
            for (int px = 0; px < 256; ++px) {
                const QR_rgbColor c = w.At(node, -2 + (px + 0.5f) / 64, -2 + (py + 0.5f) / 64);
                for (float v : {c.r, c.g, c.b}) {
                    ppm.push_back(static_cast<char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)));
                }
            }
        }
        const std::string ours = dir / (mirror ? "ours-mirror.ppm" : "ours.ppm");
        std::ofstream(ours, std::ios::binary) << ppm;
        const std::string row = dir / "row.png", reference = dir / (mirror ? "ref-mirror.png" : "ref.png");
        std::vector<std::string> rowArgs = {"convert", tile, tile, tile, "(", tile};
        if (mirror) {
            rowArgs.push_back("-flop");
        }
        rowArgs.insert(rowArgs.end(), {")", "+append", row});
        ASSERT_EQ(testtools::RunTool(rowArgs).status, 0);
        std::vector<std::string> planeArgs = {"convert", row, row, row, "(", row};
        if (mirror) {
            planeArgs.push_back("-flip");
        }
        planeArgs.insert(planeArgs.end(), {")", "-append", reference});
        ASSERT_EQ(testtools::RunTool(planeArgs).status, 0);
        const testtools::ToolResult diff =
            testtools::RunTool({"compare", "-metric", "AE", "-fuzz", "1%", ours, reference, "null:"});
        ASSERT_NE(diff.status, -1) << diff.out;
        const long differing = std::strtol(diff.out.c_str(), nullptr, 10);
        EXPECT_LT(differing, 256 * 256 / 200) << diff.out;  // below 0.5 % of the pixels
    }
    QR_pixMap_destroyPixMap(&map);
}
