// BVH takes: the reader's line rules (names, end offsets, channel codes, short lines, frame
// selection, the axis swap), the transforms of a frame, and two public shapes of take read whole
// and compared with the hierarchy assimp prints for the same file; cut and altered takes warn only.
#include "QEngine/QEBVHData.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "tests/common/run_tool.h"
#include "tests/common/silent_alert.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects the warnings shown while it is installed, numbered ones as "table/entry".
class WarningLog : public WarningTexts {
public:
    // Declaring one Show in this class hides the base's overloads of that name, so the text form
    // is declared as well and handed on to the base.
    int Show(BError::TYPE kind, long id, const char* text) override
    {
        return WarningTexts::Show(kind, id, text);
    }
    int Show(BError::TYPE, long, long table, long entry) override
    {
        // A numbered warning leaves an entry too, such as "12/3" for table 12, entry 3, so an
        // unexpected one makes the exact list comparisons fail.
        texts.push_back(std::to_string(table) + "/" + std::to_string(entry));
        return 0;
    }
};

// The tests compare whole lists of warnings, so these texts must match the reader's letter for
// letter. The texts of refusals, which end in "the file was not used", are spelled out where they
// are expected.
const char* const kFewNames = "BVH file: a joint has too few channel names.";
const char* const kShortLine = "BVH file: a frame line has too few numbers.";
const char* const kEndedEarly = "BVH file: the file ends before the last frame.";
const char* const kNoEndOffset = "BVH file: an End Site has no OFFSET line.";

// The take is held by pointer, so joints collected from it stay valid when the result is moved,
// but not after the Read itself is gone.
struct Read {
    std::unique_ptr<QEBVHData> take;
    std::vector<std::string> warnings;
};

Read ReadText(const std::string& text, bool swap = false)
{
    TempFolder folder;
    const std::string path = folder.Write("take.bvh", text);
    Read result;
    result.take = std::make_unique<QEBVHData>();
    // Must be set before reading, because offsets and channel codes are swapped while the lines
    // are read.
    result.take->mSwapXZ = swap ? 1 : 0;
    // Installed before the file is opened and read, so that it catches what the reader shows. Its
    // texts are copied out below before it goes out of scope.
    WarningLog log;
    BFile* file = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    EXPECT_NE(file, nullptr);
    result.take->ReadBVHFile(file);
    // The reader does not take over the file; whoever opened it deletes it.
    delete file;
    result.warnings = log.texts;
    return result;
}

// The next links run in file order, so joints[i] is the i-th ROOT or JOINT line of the text,
// whatever its depth.
std::vector<BVHNOD*> Joints(const QEBVHData& take)
{
    std::vector<BVHNOD*> joints;
    for (BVHNOD* node = take.mFirstNode; node; node = node->next)
        joints.push_back(node);
    return joints;
}

// The result is a copy, so a caller may pass the first node of a temporary take.
std::vector<int> Codes(const BVHNOD* node)
{
    std::vector<int> codes;
    for (const BVHCHAN& channel : node->channels)
        codes.push_back(channel.code);
    return codes;
}

// Two joints with three channels each, so a full frame line has six numbers. The text stops after
// the frame time and the tests append their own frame lines; some also replace "Frames: 1" or
// another piece, so the spelling here matters to them.
const std::string kTwoJoints =
    "HIERARCHY\nROOT a\n{\n OFFSET 0 0 0\n CHANNELS 3 Xrotation Yrotation Zrotation\n JOINT b\n {\n"
    "  OFFSET 0 1 0\n  CHANNELS 3 Xrotation Yrotation Zrotation\n  End Site\n  {\n   OFFSET 0 1 0\n  }\n"
    " }\n}\nMOTION\nFrames: 1\nFrame Time: 0.5\n";

// ---- line rules -----------------------------------------------------------------------------

TEST(QEBVHDataRead, JointNameKeepsInnerBlanksOnly)
{
    // The blanks before the name and the blank and tab after it are dropped, while the three
    // blanks inside it stay.
    Read r = ReadText("ROOT  Left   Upper Arm \t\n{\n}\n");
    ASSERT_NE(r.take->mFirstNode, nullptr);
    EXPECT_STREQ(r.take->mFirstNode->name, "Left   Upper Arm");
    EXPECT_TRUE(r.warnings.empty());
}

TEST(QEBVHDataRead, ParentBoneEndsAtItsLastChild)
{
    Read r = ReadText(
        "ROOT a\n{\nOFFSET 1 1 1\nJOINT b\n{\nOFFSET 1 0 0\n}\nJOINT c\n{\nOFFSET 0 0 2\n"
        "JOINT d\n{\nOFFSET 0 3 0\n}\n}\n}\n");
    std::vector<BVHNOD*> j = Joints(*r.take);
    ASSERT_EQ(j.size(), 4u);
    EXPECT_EQ(j[1]->parent, j[0]);
    EXPECT_EQ(j[2]->parent, j[0]);
    EXPECT_EQ(j[3]->parent, j[2]);
    // a has the children b at (1, 0, 0) and c at (0, 0, 2). The last one wins, so the bone of a
    // ends at c's offset, with x 0 and z 2.
    EXPECT_FLOAT_EQ(j[0]->endOffset[2], 2.0f);
    EXPECT_FLOAT_EQ(j[0]->endOffset[0], 0.0f);
    EXPECT_FLOAT_EQ(j[0]->endPosition[2], 3.0f);  // rest position (1, 1, 1) plus the bone
    // The rest position adds the offsets up the chain: (1, 1, 1) + (0, 0, 2) + (0, 3, 0) = (1, 4,
    // 3).
    EXPECT_FLOAT_EQ(j[3]->position[1], 4.0f);
    EXPECT_FLOAT_EQ(j[3]->position[2], 3.0f);
    EXPECT_FLOAT_EQ(r.take->mMinEndY, 0.0f);  // the leaves b and d have no bone: their end stays 0
    // The highest bone end is that of c, which ends where d starts, at y = 4.
    EXPECT_FLOAT_EQ(r.take->mMaxEndY, 4.0f);
}

TEST(QEBVHDataRead, ChannelNamesGiveCodes)
{
    const std::string text =
        "ROOT a\n{\nCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n}\n";
    EXPECT_EQ(Codes(ReadText(text).take->mFirstNode), (std::vector<int>{1, 2, 3, 6, 4, 5}));
    // The swap exchanges x and z in the codes of positions (1 and 3) and rotations (4 and 6); y
    // keeps 2 and 5.
    EXPECT_EQ(Codes(ReadText(text, true).take->mFirstNode), (std::vector<int>{3, 2, 1, 4, 6, 5}));
    // An unknown word such as "wobble" is not dropped: it gets code 11 and a channel of its own.
    EXPECT_EQ(
        Codes(ReadText("ROOT a\n{\nCHANNELS 5 Xscale Yscale Zscale Ascale wobble\n}\n").take->mFirstNode),
        (std::vector<int>{7, 8, 9, 10, 11}));
}

TEST(QEBVHDataRead, ChannelCountRules)
{
    // A positive count with too few names keeps the names that are there and warns. A count that
    // is zero, negative, absent or not a number gives no channels and no warning, even when names
    // follow it.
    struct Case {
        const char* line;
        size_t channels;
        bool warned;
    } cases[] = {
        {"CHANNELS 3 Xrotation Yrotation", 2, true}, {"CHANNELS 0 Xrotation Yrotation", 0, false},
        {"CHANNELS -2 Xrotation", 0, false},         {"CHANNELS", 0, false},
        {"CHANNELS many Xrotation", 0, false},
    };
    for (const Case& c : cases) {
        Read r = ReadText(std::string("ROOT a\n{\n") + c.line + "\n}\n");
        EXPECT_EQ(r.take->mFirstNode->channels.size(), c.channels) << c.line;
        EXPECT_EQ(r.warnings, c.warned ? std::vector<std::string>{kFewNames} : std::vector<std::string>{})
            << c.line;
        EXPECT_FALSE(r.take->mRefused) << c.line;
    }
    // More names than declared: the joint is not what the file says, so the take is refused.
    Read extra = ReadText("ROOT a\n{\nCHANNELS 1 Xrotation Yrotation\n}\n");
    EXPECT_EQ(extra.warnings,
              std::vector<std::string>{
                  "BVH file: a joint lists more channel names than it declares; the file was not used."});
    EXPECT_TRUE(extra.take->mRefused);
}

TEST(QEBVHDataRead, FrameLinesFillJointsInOrder)
{
    Read full = ReadText(kTwoJoints + "1 2 3\n");
    std::vector<BVHNOD*> j = Joints(*full.take);
    ASSERT_EQ(full.take->mNumFrames, 1);
    // Three numbers fill the first joint exactly. The line ends between two joints, so the second
    // joint reads zeros and nothing is warned about.
    EXPECT_EQ(j[0]->channels[2].values, std::vector<float>{3.0f});
    EXPECT_EQ(j[1]->channels[0].values, std::vector<float>{0.0f});
    EXPECT_TRUE(full.warnings.empty());

    // This line ends inside the first joint, which does warn. The numbers before the gap are kept
    // and the frame still counts.
    Read shortLine = ReadText(kTwoJoints + "1 2\n");
    EXPECT_EQ(shortLine.warnings, std::vector<std::string>{kShortLine});
    EXPECT_EQ(shortLine.take->mFirstNode->channels[1].values, std::vector<float>{2.0f});
    EXPECT_EQ(shortLine.take->mNumFrames, 1);

    // A non-number reads as 0.
    Read word = ReadText(kTwoJoints + "1 x 3 4 5 6\n");
    EXPECT_TRUE(word.warnings.empty());
    EXPECT_EQ(Joints(*word.take)[0]->channels[1].values, std::vector<float>{0.0f});
    // The word takes up its column, so the numbers after it still reach their own channels and 6
    // arrives at the last one.
    EXPECT_EQ(Joints(*word.take)[1]->channels[2].values, std::vector<float>{6.0f});
    EXPECT_FALSE(word.take->mRefused);

    // More numbers than channels: the numbers belong to joints the file does not declare, so the
    // take is refused and keeps no frame.
    Read extra = ReadText(kTwoJoints + "1 2 3 4 5 6 7 8\n");
    EXPECT_EQ(extra.warnings,
              std::vector<std::string>{"BVH file: a frame line has more numbers than the joints "
                                       "have channels; the file was not used."});
    EXPECT_TRUE(extra.take->mRefused);
    EXPECT_EQ(extra.take->mNumFrames, 0);
    EXPECT_TRUE(Joints(*extra.take)[0]->channels[0].values.empty());
}

// Takes that cannot be what their file says are refused whole, with the reason.
TEST(QEBVHDataRead, MalformedTakesAreRefusedWithTheReason)
{
    // In each row, from is a piece of an otherwise good take and to is its replacement, so the one
    // expected warning can be traced to that change.
    struct Case {
        const char* from;
        const char* to;
        const char* warning;
    } cases[] = {
        {"Frames: 1", "Frames: -3", "BVH file: the frame count is negative; the file was not used."},
        {"Frame Time: 0.5", "Frame Time: 0",
         "BVH file: the frame time is not above 0; the file was not used."},
        {"Frame Time: 0.5", "Frame Time: -0.1",
         "BVH file: the frame time is not above 0; the file was not used."},
        {"Frame Time: 0.5", "Frame Time:", "BVH file: the frame time is not above 0; the file was not used."},
        {"CHANNELS 3 Xrotation Yrotation Zrotation\n JOINT",
         "CHANNELS 3 Xrotation Yrotation Zrotation Xposition\n JOINT",
         "BVH file: a joint lists more channel names than it declares; the file was not used."},
    };
    for (const Case& c : cases) {
        std::string text = kTwoJoints + "1 2 3 4 5 6\n";
        // Guards the replacement below: with a piece that is not in the text, replace would be
        // given npos and throw.
        ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
        text.replace(text.find(c.from), std::strlen(c.from), c.to);
        Read r = ReadText(text);
        EXPECT_TRUE(r.take->mRefused) << c.to;
        EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning}) << c.to;
    }
    // The same text without a change reads in full, so the refusals above come from the replaced
    // pieces.
    Read good = ReadText(kTwoJoints + "1 2 3 4 5 6\n");
    EXPECT_FALSE(good.take->mRefused);
    EXPECT_EQ(good.take->mNumFrames, 1);
}

TEST(QEBVHDataRead, FrameTimeLineNeverChangesTheTake)
{
    Read r = ReadText(kTwoJoints + "1 2 3 4 5 6\n");
    // The text says 0.5, yet the take keeps 1/30. The line's value is checked for being above 0
    // but not stored; SetFrameTime is what changes the time.
    EXPECT_FLOAT_EQ(r.take->mFrameTime, 1.0f / 30.0f);
    r.take->SetFrameTime(0.25f);
    EXPECT_FLOAT_EQ(r.take->mFrameTime, 0.25f);
}

TEST(QEBVHDataRead, EndedEarlyKeepsTheFramesRead)
{
    std::string text = kTwoJoints;
    // 9 is the length of "Frames: 1"; the header now declares four frames while two lines follow.
    text.replace(text.find("Frames: 1"), 9, "Frames: 4");
    Read r = ReadText(text + "1 2 3 4 5 6\n7 8 9 10 11 12");  // last line without a line end
    EXPECT_EQ(r.warnings, std::vector<std::string>{kEndedEarly});
    EXPECT_EQ(r.take->mNumFrames, 2);
    // Each channel keeps one value per frame read, not per frame declared: the last column of the
    // two lines is 6 and 12.
    EXPECT_EQ(r.take->mLastNode->channels[2].values, (std::vector<float>{6.0f, 12.0f}));

    // A declared count too large to hold warns and allocates nothing.
    text.replace(text.find("Frames: 4"), 9, "Frames: 999999999");
    // One good frame line follows, but with this count not even that one is kept.
    Read huge = ReadText(text + "1 2 3 4 5 6\n");
    EXPECT_EQ(huge.warnings, std::vector<std::string>{kEndedEarly});
    EXPECT_EQ(huge.take->mNumFrames, 0);
    EXPECT_TRUE(huge.take->mFirstNode->channels[0].values.empty());
}

TEST(QEBVHDataRead, EndSiteWithoutOffsetWarns)
{
    // The End Site holds a CHANNELS line instead of an OFFSET. That line must not give the
    // enclosing joint a channel, and the bone end stays at 0.
    Read r = ReadText("ROOT a\n{\nOFFSET 0 0 0\nEnd Site\n{\nCHANNELS 1 Xrotation\n}\n}\n");
    EXPECT_EQ(r.warnings, std::vector<std::string>{kNoEndOffset});
    EXPECT_TRUE(r.take->mFirstNode->channels.empty());
    EXPECT_FLOAT_EQ(r.take->mFirstNode->endOffset[1], 0.0f);
}

TEST(QEBVHDataRead, SwappedOffsetTurnsAxes)
{
    Read r = ReadText("ROOT a\n{\nOFFSET 1 2 3\n}\n", true);
    // (x, y, z) becomes (-z, y, x), a quarter turn about y rather than a mere exchange of two
    // numbers, which would mirror the skeleton.
    EXPECT_FLOAT_EQ(r.take->mFirstNode->offset[0], -3.0f);
    EXPECT_FLOAT_EQ(r.take->mFirstNode->offset[1], 2.0f);
    EXPECT_FLOAT_EQ(r.take->mFirstNode->offset[2], 1.0f);
}

TEST(QEBVHDataRead, ShortOffsetKeepsThePreviousNumbers)
{
    Read r = ReadText("ROOT a\n{\nOFFSET 1 2 3\nJOINT b\n{\nOFFSET 7\n}\n}\n");
    // b's line gives x alone, so y and z are still the 2 and 3 of a's line and not 0.
    BVHNOD* b = r.take->mLastNode;
    EXPECT_FLOAT_EQ(b->offset[0], 7.0f);
    EXPECT_FLOAT_EQ(b->offset[1], 2.0f);
    EXPECT_FLOAT_EQ(b->offset[2], 3.0f);
}

// ---- frames and transforms --------------------------------------------------------------------

TEST(QEBVHDataFrames, SetFrameClampsIntoTheTake)
{
    std::string text = kTwoJoints;
    text.replace(text.find("Frames: 1"), 9, "Frames: 3");
    Read r = ReadText(text + "1 0 0 0 0 0\n2 0 0 0 0 0\n3 0 0 0 0 0\n");
    // Frames are numbered from 1, while mCurFrame is an index from 0: frame 2 gives 1. Below the
    // first frame the index stays 0, and above the third it stays 2.
    struct Case {
        int frame, index;
    } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {100, 2}};
    for (const Case& c : cases) {
        r.take->SetFrame(c.frame);
        EXPECT_EQ(r.take->mCurFrame, c.index) << c.frame;
    }
}

TEST(QEBVHDataFrames, RotationsApplyInFileOrderLastFirst)
{
    // Rotating about z by 90 degrees takes (1, 0, 0) to (0, 1, 0).
    Read r = ReadText(
        "ROOT a\n{\nOFFSET 0 0 0\nCHANNELS 3 Zrotation Xrotation Yrotation\nEnd Site\n{\nOFFSET 1 0 0\n}\n}\n"
        "MOTION\nFrames: 2\nFrame Time: 0.1\n90 0 0\n90 90 0\n");
    // The End Site offset (1, 0, 0) is the bone, so endPosition shows directly where the rotation
    // takes the x axis.
    BVHNOD* a = r.take->mFirstNode;
    r.take->SetFrame(1);
    r.take->CalcTransforms();
    EXPECT_NEAR(a->endPosition[0], 0.0f, 1e-5f);
    EXPECT_NEAR(a->endPosition[1], 1.0f, 1e-5f);
    // Z named first is applied last: x by 90 keeps (1, 0, 0), then z turns it to (0, 1, 0); the
    // other order would give (0, 0, 1).
    r.take->SetFrame(2);
    // Needed again after the new SetFrame, so that the position checked below belongs to frame 2.
    r.take->CalcTransforms();
    EXPECT_NEAR(a->endPosition[1], 1.0f, 1e-5f);
    EXPECT_NEAR(a->endPosition[2], 0.0f, 1e-5f);
}

TEST(QEBVHDataFrames, WorldFollowsParentsAndAbsorbSkipsTargets)
{
    Read r = ReadText(
        "ROOT a\n{\nOFFSET 0 0 0\nCHANNELS 4 Xposition Yposition Zposition Zrotation\nJOINT b\n{\n"
        "OFFSET 1 0 0\nCHANNELS 1 Zrotation\nJOINT c\n{\nOFFSET 1 0 0\nCHANNELS 1 Zrotation\n"
        "End Site\n{\nOFFSET 1 0 0\n}\n}\n}\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n5 0 0 90 90 0\n");
    // The frame line gives a its four values 5 0 0 90, b 90 and c 0. b is at (5, 0) + (0, 1) = (5,
    // 1). Its total turn is then 180 degrees, so c is at (5, 1) + (-1, 0) = (4, 1) and c's bone
    // ends at (3, 1).
    std::vector<BVHNOD*> j = Joints(*r.take);
    r.take->SetFrame(1);
    r.take->CalcTransforms();
    // a turns by 90 about z and moves by 5 in x; b turns by another 90.
    EXPECT_NEAR(j[1]->position[0], 5.0f, 1e-5f);
    EXPECT_NEAR(j[1]->position[1], 1.0f, 1e-5f);
    EXPECT_NEAR(j[2]->position[0], 4.0f, 1e-5f);
    EXPECT_NEAR(j[2]->position[1], 1.0f, 1e-5f);
    EXPECT_NEAR(j[2]->endPosition[0], 3.0f, 1e-5f);
    // Row 3 of a matrix holds the translation, so [3][0] is the move along x.
    EXPECT_NEAR(j[0]->localMatrix[3][0], 5.0f, 1e-6f);

    // Nothing targeted: c's absorbed motion holds b's and a's turns (180 degrees) and a's move.
    r.take->AbsorbUntargettedNodes();
    EXPECT_NEAR(j[2]->absorbedMatrix[0][0], -1.0f, 1e-5f);
    EXPECT_NEAR(j[2]->absorbedMatrix[0][1], 0.0f, 1e-5f);
    // This is a's move of 5 and not c's position of 4: the bone offsets are not part of the
    // absorbed motion.
    EXPECT_NEAR(j[2]->absorbedMatrix[3][0], 5.0f, 1e-5f);
    // With b targeted, c keeps its own local motion.
    j[1]->target = reinterpret_cast<QEActor3D*>(j[1]);
    r.take->AbsorbUntargettedNodes();
    // The targeted b takes its own motion and that of a, so nothing from above is left for c to
    // absorb.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_FLOAT_EQ(j[2]->absorbedMatrix[row][col], j[2]->localMatrix[row][col]);
    // Cleared again so that the made-up pointer does not outlast the test's checks.
    j[1]->target = nullptr;
}

// ---- public shapes ------------------------------------------------------------------------------

struct ShapeJoint {
    const char* name;
    // Row number of the parent in kSkeleton, -1 for the root. The children of a joint need not
    // follow it directly: the two middle fingers stand at the end of the table but are written
    // inside their hands, so table order and file order differ.
    int parent;
};

// A 31-joint skeleton of the usual capture names.
const ShapeJoint kSkeleton[] = {
    {"Hips", -1},
    {"Spine", 0},
    {"Spine1", 1},
    {"Spine2", 2},
    {"Neck", 3},
    {"Head", 4},
    {"HeadTop", 5},
    {"LeftShoulder", 3},
    {"LeftArm", 7},
    {"LeftForeArm", 8},
    {"LeftHand", 9},
    {"LeftHandThumb", 10},
    {"LeftHandIndex", 10},
    {"RightShoulder", 3},
    {"RightArm", 13},
    {"RightForeArm", 14},
    {"RightHand", 15},
    {"RightHandThumb", 16},
    {"RightHandIndex", 16},
    {"LeftUpLeg", 0},
    {"LeftLeg", 19},
    {"LeftFoot", 20},
    {"LeftToeBase", 21},
    {"LeftToeEnd", 22},
    {"RightUpLeg", 0},
    {"RightLeg", 24},
    {"RightFoot", 25},
    {"RightToeBase", 26},
    {"RightToeEnd", 27},
    {"LeftHandMiddle", 10},
    {"RightHandMiddle", 16},
};
const int kSkeletonSize = static_cast<int>(sizeof(kSkeleton) / sizeof(kSkeleton[0]));

// How a take is laid out on the page, apart from its skeleton and its numbers. The two shapes
// differ in the spelling that the reader must accept.
struct Shape {
    std::string indent;        // one level
    std::string eol;           // line end
    std::string rootChannels;  // the root's CHANNELS line after the keyword
    std::string jointChannels;
    std::string framesLine;  // "Frames:" with its spacing
    std::string frameTime;
    // Whether a joint without children gets an End Site block.
    bool endSites;
    // Whether the last frame line is closed by a line end.
    bool lastLineEnd;
};

// What the reader should find, collected by the writer while it writes the text, so the two cannot
// drift apart when the skeleton changes.
struct Expected {
    std::vector<std::string> names;  // in file order
    std::vector<int> parents;        // file-order index, -1 for the root
    std::vector<std::vector<float>> offsets;
    std::vector<std::vector<float>> frames;  // all values of each frame line
    std::vector<std::string> hierarchy;      // "depth name" lines as assimp prints them
};

float FrameValue(int frame, int value)
{
    // The remainder lies in 0-199, so the values run from -37 to 36.63; frame 1, value 1 gives (20
    // - 100) * 0.37 = -29.6. As 13 and 200 share no factor, the 96 values of a line all differ,
    // and a number that lands in the wrong channel is noticed.
    return static_cast<float>((frame * 7 + value * 13) % 200 - 100) * 0.37f;
}

// Writes one joint and, by recursion, everything below it, and records the same joint in expected.
// index is the row in kSkeleton, while parentOrder is the parent's place in the file, or -1 for
// the root.
void WriteJoint(const Shape& shape, int index, int depth, std::string& out, Expected& expected,
                int parentOrder)
{
    std::string in;
    for (int i = 0; i < depth; ++i)
        in += shape.indent;
    // Taken before the name is added, so it is this joint's own place in file order. The children
    // receive it as their parentOrder.
    const int order = static_cast<int>(expected.names.size());
    expected.names.push_back(kSkeleton[index].name);
    expected.parents.push_back(parentOrder);
    // The numbers are multiples of 1/8 and short enough for %g, so the printed text reads back as
    // exactly the same floats.
    const float offset[3] = {0.5f * static_cast<float>(index % 3), 2.25f + static_cast<float>(index % 5),
                             -0.125f * static_cast<float>(index % 4)};
    expected.offsets.push_back({offset[0], offset[1], offset[2]});
    expected.hierarchy.push_back(std::to_string(depth) + " " + kSkeleton[index].name);
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%g %g %g", offset[0], offset[1], offset[2]);
    out += in + (index == 0 ? "ROOT " : "JOINT ") + kSkeleton[index].name + shape.eol;
    out += in + "{" + shape.eol;
    out += in + shape.indent + "OFFSET " + numbers + shape.eol;
    out +=
        in + shape.indent + "CHANNELS " + (index == 0 ? shape.rootChannels : shape.jointChannels) + shape.eol;
    bool leaf = true;
    // Scans the whole table because children may stand anywhere in it; they are written in table
    // order.
    for (int child = 0; child < kSkeletonSize; ++child) {
        if (kSkeleton[child].parent == index) {
            leaf = false;
            WriteJoint(shape, child, depth + 1, out, expected, order);
        }
    }
    if (leaf && shape.endSites) {
        out += in + shape.indent + "End Site" + shape.eol;
        out += in + shape.indent + "{" + shape.eol;
        out += in + shape.indent + shape.indent + "OFFSET 0 1.5 0" + shape.eol;
        out += in + shape.indent + "}" + shape.eol;
        // The expected listing has an end site as a node of its own, one level below its joint and
        // named after it.
        expected.hierarchy.push_back(std::to_string(depth + 1) + " EndSite_" + kSkeleton[index].name);
    }
    out += in + "}" + shape.eol;
}

std::string WriteShape(const Shape& shape, int frames, Expected& expected)
{
    std::string out = "HIERARCHY" + shape.eol;
    WriteJoint(shape, 0, 0, out, expected, -1);
    out += "MOTION" + shape.eol + shape.framesLine + std::to_string(frames) + shape.eol;
    out += "Frame Time: " + shape.frameTime + shape.eol;
    // Six channels for the root and three for each of the other 30 joints make 96 numbers per
    // line. This must agree with the CHANNELS texts of the shapes, or the reader would warn or
    // refuse the take.
    const int values = 6 + 3 * (kSkeletonSize - 1);
    for (int f = 0; f < frames; ++f) {
        std::vector<float> line;
        for (int v = 0; v < values; ++v) {
            char number[32];
            std::snprintf(number, sizeof number, "%.2f", static_cast<double>(FrameValue(f, v)));
            out += number;
            out += v + 1 < values ? " " : "";
            // The expected value is read back from the printed text, so the rounding to two
            // decimals does not show up as a reading error.
            line.push_back(std::stof(number));
        }
        expected.frames.push_back(line);
        if (f + 1 < frames || shape.lastLineEnd)
            out += shape.eol;
    }
    return out;
}

// The node hierarchy `assimp info` prints, as "depth name" lines.
std::vector<std::string> AssimpHierarchy(const std::string& path, int* status)
{
    testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 30);
    *status = r.status;
    std::vector<std::string> lines;
    size_t at = r.out.find("Node hierarchy:\n");
    // Without the heading the list stays empty, which cannot match the expected hierarchy; the
    // status is already set for the caller by then.
    if (at == std::string::npos)
        return lines;
    // 16 is the length of the heading with its line end.
    at += 16;
    while (at < r.out.size()) {
        size_t end = r.out.find('\n', at);
        if (end == std::string::npos)
            end = r.out.size();
        std::string line = r.out.substr(at, end - at);
        at = end + 1;
        // An empty line ends the tree; what follows it is not part of the hierarchy.
        if (line.empty())
            break;
        // The tree drawing takes two columns per level; count code points, not bytes.
        size_t pos = 0;
        int columns = 0;
        while (pos < line.size()) {
            unsigned char c = static_cast<unsigned char>(line[pos]);
            bool drawing = c == ' ' || c >= 0x80;
            if (!drawing)
                break;
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. A
            // line-drawing character of three bytes is therefore one column, and four columns give
            // depth 2.
            if ((c & 0xC0) != 0x80)
                ++columns;
            ++pos;
        }
        std::string name = line.substr(pos);
        // Cuts the mesh note that can follow a node's name, leaving the name alone to compare.
        size_t mesh = name.find(" (mesh");
        if (mesh != std::string::npos)
            name.resize(mesh);
        lines.push_back(std::to_string(columns / 2) + " " + name);
    }
    return lines;
}

class QEBVHDataShapes : public ::testing::TestWithParam<int> {};

Shape ShapeNumber(int which)
{
    // Shape 0 uses tabs, CR LF line ends, a blank after the root's last channel name and a frame
    // time without a leading zero. It has no End Site blocks, and its last line is not closed.
    if (which == 0)
        return Shape{"\t",
                     "\r\n",
                     "6 Xposition Yposition Zposition Zrotation Yrotation Xrotation ",
                     "3 Zrotation Yrotation Xrotation",
                     "Frames: ",
                     ".0083333",
                     false,
                     false};
    // Shape 1 uses four blanks, plain line ends, several blanks after "Frames:", End Site blocks
    // and a closed last line. Its rotations come in the order Z X Y instead of Z Y X.
    return Shape{"    ",
                 "\n",
                 "6 Xposition Yposition Zposition Zrotation Xrotation Yrotation",
                 "3 Zrotation Xrotation Yrotation",
                 "Frames:    ",
                 "0.033333",
                 true,
                 true};
}

TEST_P(QEBVHDataShapes, EveryJointChannelAndValueReads)
{
    const Shape shape = ShapeNumber(GetParam());
    Expected expected;
    const std::string text = WriteShape(shape, 12, expected);
    TempFolder folder;
    const std::string path = folder.Write("shape.bvh", text);
    QEBVHData take;
    WarningLog log;
    BFile* file = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    ASSERT_NE(file, nullptr);
    take.ReadBVHFile(file);
    delete file;
    // The message is built only if the expectation fails, and then there is a first text to show.
    EXPECT_TRUE(log.texts.empty()) << log.texts.front();

    std::vector<BVHNOD*> joints = Joints(take);
    // Both counts must hold before going on, since the loops below index the expected lists by
    // joint and by frame.
    ASSERT_EQ(joints.size(), expected.names.size());
    ASSERT_EQ(take.mNumFrames, 12);
    // Positions are 1 2 3. The rotations follow the shape's order, and those last three codes are
    // also what every other joint has.
    const std::vector<int> rootCodes =
        GetParam() == 0 ? std::vector<int>{1, 2, 3, 6, 5, 4} : std::vector<int>{1, 2, 3, 6, 4, 5};
    for (size_t i = 0; i < joints.size(); ++i) {
        EXPECT_STREQ(joints[i]->name, expected.names[i].c_str());
        const int parent = expected.parents[i];
        EXPECT_EQ(joints[i]->parent, parent < 0 ? nullptr : joints[static_cast<size_t>(parent)]) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(joints[i]->offset[k], expected.offsets[i][static_cast<size_t>(k)]) << i;
        std::vector<int> codes = Codes(joints[i]);
        if (i == 0)
            EXPECT_EQ(codes, rootCodes);
        else
            EXPECT_EQ(codes, (std::vector<int>(rootCodes.begin() + 3, rootCodes.end())));
    }
    for (int f = 0; f < 12; ++f) {
        // v runs on through the channels of all joints in file order, which is how the numbers
        // stand on one frame line. The check after the loop makes sure that no number is left
        // over.
        size_t v = 0;
        for (BVHNOD* joint : joints)
            for (const BVHCHAN& channel : joint->channels)
                ASSERT_FLOAT_EQ(channel.values[static_cast<size_t>(f)],
                                expected.frames[static_cast<size_t>(f)][v++])
                    << "frame " << f;
        EXPECT_EQ(v, expected.frames[static_cast<size_t>(f)].size());
    }

    // The checks of the reader come before this point, so they also run where the tool is not
    // installed.
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp is not installed";
    int status = -1;
    EXPECT_EQ(AssimpHierarchy(path, &status), expected.hierarchy);
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(TabsAndSpaces, QEBVHDataShapes, ::testing::Values(0, 1));

// The first word of each line of a text, and the one after it ("" where there is none).
std::vector<std::pair<std::string, std::string>> LeadingWords(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> words;
    std::istringstream lines(text);
    // Blank lines count as lines too and give a pair of empty words.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream split(line);
        std::string first, second;
        split >> first >> second;
        words.emplace_back(first, second);
    }
    return words;
}

// Cut and altered copies of a take: a refusal or a take short of the frames it declares says so,
// and nothing read outgrows the text: no more joints than it names, no more frames than it has.
TEST(QEBVHDataRobust, CutAndAlteredTakesReadSafely)
{
    Expected expected;
    constexpr int kFrames = 4;
    const std::string text = WriteShape(ShapeNumber(1), kFrames, expected);
    std::vector<std::string> variants;
    // Prefixes of growing length, starting with the empty text, so the cuts fall inside the
    // hierarchy as well as inside the frame lines.
    for (size_t cut = 0; cut < text.size(); cut += 89)
        variants.push_back(text.substr(0, cut));
    const char* replacements[] = {"{",          "}",      "End Site", "CHANNELS 99999999",
                                  "Frames: -3", "OFFSET", "ROOT",     "CHANNELS 3",
                                  "1e39",       "nan",    "-inf",     ""};
    for (size_t at = 0; at < text.size(); at += 131)
        for (const char* replacement : replacements) {
            // The start of the line stays and the rest, up to its line end, is replaced, so a
            // piece can land in the middle of a word or number. The empty replacement simply
            // shortens the line.
            std::string altered = text;
            size_t lineEnd = altered.find('\n', at);
            altered.replace(at, lineEnd == std::string::npos ? 0 : lineEnd - at, replacement);
            variants.push_back(altered);
        }
    // Three texts that no cut produces: far more closing braces than joints, a joint without a
    // root, and a frame count without a hierarchy.
    variants.push_back(std::string(5000, '}') + "\nEnd\n");
    variants.push_back("JOINT x\n");
    variants.push_back("Frames: 2\n");
    for (const std::string& variant : variants) {
        Read r = ReadText(variant);
        SCOPED_TRACE(variant.substr(0, 600));
        // Counts the lines that start with ROOT or JOINT, the upper limit for the joints of the
        // take. declared stays -1 when the text has no frame count.
        size_t named = 0;
        long declared = -1;
        for (const auto& [first, second] : LeadingWords(variant)) {
            named += first == "ROOT" || first == "JOINT";
            if (first == "Frames:" && declared < 0)
                declared = std::strtol(second.c_str(), nullptr, 10);
        }
        EXPECT_LE(Joints(*r.take).size(), named);
        EXPECT_GE(r.take->mNumFrames, 0);
        // No variant adds a frame line to the four written, so a larger count would mean frames
        // that the text does not contain.
        EXPECT_LE(r.take->mNumFrames, kFrames);
        // A take that was refused, or that holds fewer frames than declared, must have said so; a
        // silent loss fails here.
        if (r.take->mRefused || declared > r.take->mNumFrames) {
            EXPECT_FALSE(r.warnings.empty())
                << "refused " << r.take->mRefused << ", " << r.take->mNumFrames << " frames of " << declared;
        }
        if (r.take->mNumFrames > 0) {
            // Plays every frame that was kept. The results are not compared, since an altered
            // number may be infinite or not a number; the calls have to get through the damaged
            // hierarchy.
            for (int frame = 1; frame <= r.take->mNumFrames; ++frame) {
                r.take->SetFrame(frame);
                r.take->CalcTransforms();
                r.take->AbsorbUntargettedNodes();
            }
        }
        // The number of values in each channel must equal the frame count, also after a refusal,
        // because a frame number is used as an index into them.
        for (BVHNOD* joint = r.take->mFirstNode; joint; joint = joint->next)
            for (const BVHCHAN& channel : joint->channels)
                ASSERT_EQ(channel.numValues, r.take->mNumFrames);
    }
}

}  // namespace
