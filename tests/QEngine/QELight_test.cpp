// Lights and their channels: the fields each channel writes, the colour clamp and event, the
// depth-map truncation and clamp, the falloff cosines, and the colour look-up of the light; the
// light reaching a point and its shadow, from an installed shadow registry or the depth map.
#include "QEngine/QELight.h"

#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QECollide.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELightParms.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Drives one light in a bare scene through its channels and compares the results with hand-worked
// numbers. A channel keeps its value to itself until ApplyParms writes it into the light's fields,
// so the channel tests go SetValue, ApplyParms, then read the field. Tests of the light's own
// arithmetic set the fields directly instead. The second fixture builds on the first: it poses the
// light as a spot and asks how much of it reaches given points, with and without something in the
// way. Globals such as gUseLimits and gShadowCollide are shared with other tests, so their earlier
// values are put back.
struct LightEventLog : QESceneObjectHandler {
    long HandleEvent(QESceneObject* object, long event, float (*)[4]) override
    {
        events.push_back(event);
        last = object;
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<long> events;
    QESceneObject* last = nullptr;
};

struct LightTest : ::testing::Test {
    void SetUp() override
    {
        savedMovie = gMovie;
        light = static_cast<QELight*>(QEScene::CreateObject(QESceneObject::kLightID, &scene, nullptr));
        ASSERT_NE(light, nullptr);
        light->SetInternalName("LIGHT1");
        scene.AddActorToEnd(light, false, false);
    }
    void TearDown() override { gMovie = savedMovie; }
    // The channel gets the log as its handler, while the light was created with none, so the
    // channels made here are the senders to expect in the log. The code is the number by which a
    // look-up can find a channel when its name does not match.
    QEParm* Add(QEActor3D* owner, QESceneObject::ID id, const char* name, int code)
    {
        QEParm* parm = static_cast<QEParm*>(QEScene::CreateObject(id, &scene, &log));
        parm->IParm(name, 1, code, owner, 0);
        owner->AddParm(parm, false);
        return parm;
    }

    std::vector<GeomPtr> geoms;  // outlive the scene, whose actors borrow them
    QEScene scene{nullptr, nullptr};
    QELight* light = nullptr;
    LightEventLog log;
    QEMovie* savedMovie = nullptr;
};

TEST_F(LightTest, TheFactoryMakesLightsPropsAndLightChannelsOfTheirClasses)
{
    EXPECT_NE(dynamic_cast<QELight*>(light), nullptr);
    QESceneObject* prop = QEScene::CreateObject(QESceneObject::kPropID, &scene, nullptr);
    EXPECT_NE(dynamic_cast<QEProp*>(prop), nullptr);
    // This prop was never added to the scene, so the test deletes it itself, as it does the
    // channels below.
    delete prop;
    const QESceneObject::ID ids[] = {0x80016, 0x80015, 0x80014, 0x80017, 0x8000e,
                                     0x8000f, 0x8004a, 0x8004b, 0x8004c, 0x8005c};
    for (QESceneObject::ID id : ids) {
        QESceneObject* parm = QEScene::CreateObject(id, &scene, nullptr);
        ASSERT_NE(parm, nullptr) << std::hex << id;
        EXPECT_EQ(parm->GetType(), id);
        delete parm;
    }
}

TEST_F(LightTest, ColourChannelsStoreNoNegativeValueAndAlwaysSendTheColourEvent)
{
    QEParm* red = Add(light, QEKdRedParm::kID, "kdRed", 23);
    QEParm* intensity = Add(light, QEKdIntensityParm::kID, "kdIntensity", 29);
    red->SetValue(-0.2f);
    EXPECT_EQ(red->GetValue(), 0.0f);
    // A value that is clamped still counts as a change: the event goes out although -0.2 was
    // stored as 0.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], 5000);
    EXPECT_EQ(log.last, red);

    // Intensity, unlike red, has no floor at zero; the negative value must survive in the channel
    // and, after ApplyParms, in the light.
    intensity->SetValue(-0.2f);
    EXPECT_FLOAT_EQ(intensity->GetValue(), -0.2f);
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_EQ(intensity->DisplayScale(), 100.0f);

    red->SetValue(0.25f);
    light->ApplyParms();
    EXPECT_FLOAT_EQ(light->mRed, 0.25f);
    EXPECT_FLOAT_EQ(light->mIntensity, -0.2f);
}

TEST_F(LightTest, DepthMapSizeTruncatesAndStrengthClampsWithoutGlobalLimits)
{
    const uint8_t savedLimits = gUseLimits;
    // With the global limits off, the clamp to 1 can only come from the maximum switched on for
    // this channel.
    gUseLimits = 0;
    QEParm* size = Add(light, QEDepthMapSizeParm::kID, "depthMapSize", 40);
    QEParm* strength = Add(light, QEDepthMapStrengthParm::kID, "depthMapStrength", 41);
    strength->SetMaxValue(1.0f);
    strength->UseMaxValue(1);
    size->SetValue(511.9f);
    strength->SetValue(3.0f);
    light->ApplyParms();
    // The fraction is cut off, not rounded: 511.9 gives 511, where rounding would give 512.
    EXPECT_EQ(light->mDepthMapSize, 511);
    EXPECT_EQ(light->mDepthMapStrength, 1.0f);
    gUseLimits = savedLimits;
}

TEST_F(LightTest, FalloffChannelsStoreTheAbsoluteCosineOfHalfTheAngle)
{
    struct Case {
        float degrees;
        float cosine;
    };
    // 240 degrees is the case that needs the absolute value: the cosine of 120 is -0.5 and 0.5 is
    // stored. At 180 the half angle is 90 and the cosine reaches 0, the smallest value possible.
    const Case cases[] = {{120.0f, 0.5f}, {240.0f, 0.5f}, {0.0f, 1.0f}, {180.0f, 0.0f}, {90.0f, 0.70710678f}};
    QEParm* start = Add(light, QELightFalloffStartParm::kID, "liteFalloffStart", 59);
    QEParm* end = Add(light, QELightFalloffEndParm::kID, "liteFalloffEnd", 60);
    for (const Case& c : cases) {
        start->SetValue(c.degrees);
        end->SetValue(c.degrees);
        light->ApplyParms();
        EXPECT_NEAR(light->mFalloffStart, c.cosine, 1e-6) << c.degrees;
        EXPECT_NEAR(light->mFalloffEnd, c.cosine, 1e-6) << c.degrees;
    }
}

TEST_F(LightTest, AttenuationChannelsWriteDistancesInThePreferencesUnit)
{
    const float savedUnit = gKorvuPrefs.unitFactor;
    // An odd factor makes a mix-up visible: it may appear in DisplayScale, but the distances must
    // arrive in the light as 2 and 6, unscaled.
    gKorvuPrefs.unitFactor = 8.6f;
    QEParm* start = Add(light, QELightAttenStartParm::kID, "liteAttenStart", 61);
    QEParm* end = Add(light, QELightAttenEndParm::kID, "liteAttenEnd", 67);
    start->SetValue(2.0f);
    end->SetValue(6.0f);
    light->ApplyParms();
    EXPECT_EQ(light->mAttenStart, 2.0f);
    EXPECT_EQ(light->mAttenEnd, 6.0f);
    EXPECT_EQ(start->DisplayScale(), 8.6f);
    // The fade is linear between start and end: at 4 it is (6 - 4) / (6 - 2) = 0.5, and past 6
    // nothing is left.
    EXPECT_EQ(light->AttenuationFactor(4.0f), 0.5f);
    EXPECT_EQ(light->AttenuationFactor(7.0f), 0.0f);
    gKorvuPrefs.unitFactor = savedUnit;
}

TEST_F(LightTest, LightChannelsOnAnActorThatIsNoLightLeaveItAlone)
{
    QEActor3D* prop = static_cast<QEActor3D*>(QEScene::CreateObject(QESceneObject::kPropID, &scene, nullptr));
    scene.AddActorToEnd(prop, false, false);
    const QESceneObject::ID ids[] = {QEKdRedParm::kID, QEDepthMapSizeParm::kID, QELightFalloffEndParm::kID,
                                     QELightAttenEndParm::kID};
    for (QESceneObject::ID id : ids)
        Add(prop, id, "x", 1)->SetValue(7.0f);
    EXPECT_NO_FATAL_FAILURE(prop->ApplyParms());
    // The four channels share one name and one code, yet all stay in the list; neither adding nor
    // applying them merges or drops any.
    EXPECT_EQ(prop->GetParmList()->Count(), 4);
}

TEST_F(LightTest, SpotAndAttenuationFactorsFollowTheLightsFields)
{
    // These are cosines, so the start is the larger number and lies nearer the axis.
    light->mFalloffStart = 0.9f;
    light->mFalloffEnd = 0.5f;
    EXPECT_EQ(light->SpotFactor(0.5f), 0.0f);
    EXPECT_EQ(light->SpotFactor(0.95f), 1.0f);
    // 0.7 lies halfway between the two cosines, (0.7 - 0.5) / (0.9 - 0.5) = 0.5, and the factor is
    // the cube of that, 0.125.
    EXPECT_NEAR(light->SpotFactor(0.7f), 0.125f, 1e-6);
    light->mAttenStart = 3.0f;
    light->mAttenEnd = 1.0f;  // below the start: no attenuation
    EXPECT_EQ(light->AttenuationFactor(100.0f), 1.0f);
}

TEST_F(LightTest, ColourLookUpTakesInternalNameThenCodeThenTheField)
{
    light->mGreen = 0.3f;
    light->mBlue = 0.4f;
    // Three routes in one call: red has the name but not its usual code 23, blue has the code 25
    // under a name that says nothing to the look-up, and green has no channel, so its field
    // answers. ApplyParms is not called, so 0.6 and 0.8 come from the channels themselves.
    QEParm* red = Add(light, QEKdRedParm::kID, "RED", 99);
    QEParm* blue = Add(light, QEKdBlueParm::kID, "someBlue", 25);
    red->SetValue(0.6f);
    blue->SetValue(0.8f);
    float r = 0, g = 0, b = 0, i = 0;
    light->GetLightColor(&r, &g, &b, &i);
    EXPECT_FLOAT_EQ(r, 0.6f);
    EXPECT_FLOAT_EQ(g, 0.3f);
    EXPECT_FLOAT_EQ(b, 0.8f);
    EXPECT_FLOAT_EQ(i, 1.0f);
    // Callers may pass null for results they do not want.
    light->GetLightColor(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(LightTest, SpotAndAttenuationChannelsFormTheirOwnGroup)
{
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    XMLStringRes* saved = gXMLStringRes;
    // The group names are looked up in the global table. It points at a local object here, so it
    // must be set back before the test returns.
    gXMLStringRes = &shipped;
    const QESceneObject::ID grouped[] = {QELightFalloffStartParm::kID, QELightFalloffEndParm::kID,
                                         QELightAttenStartParm::kID, QELightAttenEndParm::kID};
    for (QESceneObject::ID id : grouped) {
        QEParm* parm = Add(light, id, "x", 1);
        EXPECT_STREQ(parm->DefaultGroupName().c_str(), QEParmGroupName(56).c_str()) << std::hex << id;
    }
    QEParm* red = Add(light, QEKdRedParm::kID, "kdRed", 23);
    EXPECT_STREQ(red->DefaultGroupName().c_str(), QEParmGroupName(52).c_str());
    // Pins the actual text; without it the comparisons above would also pass if both sides came
    // back empty.
    EXPECT_STREQ(QEParmGroupName(56).c_str(), "Spot and Attenuation");
    gXMLStringRes = saved;
}

TEST_F(LightTest, ShadowsAreWantedWithShadowsOnAndDepthMapsChosen)
{
    EXPECT_TRUE(light->WantsShadow());
    light->mRenderAttrs->depthMapShadows = 0;
    EXPECT_FALSE(light->WantsShadow());
    light->mRenderAttrs->depthMapShadows = 1;
    light->mDoShadow = 0;
    EXPECT_FALSE(light->WantsShadow());
}

// ---- the light reaching a point, and its shadow ----------------------------------------------

QEParm* StandardChannel(QEActor3D* a, QESceneObject::ID type)
{
    BDynamicArray<QESceneObject*>* parms = a->GetParmList();
    // NthItem counts from 1, so the loop runs up to and including Count. An actor with no list, or
    // without this type of channel, gives null.
    for (int32_t k = 1; parms != nullptr && k <= parms->Count(); ++k) {
        if (parms->NthItem(k)->GetType() == type)
            return static_cast<QEParm*>(parms->NthItem(k));
    }
    return nullptr;
}

struct Rgb {
    float r, g, b;
};

Rgb Reaching(QELight* light, VERTEX p, VERTEX n)
{
    // Starts from -1, which no expected colour contains, so a component that LightContribution
    // leaves unwritten shows up as a failure.
    Rgb c{-1, -1, -1};
    light->LightContribution(&p, n, &c.r, &c.g, &c.b);
    return c;
}

::testing::AssertionResult RgbNear(Rgb got, float r, float g, float b)
{
    // A NaN fails these comparisons too, so it is reported as a mismatch.
    if (std::fabs(got.r - r) <= 1e-5f && std::fabs(got.g - g) <= 1e-5f && std::fabs(got.b - b) <= 1e-5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ") instead of ("
                                         << r << ", " << g << ", " << b << ")";
}

struct LightReachTest : LightTest {
    void SetUp() override
    {
        LightTest::SetUp();
        // A spot 5 units up the z axis, shining down it; colour (0.5, 0.25, 1) at intensity 2.
        light->AddStandardParms("xyz");
        ASSERT_NE(StandardChannel(light, 0x8002c), nullptr);
        StandardChannel(light, 0x8002c)->SetValue(5.0f);
        light->ApplyParms();
        // Translation sits in the matrix's fourth row and the z axis in its third. The light
        // shines against that axis, towards smaller z.
        ASSERT_FLOAT_EQ(light->mWorldMatrix[3][2], 5.0f);
        ASSERT_FLOAT_EQ(light->mWorldMatrix[2][2], 1.0f);
        light->mLightType = QELight::kSpot;
        light->mFalloffStart = 0.9f;
        light->mFalloffEnd = 0.5f;
        light->mRed = 0.5f;
        light->mGreen = 0.25f;
        light->mBlue = 1.0f;
        light->mIntensity = 2.0f;
    }
    // A posed prop spanning lo .. hi in world space.
    QEActor3D* Block(VERTEX lo, VERTEX hi)
    {
        geoms.emplace_back(MakeBox(lo, hi));
        QEActor3D* a = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
        a->SetInternalName("block");
        EXPECT_EQ(a->SetGeom(geoms.back().get(), nullptr, false), 0);
        EXPECT_TRUE(a->InitDList());
        scene.AddActorToEnd(a, false, false);
        a->ApplyParms();
        a->SetChanged(true);
        a->ComputeWorldSpaceVerts(false);
        return a;
    }
    // Tests point the global at registries on their own stack; without the restore a later test
    // would follow a dead pointer.
    Restore<QECollide*> installed{gShadowCollide};
};

TEST_F(LightReachTest, ShadowsComeFromTheInstalledRegistryWhenThereIsOne)
{
    const VERTEX up{0, 0, 1};
    // Unshadowed on the axis: colour times intensity, the light straight above.
    VERTEX origin{0, 0, 0};
    EXPECT_EQ(light->WorldShadowStrength(&origin), 1.0f);
    EXPECT_TRUE(RgbNear(Reaching(light, {0, 0, 0}, up), 1.0f, 0.5f, 2.0f));

    Block({-0.5f, -0.5f, 2.0f}, {0.5f, 0.5f, 3.0f});  // between the light and the origin
    // The registry is prepared after the block has joined the scene and has its world-space
    // vertices. Preparing it changes no lighting until gShadowCollide points to it.
    QECollide registry(&scene);
    registry.PrepareRayTracedShadow();
    ASSERT_EQ(registry.mTableBound, 1);
    EXPECT_TRUE(RgbNear(Reaching(light, {0, 0, 0}, up), 1.0f, 0.5f, 2.0f)) << "no registry installed";

    gShadowCollide = &registry;
    // The block leaves a fifth of the light, so the colour (1, 0.5, 2) drops to (0.2, 0.1, 0.4)
    // below.
    EXPECT_FLOAT_EQ(light->WorldShadowStrength(&origin), 0.2f);
    EXPECT_EQ(registry.mLastOccluder, 0);
    EXPECT_TRUE(RgbNear(Reaching(light, {0, 0, 0}, up), 0.2f, 0.1f, 0.4f));
    // Beside the block: lit, at the cosine towards the light (inside the cone's full part).
    const float c = 5.0f / std::sqrt(29.0f);
    // The light is sqrt(4 + 25) away and c is about 0.928, above the cone's 0.9, so the spot
    // factor is 1. The ray passes the block's heights at x between 1.2 and 0.8, clear of its edge
    // at 0.5.
    EXPECT_TRUE(RgbNear(Reaching(light, {2, 0, 0}, up), c, 0.5f * c, 2.0f * c));
    EXPECT_EQ(registry.mLastOccluder, -1);

    // No shadow for a light that casts none, nothing for a surface facing away or a light off.
    light->mDoShadow = 0;
    EXPECT_TRUE(RgbNear(Reaching(light, {0, 0, 0}, up), 1.0f, 0.5f, 2.0f));
    light->mDoShadow = 1;
    EXPECT_TRUE(RgbNear(Reaching(light, {0, 0, 0}, {0, 0, -1}), 0.0f, 0.0f, 0.0f));
    light->SetOnOff(false, false);
    EXPECT_TRUE(RgbNear(Reaching(light, {0, 0, 0}, up), 0.0f, 0.0f, 0.0f));
    light->SetOnOff(true, false);
    // Outside the cone, beyond the attenuation's end.
    EXPECT_TRUE(RgbNear(Reaching(light, {20, 0, 0}, up), 0.0f, 0.0f, 0.0f));
    // The point at x = 2 is about 5.39 from the light, beyond the end at 4, so it goes dark
    // although the cone still covers it.
    light->mAttenStart = 1.0f;
    light->mAttenEnd = 4.0f;
    EXPECT_TRUE(RgbNear(Reaching(light, {2, 0, 0}, up), 0.0f, 0.0f, 0.0f));
    light->LightContribution(nullptr, up, nullptr, nullptr, nullptr);
    EXPECT_EQ(light->WorldShadowStrength(nullptr), 1.0f);
}

TEST_F(LightReachTest, WithoutARegistryTheDepthMapDecides)
{
    // A 4 x 4 map over x, y in -2 .. 2: texel (column, row) covers x + 2, y + 2. Every texel sees
    // far, the one at column 2, row 1 a surface at z = 2.5 (depth 2.5 below the light).
    float(*m)[4] = light->mShadowMatrix;
    m[3][0] = 2.0f;
    m[3][1] = 2.0f;
    std::vector<float> depths(16, 100.0f);
    // The point (0.5, -0.5) maps to (2.5, 1.5), hence column 2, row 1, index 6. The mirrored point
    // (-0.5, 0.5) lands on index 9, which exposes swapped rows and columns.
    depths[1 * 4 + 2] = 2.5f;
    EXPECT_FALSE(light->SetDepthMap(nullptr, 4));
    EXPECT_FALSE(light->SetDepthMap(depths.data(), 0));
    VERTEX below{0.5f, -0.5f, 0.0f};
    EXPECT_EQ(light->DepthMapShadowStrength(below), 1.0f) << "no map yet";
    ASSERT_TRUE(light->SetDepthMap(depths.data(), 4));
    // A shadowed point keeps 1 - 0.75 = 0.25 of the light.
    light->mDepthMapStrength = 0.75f;

    const struct {
        VERTEX p;
        float expected;
        const char* why;
    } cases[] = {
        {{0.5f, -0.5f, 0.0f}, 0.25f, "behind the surface"},
        {{0.5f, -0.5f, 2.5f}, 1.0f, "on the surface"},
        {{0.5f, -0.5f, 4.0f}, 1.0f, "between the surface and the light"},
        {{0.5f, -0.5f, 6.0f}, 1.0f, "behind the spot"},
        {{-0.5f, 0.5f, 0.0f}, 1.0f, "column 1, row 2: far"},
        {{3.0f, 0.0f, 0.0f}, 1.0f, "outside the map"},
        {{-2.5f, 0.0f, 0.0f}, 1.0f, "outside the map"},
    };
    // At z = 0 the point is 5 below the light, deeper than the stored 2.5, so it is shadowed. At z
    // = 2.5 the depths are equal, which counts as lit: a surface does not shadow itself.
    for (const auto& c : cases)
        EXPECT_EQ(light->DepthMapShadowStrength(c.p), c.expected) << c.why;
    EXPECT_FLOAT_EQ(light->WorldShadowStrength(&below), 0.25f);
    EXPECT_TRUE(RgbNear(Reaching(light, below, {0, 0, 1}), 0.25f * 2.0f * 0.5f * 5.0f / std::sqrt(25.5f),
                        0.25f * 2.0f * 0.25f * 5.0f / std::sqrt(25.5f),
                        0.25f * 2.0f * 5.0f / std::sqrt(25.5f)));

    // An infinite light compares depths behind its origin too.
    light->mLightType = QELight::kInfinite;
    depths[1 * 4 + 2] = -3.0f;
    ASSERT_TRUE(light->SetDepthMap(depths.data(), 4));
    // Height 6 is depth -1, farther along than the stored -3, so it is shadowed; height 9 is depth
    // -4, in front of it, and lit. A spot would have returned 1 for both.
    EXPECT_EQ(light->DepthMapShadowStrength({0.5f, -0.5f, 6.0f}), 0.25f);
    EXPECT_EQ(light->DepthMapShadowStrength({0.5f, -0.5f, 9.0f}), 1.0f);
    // Infinite kinds shine down their z axis: no distance, no cone.
    light->mDepthMapStrength = 1.0f;
    EXPECT_TRUE(RgbNear(Reaching(light, {-1.5f, 1.5f, 0.0f}, {0, 0, 1}), 1.0f, 0.5f, 2.0f));

    // An installed registry replaces the map, even an empty one.
    QECollide empty(&scene);
    empty.PrepareRayTracedShadow();
    gShadowCollide = &empty;
    // The map alone would give 0 here, as the check after uninstalling shows, so the 1 proves that
    // the map is not consulted while a registry is installed.
    EXPECT_EQ(light->WorldShadowStrength(&below), 1.0f);
    gShadowCollide = nullptr;
    EXPECT_EQ(light->WorldShadowStrength(&below), 0.0f);
    light->FreeDepthMap();
    EXPECT_EQ(light->WorldShadowStrength(&below), 1.0f);
}

}  // namespace
