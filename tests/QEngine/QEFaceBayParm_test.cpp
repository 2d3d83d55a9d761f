// The face-shaping state: face-photo channels on a model of entries (values, locks, activity),
// the non-zero flags of morph coordinates, the status record's reset, and the "faceBay" block
// written and read back, with its count rules and partial lines.
#include "QEngine/QEFaceBayParm.h"

#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qefacebayparm_test {

namespace {

// A channel starts without a model; Attach points it at one of three entries. The tests then look
// at the plain arrays, the owner and the mirror to see what a call on the channel really wrote.
struct FaceChannelTest : ::testing::Test {
    void SetUp() override
    {
        channel.reset(
            static_cast<QEFaceBayParm*>(QEScene::CreateObject(QEFaceBayParm::kID, &fixture.scene, nullptr)));
        ASSERT_NE(channel, nullptr);
        channel->IParm("face", 1, 0, fixture.actor, 0);
        // The model points at the fixture's own arrays, so a write through the channel shows up in
        // values[] and flags[] at once.
        model.entryValues = values;
        model.entryFlags = flags;
        model.entryCount = 3;
    }
    // The index is passed on unchecked, so a test can also choose one beyond the three entries.
    void Attach(int index)
    {
        channel->mFaceModel = &model;
        channel->mModelIndex = index;
        channel->mOwner = &owner;
        channel->mValueMirror = &mirror;
    }

    // Declared before the channel, so it is destroyed after it: the channel was created in this
    // scene.
    LayerScene fixture;
    std::unique_ptr<QEFaceBayParm> channel;
    float values[3] = {0.25f, 0.5f, 0.75f};
    // One entry for each case: 0 has no flags, 1 is locked, 2 is active.
    uint32_t flags[3] = {0, QEFaceBayModel::kEntryLocked, QEFaceBayModel::kEntryActive};
    QEFaceBayModel model;
    QEFaceBayOwner owner;
    // No test writes -1, so any other value proves that the channel wrote to the mirror.
    float mirror = -1.0f;
};

// The record as the scene writes it.
std::string Written(QEScene& scene)
{
    TempFolder folder;
    const std::string path = folder / "face.txt";
    {
        // The BFile goes out of scope before FileText opens the path, so the text is read only
        // once the writer is gone.
        BFile file(path.c_str(), "w");
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(scene.WriteFaceBayBlock(&file), 0);
    }
    return FileText(path);
}

// Keeps the event codes in the order they arrive and answers 0 to each. The using-declaration is
// needed because the override would otherwise hide the base's other HandleEvent overloads.
struct EventLog : QESceneObjectHandler {
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<long> events;
};

// The status record is one object shared by the whole process, so it is reset both before and
// after each test; otherwise values would leak into the next one.
struct FaceBlockTest : ::testing::Test {
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        QEFaceBayStatus* s = QEFaceBayStatus::Inst();
        s->Init();
        // Init leaves the feature points alone, so both lists have to be freed separately here.
        s->mFeaturePoints[0].Free();
        s->mFeaturePoints[1].Free();
    }
    // Reads "faceBay" followed by body through the top-level handler.
    void Read(const std::string& body)
    {
        MemoryFile file(body);
        QEParser parser;
        // The handler gets null for its last three arguments, so the scene reaches it through the
        // parser.
        parser.SetScene(&scene);
        tovelDocCmd_faceBayBlock(&file, &parser, nullptr, nullptr, nullptr);
    }

    // The scene takes the log's address when it is built, so the log has to be declared first.
    EventLog log;
    QEScene scene{nullptr, &log};
    QEFaceBayStatus& status = *QEFaceBayStatus::Inst();
};

}  // namespace

TEST_F(FaceChannelTest, AValueIsTheModelEntrysNotTheKeys)
{
    channel->SetValue(0.9f);
    EXPECT_EQ(channel->GetValue(), 0.0f) << "no model: 0 whatever the keys hold";
    channel->mValueMirror = &mirror;
    // The mirror takes the value even without a model, while the channel itself still reads 0.
    channel->SetValue(0.4f);
    EXPECT_EQ(mirror, 0.4f);
    EXPECT_EQ(channel->GetValue(), 0.0f);

    Attach(0);
    EXPECT_EQ(channel->GetValue(), 0.25f);
    channel->SetValue(0.6f);
    EXPECT_EQ(values[0], 0.6f);
    EXPECT_EQ(channel->GetValue(), 0.6f);
    EXPECT_TRUE(owner.changed);

    // A locked entry keeps its value; the owner, mirror and keys still hear of it.
    Attach(1);
    // The write to entry 0 set this flag; without clearing it the check below would pass even if
    // the locked write told the owner nothing.
    owner.changed = false;
    channel->SetValue(0.1f);
    EXPECT_EQ(values[1], 0.5f);
    EXPECT_TRUE(owner.changed);
    EXPECT_EQ(mirror, 0.1f);
    // The qualified call skips virtual dispatch and runs the base getter, which must still end at
    // the entry's 0.5 and not at the 0.1 just set.
    EXPECT_EQ(channel->QEParm::GetValue(), 0.5f) << "the reported value is still the entry's";

    Attach(7);
    EXPECT_EQ(channel->GetValue(), 0.0f) << "an index outside the model reads nothing";
}

TEST_F(FaceChannelTest, ActivityIsTheEntrysActiveBit)
{
    EXPECT_TRUE(channel->GetActive(0)) << "no model";
    // There is no entry to change yet. Once attached, the answer comes from the entry's own bit,
    // which is clear for entry 0.
    channel->SetActive(false);
    Attach(0);
    EXPECT_FALSE(channel->GetActive(0));
    channel->SetActive(true);
    EXPECT_EQ(flags[0], uint32_t(QEFaceBayModel::kEntryActive));
    Attach(2);
    channel->SetActive(false);
    EXPECT_EQ(flags[2], 0u);
    EXPECT_FALSE(channel->GetActive(0));
}

TEST_F(FaceChannelTest, BoundsFlagNonZeroCoordinates)
{
    const float nearest = 1e-5f;  // below the double 1e-5
    // Each component is tested by itself, not the length: the second coordinate is about 0.0000127
    // long, yet stays unflagged because neither 0.000009 passes 1e-5. The third shows that the
    // limit is the double 1e-5, which the float 1e-5f does not exceed.
    OVU_MorphCoord coords[] = {
        {0.000011f, 0.0f, 0.0f},
        {0.000009f, -0.000009f, 0.0f},
        {nearest, 0.0f, -nearest},
        {1.0f, 2.0f, 2.0f},
    };
    channel->CalcBound(nullptr, coords, 4);
    ASSERT_NE(channel->CoordinateFlags(), nullptr);
    const uint8_t expected[] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(channel->CoordinateFlags()[i], expected[i]) << i;
    // The sum adds squared lengths of flagged coordinates only: 1 + 4 + 4 = 9 for the last and
    // about 1.21e-10 for the first. The unflagged ones would add more than 1e-10, far beyond what
    // EXPECT_DOUBLE_EQ tolerates near 9.
    const double small = double(0.000011f * 0.000011f);
    EXPECT_DOUBLE_EQ(channel->MagnitudeSum(), 9.0 + small);
    channel->CalcBound(nullptr, coords, 0);
    EXPECT_EQ(channel->CoordinateFlags(), nullptr);
    EXPECT_DOUBLE_EQ(channel->MagnitudeSum(), 9.0 + small) << "n = 0 keeps the sum";
}

TEST_F(FaceBlockTest, InitResetsAllButTheFeaturePoints)
{
    status.mWeights.SetSize(4);
    status.mFeaturePoints[1].SetSize(2);
    status.mFeaturePoints[1][1] = fm_FeaturePoint{7, 1.5f, 2.5f};
    status.mCaricatureFactor = 3.0f;
    status.mFile[0] = BString("front.png");
    status.mBlockRead = true;
    status.Init();
    EXPECT_EQ(status.mWeights.Count(), 0);
    // Init gives the storage back too; it does not merely set the count to 0.
    EXPECT_EQ(status.mWeights.Capacity(), 0);
    EXPECT_EQ(status.mCaricatureFactor, 1.0f);
    EXPECT_STREQ(status.mFile[0].c_str(), "");
    EXPECT_FALSE(status.mBlockRead);
    ASSERT_EQ(status.mFeaturePoints[1].Count(), 2);
    EXPECT_EQ(status.mFeaturePoints[1][1].id, 7);
}

TEST_F(FaceBlockTest, AFreshRecordWritesTheDefaultLines)
{
    // The front and side images of a fresh record have the same text, so it is kept once, from the
    // first line after the opening brace to the closing brace.
    const std::string image =
        "\t\t\t\tloaded 0\n\t\t\t\tfile \"\"\n\t\t\t\tflipped 0\n"
        "\t\t\t\tcropRect 0.000000 0.000000 0.000000 0.000000\n\t\t\t\tnumFeaturePoints 0\n"
        "\t\t\t\tfeaturePoints\n\t\t\t\t\t{\n\t\t\t\t\t}\n"
        "\t\t\t\trotations 0.000000 0.000000 0.000000\n"
        "\t\t\t\trotationsOffset 0.000000 0.000000 0.000000\n\t\t\t\t}\n";
    // The comparison covers every tab: the brace under textureInfo stands three tabs deep, the one
    // under morphInfo two.
    const std::string expected =
        "\nfaceBay\n\t{\n\tmorphInfo\n\t\t{\n\t\tnumWeights 0\n\t\tweights\n\t\t\t{\n\t\t\t}\n"
        "\t\tcaricatureFactor 1.000000\n\t\tscaleX 1.000000\n\t\tscaleZ 1.000000\n\t\t}\n"
        "\ttextureInfo\n\t\t\t{\n\t\ttextureType 0\n\t\ttexturePhotoLineup\n\t\t\t{\n"
        "\t\t\tfrontImage\n\t\t\t\t{\n" +
        image + "\t\t\tsideImage\n\t\t\t\t{\n" + image +
        "\t\t\t}\n\t\ttextureFile\n\t\t\t{\n\t\t\tfile \"\"\n\t\t\twarped 0\n\t\t\t}\n\t\t\t}\n\t}\n";
    EXPECT_EQ(Written(scene), expected);
}

TEST_F(FaceBlockTest, WhatIsWrittenReadsBack)
{
    // Numbers such as 0.125 and 400.25 are exact both in binary and in six decimals, so printing
    // loses nothing. Front and side get different values, so mixing up the two indexes would show.
    status.mWeights.SetSize(2);
    status.mWeights[0] = WeightInfo{3, 4, 0.125f};
    status.mWeights[1] = WeightInfo{-1, 9, 0.5f};
    status.mCaricatureFactor = 1.5f;
    status.mTextureType = 2;
    status.mScaleX = 0.75f;
    status.mScaleZ = 1.25f;
    status.mLoaded[1] = true;
    // The blank and the inner quotes check that the name is not cut at the first quote found
    // within it.
    status.mFile[0] = BString("/photos/my \"best\" front.png");
    status.mFlipped[0] = true;
    const float crop[4] = {1, 2, 300.5f, 400.25f};
    std::copy(crop, crop + 4, status.mCropRect[1]);
    status.mFeaturePoints[0].SetSize(1);
    status.mFeaturePoints[0][0] = fm_FeaturePoint{12, 33.5f, -4.25f};
    status.mFeaturePoints[1].SetSize(2);
    status.mFeaturePoints[1][1] = fm_FeaturePoint{5, 6.0f, 7.0f};
    status.mRotations[0][2] = 45.0f;
    status.mRotationsOffset[1][0] = -10.0f;
    status.mTextureFile = BString("face texture.tif");
    status.mWarped = true;
    const std::string text = Written(scene);

    Reset();
    // Read calls the block's handler directly, so the text starts at the first brace, after the
    // keyword.
    Read(text.substr(text.find('{')));
    EXPECT_EQ(Written(scene), text);
    EXPECT_STREQ(status.mFile[0].c_str(), "/photos/my \"best\" front.png");
    EXPECT_TRUE(status.mBlockRead);
    // One read sends one event. Written ran twice by now and added none.
    EXPECT_EQ(log.events, std::vector<long>{1539});
}

TEST_F(FaceBlockTest, CountsBoundTheLinesThatFill)
{
    struct Case {
        const char* name;
        const char* morphInfo;
        std::vector<WeightInfo> expected;
    };
    // In the shrinking case five lines fill a count of 6; going to 3 and back to 5 brings entries
    // 4 and 5 into view again. In the damaged case the count is refused, so the line after it has
    // no room either. Entries that no complete line filled hold -1, -1 and 0.
    const Case cases[] = {
        {"two of three lines",
         "numWeights 2\nweights\n{\nw 1 2 0.5\nw 3 4 0.25\nw 5 6 1\n}\n",
         {{1, 2, 0.5f}, {3, 4, 0.25f}}},
        {"no count", "weights\n{\nw 1 2 0.5\n}\n", {}},
        {"growing past the storage",
         "numWeights 3\nweights\n{\nw 1 1 1\nw 2 2 2\nw 3 3 3\n}\nnumWeights 5\n",
         {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {-1, -1, 0}, {-1, -1, 0}}},
        {"shrinking keeps the entries",
         "numWeights 6\nweights\n{\nw 1 1 1\nw 2 2 2\nw 3 3 3\nw 4 4 4\nw 5 5 5\n}\n"
         "numWeights 3\nnumWeights 5\n",
         {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}}},
        {"a damaged count", "numWeights 2000000\nweights\n{\nw 1 1 1\n}\n", {}},
        {"a short line", "numWeights 1\nweights\n{\nw 1 1\n}\n", {{-1, -1, 0}}},
    };
    for (const Case& c : cases) {
        Reset();
        Read(std::string("{\nmorphInfo\n{\n") + c.morphInfo + "}\n}\n");
        ASSERT_EQ(status.mWeights.Count(), int32_t(c.expected.size())) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const WeightInfo& w = status.mWeights[int32_t(i)];
            EXPECT_EQ(w.first, c.expected[i].first) << c.name << " " << i;
            EXPECT_EQ(w.second, c.expected[i].second) << c.name << " " << i;
            EXPECT_EQ(w.weight, c.expected[i].weight) << c.name << " " << i;
        }
    }
}

TEST_F(FaceBlockTest, PartialLinesKeepWhatTheyDoNotName)
{
    // Values other than zero are set first, so that a field left alone can be told from one that
    // was cleared.
    status.mRotations[1][1] = 5.0f;
    status.mCropRect[0][2] = 8.0f;
    status.mCropRect[0][3] = 9.0f;
    status.mFile[1] = BString("kept.png");
    status.mRotationsOffset[0][0] = 3.0f;
    // The front image announces one feature point but lists two, so the second is dropped. The
    // file line of the side image holds only blanks.
    Read(
        "{\ntextureInfo\n{\ntexturePhotoLineup\n{\n"
        "frontImage\n{\ncropRect 1 2\nrotationsOffset 7 8\nnumFeaturePoints 1\nfeaturePoints\n{\nfp 4 1.5 "
        "2.5\nfp 5 1 1\n}\n}\n"
        "sideImage\n{\nrotations 10 20\nfile   \nloaded 1\n}\n"
        "}\n}\n}\n");
    EXPECT_EQ(status.mCropRect[0][0], 1.0f);
    EXPECT_EQ(status.mCropRect[0][1], 2.0f);
    EXPECT_EQ(status.mCropRect[0][2], 8.0f);
    EXPECT_EQ(status.mCropRect[0][3], 9.0f);
    EXPECT_EQ(status.mRotationsOffset[0][0], 3.0f) << "an offset line needs all three numbers";
    ASSERT_EQ(status.mFeaturePoints[0].Count(), 1);
    EXPECT_EQ(status.mFeaturePoints[0][0].id, 4);
    EXPECT_EQ(status.mFeaturePoints[0][0].y, 2.5f);
    EXPECT_EQ(status.mRotations[1][0], 10.0f);
    EXPECT_EQ(status.mRotations[1][1], 5.0f);
    EXPECT_EQ(status.mRotations[1][2], 20.0f) << "two numbers are the first and the third";
    EXPECT_STREQ(status.mFile[1].c_str(), "kept.png") << "an empty name changes nothing";
    EXPECT_TRUE(status.mLoaded[1]);
    EXPECT_EQ(status.mFeaturePoints[1].Count(), 0);
}

TEST_F(FaceChannelTest, UndoRecordSwapsKeysAndTellsTheModel)
{
    Attach(0);
    // The unique_ptr gives up the channel before the actor gets it, so the fixture does not delete
    // what the actor holds.
    QEFaceBayParm* face = channel.release();
    fixture.actor->AddParm(face);
    face->mStaticValue = 0.25f;
    QEParmUndoData* record = face->CreateUndoData(false);
    ASSERT_NE(dynamic_cast<QEFaceBayParmUndoData*>(record), nullptr);
    face->mStaticValue = 0.9f;
    // 0.6 differs from both key values, 0.25 and 0.9, so a mirror of 0.6 can only have come from
    // the model.
    values[0] = 0.6f;
    owner.changed = false;
    record->SwapValues();
    EXPECT_EQ(face->mStaticValue, 0.25f);
    EXPECT_EQ(mirror, 0.6f) << "the model's value goes to the mirror";
    EXPECT_EQ(values[0], 0.6f);
    EXPECT_TRUE(owner.changed);
    // The first swap left 0.9 in the record, so a second one undoes it: the same call serves undo
    // and redo.
    record->SwapValues();
    EXPECT_EQ(face->mStaticValue, 0.9f);
    face->DestroyUndoData(record);
}

}  // namespace qefacebayparm_test
