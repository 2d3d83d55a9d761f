// Lights and their channels: the fields each channel writes, the colour clamp and event, the
// depth-map truncation and clamp, the falloff cosines, and the colour look-up of the light.
#include "QEngine/QELight.h"

#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELightParms.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct EventLog : QESceneObjectHandler {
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
    QEParm* Add(QEActor3D* owner, QESceneObject::ID id, const char* name, int code)
    {
        QEParm* parm = static_cast<QEParm*>(QEScene::CreateObject(id, &scene, &log));
        parm->IParm(name, 1, code, owner, 0);
        owner->AddParm(parm, false);
        return parm;
    }

    QEScene scene{nullptr, nullptr};
    QELight* light = nullptr;
    EventLog log;
    QEMovie* savedMovie = nullptr;
};

TEST_F(LightTest, TheFactoryMakesLightsPropsAndLightChannelsOfTheirClasses)
{
    EXPECT_NE(dynamic_cast<QELight*>(light), nullptr);
    QESceneObject* prop = QEScene::CreateObject(QESceneObject::kPropID, &scene, nullptr);
    EXPECT_NE(dynamic_cast<QEProp*>(prop), nullptr);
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
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], 5000);
    EXPECT_EQ(log.last, red);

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
    gUseLimits = 0;
    QEParm* size = Add(light, QEDepthMapSizeParm::kID, "depthMapSize", 40);
    QEParm* strength = Add(light, QEDepthMapStrengthParm::kID, "depthMapStrength", 41);
    strength->SetMaxValue(1.0f);
    strength->UseMaxValue(1);
    size->SetValue(511.9f);
    strength->SetValue(3.0f);
    light->ApplyParms();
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
    gKorvuPrefs.unitFactor = 8.6f;
    QEParm* start = Add(light, QELightAttenStartParm::kID, "liteAttenStart", 61);
    QEParm* end = Add(light, QELightAttenEndParm::kID, "liteAttenEnd", 67);
    start->SetValue(2.0f);
    end->SetValue(6.0f);
    light->ApplyParms();
    EXPECT_EQ(light->mAttenStart, 2.0f);
    EXPECT_EQ(light->mAttenEnd, 6.0f);
    EXPECT_EQ(start->DisplayScale(), 8.6f);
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
    EXPECT_EQ(prop->GetParmList()->Count(), 4);
}

TEST_F(LightTest, SpotAndAttenuationFactorsFollowTheLightsFields)
{
    light->mFalloffStart = 0.9f;
    light->mFalloffEnd = 0.5f;
    EXPECT_EQ(light->SpotFactor(0.5f), 0.0f);
    EXPECT_EQ(light->SpotFactor(0.95f), 1.0f);
    EXPECT_NEAR(light->SpotFactor(0.7f), 0.125f, 1e-6);
    light->mAttenStart = 3.0f;
    light->mAttenEnd = 1.0f;  // below the start: no attenuation
    EXPECT_EQ(light->AttenuationFactor(100.0f), 1.0f);
}

TEST_F(LightTest, ColourLookUpTakesInternalNameThenCodeThenTheField)
{
    light->mGreen = 0.3f;
    light->mBlue = 0.4f;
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
    light->GetLightColor(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(LightTest, SpotAndAttenuationChannelsFormTheirOwnGroup)
{
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    XMLStringRes* saved = gXMLStringRes;
    gXMLStringRes = &shipped;
    const QESceneObject::ID grouped[] = {QELightFalloffStartParm::kID, QELightFalloffEndParm::kID,
                                         QELightAttenStartParm::kID, QELightAttenEndParm::kID};
    for (QESceneObject::ID id : grouped) {
        QEParm* parm = Add(light, id, "x", 1);
        EXPECT_STREQ(parm->DefaultGroupName().c_str(), QEParmGroupName(56).c_str()) << std::hex << id;
    }
    QEParm* red = Add(light, QEKdRedParm::kID, "kdRed", 23);
    EXPECT_STREQ(red->DefaultGroupName().c_str(), QEParmGroupName(52).c_str());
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

}  // namespace
