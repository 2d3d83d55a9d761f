#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pb_context3dlighting_test {

namespace {

CPB_Matrix3d Identity3x4()
{
    CPB_Matrix3d m{};
    m.m[0] = m.m[4] = m.m[8] = 1.0f;
    return m;
}

// A context with the default light brought in by the identity and no specular.
struct Lit {
    CPB_Context3d c;
    Lit()
    {
        CPB_Matrix3d m = Identity3x4();
        c.TransformLights(&m);
        c.SetSpecularParams(10.0f, 0.0f);
    }
    CPB_Point3d Colour(CPB_Point3d normal, CPB_Point3d colour = {1, 1, 1})
    {
        CPB_Point3d out{};
        c.ColorLight(out, 0, &normal, &colour);
        return out;
    }
};

const CPB_Point3d kFacing{0.577f, 0.577f, -0.577f};

}  // namespace

TEST(PB_Context3dLighting, ColourModel)
{
    Lit t;
    EXPECT_FLOAT_EQ(t.Colour(kFacing).x, 0.96484375f);  // 0.9 + 0.1, clamped
    const CPB_Point3d away = t.Colour(CPB_Point3d{-0.577f, -0.577f, 0.577f});
    EXPECT_FLOAT_EQ(away.x, 0.1f);
    EXPECT_FLOAT_EQ(away.z, 0.1f);
    t.c.SetTwoSidedLighting(1);
    EXPECT_FLOAT_EQ(t.Colour(CPB_Point3d{-0.577f, -0.577f, 0.577f}).y, 0.96484375f);
    t.c.SetTwoSidedLighting(0);
    t.c.SetRenderMode(IPB_Context3d::kRenderTextureLit);
    EXPECT_NEAR(t.Colour(kFacing).x, 0.5f, 1e-3f);  // 0.5 x 0.1 + 0.5 x 0.9 (0.577 is not quite unit)
    t.c.SetRenderMode(IPB_Context3d::kRenderGouraud);
    t.c.SetAmbientLight(CPB_Point3d{0, 0, 0});
    EXPECT_FLOAT_EQ(t.Colour(CPB_Point3d{0, 0, 1}).x, 0.01953125f);  // black base, clamped
    t.c.SetEmissiveColor(CPB_Point3d{0.25f, 0, 0});
    EXPECT_FLOAT_EQ(t.c.mBaseColor.x, 0.25f);
    EXPECT_NEAR(t.Colour(kFacing, CPB_Point3d{0.5f, 0.5f, 0.5f}).x, 0.25f + 0.45f, 1e-3f);

    // A light that is off gives nothing; the packed form uses 8-bit levels.
    CPB_Color3d grey{100, 100, 100};
    const uint32_t packed = t.c.ColorLight(0, &kFacing, &grey);
    EXPECT_NEAR(int(packed >> 16), int(100 * 0.9f + 256 * 0.25f + 0.5f), 1);
    t.c.SetLightActive(0, 0);
    EXPECT_FLOAT_EQ(t.Colour(kFacing, CPB_Point3d{0.5f, 0.5f, 0.5f}).x, 0.25f);
}

TEST(PB_Context3dLighting, SpecularHighlight)
{
    Lit t;
    t.c.SetSpecularParams(10.0f, 1.0f);
    t.c.SetAmbientLight(CPB_Point3d{0, 0, 0});
    // Light along +z towards the viewer looking down -z: the reflection runs along the view.
    t.c.SetLightDirection(0, CPB_Point3d{0, 0, 1});
    CPB_Matrix3d m = Identity3x4();
    t.c.TransformLights(&m);
    t.c.SetViewDirection(CPB_Point3d{0, 0, -1});
    const CPB_Point3d n{0, 0, 1};
    CPB_Point3d out{}, black{0, 0, 0};
    t.c.ColorLight(out, 0, &n, &black);
    EXPECT_FLOAT_EQ(out.x, 0.96484375f);  // e = 1: 0.7 x 1.8 of highlight
    t.c.SetSpecularColor(CPB_Point3d{0, 0, 0});
    t.c.ColorLight(out, 0, &n, &black);
    EXPECT_FLOAT_EQ(out.x, 0.01953125f);
}

TEST(PB_Context3dLighting, AttenuationAndCone)
{
    // A light on its own, with no context: the reciprocal square root's table is the context's to
    // build, so it is built here, or the test would pass only after another test made a context.
    NV_BuildInvSqrtTable();
    CPB_Light3d l = CPB_Light3d::Default();
    l.type = CPB_Light3d::kPoint;
    l.attenuation = CPB_Light3d::kLinear;
    l.transformedPosition = {0, 0, 0};
    const struct {
        float distance, weight;
    } ranges[] = {{0.5f, 1}, {1.0f, 1}, {1.5f, 0.5f}, {2.0f, 0}, {3.0f, 0}};
    for (const auto& k : ranges) {
        SCOPED_TRACE(k.distance);
        CPB_Point3d to{};
        float w = -1;
        const float r = l.EvaluateSpotVector(to, w, CPB_Point3d{k.distance, 0, 0});
        EXPECT_NEAR(r, 1.0f / k.distance, 1e-5f);
        EXPECT_NEAR(w, k.weight, 1e-4f);
        EXPECT_NEAR(to.x, -1.0f, 1e-5f);
    }
    l.attenuation = CPB_Light3d::kNone;
    l.type = CPB_Light3d::kSpot;
    l.transformedDirection = {-1, 0, 0};
    const struct {
        float cosine, weight;
    } cone[] = {{0.4f, 0}, {0.65f, 0.125f}, {0.9f, 1}};
    for (const auto& k : cone) {
        SCOPED_TRACE(k.cosine);
        // A point whose direction to the light makes the given cosine with the spot direction.
        const float s = std::sqrt(1 - k.cosine * k.cosine);
        CPB_Point3d to{};
        float w = -1;
        l.EvaluateSpotVector(to, w, CPB_Point3d{k.cosine, s, 0});
        EXPECT_NEAR(w, k.weight, 1e-4f);
    }

    // Through the context: a point light's vertex position comes from the bound array.
    Lit t;
    t.c.SetLightType(0, CPB_Light3d::kPoint);
    t.c.SetLightAttenuation(0, CPB_Light3d::kLinear);
    t.c.SetLightMinMax(0, 1, 2);
    t.c.SetLightPosition(0, CPB_Point3d{0, 0, -1.5f});
    CPB_Matrix3d m = Identity3x4();
    t.c.TransformLights(&m);
    t.c.SetAmbientLight(CPB_Point3d{0, 0, 0});
    CPB_Point3d v[1] = {{0, 0, 0}};
    t.c.SetVerticesArray(v, 3, 1);
    EXPECT_NEAR(t.Colour(CPB_Point3d{0, 0, -1}).x, 0.45f, 1e-3f);  // half of 0.9
    t.c.SetLightCount(5);
    t.c.SetLightType(9, 2);  // beyond the count: nothing
    EXPECT_EQ(t.c.mLights.Count(), 5);
    EXPECT_EQ(t.c.mLights[3].diffuse.x, 0.0f);  // new lights have no colour
}

TEST(PB_Context3dLighting, TransformLightsTakesTheScaleOut)
{
    CPB_Context3d c;
    CPB_Matrix3d m = Identity3x4();
    m.m[0] = 2.0f;  // x scaled by 2
    m.m[9] = 4.0f;
    c.SetLightType(0, CPB_Light3d::kPoint);
    c.SetLightPosition(0, CPB_Point3d{1, 0, 0});
    c.TransformLights(&m);
    EXPECT_TRUE(c.mNonUniformScale);
    EXPECT_NEAR(c.mScaleLengths.x, 2.0f, 1e-5f);
    EXPECT_NEAR(c.mScaleRecips.x, 0.5f, 1e-5f);
    EXPECT_NEAR(c.mLights[0].transformedPosition.x, 1.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(c.mLights[0].transformedDirection.x, 0.57735f, 1e-4f);
    float f[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 6, 1};
    c.TransformLights(f);
    EXPECT_FALSE(c.mNonUniformScale);
    EXPECT_NEAR(c.mLights[0].transformedPosition.z, 2.0f, 1e-5f);
}

TEST(PB_Context3dLighting, FogAndIntensity)
{
    Lit t;
    CPB_Point3d v[1] = {{0, 0, 8.125f}};
    t.c.SetVerticesArray(v, 3, 1);
    ASSERT_TRUE(t.c.TransformVertices(Identity3x4(), CPB_Point3d{1, 1, 1}, CPB_Point3d{0, 0, 0}, 0));
    t.c.SetFogEnabled(1);
    t.c.SetFogColor(CPB_Point3d{0, 0, 0});
    const CPB_Point3d grey{0.5f, 0.5f, 0.5f};
    CPB_Point3d out{};
    const CPB_Point3d away{0, 0, 1};
    t.c.ColorLight(out, 0, &away, &grey);
    EXPECT_NEAR(out.x, 0.05f, 1e-5f);  // half of the base 0.1
    t.c.SetFogColor(CPB_Point3d{2, 2, 2});
    EXPECT_EQ(t.c.GetFogColor().x, 0.99609375f);

    // The intensity of the base alone, and of a facing light.
    EXPECT_FLOAT_EQ(t.c.ColorLight(0, &away), 0.05f);
    EXPECT_NEAR(t.c.ColorLight(0, &kFacing), 0.5f, 1e-3f);
}

TEST(PB_Context3dLighting, ProceduresByCacheMode)
{
    Lit t;
    CPB_Point3d v[3] = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
    CPB_Point3d n[3] = {kFacing, kFacing, {0, 0, 1}};
    t.c.SetVerticesArray(v, 3, 3);
    t.c.SetNormalsArray(n, 3, 3);
    ASSERT_TRUE(t.c.TransformVertices(Identity3x4(), CPB_Point3d{1, 1, 1}, CPB_Point3d{0, 0, 0}, 0));
    EXPECT_EQ(t.c.mLightColorProc, &PB_LightVerticesStrict);
    CPB_Point3d white{1, 1, 1}, red{1, 0, 0};
    const unsigned tri[3] = {0, 1, 2};
    t.c.mLightColorProc(&t.c, tri, 3, &white);
    EXPECT_FLOAT_EQ(t.c.mLitColors[0].x, 0.96484375f);
    EXPECT_FLOAT_EQ(t.c.mLitColors[2].x, 0.1f);
    // Strict: the same colour is not lit again, another is.
    t.c.mLitColors[0] = {0, 0, 0};
    t.c.mLightColorProc(&t.c, tri, 1, &white);
    EXPECT_EQ(t.c.mLitColors[0].x, 0.0f);
    t.c.mLightColorProc(&t.c, tri, 1, &red);
    EXPECT_FLOAT_EQ(t.c.mLitColors[0].x, 0.96484375f);
    EXPECT_FLOAT_EQ(t.c.mLitColors[0].y, 0.1f);

    // Vertex: once per transform.
    t.c.SetLightCache(IPB_Context3d::kLightCacheVertex);
    t.c.ClearLightCache();
    t.c.mLightColorProc(&t.c, tri, 3, &white);
    t.c.mLitColors[1] = {0, 0, 0};
    t.c.mLightColorProc(&t.c, tri, 3, &red);
    EXPECT_EQ(t.c.mLitColors[1].x, 0.0f);
    // Always, mode 3: every call.
    t.c.SetLightCache(IPB_Context3d::ELightCache(3));
    EXPECT_EQ(t.c.mLightColorProc, &PB_LightVerticesAlways);
    t.c.mLightColorProc(&t.c, tri, 3, &red);
    EXPECT_FLOAT_EQ(t.c.mLitColors[1].x, 0.96484375f);
    // None: the colour itself; the intensity 0.5.
    t.c.SetLightCache(IPB_Context3d::kLightCacheNone);
    t.c.mLightColorProc(&t.c, tri, 3, &red);
    EXPECT_EQ(t.c.mLitColors[2].y, 0.0f);
    t.c.mLightIntensityProc(&t.c, tri, 3);
    EXPECT_EQ(t.c.mIntensities[0], 0.5f);
    EXPECT_EQ(t.c.mIntensities[2], 0.5f);
    // With a normal-index array the normal index carries the result.
    t.c.SetLightCache(IPB_Context3d::ELightCache(3));
    const unsigned normalIndex[1] = {2};
    t.c.SetNormalIndices(normalIndex);
    t.c.mNormalIndices = normalIndex;
    t.c.mLightColorProc(&t.c, tri, 1, &white);
    EXPECT_FLOAT_EQ(t.c.mLitColors[2].x, 0.1f);  // vertex 0 lit with normal 2
    t.c.mNormalIndices = nullptr;
    // Indices beyond the work arrays are skipped.
    const unsigned far[1] = {100000};
    t.c.mLightColorProc(&t.c, far, 1, &white);
}

TEST(PB_Context3dLighting, MaterialTables)
{
    CPB_MaterialList list;
    CPB_Point3d red{1, 0, 0}, green{0, 0.5f, 0};
    CPB_MaterialTable* a = list.FindMaterialTable(&red, 4096.0f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(list.mChains[1020], a);
    EXPECT_EQ(list.FindMaterialTable(&red, 4096.0f), a);
    EXPECT_EQ(list.mCurrentKey, 4096.0f);
    CPB_MaterialTable* b = list.FindMaterialTable(&green, 32.0f);
    EXPECT_EQ(list.mChains[254], b);
    EXPECT_EQ(b->mKey, 127u << 8);
    EXPECT_EQ(list.mCurrent, b);

    CPB_MaterialTable t(128, 255, 64);
    t.GenerateColorTable(0, 0x80FF40, 0xFFFFFF);
    EXPECT_EQ(t.mShade[128], 0x407F20u);
    EXPECT_EQ(t.mShade[255], 0x80FF40u);
    EXPECT_EQ(t.mShade[0], 0u);
    EXPECT_EQ(t.mHighlight[255], 0xFEFFBEu);
    EXPECT_EQ(t.mHighlight[1], 0x80FF40u);
    EXPECT_EQ(t.mShade16[255], uint16_t(16 << 10 | 31 << 5 | 8));
    // A dark end above the colour ramps down.
    t.GenerateColorTable(0xFFFFFF, 0x000000, 0);
    EXPECT_EQ(t.mShade[128], 0x7F7F7Fu);
}

}  // namespace pb_context3dlighting_test
