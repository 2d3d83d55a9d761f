// The layer blocks of the scene format: the exact "keyLayer" text, reading it back (names, clamps,
// skipped keys), the layer lines of a keys block and a whole write-read round trip of layer keys.
#include "QEngine/QELayerBlockCommands.h"

#include "LayerFixtures.h"
#include "QEngine/QEKeysBlockCommands.h"
#include "QEngine/QEParser.h"
#include "SceneFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Parses text at the top level of a scene file with the layer keywords registered.
void ReadTopLevel(LayerScene& s, ScratchFile& file, const std::string& text)
{
    // A top-level block, as every scene file is.
    std::unique_ptr<BFile> in = file.Reading("{\n" + text + "}\n");
    // A fatal assertion in a helper leaves only the helper; the calling test goes on and must
    // notice the failure by its own checks.
    ASSERT_TRUE(in);
    QEParser parser;
    parser.SetScene(&s.scene);
    parser.AddCommand("keyLayer", tovelDocCmd_layerBlock, 1);
    parser.AddCommand("setAnimationLayer", tovelDocCmd_setAnimationLayer, 1);
    parser.ParseAsciiStream(in.get());
}

// Reads a keys block (text starting with its "keys" word) into the channel.
void ReadKeys(LayerScene& s, ScratchFile& file, QEParm* p, const std::string& text)
{
    std::unique_ptr<BFile> in = file.Reading(text);
    ASSERT_TRUE(in);
    char word[64];
    ASSERT_TRUE(in->getword(word, sizeof word));
    ASSERT_STREQ(word, "keys");
    QEParser parent;
    parent.SetScene(&s.scene);
    // The channel is handed over twice, as the parser's data and as the last argument below; both
    // must name the same channel.
    parent.SetData(p);
    EXPECT_EQ(parmBlockCmd_keysBlock(in.get(), &parent, word, word, p), 0);
}

TEST(LayerBlockTest, KeyLayerBlockIsWrittenExactly)
{
    LayerScene s;
    QEKeyFrameLayer layer("Walk", &s.scene);
    // Start 7 and length 5 cover frames 7 to 11. The end frame has no line of its own in the text
    // and has to follow from these two.
    layer.SetStartFrame(7);
    layer.SetLength(5);
    layer.SetEditType(QEAnimationLayer::kAdd);
    layer.mPreBlendFrames = 2;
    layer.mPostBlendFrames = 3;
    ScratchFile file;
    // Starting from 0 means that the expected 1 must have come from DoSave.
    int result = 0;
    const std::string text = file.Written([&](BFile* f) { result = layer.DoSave(f); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(
        text,
        "\nkeyLayer Walk\n\t{\n\ton  1\n\tstartFrame  7\n\tlength 5\n\tcombine add\n"
        "\tpreBlendFrames 2\n\tpostBlendFrames 3\n\tpreBlendType linear\n\tpostBlendType linear\n\t}\n");
}

TEST(LayerBlockTest, WeightedAddLayersAndPlainLayersAreNotKeyLayers)
{
    LayerScene s;
    QEKeyFrameLayer weighted("Half", &s.scene);
    weighted.SetEditType(QEAnimationLayer::kWeightedAdd);
    ScratchFile file;
    // Neither 0 nor 1, so the 0 checked below is known to be the call's own result for a layer it
    // does not write.
    int result = -1;
    EXPECT_EQ(file.Written([&](BFile* f) { result = weighted.DoSave(f); }), "");
    EXPECT_EQ(result, 0);
    QEAnimationLayer plain("Plain", &s.scene);
    const std::string text = file.Written([&](BFile* f) { result = plain.DoSave(f); });
    EXPECT_EQ(result, 1);
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test; the rest of a plain layer's text is left open.
    EXPECT_EQ(text.rfind("\nlayer Plain\n\t{\n\ton  1\n", 0), 0u);
    // A plain layer has no key layer lines to write and reports 0 even without a file.
    EXPECT_EQ(plain.WriteLayerInfo(nullptr), 0);
}

// The expected start and length stand apart from the written ones because the reader corrects
// values that do not fit the timeline.
struct RoundTripCase {
    const char* name;
    QEAnimationLayer::EditType type;
    int start, length, on, pre, post;
    int expectStart, expectLength;
};

class LayerRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LayerRoundTripTest, ReadBackGivesTheSameLayer)
{
    const RoundTripCase& c = GetParam();
    ScratchFile file;
    std::string text;
    {
        // The writing scene ends with this scope, so nothing but the text can carry the layer into
        // the second scene.
        LayerScene from(30);
        QEKeyFrameLayer* layer = from.Layers().CreateNewLayer();
        // The space in the name checks that the reader takes the whole rest of the line and not
        // just one word.
        layer->SetName("Jump high");
        // The range fields are set directly, because some cases need values that do not fit the
        // timeline, such as start 45 on 30 frames.
        layer->mStartFrame = c.start;
        layer->mLength = c.length;
        // The end is inclusive: start 3 with length 10 ends at 12. An empty layer has its end on
        // its start.
        layer->mEndFrame = c.length != 0 ? c.start + c.length - 1 : c.start;
        layer->SetEditType(c.type);
        layer->mOn = static_cast<uint8_t>(c.on);
        layer->mPreBlendFrames = c.pre;
        layer->mPostBlendFrames = c.post;
        // Weight and visibility get values other than their defaults, so the checks below can tell
        // that the text does not carry them.
        layer->mWeight = 0.25f;
        layer->mVisible = 0;
        text = file.Written([&](BFile* f) { layer->DoSave(f); });
    }
    LayerScene to(30);
    ReadTopLevel(to, file, text);
    ASSERT_EQ(to.Layers().NumbLayers(), 1);
    QEAnimationLayer* back = to.Layers().GetLayer(0);
    EXPECT_STREQ(back->GetName(), "Jump high");
    EXPECT_EQ(back->mEditType, c.type);
    EXPECT_EQ(back->mStartFrame, c.expectStart);
    EXPECT_EQ(back->mLength, c.expectLength);
    EXPECT_EQ(back->mOn, c.on);
    EXPECT_EQ(back->mPreBlendFrames, c.pre);
    EXPECT_EQ(back->mPostBlendFrames, c.post);
    // The word "linear" in the text reads back as blend type 1.
    EXPECT_EQ(back->mPreBlendType, 1);
    EXPECT_EQ(back->mPostBlendType, 1);
    // Not in the block: the defaults come back.
    EXPECT_FLOAT_EQ(back->mWeight, 1.0f);
    EXPECT_EQ(back->mVisible, 1);
    // Reading a layer block does not make its layer the current one.
    EXPECT_EQ(to.scene.CurrentLayer(), nullptr);
}

// The last two cases are the corrected ones: a length of 0 takes the start from 7 back to 0, and
// start 45 is held to the last of the 30 frames, 29, with its length of 1 kept.
INSTANTIATE_TEST_SUITE_P(
    Layers, LayerRoundTripTest,
    ::testing::Values(RoundTripCase{"Replace", QEAnimationLayer::kReplace, 3, 10, 1, 2, 0, 3, 10},
                      RoundTripCase{"Add", QEAnimationLayer::kAdd, 0, 30, 1, 0, 5, 0, 30},
                      RoundTripCase{"MultiplyOff", QEAnimationLayer::kMultiply, 12, 4, 0, 1, 1, 12, 4},
                      RoundTripCase{"EmptyRangeResetsTheStart", QEAnimationLayer::kReplace, 7, 0, 1, 0, 0, 0,
                                    0},
                      RoundTripCase{"StartBeyondTheTimeline", QEAnimationLayer::kAdd, 45, 1, 1, 0, 0, 29, 1}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(LayerBlockTest, BlocksOfOneNameConfigureOneLayer)
{
    LayerScene s(30);
    ScratchFile file;
    // The second "Run" block has no startFrame line, so the 4 from the first block must survive
    // it. The third block has no name and falls back to a fixed one.
    ReadTopLevel(s, file,
                 "keyLayer Run\n\t{\n\tstartFrame  4\n\t}\n"
                 "keyLayer Run\n\t{\n\tlength 6\n\tcombine add\n\t}\n"
                 "keyLayer\n\t{\n\tpreBlendFrames 3\n\tcombine sideways\n\t}\n");
    // Three blocks give two layers, since a block whose name is already taken configures that
    // layer.
    ASSERT_EQ(s.Layers().NumbLayers(), 2);
    QEAnimationLayer* run = s.Layers().GetLayer(0);
    EXPECT_STREQ(run->GetName(), "Run");
    EXPECT_EQ(run->mStartFrame, 4);
    EXPECT_EQ(run->mLength, 6);
    EXPECT_EQ(run->mEditType, QEAnimationLayer::kAdd);
    QEAnimationLayer* unnamed = s.Layers().GetLayer(1);
    EXPECT_STREQ(unnamed->GetName(), "layerWithNoName");
    EXPECT_EQ(unnamed->mPreBlendFrames, 3);
    EXPECT_EQ(unnamed->mEditType, QEAnimationLayer::kReplace);  // an unknown word changes nothing
}

TEST(LayerBlockTest, ABlockUpdatesAnExistingLayerAndKeepsItsKeys)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    QEKeyFrameLayer* wave = s.Layers().CreateNewLayer();
    wave->SetName("Wave");
    // The keys are there before the block is read, so a reader that replaced the layer instead of
    // updating it would lose them.
    LayerScene::Keyed(wave, p, {{0, 1.0f}, {5, 2.0f}});
    ScratchFile file;
    // The quotes are not part of the name: the block still finds the layer called Wave.
    ReadTopLevel(s, file, "keyLayer \"Wave\"\n\t{\n\ton  0\n\tpostBlendFrames 2\n\t}\n");
    EXPECT_EQ(s.Layers().NumbLayers(), 1);
    EXPECT_EQ(wave->mOn, 0);
    EXPECT_EQ(wave->mPostBlendFrames, 2);
    EXPECT_EQ(LayerScene::KeyFrames(wave->FindInterp(p)), (std::vector<int>{0, 5}));
}

TEST(LayerBlockTest, SkippingKeysLeavesTheFramesButReadsTheCombineLine)
{
    // The flags are put back when this object goes out of scope, also when an ASSERT leaves the
    // test early.
    Restore<uint32_t> flags(gIOFlags);
    // Or-ing the bit in keeps the other mode flags as they were.
    gIOFlags |= IO_SKIP_KEYS;
    LayerScene s(30);
    ScratchFile file;
    ReadTopLevel(s, file,
                 "keyLayer Skip\n\t{\n\ton  0\n\tstartFrame  4\n\tlength 6\n\tcombine multiply\n"
                 "\tpreBlendFrames 3\n\t}\n");
    ASSERT_EQ(s.Layers().NumbLayers(), 1);
    QEAnimationLayer* layer = s.Layers().GetLayer(0);
    EXPECT_EQ(layer->mEditType, QEAnimationLayer::kMultiply);
    // The values from here on are the defaults of a new layer; the block's 0, 4, 6 and 3 were all
    // passed over.
    EXPECT_EQ(layer->mOn, 1);
    EXPECT_EQ(layer->mStartFrame, 0);
    EXPECT_EQ(layer->mLength, 0);
    EXPECT_EQ(layer->mPreBlendFrames, 0);
}

TEST(LayerBlockTest, SetAnimationLayerSelectsOrMakesKeyFrameLayers)
{
    LayerScene s(30);
    ScratchFile file;
    // The type word "kfrm" lets a missing layer be made. The name is the rest of the line without
    // the leading spaces, so "Big Jump" stays whole.
    ReadTopLevel(s, file, "setAnimationLayer kfrm  Big Jump\n");
    ASSERT_EQ(s.Layers().NumbLayers(), 1);
    QEAnimationLayer* made = s.Layers().GetLayer(0);
    EXPECT_STREQ(made->GetName(), "Big Jump");
    EXPECT_TRUE(made->IsKeyFrameLayer());
    EXPECT_EQ(s.scene.CurrentLayer(), made);
    ReadTopLevel(s, file, "setAnimationLayer other Missing\n");
    // With an unknown name and another type word no layer is made, and the selection is cleared;
    // Big Jump does not stay current.
    EXPECT_EQ(s.scene.CurrentLayer(), nullptr);
    EXPECT_EQ(s.Layers().NumbLayers(), 1);
    ReadTopLevel(s, file, "setAnimationLayer other  Big Jump\n");  // found: the type word is not asked
    EXPECT_EQ(s.scene.CurrentLayer(), made);
}

TEST(LayerBlockTest, KeysAfterAnUnknownLayerLineGoToTheChannel)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    ScratchFile file;
    ReadKeys(s, file, p, "keys\n{\nlayer  pose  Nowhere\nk  4  2.5\n}\n");
    EXPECT_EQ(s.Layers().NumbLayers(), 0);
    // Frame 0 is the channel's first key and 4 is the one from the block. A layer line that finds
    // no layer therefore neither stops the block nor loses the keys after it.
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0, 4}));
}

TEST(LayerBlockTest, LayerKeysRoundTripThroughTheKeysBlock)
{
    // Layers and keys go to separate files because both texts are read later, the layers first, so
    // that the layer line in the keys block finds its layer.
    ScratchFile layers;
    ScratchFile keys;
    std::string layerText;
    std::string keysText;
    {
        LayerScene from(30);
        QEParm* p = from.Channel("xTran");
        p->SetValue(3.0f);  // 3 at every frame
        QEKeyFrameLayer* walk = from.Layers().CreateNewLayer();
        walk->SetName("Walk Fast");
        // The layer covers frames 5 to 15, and its keys count from its start: key frame 4 acts at
        // timeline frame 9.
        walk->SetStartFrame(5);
        walk->SetEndFrame(15);
        walk->SetEditType(QEAnimationLayer::kAdd);
        QEKeyFrameLayer* half = from.Layers().CreateNewLayer();  // weighted add: never written
        half->SetEditType(QEAnimationLayer::kWeightedAdd);
        QELayerInterp* li = LayerScene::Keyed(walk, p, {{0, 0.0f}, {4, 2.0f}, {10, 0.0f}});
        li->SetKeySlack(1, 0.5f);
        li->SetKeyDeltaValue(1, 2.0f);
        LayerScene::Keyed(half, p, {{0, 9.0f}});
        walk->UpdateKeysForAllEditTypes();
        layerText = layers.Written([&](BFile* f) {
            for (int32_t i = 0; i < from.Layers().NumbLayers(); ++i)
                from.Layers().GetLayer(i)->DoSave(f);
        });
        from.Frame(0.0f);
        keysText = keys.Written([&](BFile* f) { WriteKeysBlock(f, p); });
    }
    // Layer_2 is the name the second new layer gets by itself. As a weighted add layer it must be
    // missing from both texts.
    EXPECT_EQ(keysText.find("layer  kfrm  Layer_2"), std::string::npos);
    // Only the front of the layer's part is compared, up to the first "kfd" word; the numbers are
    // checked after reading back.
    EXPECT_NE(
        keysText.find("\t\t\t\tlayer  kfrm  Walk Fast\n\t\t\t\tstatic  0\n\t\t\t\tk  0  0\n\t\t\t\tkfd  "),
        std::string::npos);
    EXPECT_EQ(layerText.find("Layer_2"), std::string::npos);

    LayerScene to(30);
    QEParm* q = to.Channel("xTran");
    ReadTopLevel(to, layers, layerText);
    ASSERT_EQ(to.Layers().NumbLayers(), 1);
    QEKeyFrameLayer* walk = to.Layers().FindLayer("Walk Fast");
    ASSERT_NE(walk, nullptr);
    ReadKeys(to, keys, q, keysText);
    EXPECT_EQ(to.scene.CurrentLayer(), nullptr);  // the block puts the former current layer back
    QELayerInterp* li = walk->FindInterp(q);
    ASSERT_NE(li, nullptr);
    ASSERT_EQ(LayerScene::KeyFrames(li), (std::vector<int>{0, 4, 10}));
    EXPECT_FLOAT_EQ(li->GetKey(1)->value, 2.0f);
    // For an add layer the full value is the channel's own 3 plus the key's 2, and the delta stays
    // 2.
    EXPECT_FLOAT_EQ(li->GetKey(1)->fullValue, 5.0f);
    EXPECT_FLOAT_EQ(li->GetKey(1)->deltaValue, 2.0f);
    EXPECT_FLOAT_EQ(li->GetKey(1)->slack, 0.5f);
    // Timeline frame 9 is key frame 4 behind the start 5, so 3 + 2 = 5. Frame 20 lies behind the
    // layer's end and shows the channel's 3 alone.
    EXPECT_FLOAT_EQ(to.ValueAt(q, 9.0f), 5.0f);
    EXPECT_FLOAT_EQ(to.ValueAt(q, 20.0f), 3.0f);
}

}  // namespace

namespace {

struct ModeCase {
    const char* name;
    uint32_t mode;
    float current;
    int rangeFirst, rangeLast;
    const char* expectedLayerPart;  // the text after the layer line
};

class LayerKeysModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LayerKeysModeTest, LayerKeysOfTheCurrentFrameOrARange)
{
    const ModeCase& c = GetParam();
    Restore<uint32_t> flags(gIOFlags);
    Restore<int32_t> first(gIOStartFrame);
    Restore<int32_t> last(gIOEndFrame);
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    // The layer covers 10 to 20, which puts its keys 0, 4 and 10 at timeline frames 10, 14 and 20.
    layer->SetStartFrame(10);
    layer->SetEndFrame(20);
    QELayerInterp* li = LayerScene::Keyed(layer, p, {{0, 1.0f}, {4, 3.0f}, {10, 1.0f}});
    // Linear keys make the values in between easy to work out: at frame 12, halfway from key 0 to
    // key 4, the value is (1 + 3) / 2 = 2.
    li->SetKeyFlag(1, kKeyLinear);
    li->SetKeyFlag(0, kKeyLinear);
    for (int k = 0; k < 3; ++k) {
        // Full value and delta get their own curves, twice the value and its negative. A number
        // taken from the wrong curve would then show: at frame 12 the three are 2, 4 and -2.
        li->SetKeyFullValue(k, 2.0f * li->GetKey(k)->value);
        li->SetKeyDeltaValue(k, -li->GetKey(k)->value);
        li->SetKeySlack(k, 1.0f);
    }
    gIOFlags = 0x21 | IO_NO_STATIC | c.mode;  // no static lines
    gIOStartFrame = c.rangeFirst;
    gIOEndFrame = c.rangeLast;
    s.Frame(c.current);
    ScratchFile file;
    const std::string text = file.Written([&](BFile* f) { WriteKeysBlock(f, p); });
    const std::string marker = "\t\t\t\tlayer  kfrm  Layer_1\n";
    // The layer line must be there even when no key follows it. The channel's own keys before it
    // are not compared.
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at + marker.size()), std::string(c.expectedLayerPart) + "\t\t\t\t}\n");
}

// Written frames count from the start of the range, not of the layer. From 8 to 15 the keys at 10
// and 14 become 2 and 6, and the one at 20 falls out. A range starting at 12, inside the layer,
// gets an extra first key with the interpolated values and no slack or type lines. Such made-up
// keys have single spaces in their "kfd" line, stored ones double.
INSTANTIATE_TEST_SUITE_P(
    Modes, LayerKeysModeTest,
    ::testing::Values(
        ModeCase{"CurrentFrameInside", IO_CURRENT_FRAME, 12.0f, 0, 0, "\t\t\t\tk  0  2\n\t\t\t\tkfd 4 -2\n"},
        ModeCase{"CurrentFrameOutside", IO_CURRENT_FRAME, 25.0f, 0, 0, ""},
        ModeCase{"RangeFromBeforeTheLayer", IO_FRAME_RANGE, 0.0f, 8, 15,
                 "\t\t\t\tk  2  1\n\t\t\t\tkfd  2  -1\n\t\t\t\tsl  1\n\t\t\t\tlin\n\t\t\t\tsm\n"
                 "\t\t\t\tk  6  3\n\t\t\t\tkfd  6  -3\n\t\t\t\tsl  1\n\t\t\t\tlin\n\t\t\t\tsm\n"},
        ModeCase{"RangeInsideTheLayer", IO_FRAME_RANGE, 0.0f, 12, 16,
                 "\t\t\t\tk  0  2\n\t\t\t\tkfd 4 -2\n"
                 "\t\t\t\tk  2  3\n\t\t\t\tkfd  6  -3\n\t\t\t\tsl  1\n\t\t\t\tlin\n\t\t\t\tsm\n"},
        ModeCase{"RangeAfterTheLayer", IO_FRAME_RANGE, 0.0f, 22, 28, ""}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Layer frames near INT_MAX: the layer ends one below it, keys past the timeline are not read, and
// keying, writing and evaluating the layer afterwards stay within the int range.
TEST(LayerBlockTest, DamagedFrameNumbersAreHeldInRange)
{
    struct Row {
        const char* name;
        const char* layer;  // the lines of the "keyLayer Walk" block
        const char* keys;   // the lines of the channel's keys block after "layer kfrm Walk"
        int start, length, end;
        std::vector<int> keyFrames;
    };
    // The order of the two lines matters. With the start read first, the length is cut to
    // INT32_MAX - 5, so the end is 5 + (INT32_MAX - 5) - 1. With the length read first, setting
    // the start fits it to the timeline: 30 - 5 = 25 frames, ending at 29. In the last row, key
    // frame 30 is the first number past the 30 frames.
    const Row rows[] = {
        {"largest length after the start",
         "startFrame 5\nlength 2147483647\n",
         "k 4 1\n",
         5,
         INT32_MAX - 5,
         INT32_MAX - 1,
         {4}},
        {"largest length before the start", "length 2147483647\nstartFrame 5\n", "k 4 1\n", 5, 25, 29, {4}},
        {"keys past the timeline",
         "startFrame 5\nlength 11\n",
         "k 2147483647 2\nk 30 2\nk 4 1\n",
         5,
         11,
         15,
         {4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LayerScene s(30);
        QEParm* p = s.Channel("xTran");
        ScratchFile file;
        ReadTopLevel(s, file, std::string("keyLayer Walk\n{\n") + r.layer + "combine add\n}\n");
        QEKeyFrameLayer* walk = s.Layers().FindLayer("Walk");
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(walk->mStartFrame, r.start);
        EXPECT_EQ(walk->mLength, r.length);
        EXPECT_EQ(walk->mEndFrame, r.end);
        // Single spaces are used here where the writer puts two; the reader takes both.
        ReadKeys(s, file, p, std::string("keys\n{\nlayer kfrm Walk\n") + r.keys + "}\n");
        QELayerInterp* li = walk->FindInterp(p);
        ASSERT_NE(li, nullptr);
        EXPECT_EQ(LayerScene::KeyFrames(li), r.keyFrames);
        s.Frame(3.0f);
        walk->UpdateKeysForAllEditTypes();
        // Updating the keys must leave the scene on the frame it was on, here one before the
        // layer's start.
        EXPECT_FLOAT_EQ(s.TimelineFrame(), 3.0f);
        // The three frames lie before the layer, on its key (5 + 4 = 9) and at the end of the
        // timeline.
        for (float f : {0.0f, 9.0f, 29.0f})
            EXPECT_TRUE(std::isfinite(s.ValueAt(p, f))) << f;
        // Restored at the end of each pass, so the next row reads its blocks in the former mode
        // and not in the range mode.
        Restore<uint32_t> flags(gIOFlags);
        Restore<int32_t> first(gIOStartFrame);
        Restore<int32_t> last(gIOEndFrame);
        gIOFlags = 0x21 | IO_FRAME_RANGE;
        gIOStartFrame = 0;
        gIOEndFrame = 29;
        const std::string text = file.Written([&](BFile* f) { WriteKeysBlock(f, p); });
        EXPECT_NE(text.find("layer  kfrm  Walk"), std::string::npos) << text;
    }
}

}  // namespace
