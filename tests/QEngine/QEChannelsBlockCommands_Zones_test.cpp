// The zones of deformer channels in the channels block: the sphere, capsule and null zone
// sub-blocks read and written, the raw single-sphere form, and the damaged or misplaced blocks a
// reader passes over.
#include "QEngine/QEChannelsBlockCommands.h"

#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QESmoothScaleParm.h"
#include "tests/QEngine/ChannelFixtures.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct ZonesTest : ChannelWriteTest {
    // A deformer channel of the actor read from its block.
    QEDeformerParm* Deformer(const char* name)
    {
        return dynamic_cast<QEDeformerParm*>(actor->FindParmByInternalName(name));
    }
    // The channel's header line and everything after it.
    static std::string From(const std::string& text, const std::string& header)
    {
        const size_t at = text.find(header);
        return at == std::string::npos ? std::string() : text.substr(at);
    }
};

// 32 numbers: the inner matrix 2 x identity with a translation, the outer 3 x identity.
const char kTwoMatrices[] =
    "2 0 0 0 0 2 0 0 0 0 2 0 0.5 1 0 1\n"
    "3 0 0 0 0 3 0 0 0 0 3 0 0 0 0 1\n";

}  // namespace

TEST_F(ZonesTest, ZoneBlocksReadIntoTheChannelsZoneList)
{
    Read(std::string("jointX jx\n{\nzones\n{\nspherezone one\n{\nactive 0\nmath 1\nsphereMatsRaw\n") +
         kTwoMatrices + "}\neliptoidzone\n{\nmatrices\n" + kTwoMatrices +
         "inCylRadR 0.25\noutLenL 1.5\n}\nnullzone\n{\nmatrix 4 0 0 0 0 4 0 0 0 0 4 0 1 2 3 1\nmath "
         "7\n}\n}\n}\n");
    QEDeformerParm* joint = Deformer("jx");
    ASSERT_NE(joint, nullptr);
    ASSERT_EQ(joint->NumZones(), 3);
    auto* sphere = dynamic_cast<QESphereZone*>(joint->GetZoneByIndex(0));
    auto* capsule = dynamic_cast<QECapsuleZone*>(joint->GetZoneByIndex(1));
    auto* null = dynamic_cast<QENullZone*>(joint->GetZoneByIndex(2));
    ASSERT_TRUE(sphere != nullptr && capsule != nullptr && null != nullptr);
    EXPECT_TRUE(sphere->mActive) << "the reader only ever sets the flag";
    EXPECT_EQ(sphere->mMath, 1);
    EXPECT_EQ(sphere->mInner[0][0], 2.0f);
    EXPECT_EQ(sphere->mInner[3][0], 0.5f) << "row by row";
    EXPECT_EQ(sphere->mInner[3][1], 1.0f);
    EXPECT_EQ(sphere->mOuter[1][1], 3.0f);
    EXPECT_EQ(capsule->mName, "capsulezone");
    EXPECT_EQ(capsule->mInnerShape.radiusRight, 0.25f);
    EXPECT_EQ(capsule->mOuterShape.lengthLeft, 1.5f);
    EXPECT_EQ(null->mMatrix[3][2], 3.0f);
    EXPECT_EQ(null->mMath, 0) << "a null zone has no math keyword";

    const std::string text = From(Channels(), "\t\tjointX jx\n");
    const std::string sphereBlock =
        "\t\t\tzones\n\t\t\t\t{\n\t\t\t\tspherezone\n\t\t\t\t\t{\n\t\t\t\t\tactive 1\n\t\t\t\t\tmath 1\n"
        "\t\t\t\t\tsphereMatsRaw\n\t\t\t\t\t2 0 0 0\n\t\t\t\t\t0 2 0 0\n\t\t\t\t\t0 0 2 0\n\t\t\t\t\t0.5 1 0 "
        "1\n"
        "\n\t\t\t\t\t3 0 0 0\n\t\t\t\t\t0 3 0 0\n\t\t\t\t\t0 0 3 0\n\t\t\t\t\t0 0 0 1\n\t\t\t\t\t}\n"
        "\t\t\t\tcapsulezone\n\t\t\t\t\t{\n\t\t\t\t\tactive 1\n\t\t\t\t\tmath 0\n\t\t\t\t\tmatrices\n";
    EXPECT_NE(text.find(sphereBlock), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t\t\t\tinCylRadR 0.250000\n"), std::string::npos) << "shape values in %f";
    EXPECT_NE(text.find("\t\t\t\t\toutLenL 1.500000\n\t\t\t\t\t}\n"), std::string::npos);
    EXPECT_NE(
        text.find("\t\t\t\tnullzone\n\t\t\t\t\t{\n\t\t\t\t\tactive 1\n\t\t\t\t\tmatrix\n\t\t\t\t\t4 0 0 0\n"
                  "\t\t\t\t\t0 4 0 0\n\t\t\t\t\t0 0 4 0\n\t\t\t\t\t1 2 3 1\n\t\t\t\t\t}\n\t\t\t\t}\n"),
        std::string::npos)
        << text;
    EXPECT_LT(text.find("\t\t\tzones\n"), text.find("\t\t\tdoBulge ")) << "the zones come before the bulges";
}

TEST_F(ZonesTest, ASingleSphereZoneIsWrittenRawUnlessItsMathIsOne)
{
    struct Case {
        const char* name;
        const char* zones;     // sub-blocks inside "zones { }"
        const char* expected;  // a line the joint's block holds, "" for none
        bool zonesBlock;
        bool raw;
    };
    const std::string sphere = std::string("spherezone\n{\nsphereMatsRaw\n") + kTwoMatrices;
    const std::string math0 = sphere + "math 0\n}\n", math1 = sphere + "math 1\n}\n";
    const std::string two = math0 + math0;
    const Case cases[] = {
        {"one sphere, math 0: raw", math0.c_str(), "\t\t\tsphereMatsRaw\n\t\t\t2 0 0 0\n", false, true},
        {"one sphere, math 1: a zones block", math1.c_str(), "\t\t\t\tspherezone\n", true, false},
        {"two spheres: a zones block", two.c_str(), "\t\t\t\t}\n\t\t\t\tspherezone\n", true, false},
        {"one null zone: a zones block", "nullzone\n{\n}\n", "\t\t\t\tnullzone\n", true, false},
    };
    for (const Case& c : cases) {
        LayerScene other{4};
        QEActor3D* part = other.NewActor("part");
        Read(std::string("jointY j\n{\nzones\n{\n") + c.zones + "}\n}\n", part);
        const std::string text = Channels(part);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("\t\t\tzones\n") != std::string::npos, c.zonesBlock) << c.name;
        EXPECT_EQ(text.find("sphereMatsRaw\n\t\t\t2") != std::string::npos, c.raw) << c.name;
    }
    // The raw form: inner rows, an empty line, the outer rows, at three tabs.
    Read(std::string("smoothScaleY sy\n{\nzones\n{\n") + math0 + "}\n}\n");
    const std::string text = From(Channels(), "\t\tsmoothScaleY sy\n");
    EXPECT_NE(text.find("\t\t\tsphereMatsRaw\n\t\t\t2 0 0 0\n\t\t\t0 2 0 0\n\t\t\t0 0 2 0\n\t\t\t0.5 1 0 1\n"
                        "\n\t\t\t3 0 0 0\n\t\t\t0 3 0 0\n\t\t\t0 0 3 0\n\t\t\t0 0 0 1\n\t\t\tcalcWeights\n"),
              std::string::npos)
        << text;
    // An inactive single sphere zone of that kind leaves no zone lines at all.
    Deformer("sy")->GetZoneByIndex(0)->mActive = false;
    const std::string inactive = From(Channels(), "\t\tsmoothScaleY sy\n");
    EXPECT_EQ(inactive.find("sphereMatsRaw"), std::string::npos);
    EXPECT_EQ(inactive.find("zones\n"), std::string::npos);
}

TEST_F(ZonesTest, DamagedAndMisplacedZoneBlocksChangeNothingElse)
{
    // 31 numbers: the brace ends the zone's block, the zone keeps its identity matrices and the
    // next channel is read as usual.
    Read(
        "jointZ jz\n{\nzones\n{\nspherezone\n{\nmath 1\nsphereMatsRaw\n"
        "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1 3 0 0 0 0 3 0 0 0 0 3 0 0 0 0\n}\n}\n}\n"
        "rotateY ry\n{\ninitValue 5\n}\n");
    QEDeformerParm* joint = Deformer("jz");
    ASSERT_NE(joint, nullptr);
    ASSERT_EQ(joint->NumZones(), 1) << "the zone stays in the list";
    auto* sphere = dynamic_cast<QESphereZone*>(joint->GetZoneByIndex(0));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->mInner[0][0], 1.0f) << "no matrix is set";
    EXPECT_EQ(sphere->mMath, 1);
    ASSERT_NE(actor->FindParmByInternalName("ry"), nullptr);
    EXPECT_EQ(actor->FindParmByInternalName("ry")->GetInitValue(), 5.0f);

    // A zones block in a channel that deforms nothing is skipped whole.
    Read("rotateX rx\n{\nzones\n{\nspherezone\n{\nmath 1\n}\n}\ninitValue 4\n}\n");
    EXPECT_EQ(actor->FindParmByInternalName("rx")->GetInitValue(), 4.0f);

    // Reading the same block again appends a second set of zones.
    Read("jointZ jz\n{\nzones\n{\nnullzone\n{\n}\n}\n}\n");
    EXPECT_EQ(joint->NumZones(), 2);
}

TEST_F(ZonesTest, ChannelLevelZoneKeywords)
{
    Read(std::string("jointX jx\n{\nsphereMatsRaw ") + kTwoMatrices +
         "nullZoneSphereRaw 5 0 0 0 0 5 0 0 0 0 5 0 0 0 0 1\n}\n"
         "smoothScaleX sx\n{\nsmoothZones 0.1 0.2 0.3 0.4\n}\n"
         "rotateZ rz\n{\nsphereMatsRaw " +
         kTwoMatrices + "smoothZones 1 2 3 4\ninitValue 6\n}\n");
    QEDeformerParm* joint = Deformer("jx");
    ASSERT_NE(joint, nullptr);
    auto* sphere = dynamic_cast<QESphereZone*>(joint->CurrentSphereZone());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->mInner[0][0], 2.0f);
    EXPECT_EQ(sphere->mOuter[0][0], 3.0f);
    ASSERT_EQ(joint->NumZones(), 2) << "a null zone joins the sphere zone";
    auto* null = dynamic_cast<QENullZone*>(joint->GetZoneByIndex(1));
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->mMatrix[1][1], 5.0f);
    auto* smooth = dynamic_cast<QESmoothScaleParm*>(actor->FindParmByInternalName("sx"));
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(smooth->mZones4[3], 0.4f);
    // Another channel reads the numbers and changes nothing.
    EXPECT_EQ(actor->FindParmByInternalName("rz")->GetInitValue(), 6.0f);
}
