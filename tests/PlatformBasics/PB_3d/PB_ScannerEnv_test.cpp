/*
 * Checks which span member the environment scanner picks and which planes it prepares, without
 * drawing anything. A recording subclass replaces the three span procedures with stubs that log a
 * name, and overrides the virtual polygon call to note the triangles a fan produces. The tests
 * then read the log together with the plane steps left in the scanner. Logs accumulate over calls,
 * so they are cleared wherever the next call is judged by itself.
 */
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// 2 to the 25th: an environment coordinate of 1.0 in plane units, so a step of 0.001 per pixel is
// about 33554.
constexpr double kEnvFix25 = 33554432.0;

// Records every span call by member and the triangles the fans hand to ScanPlaneEnv with the
// environment planes each got.
class RecordingEnv : public CPB_ScannerEnv {
public:
    struct Triangle {
        std::vector<unsigned> idx, envIdx;
        int32_t rStepX, rStepY, gStepX, gStepY;
    };
    std::vector<std::string> spans;
    std::vector<Triangle> triangles;
    bool recordTriangles = false;

    void ScanPlaneEnv(CPB_Point3d* pts, CPB_Point2d* env, const unsigned* idx, const unsigned* envIdx,
                      unsigned n) override
    {
        // The base call runs first because it computes the steps recorded below.
        CPB_ScannerEnv::ScanPlaneEnv(pts, env, idx, envIdx, n);
        // idx is copied without a null check, so recording is switched on only where the fan
        // supplies the indices; a null envIdx is kept as an empty list.
        if (recordTriangles)
            triangles.push_back({{idx, idx + n},
                                 envIdx ? std::vector<unsigned>(envIdx, envIdx + n) : std::vector<unsigned>{},
                                 mRStepX,
                                 mRStepY,
                                 mGStepX,
                                 mGStepY});
    }
};

template <int kWhich>
int Record(CPB_Scanner* s, unsigned, unsigned, int, int y1)
{
    static const char* const kNames[3] = {"environment", "affine", "perspective"};
    // The cast is valid only for a RecordingEnv, which is why Install takes that type. Returning
    // y1 reports all rows as done.
    static_cast<RecordingEnv*>(s)->spans.push_back(kNames[kWhich]);
    return y1;
}

void Install(RecordingEnv& s)
{
    s.mScanProc = &Record<0>;
    s.mAffineProc = &Record<1>;
    s.mPerspectiveProc = &Record<2>;
}

}  // namespace

TEST(PB_ScannerEnv, SetColorTable)
{
    CPB_ScannerEnv fresh;
    EXPECT_EQ(fresh.mEnvColor[0], 255);
    EXPECT_EQ(fresh.mEnvColor[1], 128);
    EXPECT_EQ(fresh.mEnvColor[2], 204);
    EXPECT_EQ(fresh.mPerspectiveCorrect, 1);
    EXPECT_EQ(fresh.mEnvShift, 8);
    // A channel is 256 times the colour, cut to an integer and held to 0..255: 0.8 gives 204.8, so
    // 204. Its top five bits, 204 >> 3 = 25, form the row value 0x1900, and half of that is 0xc80.
    // NaN and negative input must give 0 and 1e30 must give 255, so limiting has to come before
    // the integer conversion, which is undefined for such values.
    const struct {
        CPB_Point3d colour;
        int32_t value[3], row[3], half[3];
    } cases[] = {
        {{1.0f, 0.5f, 0.8f}, {255, 128, 204}, {0x1f00, 0x1000, 0x1900}, {0xf80, 0x800, 0xc80}},
        {{-0.25f, 2.0f, std::nanf("")}, {0, 255, 0}, {0, 0x1f00, 0}, {0, 0xf80, 0}},
        {{0.0039f, 1e30f, 0.03f}, {0, 255, 7}, {0, 0x1f00, 0}, {0, 0xf80, 0}},
    };
    for (const auto& c : cases) {
        CPB_ScannerEnv s;
        CPB_Point3d colour = c.colour;
        s.SetColor(&colour);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.mEnvColor[i], c.value[i]) << i;
            EXPECT_EQ(s.mEnvColorRow[i], c.row[i]) << i;
            EXPECT_EQ(s.mEnvColorRowHalf[i], c.half[i]) << i;
        }
        // A null colour leaves the previous one in place.
        s.SetColor(nullptr);
        EXPECT_EQ(s.mEnvColor[1], c.value[1]);
    }
}

TEST(PB_ScannerEnv, EnvironmentPlanesAreUnscaledRedAndGreen)
{
    PB_ScanFixture f(32, 32, 32);
    RecordingEnv s;
    f.Attach(s, 0x2);
    Install(s);
    s.mUScale = s.mVScale = 7.0f;  // texture scales do not touch environment coordinates
    s.mTextureShift = 3;           // nor is a mip level chosen
    // The environment coordinates are 0.001 x and 0.002 y of the vertex; listed in another
    // order than the points, so that reading env[i] instead of env[idx[i]] gives other planes.
    CPB_Point3d pts[3] = {{2, 3, 0.5f}, {30, 5, 0.5f}, {8, 28, 0.5f}};
    CPB_Point2d env[3];
    for (int i = 0; i < 3; ++i)
        env[i] = CPB_Point2d{0.001f * pts[i].x, 0.002f * pts[i].y};
    const unsigned idx[3] = {2, 0, 1};
    s.ScanPlaneEnv(pts, env, idx, nullptr, 3);
    EXPECT_FALSE(s.spans.empty());
    for (const std::string& name : s.spans)
        EXPECT_EQ(name, "environment");
    EXPECT_NEAR(s.mRStepX, 0.001 * kEnvFix25, 64);
    EXPECT_NEAR(s.mRStepY, 0.0, 64);
    EXPECT_NEAR(s.mGStepX, 0.0, 64);
    EXPECT_NEAR(s.mGStepY, 0.002 * kEnvFix25, 64);
    // The reference value belongs to the pixel's centre, hence the 0.5: with mRefX = 2 it would be
    // 0.0025 * 33554432, about 83886.
    EXPECT_NEAR(s.mRefR, 0.001 * (s.mRefX + 0.5) * kEnvFix25, 256);
    EXPECT_NEAR(s.mRefG, 0.002 * (s.mRefY + 0.5) * kEnvFix25, 256);
    EXPECT_EQ(s.mTextureShift, 3);
}

TEST(PB_ScannerEnv, TextureCoordinatesUseTheTextureMemberOnlyForTheirPolygon)
{
    PB_ScanFixture f(32, 32, 32), texture(8, 8, 32);
    RecordingEnv s;
    f.Attach(s, 0x2);
    Install(s);
    s.SetTexture(texture.Bucket(), 0);
    CPB_Point3d pts[3] = {{2, 3, 0.5f}, {30, 5, 0.5f}, {8, 28, 0.5f}};
    CPB_Point2d env[3] = {{0.1f, 0.1f}, {0.9f, 0.2f}, {0.3f, 0.8f}};
    CPB_Point2d uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
    s.ScanPlaneEnvUV(pts, env, uvs, nullptr, nullptr, nullptr, 3);
    ASSERT_FALSE(s.spans.empty());
    EXPECT_EQ(s.spans.back(), "perspective");
    // The environment member must be in mScanProc after a textured polygon, or the next untextured
    // one would be drawn by the wrong member.
    EXPECT_EQ(s.mScanProc, &Record<0>);
    // 0.8 / 28 ignores that the second point lies two rows lower. The exact step is 19.6 / 688 =
    // 0.02849, some 2800 units less, which the tolerance of 2e4 admits.
    EXPECT_NEAR(s.mRStepX, (0.9 - 0.1) / 28.0 * kEnvFix25, 2e4);  // red slot: environment u
    s.spans.clear();
    s.mPerspectiveCorrect = 0;
    s.ScanPlaneEnvUV(pts, env, uvs, nullptr, nullptr, nullptr, 3);
    EXPECT_EQ(s.spans.back(), "affine");
    s.spans.clear();
    s.ScanPlaneEnv(pts, env, nullptr, nullptr, 3);
    EXPECT_EQ(s.spans.back(), "environment");
    // No texture: the environment-only member draws.
    s.spans.clear();
    s.SetTexture(nullptr, 0);
    s.mTexture = nullptr;
    s.ScanPlaneEnvUV(pts, env, uvs, nullptr, nullptr, nullptr, 3);
    ASSERT_FALSE(s.spans.empty());
    EXPECT_EQ(s.spans.back(), "environment");
}

TEST(PB_ScannerEnv, QuadFansIntoTwoTrianglesWithTheirOwnPlanes)
{
    PB_ScanFixture f(32, 32, 32);
    RecordingEnv s;
    f.Attach(s, 0x2);
    Install(s);
    s.recordTriangles = true;
    CPB_Point3d pts[4] = {{2, 2, 0.5f}, {30, 3, 0.5f}, {28, 29, 0.5f}, {3, 27, 0.5f}};
    CPB_Point2d env[4] = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.5f, 0.9f}, {0.1f, 0.9f}};  // not one plane
    const unsigned envIdx[4] = {0, 1, 2, 3};
    s.ScanPlaneEnv_NP(pts, env, nullptr, envIdx, 4);
    // The fan turns around point 0, and each triangle solves its own planes: u rises by about
    // 0.029 per column in the first and 0.016 in the second. A single plane for the quad would
    // make the two steps equal.
    ASSERT_EQ(s.triangles.size(), 2u);
    EXPECT_EQ(s.triangles[0].idx, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(s.triangles[1].idx, (std::vector<unsigned>{0, 2, 3}));
    EXPECT_EQ(s.triangles[1].envIdx, (std::vector<unsigned>{0, 2, 3}));
    EXPECT_NE(s.triangles[0].rStepX, s.triangles[1].rStepX);
    s.triangles.clear();
    CPB_Point2d uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    s.ScanPlaneEnvUV_NP(pts, env, uvs, nullptr, nullptr, nullptr, 4);
    EXPECT_TRUE(s.triangles.empty());  // the textured fan goes through ScanPlaneEnvUV
}
