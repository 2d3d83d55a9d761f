/*
 * Tests the Gouraud scanner in three stages: the colour planes and tables it sets up, the span
 * procedure it selects, and the pixels it draws. The set-up tests call ScanPlane and then read the
 * fixed-point reference, step and gradient members left in the scanner. The pixel tests draw
 * first, copy the scanner, point the copy at a second fixture and let PB_RefEdgePolygon draw there
 * from the same state. That copy has to be taken after ScanPlane, because the reference works from
 * the planes of the polygon just drawn. The last test has ImageMagick compare the two images as an
 * independent reader.
 */
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"

#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// 2 to the 25th, the fixed-point value of colour 1.0. One of 256 colour levels is then 1 << 17, so
// 0.25 is level 64, or 8388608.
constexpr double kFix25 = 33554432.0;

// Records the triangles the fan hands to the float-colour ScanPlane.
class FanRecorder : public CPB_ScannerGouraud {
public:
    std::vector<std::vector<unsigned>> triangles, colourTriangles;
    // Replaces drawing with recording, so the fan can run on points that form no real triangle. A
    // null colour list is stored as an empty vector, which keeps both lists the same length.
    void ScanPlane(CPB_Point3d*, CPB_Point3d*, const unsigned int* indices, const unsigned int* colorIndices,
                   unsigned int n) override
    {
        triangles.push_back(std::vector<unsigned>(indices, indices + n));
        colourTriangles.push_back(colorIndices ? std::vector<unsigned>(colorIndices, colorIndices + n)
                                               : std::vector<unsigned>());
    }
};

// Every vertex has depth 0.5, so only the colours vary across the triangle. The corners lie off
// the pixel centres and fit the 11 x 10 targets used below.
std::vector<CPB_Point3d> Triangle()
{
    return {{1.2f, 0.7f, 0.5f}, {9.6f, 3.1f, 0.5f}, {3.3f, 8.4f, 0.5f}};
}

}  // namespace

TEST(PB_ScannerGouraud, PackedColoursAreRemappedAwayFromTheEnds)
{
    // Packed channel 0 must arrive as level 2 and channel 255 as level 254, so a flat black or
    // white polygon keeps a distance from both ends of the range. Level 254 is 254 << 17 =
    // 33292288, just under 1.0.
    for (const auto& [packed, level] :
         std::vector<std::pair<unsigned, int32_t>>{{0x000000u, 2}, {0xFFFFFFu, 254}}) {
        PB_ScanFixture f(11, 10, 32);
        CPB_ScannerGouraud s;
        f.Attach(s, 0x2);
        std::vector<CPB_Point3d> tri = Triangle();
        unsigned colours[3] = {packed, packed, packed};
        s.ScanPlane(tri.data(), colours, nullptr, 3);
        EXPECT_EQ(s.mRefR, level << 17);
        EXPECT_EQ(s.mRefG, level << 17);
        EXPECT_EQ(s.mRefB, level << 17);
        // Three equal vertex colours must give exactly zero steps; any remainder would add up
        // along a span and shift the colour.
        for (int32_t step : {s.mRStepX, s.mGStepX, s.mBStepX, s.mRStepY, s.mGStepY, s.mBStepY})
            EXPECT_EQ(step, 0);
    }
}

TEST(PB_ScannerGouraud, EqualFloatColoursGiveAFlatColourPlane)
{
    PB_ScanFixture f(11, 10, 32);
    CPB_ScannerGouraud s;
    f.Attach(s, 0x2);
    std::vector<CPB_Point3d> tri = Triangle();
    CPB_Point3d colours[3] = {{0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}};
    s.ScanPlane(tri.data(), colours, nullptr, nullptr, 3);
    // Quarters are exact in binary, so these comparisons can demand equality. Float colours are
    // not remapped: 0.25 stays at level 64.
    EXPECT_EQ(s.mRefR, static_cast<int32_t>(0.25 * kFix25));
    EXPECT_EQ(s.mRefG, static_cast<int32_t>(0.5 * kFix25));
    EXPECT_EQ(s.mRefB, static_cast<int32_t>(0.75 * kFix25));
    for (int32_t step : {s.mRStepX, s.mGStepX, s.mBStepX, s.mRStepY, s.mGStepY, s.mBStepY})
        EXPECT_EQ(step, 0);
    // 0.25 * 256 = level 64: red 0x40, green 0x80, blue 0xC0 where drawn.
    EXPECT_EQ(f.Pixel(4, 4), 0x004080C0u);
}

TEST(PB_ScannerGouraud, ColourGradientFollowsTheVertices)
{
    CPB_ScannerGouraud s;
    PB_ScanFixture f(11, 10, 32);
    f.Attach(s, 0x2);
    // red = x / 16, green = y / 16 (in 1.0 units); blue constant.
    std::vector<CPB_Point3d> tri = Triangle();
    CPB_Point3d colours[3];
    // With red = x / 16, the plane's x gradient must come back as 1/16 and its y gradient as 0,
    // whatever the shape of the triangle. Green mirrors this in y.
    for (int i = 0; i < 3; ++i)
        colours[i] = {tri[i].x / 16, tri[i].y / 16, 0.1f};
    s.ScanPlane(tri.data(), colours, nullptr, nullptr, 3);
    EXPECT_NEAR(s.mDRDX, 1.0f / 16, 1e-6f);
    EXPECT_NEAR(s.mDRDY, 0.0f, 1e-6f);
    EXPECT_NEAR(s.mDGDY, 1.0f / 16, 1e-6f);
    // The integer step is the float gradient times 2 to the 25th, truncated: 1/16 gives about
    // 2097152 per pixel.
    EXPECT_EQ(s.mRStepX, static_cast<int32_t>(s.mDRDX * kFix25));
    // The reference colour belongs to the centre of pixel (mRefX, mRefY), hence the added 0.5.
    // With mRefX at 3, red would be 3.5 / 16 = 0.21875.
    EXPECT_NEAR(s.mRefR / kFix25, (s.mRefX + 0.5) / 16, 1e-5);
    EXPECT_NEAR(s.mRefG / kFix25, (s.mRefY + 0.5) / 16, 1e-5);
}

TEST(PB_ScannerGouraud, FanSplitsAroundTheFirstVertex)
{
    FanRecorder s;
    // Nine points, because the index list reaches 8. Their coordinates can all be zero since the
    // recorder never draws them.
    std::vector<CPB_Point3d> pts(9, CPB_Point3d{0, 0, 0});
    CPB_Point3d colours[9] = {};
    const unsigned idx[5] = {8, 6, 4, 2, 0}, cidx[5] = {1, 2, 3, 4, 5};
    s.ScanPlane_NP(pts.data(), colours, idx, cidx, 5);
    // A fan of n vertices gives n - 2 triangles, each made of the first index and two neighbours:
    // five indices give three triangles. The entries are the caller's index values, not positions
    // in the list.
    EXPECT_EQ(s.triangles, (std::vector<std::vector<unsigned>>{{8, 6, 4}, {8, 4, 2}, {8, 2, 0}}));
    // Colour indices are split at the same positions as the point indices. If they drifted apart,
    // vertices would take the colours of others.
    EXPECT_EQ(s.colourTriangles, (std::vector<std::vector<unsigned>>{{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}));
    s.triangles.clear();
    s.colourTriangles.clear();
    s.ScanPlane_NP(pts.data(), colours, idx, nullptr, 3);
    EXPECT_EQ(s.triangles, (std::vector<std::vector<unsigned>>{{8, 6, 4}}));
    // One entry that is itself empty: the null colour list was handed on as null and not replaced
    // by the point indices.
    EXPECT_EQ(s.colourTriangles, (std::vector<std::vector<unsigned>>{{}}));
}

TEST(PB_ScannerGouraud, BumpOffsetsTexturesAndShifts)
{
    // A new scanner starts with the table of strength 1.0. Entry 7 is the zero point, and the
    // range -28 to 32 is not symmetric.
    CPB_ScannerGouraud s;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.mBumpOffsets[i], 4 * i - 28) << i;
    // Strength scales the distance from entry 7, so 0.5 turns the step of 4 into 2 and the range
    // into -14 to 16.
    s.SetBumpStrength(0.5f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.mBumpOffsets[i], 2 * (i - 7)) << i;
    s.SetBumpStrength(0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.mBumpOffsets[i], 0) << i;
    // Going back to 1.0 after 0.0 shows that the table is computed afresh from the strength.
    // Scaling the stored values would leave them all at zero.
    s.SetBumpStrength(1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.mBumpOffsets[i], 4 * i - 28) << i;

    EXPECT_EQ(s.mPerspectiveCorrect, 1);
    EXPECT_EQ(s.mUScale, 1.0f);
    std::vector<uint32_t> texels(256 * 64), bump(32 * 32);
    CPB_PixelBucket texture{}, second{};
    texture.Set(texels.data(), 256 * 4, 256, 64, 32, true);
    second.Set(bump.data(), 32 * 4, 32, 32, 32, true);
    s.SetTexture(&second, 1);  // alone, the second texture is the reference
    EXPECT_EQ(s.mUMask, 31u);
    s.SetTexture(&texture, 0);
    EXPECT_EQ(s.mUMask, 255u);
    EXPECT_EQ(s.mUMask0, 255u);
    // A mask is the texture size minus one, which wraps coordinates only for power-of-two sizes:
    // 64 rows give 63.
    EXPECT_EQ(s.mVMask, 63u);
    EXPECT_EQ(s.mUScale, 1.0f);
    // Scales are relative to 256 texels, so 64 rows give 64 / 256 = 0.25.
    EXPECT_EQ(s.mVScale, 0.25f);
    s.SetTexture(&second, 1);  // with mTexture set, masks and scales stay with it
    EXPECT_EQ(s.mTexture2, &second);
    EXPECT_EQ(s.mUMask, 255u);
    // Assigning the factor has no effect on mUScale by itself; UpdateTextureScale has to follow.
    // Here 2.0 x 256 / 256 gives 2.0.
    s.mTexScaleU = 2.0f;
    s.UpdateTextureScale();
    EXPECT_EQ(s.mUScale, 2.0f);

    const struct {
        // Powers of two from 2 to 4096 give 32 minus their base-2 logarithm, so 256 gives 32 - 8 =
        // 24. Zero, one, the non-power 3 and the larger 8192 all give 32.
        unsigned size, shift;
    } shifts[] = {{2, 31}, {4, 30}, {256, 24}, {4096, 20}, {3, 32}, {1, 32}, {0, 32}, {8192, 32}};
    for (const auto& c : shifts)
        EXPECT_EQ(ShiftDiff(c.size), c.shift) << c.size;
}

TEST(PB_ScannerGouraud, SelectionFollowsTheGouraudTable)
{
    // key -> member mask for opaque, translucent, translucent with 0x10.
    const struct {
        // The opaque, translucent and 0x10 columns differ by 0x20 and 0x40, except for keys 0x8
        // and 0xC, whose mask ignores opacity. That makes 4 x 3 + 2 = 14 different masks, and two
        // pixel classes bring them to the 28 members searched below.
        uint32_t key, masks[3];
    } table[] = {{0x2, {0x3, 0x23, 0x43}}, {0x6, {0xB, 0x2B, 0x4B}}, {0xA, {0x7, 0x27, 0x47}},
                 {0xE, {0xF, 0x2F, 0x4F}}, {0x8, {0x4, 0x4, 0x4}},   {0xC, {0xC, 0xC, 0xC}}};
    int checked = 0;
    for (int bits : {8, 16, 24, 32})
        for (bool withDepth : {false, true}) {
            PB_ScanFixture f(3, 2, bits == 24 || bits == 8 ? 32 : bits, true, withDepth);
            // Works on a copy, so that bits per pixel can be set to 8 or 24 while the fixture
            // keeps 32-bit storage. Nothing is drawn here; only the selection is compared.
            CPB_PixelBucket bucket = *f.Bucket();
            bucket.depth = bits;
            for (uint32_t flags = 0; flags <= 0x3F; ++flags)
                for (uint32_t opacity : {0u, 255u, 256u}) {
                    CPB_ScannerGouraud s;
                    s.SetBucket(&bucket);
                    s.mZBuffer = f.ZBuffer();
                    s.mDrawFlags = flags;
                    s.mOpacity = opacity;
                    s.UpdateScanner();
                    // Without a depth buffer the bits 0xC count as clear. Flags 0xE then select
                    // like 0x2, while 0x8 becomes 0 and matches no row.
                    const uint32_t f2 = withDepth ? flags : flags & ~0xCu;
                    const uint32_t key = f2 & ~0x10u;
                    // The 0x10 bit matters only below opacity 256. Flags 0x16 with a depth buffer
                    // and opacity 0 give key 0x6, column 2 and so mask 0x4B.
                    const int column = opacity >= 256 ? 0 : (f2 & 0x10) ? 2 : 1;
                    // Stands for every combination without a table row, including unknown flag
                    // bits such as 0x1 or 0x20, and for 8 and 24 bits per pixel.
                    PB_ScanProc want = LocalScanTwoEdgesNULL;
                    for (const auto& row : table)
                        if (row.key == key && (bits == 16 || bits == 32)) {
                            uint32_t mask = row.masks[column];
                            // The 16-bit members carry these extra bits only when the mask has one
                            // of its two lowest bits. Masks 0x4 and 0xC go to the lookup
                            // unchanged.
                            if (bits == 16 && (mask & 0x3))
                                mask |= 0x80000080u;
                            want = PB_FindEdgeScanner(
                                gPB_GouraudMembers, 28,
                                bits == 16 ? kPB_Pixel16Texel32Env16 : kPB_Pixel32Texel32Env32,
                                kPB_ScannerGouraud, mask);
                        }
                    // Stops on a failed lookup, since a null expectation could otherwise agree
                    // with a null procedure.
                    ASSERT_NE(want, nullptr);
                    EXPECT_EQ(s.mScanProc, want) << bits << "-bit, flags " << flags << ", depth buffer "
                                                 << withDepth << ", opacity " << opacity;
                    ++checked;
                }
        }
    // 4 pixel sizes x 2 depth cases x 64 flag values x 3 opacities = 1536, which proves that no
    // combination was skipped.
    EXPECT_EQ(checked, 4 * 2 * 64 * 3);
}

TEST(PB_ScannerGouraud, RandomShadedPolygonsMatchTheReference)
{
    // A fixed, printed seed makes a failing case repeatable. Adding or reordering a draw from gen
    // changes every polygon after it.
    const uint32_t seed = 0x60CAD146u;
    std::printf("random shaded polygons: seed %#x\n", seed);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int compared = 0;
    for (const SPB_EdgeScannerRow& row : gPB_GouraudMembers) {
        const int bits = row.pixelClass == kPB_Pixel16Texel32Env16 ? 16 : 32;
        for (uint32_t opacity : {0u, 9u, 128u, 254u, 256u})
            for (int trial = 0; trial < 6; ++trial) {
                const int w = 1 + static_cast<int>(gen() % 15), h = 1 + static_cast<int>(gen() % 11);
                const bool topDown = gen() & 1;
                PB_ScanFixture f(w, h, bits, topDown), ref(w, h, bits, topDown);
                const uint32_t fill = gen();
                // Both targets get the same random content, so a pixel that only one of the two
                // drawings touches shows up as a difference.
                f.FillRandom(fill, 0, 1 << 26);
                ref.FillRandom(fill, 0, 1 << 26);
                CPB_ScannerGouraud s;
                f.Attach(s, 0xE, opacity);
                // Has to come after Attach, to replace the procedure chosen there. This way each
                // table member is run, whatever the flags would select.
                s.mScanProc = row.proc;
                // A triangle around a point of the bucket, colours inside 0.1..0.9.
                const float cx = u(gen) * w, cy = u(gen) * h, r = 0.5f + u(gen) * (w + h);
                std::vector<CPB_Point3d> tri;
                CPB_Point3d colours[3];
                const float a0 = u(gen) * 6.283f;
                const float dir = (gen() & 1) ? 1.0f : -1.0f;
                for (int i = 0; i < 3; ++i) {
                    // The angles lie in 0 to 1.2, 2 to 3.2 and 4 to 5.2 radians from a0, so the
                    // vertices keep their order and never coincide. The sign of dir gives both
                    // windings.
                    const float a = a0 + dir * (i * 2.0f + u(gen) * 1.2f);
                    tri.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0.3f + 0.4f * u(gen)});
                    colours[i] = {0.1f + 0.8f * u(gen), 0.1f + 0.8f * u(gen), 0.1f + 0.8f * u(gen)};
                }
                s.ScanPlane(tri.data(), colours, nullptr, nullptr, 3);
                CPB_ScannerGouraud record = s;
                // From here on the copy writes to the reference target, while edges, planes and
                // opacity stay as ScanPlane left them.
                record.mBucket = *ref.Bucket();
                record.mZBuffer = ref.ZBuffer();
                if (!PB_RefEdgePolygon(record, row.mask, tri.data(), 3))
                    continue;
                std::string where;
                ASSERT_TRUE(f.SameAs(ref, &where))
                    << std::hex << "member " << row.mask << std::dec << ": " << where;
                ++compared;
            }
    }
    // There are 28 x 5 x 6 = 840 trials, and polygons for which the reference returns false are
    // not counted. More than 756 have to be compared, so the test cannot pass by skipping most of
    // them.
    EXPECT_GT(compared, 28 * 5 * 6 * 9 / 10);
}

TEST(PB_ScannerGouraud, ShadedTriangleReadBackByImageMagick)
{
    if (!testtools::HaveTool("compare") || !testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const int w = 41, h = 37;
    PB_ScanFixture f(w, h, 32), ref(w, h, 32);
    CPB_ScannerGouraud s;
    f.Attach(s, 0x2);
    std::vector<CPB_Point3d> tri = {{2.0f, 2.0f, 0.5f}, {38.0f, 4.0f, 0.5f}, {12.0f, 34.0f, 0.5f}};
    CPB_Point3d colours[3] = {{0.99f, 0, 0}, {0, 0.99f, 0}, {0, 0, 0.99f}};
    s.ScanPlane(tri.data(), colours, nullptr, nullptr, 3);
    CPB_ScannerGouraud record = s;
    record.mBucket = *ref.Bucket();
    // Mask 0x3 is the table's opaque member for flags 0x2, matching what Attach was given above.
    ASSERT_TRUE(PB_RefEdgePolygon(record, 0x3, tri.data(), 3));
    TempFolder dir;
    const std::string ours = dir.Path() + "/ours.pam", theirs = dir.Path() + "/reference.pam";
    ASSERT_TRUE(f.WritePAM(ours));
    ASSERT_TRUE(ref.WritePAM(theirs));
    // The AE metric counts differing pixels, and the null: output discards the difference image.
    testtools::ToolResult res = testtools::RunTool({"compare", "-metric", "AE", ours, theirs, "null:"});
    EXPECT_EQ(res.status, 0) << res.out;
    // Some ImageMagick versions add more text after the count, so only the leading number is
    // compared. If nothing follows it, the search returns npos and substr keeps the whole string.
    EXPECT_EQ(res.out.substr(0, res.out.find_first_not_of("0123456789.")), "0") << res.out;
    // The pixel next to the red corner, as ImageMagick reads it.
    const uint32_t corner = f.Pixel(3, 3);
    // Makes sure that the pixel was really drawn in red; a blank pixel would read back as equal
    // zeros and prove nothing.
    ASSERT_GT(corner >> 16, 200u);
    res = testtools::RunTool(
        {"convert", ours, "-format", "%[fx:int(255*p{3,3}.r)],%[fx:int(255*p{3,3}.g)]", "info:"});
    ASSERT_EQ(res.status, 0) << res.out;
    EXPECT_EQ(res.out, std::to_string(corner >> 16) + "," + std::to_string((corner >> 8) & 0xFF));
}
