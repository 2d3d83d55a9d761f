// An actor's legacy channel records and its small switches.
#include "QEngine/QEActor3D.h"

#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct IOTest : testing::Test {
    IOTest() : shipped(XMLStringRes::DefaultFilePath().c_str(), false), table(gXMLStringRes), version(gFileVersion)
    {
        gXMLStringRes = &shipped;
        ReadGlobalStrings();
        s.actor->AddStandardParms(nullptr);
    }
    // count values a frame-record: frames values, then min, max (and init above 1.1).
    std::string Values(int count, float first)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += std::to_string(first + i) + " ";
        return out + "\n";
    }
    int Read(const std::string& text)
    {
        const std::string path = folder.Write("legacy.txt", text);
        BFile file(path.c_str(), "r");
        return s.actor->DoRead(&file);
    }

    XMLStringRes shipped;
    Restore<XMLStringRes*> table;
    Restore<float> version;
    LayerScene s{4};  // four frames
    TempFolder folder;
};

TEST_F(IOTest, RecordsOfMissingChannelsArePassedOver)
{
    const char* yName = s.actor->FindParmByCode(2)->GetInternalName();
    struct Case {
        float version;
        int skipped;  // floats of a record for a channel the actor lacks
    };
    for (const Case& c : {Case{1.0f, 4 + 2}, Case{1.1f, 4 + 2}, Case{2.0f, 4 + 3}}) {
        gFileVersion = c.version;
        const int own = 4 + 2 + (c.version > 1.1f ? 1 : 0);
        const std::string text = "3\nPARM notThere\n" + Values(c.skipped, 100.0f) + "SHAPE whatever\nPARM " +
                                 std::string(yName) + "\n" + Values(own, 1.0f);
        ASSERT_EQ(Read(text), 0) << c.version;
        QEParm* y = s.actor->FindParmByCode(2);
        // The y rotation read its own record: limits after the four frame values.
        EXPECT_FLOAT_EQ(y->GetMinValue(), 5.0f) << c.version;
        EXPECT_FLOAT_EQ(y->GetMaxValue(), 6.0f) << c.version;
    }
    EXPECT_EQ(Read("2\nPARM"), -1);  // a header cut short
}

TEST_F(IOTest, LegacyNamesFindTheStandardChannels)
{
    gFileVersion = 1.0f;
    // Translations saved under their universal names find the channels by code.
    const std::string text = "1\nPARM ytran\n" + Values(6, 1.0f);
    ASSERT_EQ(Read(text), 0);
    EXPECT_FLOAT_EQ(s.actor->FindParmByCode(5)->GetMaxValue(), 6.0f);
}

TEST_F(IOTest, Switches)
{
    QEActor3D* a = s.actor;
    a->SetChanged(false);
    a->SetOnOff(true, true);  // already on: nothing marked
    EXPECT_FALSE(a->Changed());
    a->SetOnOff(false, false);
    EXPECT_FALSE(a->GetOnOff());
    EXPECT_FALSE(a->Changed());
    a->SetOnOff(true, true);
    EXPECT_TRUE(a->GetOnOff());
    EXPECT_TRUE(a->Changed());

    a->IncludeInSelection(true);
    EXPECT_TRUE(a->mFlags & kActorInSelection);
    a->IncludeInSelection(false);
    EXPECT_FALSE(a->mFlags & kActorInSelection);
    a->IncludeInDepthCalc(false);
    EXPECT_EQ(a->mIncludeInDepthCue, 0);
    a->SetColor(RGBColor{1, 2, 3});
    EXPECT_TRUE(a->mHasColor);
    EXPECT_EQ(a->mColor.blue, 3);

    a->SelectParm(nullptr);
    a->Select();
    EXPECT_EQ(a->mSelected, 1);
    EXPECT_EQ(a->GetSelectedParm(), a->FindParmByCode(1));
    Restore<QEActor3D*> selected(gSelectedActor);
    gSelectedActor = a;
    EXPECT_TRUE(a->IsSelected());
    gSelectedActor = nullptr;
    EXPECT_FALSE(a->IsSelected());

    a->mFlags |= kActorCustomMaterial;
    a->SetStorageInfo(5, 7, "a name longer than thirty-one characters", "/some/path.obj");
    EXPECT_TRUE(a->mFlags & kActorCustomMaterial);  // kind 5 keeps it
    EXPECT_STREQ(a->mStorageName, "a name longer than thirty-one c");
    a->SetStorageInfo(1, 7, nullptr, nullptr);
    EXPECT_FALSE(a->mFlags & kActorCustomMaterial);
    EXPECT_STREQ(a->mStorageName, "");
    EXPECT_EQ(a->mStoragePath, "");
}

}  // namespace
