// The channels block of actor blocks: finding, creating and skipping channels under the mode
// words, legacy face names, the per-class keywords, the fix-ups after a channel block, and the
// rotations of a pose put into the actor's own rotation order at every key frame.
#include "QEngine/QEChannelsBlockCommands.h"

#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECameraParms.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QEStandardParms.h"
#include "QEngine/QETargetParm.h"
#include "tests/QEngine/ChannelFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/bounded_child.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Row-vector rotation about an axis (0 x, 1 y, 2 z) by degrees: the first axis after it turns
// towards the second (x towards y about z).
using M3 = std::array<std::array<double, 3>, 3>;
// Example: Rot(2, 90) has i = 0 and j = 1, so m[0][1] is 1 and the row vector (1, 0, 0) becomes
// (0, 1, 0), x turned onto y. The modulo keeps the axes cyclic: for axis 1 the pair is z and x.
M3 Rot(int axis, double degrees)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    M3 m{};
    m[axis][axis] = 1;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i][i] = c;
    m[i][j] = s;
    m[j][i] = -s;
    m[j][j] = c;
    return m;
}
// With row vectors the left factor acts first, so Mul(a, b) means a and then b. The result must
// start at zero because the loops add into it.
M3 Mul(const M3& a, const M3& b)
{
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

}  // namespace

TEST_F(ChannelsTest, BlocksFindOrMakeOneChannelEach)
{
    // Counts are compared with this starting value, since the actor already has channels of its
    // own.
    const int before = Count();
    // The second block sets only max, so an initial value still at 3 afterwards shows that a block
    // leaves alone what it does not mention.
    Read("rotateY yrot\n{\ninitValue 3\n}\nrotateY yrot\n{\nmax 40\n}\n");
    ASSERT_EQ(Count(), before + 1) << "the second block updates the channel the first made";
    QEParm* made = actor->FindParmByInternalName("yrot");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetInitValue(), 3.0f);
    EXPECT_EQ(made->GetMaxValue(), 40.0f);
    // The bit is still set although the last block only updated a channel: it tells that this
    // channels block made one somewhere, not what its final entry did.
    EXPECT_NE(gIOFlags & kIONewChannel, 0u);

    // A header without a name still makes a channel, which gets a fixed internal name.
    Read("rotateX\n{\n}\n");
    EXPECT_NE(actor->FindParmByInternalName("chanWithNoName"), nullptr);
    // A legacy face name reads into the newer channel, which keeps its name.
    QEParm* blink = QECreateParmOfKind("targetGeom", "Blink Left", actor);
    ASSERT_NE(blink, nullptr);
    blink->SetInternalName("Blink Left");
    actor->AddParm(blink, true);
    // Taken after blink was added, so an unchanged count below means that "Blink_l" found this
    // channel and made no second one.
    const int count = Count();
    Read("targetGeom Blink_l\n{\ninitValue 0.25\n}\n");
    EXPECT_EQ(Count(), count);
    EXPECT_EQ(blink->GetInitValue(), 0.25f);
    EXPECT_STREQ(blink->GetInternalName(), "Blink Left");
    // The reads above had set the bit; one that only finds an existing channel leaves it clear.
    EXPECT_EQ(gIOFlags & kIONewChannel, 0u);
}

TEST_F(ChannelsTest, TheModeWordsDecideAboutMissingChannels)
{
    // Kept to show later that a pose changes the values of the rotateY channel, which has code 2,
    // but not its name.
    const char* yName = actor->FindParmByCode(2)->GetInternalName();
    struct Case {
        const char* name;
        uint32_t flags;
        const char* block;
        bool created;
        bool skipped;  // gSkippedChannel
    };
    // Each row names a channel the actor lacks. For example, "yon y2" under a pose leaves the
    // count as it was and sets gSkippedChannel, while hipGeom leaves both untouched.
    const Case cases[] = {
        {"update, no pose: made", kIOUpdateExisting, "hither h1", true, false},
        {"pose: skipped and reported", kIOUpdateExisting | kIOPoseData, "yon y2", false, true},
        {"pose: hipGeom skipped silently", kIOUpdateExisting | kIOPoseData, "geomChan hipGeom", false, false},
        {"pose with a light set: made", kIOUpdateExisting | kIOPoseData | kIOLightSet, "fStop f3", true,
         false},
        {"pose on a figure actor, only props' channels made",
         kIOUpdateExisting | kIOPoseData | kIOPropChannels, "shutterOpen s4", false, true},
    };
    for (const Case& c : cases) {
        // The flags are set afresh for each row because a read changes gIOFlags itself, as with
        // the new-channel bit. gSkippedChannel is zeroed too, so a value found later belongs to
        // this row.
        gIOFlags = kIOIdle | c.flags;
        gSkippedChannel = 0;
        const int before = Count();
        Read(std::string(c.block) + "\n{\ninitValue 2\n}\n");
        EXPECT_EQ(Count(), before + (c.created ? 1 : 0)) << c.name;
        EXPECT_EQ(gSkippedChannel != 0, c.skipped) << c.name;
    }
    // Under a pose a channel of the same kind takes the values whatever its name.
    gIOFlags = kIOIdle | kIOUpdateExisting | kIOPoseData;
    // "otherName" matches no channel, so the kind decides: the actor's own rotateY takes the 7.
    Read("rotateY otherName\n{\ninitValue 7\n}\n");
    EXPECT_EQ(actor->FindParmByCode(2)->GetInitValue(), 7.0f);
    EXPECT_STREQ(actor->FindParmByCode(2)->GetInternalName(), yName);

    // A prop with the prop-channel bit gets the channel made.
    QEProp* prop = static_cast<QEProp*>(QEScene::CreateObject(QESceneObject::kPropID, &s.scene, nullptr));
    ASSERT_NE(prop, nullptr);
    prop->IProp();
    s.scene.AddActorToEnd(prop, false, false);
    // The same flags as in the last row of the table, where a channel was refused; here the actor
    // is a prop, and that alone changes the outcome.
    gIOFlags = kIOIdle | kIOUpdateExisting | kIOPoseData | kIOPropChannels;
    Read("taperX tap5\n{\n}\n", prop);
    EXPECT_NE(prop->FindParmByInternalName("tap5"), nullptr);
}

TEST_F(ChannelsTest, OnlyTheBlockTheModeAsksForIsRead)
{
    // With this bit set the reader takes "ikchannels" and passes over "channels"; without it the
    // other way round. Both directions are tried with a block that would otherwise make a channel.
    gIOFlags = kIOIdle | kIOAppendIkBlock;
    Read("taperX inChannels\n{\n}\n");
    EXPECT_EQ(actor->FindParmByInternalName("inChannels"), nullptr);
    // The null actor makes Read use the fixture's own actor, where the next line looks for the
    // channel.
    Read("taperX inIk\n{\n}\n", nullptr, "ikchannels");
    EXPECT_NE(actor->FindParmByInternalName("inIk"), nullptr);
    gIOFlags = kIOIdle;
    Read("taperX inIk2\n{\n}\n", nullptr, "ikchannels");
    EXPECT_EQ(actor->FindParmByInternalName("inIk2"), nullptr);
}

TEST_F(ChannelsTest, KeywordsOfTheChannelsClasses)
{
    // Several lines here must be overruled or ignored: min 5 on the focal channel, hidden 0 on the
    // offset, and the value keys on a rotation without a key operation. The tab before the first
    // DistRange must not hinder its recognition.
    Read(
        "focal lens\n{\nmin 5\n}\n"
        "xOffsetA xoff\n{\nhidden 0\n}\n"
        "jointX jx\n{\ndoBulge 256\nangles 1 2 3 4\nalgorithm 1\nstartPt 0.5\njointMult 2\n}\n"
        "translateX tx\n{\nstartPt 2\ntrackingScaleMult 3\n}\n"
        "simpleFloat sf\n{\nsubType \tDistRange\n}\n"
        "translateY ty\n{\nsubType DistRange\nflipped\nstaticValue 4.5\n}\n"
        "rotateZ rz\n{\nbeginValueKeys\nvalueKey 1 2\n}\n");
    QEParm* focal = actor->FindParmByInternalName("lens");
    ASSERT_NE(focal, nullptr);
    // The min 5 of the block does not survive: a focal channel ends with a lower limit of 0 and
    // with its limits forced.
    EXPECT_EQ(focal->GetMinValue(), 0.0f);
    EXPECT_NE(focal->mFlags & kParmForceLimits, 0u);
    EXPECT_TRUE(actor->FindParmByInternalName("xoff")->IsHidden()) << "offsets stay hidden";
    auto* joint = dynamic_cast<QEJointParm*>(actor->FindParmByInternalName("jx"));
    ASSERT_NE(joint, nullptr);
    // 256 is 0x100, whose low byte is 0, so the flag reads as off although the number is not zero.
    EXPECT_FALSE(joint->mProcessBulges) << "only the low byte of 256 counts";
    EXPECT_EQ(joint->mAlgorithm, 1);
    EXPECT_EQ(joint->mTwistStart, 0.5f);
    EXPECT_EQ(joint->mJointMult, 2.0f);
    auto* tx = dynamic_cast<QETranParm*>(actor->FindParmByInternalName("tx"));
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->GetTrackingScaleMultiplier(), 3.0f);
    auto* sf = dynamic_cast<QESimpleFloatParm*>(actor->FindParmByInternalName("sf"));
    ASSERT_NE(sf, nullptr);
    // The word DistRange is stored as the number 2, found in spite of the tab in front of it.
    EXPECT_EQ(sf->mSubType, 2);
    QEParm* ty = actor->FindParmByInternalName("ty");
    EXPECT_NE(ty->mFlags & kParmFlipped, 0u);
    EXPECT_EQ(ty->GetStaticValue(), 4.5f);
    // beginValueKeys and valueKey must neither fail nor make an operation on their own.
    EXPECT_EQ(ty->NumValueOperations(), 0) << "value keys without a key operation change nothing";
}

// A joint's angles line read from a scene file: a value that is not a finite number as a float is
// taken as 0 and a warning names the file, the line and the value; a huge finite one is kept and
// brought into the circle at once. Each row is read in a forked child first, killed after ten
// seconds (a hang guard: such an angle used to loop for ever).
TEST_F(ChannelsTest, AJointAngleThatIsNotAFiniteNumberIsTakenAsZeroWithAWarning)
{
    AlertLog& log = AlertLog::Installed();
    TempFolder folder("qechannels-angles");
    const std::string path = folder / "joint.ws3";
    // The limit is that of a float: 1e39 fits a double but not a float, so it counts as infinite,
    // while 1e400 is too large for both. 1e-400 merely underflows to 0 and gives no warning. 720.5
    // is two full turns and a half degree, hence 0.5.
    const struct {
        const char* values;
        const char* warned;  // the values the warning names, "" for none
        float second;        // the second angle read back, or -1 for "somewhere in 0 to 360"
    } rows[] = {
        {"260 1e30 150 100", "", -1},
        {"260 -1e30 150 100", "", -1},
        {"260 inf 150 100", "the joint angle inf is not a finite number", 0},
        {"260 nan 150 100", "the joint angle nan is not a finite number", 0},
        {"260 -inf 150 100", "the joint angle -inf is not a finite number", 0},
        {"260 1e39 150 100", "the joint angle 1e39 is not a finite number", 0},
        {"260 1e400 150 100", "the joint angle 1e400 is not a finite number", 0},
        {"inf 30 nan 100", "the joint angles inf, nan are not finite numbers", 30},
        {"260 720.5 150 100", "", 0.5f},
        {"260 1e-400 150 100", "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.values);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before anything reads it. The angles stand on its sixth line, the number the warning
        // must give.
        std::ofstream(path, std::ios::binary)
            << "{\nchannels\n{\njointX jx\n{\n\t\t\tangles " << row.values << "\n}\n}\n}\n";
        log.Clear();
        // Does one whole read and returns the parser's result with the four angles; it runs first
        // in the child and then again in this process.
        const auto read = [&] {
            BFile file(path.c_str(), "r");
            QEParser parser;
            parser.SetScene(&s.scene);
            parser.SetData(actor);
            parser.AddCommand("channels", actorBlockCmd_channelsBlock, 0);
            const long parsed = parser.ParseAsciiStream(&file);
            auto* joint = dynamic_cast<QEJointParm*>(actor->FindParmByInternalName("jx"));
            // The -1 values stand if the joint was not made, and then fail the range check below.
            float a[4] = {-1, -1, -1, -1};
            if (joint != nullptr)
                joint->GetJointAngles(&a[0], &a[1], &a[2], &a[3]);
            return std::make_pair(parsed, std::vector<float>(a, a + 4));
        };
        // The child may use 8 GiB of address space and ten seconds. Its results die with it, so it
        // shows only that the read ends and succeeds; the angles and warnings are checked on the
        // second read.
        const testtools::BoundedRun run =
            testtools::RunUnderAddressLimit([&] { return read().first == 0 ? 0 : 1; }, 8ul << 30, 10);
        ASSERT_TRUE(run.exited) << (run.timedOut ? "the read did not end" : "the read did not run");
        EXPECT_EQ(run.status, 0);
        // Cleared again so that the log holds the warnings of the read in this process and no
        // others.
        log.Clear();
        const auto [parsed, angles] = read();
        EXPECT_EQ(parsed, 0);
        for (float a : angles)
            EXPECT_TRUE(a >= 0.0f && a <= 360.0f) << a;
        // For the two huge values the exact remainder is not fixed here; the range check above is
        // all that applies to them.
        if (row.second >= 0) {
            EXPECT_EQ(angles[1], row.second);
        }
        if (*row.warned == '\0') {
            // The message is evaluated only when the check fails, and then the list has a front;
            // on an empty list that call would not be valid.
            EXPECT_TRUE(log.warnings.empty()) << log.warnings.front();
        } else {
            // One line is expected even for the row with two bad values, whose single warning
            // names both.
            ASSERT_EQ(log.warnings.size(), 1u);
            EXPECT_EQ(log.warnings[0], path + ", line 6: " + row.warned + "; taken as 0.");
        }
    }
}

TEST_F(ChannelsTest, MirroredPosesNegateYAndZ)
{
    gIOFlags = kIOIdle | kIOMirrorRotations;
    // Each axis gets the same two keys, so the signs alone tell them apart: x keeps 20 at frame 4,
    // y gives -20 there, and z gives -10 at frame 0.
    Read(
        "rotateX mx\n{\nkeys\n{\nk 0 10\nk 4 20\n}\n}\n"
        "rotateY my\n{\nkeys\n{\nk 0 10\nk 4 20\n}\n}\n"
        "rotateZ mz\n{\nkeys\n{\nk 0 10\nk 4 20\n}\n}\n");
    EXPECT_EQ(s.ValueAt(actor->FindParmByInternalName("mx"), 4), 20.0f);
    EXPECT_EQ(s.ValueAt(actor->FindParmByInternalName("my"), 4), -20.0f);
    EXPECT_EQ(s.ValueAt(actor->FindParmByInternalName("mz"), 0), -10.0f);
}

TEST_F(ChannelsTest, AMorphTargetsTrackingScaleFollowsItsDeltas)
{
    struct Case {
        float largest;
        const char* block;
        float expected;
    };
    // With the 2.5 delta the step becomes 0.05, a fiftieth of it. The second row's smaller deltas
    // end at 0.02. In the third, the trackingScale of the block wins over the value derived from
    // the deltas.
    const Case cases[] = {{2.5f, "", 0.05f}, {0.3f, "", 0.02f}, {2.5f, "trackingScale 0.1\n", 0.1f}};
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each row gives a new target, so the deltas of one row cannot influence
        // the next.
        const std::string name = "morph" + std::to_string(n++);
        auto* target = static_cast<QETargetParm*>(QECreateParmOfKind("targetGeom", name.c_str(), actor));
        ASSERT_NE(target, nullptr);
        target->SetInternalName(name.c_str());
        actor->AddParm(target, true);
        // The long part of the second delta is negative, so getting 0.05 from 2.5 depends on its
        // size and not its sign.
        const VERTEX small{0.1f, -0.2f, 0.0f}, big{0.0f, -c.largest, 0.5f};
        target->AddDelta(0, &small, false);
        target->AddDelta(3, &big, false);
        Read("targetGeom " + name + "\n{\n" + c.block + "}\n");
        float tracking = 0.0f;
        target->GetTrackingScale(&tracking);
        EXPECT_FLOAT_EQ(tracking, c.expected) << c.largest << " " << c.block;
    }
}

TEST_F(ChannelsTest, APosesRotationsAreReSolvedInTheActorsOrder)
{
    long order[3];
    QEParm* byAxis[3];
    // byAxis is indexed by axis (0 x, 1 y, 2 z), while order lists the axes in the sequence in
    // which the actor applies them.
    actor->GetGimbal(order, &byAxis[0], &byAxis[1], &byAxis[2]);
    // The file's order is z, x, y, that is 2, 0, 1. If the actor used the same one, nothing would
    // need solving again and the check for changed values at the end would fail.
    ASSERT_FALSE(order[0] == 2 && order[1] == 0 && order[2] == 1) << "the file's order must differ";
    // Fixed names let the blocks below find the three channels the actor already has instead of
    // making new ones.
    byAxis[0]->SetInternalName("xrot");
    byAxis[1]->SetInternalName("yrot");
    byAxis[2]->SetInternalName("zrot");
    // The sequence of the blocks matters: it is what tells the reader in which order the rotations
    // of the pose apply.
    const std::string body = "rotateZ " + std::string(byAxis[2]->GetInternalName()) +
                             "\n{\nkeys\n{\nk 0 30\nk 10 -50\n}\n}\n"
                             "rotateX " +
                             byAxis[0]->GetInternalName() +
                             "\n{\nkeys\n{\nk 0 20\nk 10 70\n}\n}\n"
                             "rotateY " +
                             byAxis[1]->GetInternalName() + "\n{\nkeys\n{\nk 0 -40\nk 10 15\n}\n}\n";
    // Listed by axis and not in the order of the blocks, so file[0][2] is the 30 of rotateZ.
    const double file[2][3] = {{20, -40, 30}, {70, 15, -50}};  // x, y, z at frames 0 and 10

    // Read as a whole scene, the values stay as read.
    gReadFrameMin = 0;
    gReadFrameMax = 0;
    Read(body);
    EXPECT_FLOAT_EQ(s.ValueAt(byAxis[0], 10), 70.0f);

    // The same text again, now as a pose on an existing figure; the flags are the only thing that
    // turns on the conversion.
    gIOFlags = kIOIdle | kIOUpdateExisting | kIOPoseData;
    gReadFrameMin = 0;
    gReadFrameMax = 0;
    Read(body);
    for (int k = 0; k < 2; ++k) {
        const float frame = k == 0 ? 0.0f : 10.0f;
        const double v[3] = {s.ValueAt(byAxis[0], frame), s.ValueAt(byAxis[1], frame),
                             s.ValueAt(byAxis[2], frame)};
        // The orientation the file means, z first, then x, then y. At frame 0 that is 30 about z,
        // 20 about x and -40 about y.
        const M3 read = Mul(Mul(Rot(2, file[k][2]), Rot(0, file[k][0])), Rot(1, file[k][1]));
        // v is indexed by axis, so each factor looks up its angle through order. The three angles
        // may differ from the file's, but the product must be the same orientation.
        const M3 now = Mul(Mul(Rot(int(order[0]), v[order[0]]), Rot(int(order[1]), v[order[1]])),
                           Rot(int(order[2]), v[order[2]]));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(now[i][j], read[i][j], 1e-3)
                    << "frame " << frame << " [" << i << "][" << j << "]";
        // Shows that the conversion really took place at both key frames, since the scene read
        // above had left the x values as they were in the file.
        EXPECT_GT(std::fabs(v[0] - file[k][0]), 0.01) << "the values changed at frame " << frame;
    }
}

TEST_F(ChannelWriteTest, TheBlockFrameAndItsKeyword)
{
    LayerScene other{4};
    // An actor with no channels to write shows the frame alone: keyword, opening brace, closing
    // brace.
    QEActor3D* bare = other.NewActor("bare");
    EXPECT_EQ(Channels(bare), "\tchannels\n\t\t{\n\t\t}\n");
    // The bit that selects the block on reading selects the keyword on writing; the frame stays
    // the same.
    gIOFlags = kIOIdle | kIOAppendIkBlock;
    EXPECT_EQ(Channels(bare), "\tikchannels\n\t\t{\n\t\t}\n");
}

TEST_F(ChannelWriteTest, WhatAPoseWriteKeeps)
{
    // Adds an offset, a joint and a visibility channel, three kinds that a scene write keeps and a
    // pose write drops.
    Read("xOffsetA xoff\n{\n}\njointX jx\n{\n}\nvisibility vis\n{\n}\n");
    const std::string scene = Channels();
    for (const char* k : {"translateX", "rotateY", "scale", "xOffsetA", "jointX", "visibility"})
        EXPECT_TRUE(HasBlock(scene, k)) << k << "\n" << scene;
    EXPECT_NE(scene.find("\t\t\tname "), std::string::npos);
    EXPECT_NE(scene.find("\t\t\tinterpStyleLocked 0\n"), std::string::npos);
    // x translation's multiplier is written with %g, y and z with %f.
    EXPECT_NE(scene.find("\t\t\ttrackingScaleMult 1\n"), std::string::npos) << scene;
    // The newline in both search strings matters: without it "1" would also match the start of
    // "1.000000" and the two formats could not be told apart.
    EXPECT_NE(scene.find("\t\t\ttrackingScaleMult 1.000000\n"), std::string::npos);

    // The same actor written as a pose: the translation and rotation blocks remain, reduced to
    // their keys, without the name and interpolation lines.
    gIOFlags = kIOIdle | kIOPoseData;
    const std::string pose = Channels();
    for (const char* k : {"translateX", "rotateY"})
        EXPECT_TRUE(HasBlock(pose, k)) << k;
    for (const char* k : {"scale", "xOffsetA", "jointX", "visibility"})
        EXPECT_FALSE(HasBlock(pose, k)) << k << "\n" << pose;
    EXPECT_EQ(pose.find("\t\t\tname "), std::string::npos) << "keys only";
    EXPECT_EQ(pose.find("interpStyleLocked"), std::string::npos);
    EXPECT_NE(pose.find("\t\t\tkeys\n"), std::string::npos);

    // With morphs alone asked for, even the translations and rotations that a pose keeps are left
    // out.
    gIOFlags = kIOIdle | kIOMorphsOnly;
    const std::string face = Channels();
    EXPECT_FALSE(HasBlock(face, "rotateY"));
    EXPECT_FALSE(HasBlock(face, "translateX"));
}

TEST_F(ChannelWriteTest, MirroredRotationsAreNegatedInTheFileOnly)
{
    Read("rotateY my\n{\nkeys\n{\nk 0 10\nk 2 20\n}\n}\n");
    QEParm* y = actor->FindParmByInternalName("my");
    gIOFlags = kIOIdle | kIOMirrorRotations;
    // The range 0 to 3 takes in both keys, at frames 0 and 2.
    gIOStartFrame = 0;
    gIOEndFrame = 3;
    const std::string text = Channels();
    gIOFlags = kIOIdle;
    const size_t at = text.find("\t\trotateY my\n");
    ASSERT_NE(at, std::string::npos);
    // The search starts at the header of "my", so a key line of a channel written before it cannot
    // satisfy the check. The 20 at frame 2 must appear as -20.
    EXPECT_NE(text.find("k  2  -20", at), std::string::npos) << text.substr(at, 400);
    EXPECT_EQ(s.ValueAt(y, 2), 20.0f) << "the channel is as it was";
}

TEST_F(ChannelWriteTest, MorphTargetsReadAndWriteTheirDeltas)
{
    // The block announces 3 deltas and has three lines, but the one for vertex 7 moves nothing, so
    // 2 remain and the entry for vertex 9 closes up to index 1.
    Read(
        "targetGeom smile\n{\nindexes 3\nnumbDeltas 100\ndeltas\n{\nd 4 0.5 0 -0.25\nd 7 0 0 0\nd 9 "
        "0.1234567891 1 "
        "2\n}\nblendType 1\n}\n");
    auto* target = dynamic_cast<QETargetParm*>(actor->FindParmByInternalName("smile"));
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->DeltaCount(), 2) << "the all-zero line is dropped";
    EXPECT_EQ(target->Indices()[0], 4);
    EXPECT_EQ(target->Indices()[1], 9);
    EXPECT_EQ(target->Deltas()[0].z, -0.25f);
    // numbDeltas is a separate number from the count of stored deltas: it stays 100 although only
    // two are kept.
    EXPECT_EQ(target->mTargetVertCount, 100);
    // Set by hand because reading "blendType 1" does not turn it on, and the write below is to
    // contain that line.
    target->mLimitedBlend = true;
    const std::string text = Channels();
    const size_t at = text.find("\t\ttargetGeom smile\n\t\t\t{\n");
    ASSERT_NE(at, std::string::npos) << text;
    // The written count is the 2 that were kept, not the 3 read. 0.1234567891 comes out with seven
    // significant digits, and the spaces at the line ends are part of the expected text.
    EXPECT_NE(
        text.find(
            "\t\t\tindexes 2\n\t\t\tnumbDeltas 100\n\t\t\tdeltas \n\t\t\t\t{ \n"
            "\t\t\t\td 4 0.5 0 -0.25 \n\t\t\t\td 9 0.1234568 1 2 \n\t\t\t\t} \n\t\t\tblendType 1\n\t\t\t}\n",
            at),
        std::string::npos)
        << text.substr(at);
    // A face-set write keeps the keys and drops the morph lines.
    gIOFlags = kIOIdle | kIOMorphsOnly | kIOPoseData;
    const std::string face = Channels();
    EXPECT_TRUE(HasBlock(face, "targetGeom"));
    EXPECT_EQ(face.find("indexes"), std::string::npos);
    EXPECT_EQ(face.find("blendType"), std::string::npos);
    // "blendType 1" reads as blend type 0; a damaged count allocates no more than one per vertex.
    gIOFlags = kIOIdle;
    // Two billion deltas are announced and none follow. The count may end at no more than 1 << 20,
    // which is 1,048,576.
    Read("targetGeom smile\n{\nblendType 1\nindexes 2000000000\n}\n");
    EXPECT_FALSE(target->mLimitedBlend);
    EXPECT_LE(target->DeltaCount(), 1 << 20);
}

TEST_F(ChannelWriteTest, WhatIsWrittenReadsBackTheSame)
{
    // The source gets a mix of kinds, so one round trip covers keys, limits, joint values, smooth
    // zones and morph deltas together.
    QEActor3D* source = s.NewActor("source");
    Read(
        "rotateY yrot\n{\nname Bend\ninitValue 3\nmin -20\nmax 40\ntrackingScale 0.5\nkeys\n{\nk 0 1\nk 3 "
        "7\n}\n}\n"
        "jointX jx\n{\nangles 10 20 30 40\nalgorithm 1\ndoBulge 1\nposBulgeLeft 0.25\njointMult "
        "2\nflipped\n}\n"
        "smoothScaleY sy\n{\nsmoothZones 0 0.1 0.2 0.3\n}\n"
        "targetGeom smile\n{\nkeys\n{\nk 0 0\n}\nindexes 1\nnumbDeltas 10\ndeltas\n{\nd 2 1 0 0\n}\n}\n",
        source);
    const std::string first = Channels(source);
    // The copy lives in another scene, so nothing but the text can carry values over.
    LayerScene other{30};
    QEActor3D* copy = other.NewActor("chest");
    // Only the inside of the outer braces is passed on, as Read adds the channels frame itself.
    Read(first.substr(first.find('{') + 1, first.rfind('}') - first.find('{') - 1), copy);
    // Comparing the two texts and not the fields checks every line the writer produces, including
    // the order of the channels.
    EXPECT_EQ(Channels(copy), first);
}

namespace {

// The shipped test figure with, on its hip, two morph targets, a joint with two zones, a channel
// tree, a delta-add operation following the chest, and a vertex group with cloth values.
std::string DetailedFigureText(const std::string& shipped)
{
    std::string text = shipped;
    const std::string hip = "actor hip\n\t{\n\tname    hip\n";
    // If the hip block is missing, its npos is passed on as the result for channels, so the one
    // test below covers both failures.
    const size_t block = text.find(hip);
    const size_t channels = block == std::string::npos ? block : text.find("\tchannels\n\t\t{\n", block);
    if (channels == std::string::npos)
        return std::string();
    // Inserted right after the opening brace, so the groups block names smile, frown and jx before
    // their own blocks are read, and the additions come ahead of the figure's existing channels.
    text.insert(
        channels + std::strlen("\tchannels\n\t\t{\n"),
        "groups\n{\ngroupNode Morphs\n{\ncollapsed 1\nparmNode smile\nparmNode frown\n}\nparmNode jx\n}\n"
        "targetGeom smile\n{\nindexes 2\nnumbDeltas 3\ndeltas\n{\nd 1 0.5 0 0\nd 2 0 0.25 -1\n}\n}\n"
        "targetGeom frown\n{\nindexes 1\nnumbDeltas 3\ndeltas\n{\nd 0 0.125 0.5 0.75\n}\n}\n"
        "jointX jx\n{\nzones\n{\nspherezone\n{\nmath 1\nsphereMatsRaw 2 0 0 0 0 2 0 0 0 0 2 0 0 1 0 1 "
        "3 0 0 0 0 3 0 0 0 0 3 0 0 1 0 1\n}\ncapsulezone\n{\ninLenR 0.4\n}\n}\n}\n"
        "valueParm follow\n{\nvalueOpDeltaAdd\nTestFigure\nchest\nxrot\ndeltaAddDelta 0.5\n}\n");
    // The offset in channels is still valid after the first insertion, since that text went in
    // behind it. Searching from there finds the line in the hip's block or after it, not in an
    // earlier one.
    text.insert(text.find("\tsmoothPolys 1\n", channels),
                "vertsGroup seam\n{\nv 0\nv 2\nstitchVertsGroupProperties\n{\nDensity 0.02\n}\n}\n");
    return text;
}

}  // namespace

TEST(DetailedChannelBlocks, AFigureSceneWritesReadsAndWritesTheSameTextPlainOrCompressed)
{
    XMLStringRes strings(XMLStringRes::DefaultFilePath().c_str(), false);
    const std::string shipped =
        FileText((std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path() /
                  "Runtime/libraries/character/TestFigure.wf2")
                     .string());
    // Without the content there is nothing to read, so the test counts as skipped and not as
    // failed.
    if (!strings.IsOpen() || shipped.empty())
        GTEST_SKIP() << "no shipped content beside " << XMLStringRes::DefaultFilePath();
    // The four globals are saved before anything below replaces them, so that they are put back
    // however the test ends, a failed ASSERT included.
    Restore<XMLStringRes*> table{gXMLStringRes};
    Restore<QEGeomHandler*> handler{gGeomHandler};
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    // The string table must be in place before the global strings are read.
    gXMLStringRes = &strings;
    ReadGlobalStrings();
    QEGeomHandler cache;
    gGeomHandler = &cache;
    gIOFlags2 = 0;
    TempFolder folder("qedetailed-scene");

    // Read, then save: three times, each from the text the one before wrote.
    std::vector<std::string> written;
    std::string input = DetailedFigureText(shipped);
    // An empty text means that the places for the additions were not found in the shipped figure.
    ASSERT_FALSE(input.empty());
    for (int i = 0; i < 3; ++i) {
        // A new scene in each round makes sure that the text alone carries the content from one
        // save to the next.
        FigureScene s;
        const std::string in = folder.Write("in.wf2", input), out = folder / "out.ws3";
        gIOFlags = kIOStandard;
        ASSERT_EQ(s.scene.ReadScript(in.c_str(), 0, nullptr, 1, 0, 0), 0);
        // The third round saves its scene twice, compressed and plain, so that the two can be
        // compared without another read between them.
        if (i == 2) {
            const std::string gz = folder / "out.wsz";
            ASSERT_EQ(QESaveSceneFile(&s.scene, gz.c_str(), true, &QEScene::DoSaveV2), 1);
            if (testtools::HaveTool("gzip")) {
                EXPECT_EQ(testtools::RunTool({"gzip", "-t", gz}).status, 0);
                const testtools::ToolResult plain = testtools::RunTool({"gzip", "-dc", gz});
                EXPECT_EQ(plain.status, 0);
                // The unpacked text goes in ahead of the third plain save, so written then has
                // four entries with this one at index 2.
                written.push_back(plain.out);
            }
        }
        // Set again since the compressed save may have run just before and the plain one is to
        // start from the same flags.
        gIOFlags = kIOStandard;
        ASSERT_EQ(QESaveSceneFile(&s.scene, out.c_str(), false, &QEScene::DoSaveV2), 1);
        gIOFlags = kIOIdle;
        written.push_back(FileText(out));
        input = written.back();
    }
    // The last entry is the third plain save, with or without gzip.
    const std::string& text = written.back();
    // The equality checks below would also pass if the additions were lost on the first read, so
    // one line of each kind is looked for in the final text.
    for (const char* line : {"\t\tgroups\n", "\t\t\tgroupNode Morphs\n", "\t\ttargetGeom frown\n",
                             "\t\t\t\td 0 0.125 0.5 0.75 \n", "\t\t\t\tspherezone\n", "\t\t\t\tcapsulezone\n",
                             "\t\t\tvalueOpDeltaAdd\n", "\t\t\tdeltaAddDelta 0.500000\n",
                             "\tvertsGroup seam\n", "\t\t\tDensity    0.020000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The first save must already be in final form, although its input was the hand-written text.
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole scenes.
    EXPECT_TRUE(written[0] == text) << "the first and third saves are the same text";
    EXPECT_TRUE(written[1] == text) << "the second and third saves are the same text";
    // There are four entries only if gzip was found; with three, index 2 would be the final text
    // itself.
    if (written.size() == 4) {
        EXPECT_TRUE(written[2] == text) << "gzip -dc gives the plain text";
    }
}
