// The keys block: the exact text written for each mode, and reading it back into keys.
#include "Base/BFile.h"
#include "LayerFixtures.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeysBlockCommands.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each test gets its own scene with a single actor and a timeline of 31 frames, so 30 is the last
// frame a key may have and 31 is the first one out of range.
struct KeysBlockTest : ::testing::Test {
    void SetUp() override
    {
        // The mode flags are global, so the former value is kept here and put back in TearDown;
        // otherwise a mode set by one test would reach the next.
        savedFlags = gIOFlags;
        gIOFlags = 0x21;
        scene.mMovie->SetNumbFrames(31, kFrameCountQuiet);
        actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        actor->SetInternalName("chest");
        scene.AddActorToEnd(actor, false, false);
        // The test's name is part of the file name, so two tests do not write over each other's
        // file.
        path = ::testing::TempDir() + "keysblock_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    }
    void TearDown() override
    {
        // The list counts from 1 and shrinks with each deletion, so taking item 1 until the count
        // is 0 empties it. This runs before the fixture's members are destroyed, while the scene
        // is still alive.
        while (actor->mParmList->Count() > 0)
            actor->DeleteParm(static_cast<QEParm*>(actor->mParmList->NthItem(1)));
        gIOFlags = savedFlags;
        std::remove(path.c_str());
    }
    QEParm* Add(const char* name)
    {
        QEParm* p = new QEParm(0x80001, &scene, nullptr);
        p->IParm(name, 0, 1, actor, 0);
        actor->AddParm(p);
        return p;
    }
    std::string Write(QEParm* p)
    {
        BFile* out = BFile::OpenFile(path.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, false);
        EXPECT_NE(out, nullptr);
        if (out == nullptr)
            return std::string();
        WriteKeysBlock(out, p);
        // The stream has to be closed before FileText reads the same path, or the text may not be
        // complete on disk.
        delete out;
        return FileText(path);
    }
    // Reads the block in the file into the channel as the channel block parser would, after its
    // "keys" word.
    void Read(QEParm* p, const std::string& text)
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        BFile* in = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
        ASSERT_NE(in, nullptr);
        char word[64];
        // The block parser expects the stream just behind the "keys" word, so that word is
        // consumed here. Text from the writer starts with tabs, which getword passes over.
        ASSERT_TRUE(in->getword(word, sizeof word));
        ASSERT_STREQ(word, "keys");
        QEParser parent;
        parent.SetScene(&scene);
        parent.SetData(p);
        // Damaged blocks go through this helper too, so a result of 0 is expected even when lines
        // of the block are rejected.
        EXPECT_EQ(parmBlockCmd_keysBlock(in, &parent, word, word, p), 0);
        delete in;
    }

    QEScene scene{nullptr, nullptr};
    QEActor3D* actor = nullptr;
    uint32_t savedFlags = 0;
    std::string path;
};

// Shared by the writing and the reading test, so both directions are held to the same text. For
// each key the order is frame and value, slack, type word, then "sm".
const char* const kTwoSplineKeys =
    "\t\t\tkeys\n\t\t\t\t{\n\t\t\t\tstatic  0\n"
    "\t\t\t\tk  0  0\n\t\t\t\tsl  1\n\t\t\t\tspl\n\t\t\t\tsm\n"
    "\t\t\t\tk  30  90\n\t\t\t\tsl  1\n\t\t\t\tspl\n\t\t\t\tsm\n"
    "\t\t\t\t}\n";

}  // namespace

TEST_F(KeysBlockTest, TwoSplineKeysWriteElevenLines)
{
    QEParm* p = Add("xRotate");
    scene.mMovie->SetCurrentFrame(30.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    // A new channel already has a key of value 0 at frame 0. Setting 90 while the scene stands at
    // frame 30 adds the second key.
    p->SetValue(90.0f);
    scene.mMovie->SetCurrentFrame(0.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    EXPECT_EQ(Write(p), kTwoSplineKeys);
}

TEST_F(KeysBlockTest, BlockReadsBackIntoTheSameKeys)
{
    QEParm* p = Add("xRotate");
    // Static starts at 1 so that the later check for 0 can only pass if the block's "static 0"
    // line was applied.
    p->SetStatic(1);
    Read(p, kTwoSplineKeys);
    QEInterp* interp = p->GetInterp();
    // The channel had a key at frame 0 before reading. The block's key for frame 0 lands on it
    // instead of adding a duplicate, which is why the count is 2 and not 3.
    ASSERT_EQ(interp->GetNumbKeys(), 2);
    struct Case {
        int frame;
        float value;
    } cases[] = {{0, 0.0f}, {30, 90.0f}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(interp->GetKey(i)->frame, cases[i].frame);
        EXPECT_FLOAT_EQ(interp->GetKey(i)->value, cases[i].value);
        EXPECT_EQ(interp->GetKey(i)->flags, kKeySpline);
        EXPECT_FLOAT_EQ(interp->GetKey(i)->slack, 1.0f);
    }
    EXPECT_EQ(interp->GetStaticStatus(), 0);
    EXPECT_EQ(Write(p), kTwoSplineKeys);
}

TEST_F(KeysBlockTest, TypesBreaksAndSlacksRoundTrip)
{
    QEParm* p = Add("yRotate");
    QEInterp* interp = p->GetInterp();
    interp->SetKeyFrame(0, 1.5f);
    interp->SetKeyFrame(10, -2.0f);
    interp->SetKeyFrame(20, 4.0f);
    // Key calls take the key's index, not its frame. The three keys get different types, and only
    // one is broken and only one has another slack, so an attribute read into the neighbouring key
    // would show.
    interp->SetKeyFlag(0, kKeyTCB);
    interp->SetKeyFlag(1, kKeyLinear);
    interp->SetKeyFlag(2, kKeyConstant);
    interp->BreakKey(1);
    interp->SetKeySlack(2, 0.25f);
    const std::string text = Write(p);
    QEParm* q = Add("zRotate");
    Read(q, text);
    QEInterp* back = q->GetInterp();
    ASSERT_EQ(back->GetNumbKeys(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->GetKey(i)->frame, interp->GetKey(i)->frame);
        EXPECT_FLOAT_EQ(back->GetKey(i)->value, interp->GetKey(i)->value);
        EXPECT_EQ(back->GetKey(i)->flags, interp->GetKey(i)->flags);
        EXPECT_FLOAT_EQ(back->GetKey(i)->slack, interp->GetKey(i)->slack);
    }
}

TEST_F(KeysBlockTest, KeyWithoutTypeWritesSlackAndBreakOnly)
{
    QEParm* p = Add("a");
    // With the flags cleared there is no type word to write, but the slack and "sm" lines still
    // appear, so they do not depend on a type.
    p->GetInterp()->ClearFlags(0);
    EXPECT_EQ(
        Write(p),
        "\t\t\tkeys\n\t\t\t\t{\n\t\t\t\tstatic  0\n\t\t\t\tk  0  0\n\t\t\t\tsl  1\n\t\t\t\tsm\n\t\t\t\t}\n");
}

TEST_F(KeysBlockTest, ModesChooseWhatIsWritten)
{
    QEParm* p = Add("b");
    QEInterp* interp = p->GetInterp();
    interp->SetKeyFrame(0, 0.0f);
    interp->SetKeyFrame(10, 10.0f);
    interp->SetKeyFrame(20, 30.0f);
    for (int i = 0; i < 3; ++i)
        interp->SetKeyFlag(i, kKeyLinear);
    // Frame 5 lies halfway between the linear keys 0 and 10, so the value there is 5 although no
    // key exists.
    scene.mMovie->SetCurrentFrame(5.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    // Written frames count from the start of what is saved. For the range 5 to 20 the keys at 10
    // and 20 become 5 and 15, and since frame 5 has no key, one is made up at 0 with the
    // interpolated value 5. The current frame alone is written as frame 0 without slack or type
    // lines.
    struct Case {
        const char* name;
        uint32_t flags;
        int start, end;
        std::string body;
    } cases[] = {
        {"current frame", IO_CURRENT_FRAME, 0, 0, "\t\t\t\tstatic  0\n\t\t\t\tk  0  5\n"},
        {"no static", IO_NO_STATIC | IO_CURRENT_FRAME, 0, 0, "\t\t\t\tk  0  5\n"},
        {"range", IO_FRAME_RANGE, 5, 20,
         "\t\t\t\tstatic  0\n\t\t\t\tk  0  5\n\t\t\t\tsl  1\n\t\t\t\tlin\n\t\t\t\tsm\n"
         "\t\t\t\tk  5  10\n\t\t\t\tsl  1\n\t\t\t\tlin\n\t\t\t\tsm\n"
         "\t\t\t\tk  15  30\n\t\t\t\tsl  1\n\t\t\t\tlin\n\t\t\t\tsm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gIOFlags = c.flags;
        gIOStartFrame = c.start;
        gIOEndFrame = c.end;
        EXPECT_EQ(Write(p), "\t\t\tkeys\n\t\t\t\t{\n" + c.body + "\t\t\t\t}\n");
    }
}

TEST_F(KeysBlockTest, CurrentFrameModeKeysTheCurrentFrame)
{
    QEParm* p = Add("c");
    scene.mMovie->SetCurrentFrame(7.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    gIOFlags = IO_CURRENT_FRAME;
    // Frame 0 of the text lands on the current frame 7, the reverse of the writer, which stores
    // the current value as frame 0.
    Read(p, "keys\n{\nstatic 0\nk 0 3.5\n}\n");
    ASSERT_TRUE(p->HasKeyAtFrame(7.0f));
    EXPECT_FLOAT_EQ(p->GetValue(), 3.5f);
}

TEST_F(KeysBlockTest, SkippedAndMalformedLinesChangeNothing)
{
    QEParm* p = Add("d");
    gIOFlags = IO_SKIP_KEYS;
    // Key, static and type lines are all passed over in this mode, so the channel keeps just its
    // first spline key.
    Read(p, "keys\n{\nk 10 3\nstatic 1\nlin\n}\n");
    EXPECT_EQ(p->GetInterp()->GetNumbKeys(), 1);
    EXPECT_EQ(p->GetInterp()->GetStaticStatus(), 0);
    EXPECT_EQ(p->GetInterp()->GetKeyFlags(0), kKeySpline);
    gIOFlags = 0x21;
    // A frame that is no number drops only its own line; the good key at 12 after it is still
    // read.
    Read(p, "keys\n{\nk ten 3\nkfd 1 2\nk 12 4\n}\n");
    EXPECT_FALSE(p->HasKeyAtFrame(10.0f));
    EXPECT_TRUE(p->HasKeyAtFrame(12.0f));
    // Keys past the timeline are not added.
    Read(p, "keys\n{\nk 40 1\n}\n");
    // The two keys are those at 0 and 12; frame 40 lies behind the last frame, 30.
    EXPECT_EQ(p->GetInterp()->GetNumbKeys(), 2);
}

TEST_F(KeysBlockTest, SlackLineFirstAppliesToThePreviousBlocksKey)
{
    QEParm* p = Add("e");
    Read(p, "keys\n{\nk 0 0\nk 20 1\n}\n");
    // This index outlives the block that set it. The key at frame 20 is the second one, hence 1.
    ASSERT_EQ(lastKeyIndex, 1);
    QEParm* q = Add("f");
    Read(q, "keys\n{\nsl 0.5\n}\n");
    // q has one key: the index left by the previous block is limited to it.
    EXPECT_FLOAT_EQ(q->GetInterp()->GetKey(0)->slack, 0.5f);
}

// Frames before 0 or past the timeline are damage: in every mode they add no key and set no value.
TEST_F(KeysBlockTest, DamagedKeyFramesAreIgnored)
{
    struct Row {
        const char* name;
        uint32_t mode;
        float current;
        const char* text;
        std::vector<int> frames;
    };
    // The expected {0} is the key a new channel starts with. The extreme numbers are those for
    // which adding or subtracting a frame offset could leave the int range.
    const Row rows[] = {
        {"negative", 0x21, 0.0f, "keys\n{\nk -1 5\n}\n", {0}},
        {"most negative", 0x21, 0.0f, "keys\n{\nk -2147483648 5\n}\n", {0}},
        {"negative in a range", 0x21 | IO_FRAME_RANGE, 3.0f, "keys\n{\nk -2 5\n}\n", {0}},
        {"most negative at the current frame",
         0x21 | IO_CURRENT_FRAME,
         3.0f,
         "keys\n{\nk -2147483648 5\n}\n",
         {0}},
        {"largest in a range", 0x21 | IO_FRAME_RANGE, 3.0f, "keys\n{\nk 2147483647 5\n}\n", {0}},
        {"past the timeline at the current frame",
         0x21 | IO_CURRENT_FRAME,
         3.0f,
         "keys\n{\nk 31 5\n}\n",
         {0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QEParm* p = Add(r.name);
        scene.mMovie->SetCurrentFrame(r.current, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
        gIOFlags = r.mode;
        Read(p, r.text);
        // The plain mode comes back before the results are looked at and before the next row adds
        // its channel.
        gIOFlags = 0x21;
        std::vector<int> frames;
        for (int k = 0; k < p->GetInterp()->GetNumbKeys(); ++k)
            frames.push_back(p->GetInterp()->GetKey(k)->frame);
        EXPECT_EQ(frames, r.frames);
        // Frame 1 is where -2 would land if it were moved by the current frame 3, and frame 3 is
        // where a value would land if it were set at the current frame.
        for (float f : {0.0f, 1.0f, 3.0f, 30.0f})
            EXPECT_FLOAT_EQ(p->GetValueFrame(f), 0.0f) << f;
    }
}
