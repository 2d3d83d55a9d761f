// Force-field props through the scene wrapper: a named cone prop in the default scene, saved
// compressed and opened again with its channels and its field in the new scene's manager.
#include "Base/BPath.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEForceProp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/KorvuSdk/UniverseFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// universe is declared before scene because scene takes its address. Members are built in that
// order and destroyed in reverse, so the universe outlives the scene.
struct ForceFieldScene : UniverseTest {
    ForceFieldScene() { started = universe.BigBang(); }
    KvrUniverse universe{BPath(ShippedContent().c_str()), kInstancedByApplication};
    KvrScene scene{&universe};
    long started = -1;
};

// Null both when no actor has that name and when the actor is of another type, so one null check
// in the test covers both.
QEConeForceFieldProp* FindCone(QEScene* scene, const char* internalName)
{
    return dynamic_cast<QEConeForceFieldProp*>(scene->GetActorByInternalName(internalName));
}

}  // namespace

TEST_F(ForceFieldScene, ANamedConeIsSavedCompressedAndReopensWithItsField)
{
    ASSERT_EQ(started, 0);
    ASSERT_EQ(scene.OpenDefaultScene(), 0);
    QEScene* engine = scene.EngineScene();
    ASSERT_NE(engine, nullptr);
    // Counted before the cone is made, so the later check holds whatever number of fields the
    // default scene starts with.
    const int32_t fieldsBefore = engine->mForceFieldManager->Count();
    scene.CreateForceField("FF", "Wind");
    QEConeForceFieldProp* prop = FindCone(engine, "FF");
    ASSERT_NE(prop, nullptr);
    EXPECT_STREQ(prop->GetName(), "Wind");
    ASSERT_EQ(engine->mForceFieldManager->Count(), fieldsBefore + 1);
    prop->mSpreadParm->SetValueAllKeys(20.0f);
    prop->mAmplitudeParm->SetValueAllKeys(3.0f);

    TempFolder folder;
    const std::string base = folder.Path() + "/wind";
    // The name passed in ends in .ws3, but with compression asked for the file is looked for under
    // .wsz, and that name is the one reopened below.
    ASSERT_EQ(scene.SaveSceneFile((base + ".ws3").c_str(), true), 0);
    ASSERT_TRUE(std::filesystem::exists(base + ".wsz"));
    if (testtools::HaveTool("gzip")) {
        EXPECT_EQ(testtools::RunTool({"gzip", "-t", base + ".wsz"}).status, 0);
        const testtools::ToolResult text = testtools::RunTool({"gzip", "-dc", base + ".wsz"});
        EXPECT_NE(text.out.find("\nconeForceFieldProp FF\n\t{\n"), std::string::npos);
        EXPECT_NE(text.out.find("\t\tforceAmplitude Amplitude\n"), std::string::npos);
    }

    // A second scene on the same universe, so what is found below comes from the file and not from
    // the scene that saved it.
    KvrScene reopened(&universe);
    ASSERT_EQ(reopened.OpenFile(BPath((base + ".wsz").c_str()), nullptr, false), 0);
    QEConeForceFieldProp* again = FindCone(reopened.EngineScene(), "FF");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetName(), "Wind");
    ASSERT_NE(again->mField, nullptr);
    EXPECT_EQ(reopened.EngineScene()->mForceFieldManager->Count(), 1);
    EXPECT_NEAR(again->mSpreadParm->GetValueFrame(0.0f), 20.0f, 1e-5);
    // On the axis, just in front of the apex, the field pushes with the amplitude along -z.
    const VERTEX none = {0.0f, 0.0f, 0.0f};
    // The result is dropped. The call runs the field at frame 0 before mApex is read from it.
    again->mField->Force(0.0f, none, none);
    const VERTEX apex = again->mField->mApex;
    // The probe sits 0.05 from the apex towards -z. The amplitude was set to 3 before saving, so a
    // z force of -3 shows that it came back from the file.
    const VERTEX force =
        again->mField->Force(0.0f, {apex.x, apex.y, apex.z - 0.05f}, VERTEX{0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(force.z, -3.0f, 1e-3);
}
