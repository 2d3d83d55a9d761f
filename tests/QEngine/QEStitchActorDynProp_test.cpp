// The stitch-actor property: defaults where a block is silent, the written block and its read-back,
// integer flags, two blocks on one actor, and a missing owner.
#include "QEngine/QEStitchActorDynProp.h"

#include "Base/BFile.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Each test gets a new fixture, so the scene, the actor and the folder start fresh. Read turns
// text into a property on s.actor, Property looks that property up, and Written turns a property
// back into text for comparison.
struct StitchPropertyTest : ::testing::Test {
    StitchPropertyTest() { gIOFlags = kIOStandard; }
    // The actor block body read into the fixture's actor.
    void Read(const std::string& body)
    {
        // The body is wrapped in one outer pair of braces and must end with a newline, so that the
        // closing brace stands on its own line.
        MemoryFile file("{\n" + body + "}\n");
        QEParser parser;
        parser.SetScene(&s.scene);
        parser.SetData(s.actor);
        parser.AddCommand("stitchActorDynamicProperties", actorBlockCmd_stitchActorDynamicProperties, 0);
        // A failing ASSERT here returns from Read only and the calling test runs on, so callers
        // check Property() for null before using it.
        ASSERT_EQ(parser.ParseAsciiStream(&file), 0);
    }
    QEStitchActorDynamicProperty* Property()
    {
        // The cast yields null both when the actor has no such property and when the object found
        // has another type.
        return dynamic_cast<QEStitchActorDynamicProperty*>(
            s.actor->GetProperty(QEStitchActorDynamicProperty::kID));
    }
    std::string Written(QEStitchActorDynamicProperty* p, void* owner)
    {
        const std::string path = folder / "stitch.txt";
        {
            // The inner scope destroys the BFile before FileText opens the same path. Mode "w"
            // starts the file afresh, so a second call does not see the text of the first.
            BFile file(path.c_str(), "w");
            p->Write(&file, owner);
        }
        return FileText(path);
    }

    // Members are initialised before the constructor body runs, so this takes the old gIOFlags
    // before kIOStandard overwrites it.
    Restore<uint32_t> flags{gIOFlags};
    LayerScene s;
    TempFolder folder;
};

}  // namespace

TEST_F(StitchPropertyTest, ABlockWithOnlyDensityKeepsEveryOtherDefault)
{
    Read("stitchActorDynamicProperties\n{\nDensity 0.01\n}\n");
    QEStitchActorDynamicProperty* p = Property();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetID(), 0x73647970u);
    const StitchVertsGroupProperties& v = p->mValues;
    // 0.01 has no exact binary form, so the parsed value is compared with a tolerance; the
    // untouched defaults below must match exactly.
    EXPECT_FLOAT_EQ(v.Density, 0.01f);
    EXPECT_EQ(v.U_Bend_Resistance, 5.0f);
    EXPECT_EQ(v.U_Stretch_Resistance, 50.0f);
    EXPECT_EQ(v.Static_Friction, 0.5f);
    EXPECT_EQ(v.Spring_Resistance, 5000.0f);
    EXPECT_EQ(v.Damping_Stretch, 0.1f);
    EXPECT_EQ(v.Use_Edge_Springs, 0);
}

TEST_F(StitchPropertyTest, ANewPropertyWritesEveryValueAndReadsBackTheSame)
{
    QEStitchActorDynamicProperty fresh;
    const std::string text = Written(&fresh, s.actor);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("\tstitchActorDynamicProperties \n\t\t{\n\t\tU_Bend_Resistance    5.000000\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("\n\t\tStatic_Friction    0.500000\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t\tU_Bend_Rate   0.000000\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t\tUse_Edge_Springs   0\n\t\tanisotropic   0\n\t\t}\n"), std::string::npos);
    EXPECT_EQ(Written(&fresh, nullptr), "") << "no owner, nothing written";

    // Changed values go out and come back through the actor block handler.
    fresh.mValues.Static_Friction = 0.25f;
    fresh.mValues.V_Bend_Resistance = 7.5f;
    fresh.mValues.Damping_Stretch = 0.3f;
    fresh.mValues.Reserved1 = 9.0f;  // never written
    std::string block = Written(&fresh, s.actor);
    // The lengths are those of the searched texts: 16 + 3 + 1 = 20 here and 11 + 3 + 1 = 15 below.
    // If the spacing of the output changes, find returns npos and replace throws.
    block.replace(block.find("Use_Edge_Springs   0"), 20, "Use_Edge_Springs   7");
    block.replace(block.find("anisotropic   0"), 15, "anisotropic   7");
    Read(block);
    QEStitchActorDynamicProperty* p = Property();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mValues.Static_Friction, 0.25f);
    EXPECT_EQ(p->mValues.V_Bend_Resistance, 7.5f);
    EXPECT_FLOAT_EQ(p->mValues.Damping_Stretch, 0.3f);
    // The 9 set above never reached the text, so the property that was read holds its own default.
    EXPECT_EQ(p->mValues.Reserved1, 1.0f);
    // Both flags were given 7: this one keeps the number, while anisotropic is reduced to 1.
    EXPECT_EQ(p->mValues.Use_Edge_Springs, 7);
    EXPECT_EQ(p->mValues.anisotropic, 1);
    const std::string again = Written(p, s.actor);
    EXPECT_NE(again.find("\t\tUse_Edge_Springs   7\n"), std::string::npos);
    EXPECT_NE(again.find("\t\tanisotropic   1\n"), std::string::npos);
}

TEST_F(StitchPropertyTest, TwoBlocksMergeIntoOnePropertyTheLaterWinning)
{
    Read(
        "stitchActorDynamicProperties\n{\nDensity 0.02\nShear_Resistance 3\nU_Scale x\n}\n"
        "stitchActorDynamicProperties\n{\nShear_Resistance 4\nget_friction_from_solid 2\nstatic_friction "
        "9\n}\n");
    QEStitchActorDynamicProperty* p = Property();
    ASSERT_NE(p, nullptr);
    // Density appears only in the first block, so its survival shows that the second block does
    // not reset the property.
    EXPECT_FLOAT_EQ(p->mValues.Density, 0.02f);
    EXPECT_EQ(p->mValues.Shear_Resistance, 4.0f);
    EXPECT_EQ(p->mValues.U_Scale, 1.0f) << "an unreadable value leaves the value";
    EXPECT_EQ(p->mValues.get_friction_from_solid, 1);
    EXPECT_EQ(p->mValues.Static_Friction, 0.5f) << "keywords are case-sensitive";
}

TEST_F(StitchPropertyTest, AWrittenBlockReadsBackToTheSameTextAndDamagedLinesAreSkipped)
{
    QEStitchActorDynamicProperty made;
    made.mValues.U_Bend_Resistance = 12.5f;
    made.mValues.Density = 0.0125f;
    made.mValues.Air_Damping = 0.75f;
    made.mValues.V_Bend_Resistance = 3.25f;
    made.mValues.get_friction_from_solid = 1;
    made.mValues.Use_Edge_Springs = 1;
    const std::string once = Written(&made, s.actor);
    Read(once);
    QEStitchActorDynamicProperty* p = Property();
    ASSERT_NE(p, nullptr);
    // Comparing whole texts covers every written value, including those left at their defaults.
    EXPECT_EQ(Written(p, s.actor), once);

    // Values without numbers and unknown words leave the values as they were.
    Read("stitchActorDynamicProperties\n{\nDensity\nU_Scale 1 2 3\nnoSuchValue 4\nAir_Damping 0.5\n}\n");
    // p is not fetched again: the second Read changes the same property object, and a keyword
    // without a number leaves 0.0125 in place.
    EXPECT_FLOAT_EQ(p->mValues.Density, 0.0125f);
    EXPECT_FLOAT_EQ(p->mValues.Air_Damping, 0.5f);
    EXPECT_EQ(p->mValues.U_Bend_Resistance, 12.5f);
    // A block cut short is reported; what was read before the cut stays.
    MemoryFile cut("{\nstitchActorDynamicProperties\n{\nShear_Resistance 8\n");
    // Read cannot be used here because it asserts a result of 0, and this stream lacks both
    // closing braces.
    QEParser parser;
    parser.SetScene(&s.scene);
    parser.SetData(s.actor);
    parser.AddCommand("stitchActorDynamicProperties", actorBlockCmd_stitchActorDynamicProperties, 0);
    EXPECT_NE(parser.ParseAsciiStream(&cut), 0);
    EXPECT_EQ(Property(), p);
    EXPECT_EQ(p->mValues.Shear_Resistance, 8.0f);
}
