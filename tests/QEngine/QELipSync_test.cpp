// Lip-sync settings: defaults, setters, the "talkShaper" block (writer, reader, damaged input)
// and the generators that turn speech events into mouth, blink, head and eye keys.
#include "QEngine/QELipSync.h"

#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "tests/KorvuSdk/AssertCounter.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Captures what a generator logs.
class Log {
public:
    Log() : mFile(open_memstream(&mBuffer, &mSize)) {}
    ~Log()
    {
        if (mFile != nullptr)
            std::fclose(mFile);
        std::free(mBuffer);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    std::FILE* file() { return mFile; }
    std::string Text()
    {
        std::fflush(mFile);
        return std::string(mBuffer != nullptr ? mBuffer : "", mSize);
    }

private:
    char* mBuffer = nullptr;
    size_t mSize = 0;
    std::FILE* mFile;
};

struct Key {
    int frame;
    float value;
    uint32_t flags;
};

std::vector<Key> Keys(QEParm* p)
{
    std::vector<Key> keys;
    const QEInterp* interp = p->GetInterp();
    for (int i = 0; interp != nullptr && i < interp->GetNumbKeys(); ++i)
        keys.push_back({interp->GetKey(i)->frame, interp->GetKey(i)->value, interp->GetKey(i)->flags});
    return keys;
}

// The keys besides the channel's default key at frame 0.
std::vector<Key> NewKeys(QEParm* p)
{
    std::vector<Key> keys = Keys(p);
    if (!keys.empty() && keys.front().frame == 0 && keys.front().value == 0.0f)
        keys.erase(keys.begin());
    return keys;
}

std::vector<int> Frames(const std::vector<Key>& keys)
{
    std::vector<int> frames;
    for (const Key& k : keys)
        frames.push_back(k.frame);
    return frames;
}

QELipSyncEvent Event(uint32_t ms, char phoneme, uint16_t energy = 100)
{
    QELipSyncEvent e{};
    e.timeMs = ms;
    e.energy = energy;
    e.kind = kPhonemeEvent;
    e.phoneme = phoneme;
    return e;
}

// A scene at 24 frames a second with a figure and an actor holding morph and plain channels.
struct LipSyncTest : ::testing::Test {
    LipSyncTest() : s(2000)
    {
        s.scene.mMovie->mFramesPerSecond = 24;
        s.scene.mMovie->mSoundStartFrame = 0;
        figure = QECreateFigure(&s.scene, nullptr, "Talker");
        s.scene.mFigureList.Append(figure);
        smile = Morph("smile");
        blink = Morph("blink");
        side = s.Channel("side");
        bend = s.Channel("bend");
        eye = s.Channel("eye");
        lip.mFigure = figure;
    }
    QETargetParm* Morph(const char* name)
    {
        auto* p = static_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, &s.scene, nullptr));
        p->ITargetParm(name, 1, 42, s.actor, 0, nullptr);
        s.actor->AddParm(p, false);
        return p;
    }
    // Top-level text through the block's handler into the scene.
    void Read(const std::string& text)
    {
        QEParser parser;
        parser.SetScene(&s.scene);
        parser.AddCommand("talkShaper", tovelDocCmd_talkShaper, 0);
        MemoryFile file("{\n" + text + "\n}\n");
        parser.ParseAsciiStream(&file);
    }
    static std::string Written(QELipSync& settings)
    {
        MemoryOutFile out;
        settings.WriteBlock(&out);
        return out.text;
    }

    LayerScene s;
    QEFigure* figure;
    QETargetParm *smile, *blink;
    QEParm *side, *bend, *eye;
    QELipSync lip;
};

// The block a default object writes for the figure "Talker", with the text lines given.
std::string DefaultBlock(const std::string& language, const std::vector<std::string>& lines)
{
    std::string text =
        "\ntalkShaper defaultTalk\n\t{\n\tfigName    Talker\n\ttalkRange    0    -1\n\tblinkRate     "
        "4.800000\n"
        "\theadMotion     0\n\teyeMotion     0\n\tanger    0.000000\n\tdisgust    0.000000\n\tfear    "
        "0.000000\n"
        "\tsurprise    0.000000\n\tjoy    0.000000\n\tsadness    0.000000\n\tlanguage    " +
        language + "\n";
    if (!lines.empty()) {
        text += "\taudioText    defaultAudio\n\t\t{\n";
        for (const std::string& line : lines)
            text += "\t\ttextLine " + line + "\n";
        text += "\t\t}\n";
    }
    return text + "\t}\n";
}

}  // namespace

TEST_F(LipSyncTest, DefaultsAndSetters)
{
    {
        InstalledStringTable strings(XMLStringRes::DefaultFilePath(), "English", false);
        QELipSync withTable;
        EXPECT_STREQ(withTable.mLanguage.c_str(), "English");
    }
    {
        Restore<XMLStringRes*> table(gXMLStringRes);
        gXMLStringRes = nullptr;
        QELipSync withoutTable;
        EXPECT_STREQ(withoutTable.mLanguage.c_str(), "");
        EXPECT_EQ(withoutTable.mTalkStart, 0);
        EXPECT_EQ(withoutTable.mTalkEnd, -1);
        EXPECT_FLOAT_EQ(withoutTable.mBlinkRate, 4.8f);
        EXPECT_FLOAT_EQ(withoutTable.mPhonemeRamp, 0.167f);
        EXPECT_FLOAT_EQ(withoutTable.mPhonemeStrengthScale, 0.56f);
        EXPECT_TRUE(withoutTable.mSilenceResetX && withoutTable.mSilenceResetXX);
        EXPECT_FALSE(withoutTable.ValidLipSyncEngine());
    }
    lip.SetBlinkRate(0.5f);
    EXPECT_FLOAT_EQ(lip.mBlinkRate, 1.0f);
    lip.SetBlinkRate(3.0f);
    EXPECT_FLOAT_EQ(lip.mBlinkRate, 3.0f);
    lip.SetText("hello");
    lip.SetText(nullptr);
    EXPECT_STREQ(lip.mText.c_str(), "");
    lip.SetLayerName("talk");
    lip.SetLayerName(nullptr);
    EXPECT_STREQ(lip.mLayerName.c_str(), "talk");
    const unsigned long checks = FailedInternalChecks();
    QELipSync old(figure, nullptr, "layer");
    EXPECT_EQ(old.mFigure, figure);
    EXPECT_EQ(FailedInternalChecks(), checks + 1);
}

TEST_F(LipSyncTest, TheBlockIsWrittenForAFigureOfTheCurrentScene)
{
    lip.mLanguage = "English";
    EXPECT_EQ(Written(lip), DefaultBlock("English", {}));  // an empty text: no audioText lines

    // Without a figure the current scene's current figure is taken and kept.
    QELipSync settings;
    settings.mLanguage = "English";
    EXPECT_EQ(Written(settings), "");
    s.scene.mCurrentFigure = figure;
    EXPECT_EQ(Written(settings), DefaultBlock("English", {}));
    EXPECT_EQ(settings.mFigure, figure);
    s.scene.mCurrentFigure = nullptr;

    // A figure of another scene is not written.
    QEFigure* stranger = QECreateFigure(&s.scene, nullptr, "Stranger");
    settings.mFigure = stranger;
    EXPECT_EQ(Written(settings), "");
    delete stranger;
}

TEST_F(LipSyncTest, TextLinesRoundTrip)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        const char* readBack;
    };
    const Case cases[] = {
        {"a\nb", {"a", "b"}, "a\nb"},
        {"\nfirst\n\nthird", {"first", "", "third"}, "first\n\nthird"},  // leading feed skipped, middle kept
        {"one line", {"one line"}, "one line"},
        {"trailing\n", {"trailing"}, "trailing"},
    };
    lip.mLanguage = "English";
    for (const Case& k : cases) {
        lip.SetText(k.text);
        const std::string text = Written(lip);
        EXPECT_EQ(text, DefaultBlock("English", k.lines)) << k.text;
        s.scene.SetLipSync(nullptr);
        Read(text);
        ASSERT_NE(s.scene.LipSync(), nullptr);
        EXPECT_STREQ(s.scene.LipSync()->mText.c_str(), k.readBack) << k.text;
    }
}

TEST_F(LipSyncTest, TheReaderTakesValuesAsTheyStand)
{
    Read(
        "talkShaper whatever\n\t{\n\tfigName    Someone\n\ttalkRange    12    96\n\tblinkRate     0.5\n"
        "\theadMotion     7\n\teyeMotion 0\n\tanger 0.25\n\tsadness 1.5\n\tlanguage    Deutsch extra\n"
        "\taudioText defaultAudio\n\t\t{\n\t\ttextLine   spaced out  \n\t\t}\n\t}\n");
    QELipSync* read = s.scene.LipSync();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mFigure, nullptr);  // never restored from the file
    EXPECT_EQ(read->mTalkStart, 12);
    EXPECT_EQ(read->mTalkEnd, 96);
    EXPECT_FLOAT_EQ(read->mBlinkRate, 0.5f);
    EXPECT_TRUE(read->mHeadMotion);
    EXPECT_FALSE(read->mEyeMotion);
    EXPECT_FLOAT_EQ(read->mAnger, 0.25f);
    EXPECT_FLOAT_EQ(read->mSadness, 1.5f);
    EXPECT_STREQ(read->mLanguage.c_str(), "Deutsch");
    EXPECT_STREQ(read->mText.c_str(), "spaced out");

    // A second block updates the same object; damaged values leave their settings and tell the hook.
    const unsigned long checks = FailedInternalChecks();
    Read("talkShaper defaultTalk\n\t{\n\ttalkRange 5\n\tblinkRate fast\n\tjoy\n\tlanguage " +
         std::string(300, 'w') +
         "\n\tunknownWord 3\n\taudioText defaultAudio\n\t\t{\n\t\ttextLine more\n\t\t}\n\t}\n");
    ASSERT_EQ(s.scene.LipSync(), read);
    EXPECT_EQ(read->mTalkStart, 12);
    EXPECT_EQ(read->mTalkEnd, 96);
    EXPECT_FLOAT_EQ(read->mBlinkRate, 0.5f);
    EXPECT_EQ(FailedInternalChecks(), checks + 3);
    EXPECT_EQ(std::string(read->mLanguage.c_str()), std::string(255, 'w'));
    EXPECT_STREQ(read->mText.c_str(), "spaced out\nmore");

    // Writing takes the current figure; head motion 7 is written as 1.
    s.scene.mCurrentFigure = figure;
    const std::string text = Written(*read);
    EXPECT_NE(text.find("\theadMotion     1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tblinkRate     0.500000\n"), std::string::npos) << text;
    EXPECT_EQ(read->mFigure, figure);

    // A block cut off by the end of the file, or without its brace, is read without harm.
    Read("talkShaper defaultTalk\n\t{\n\tanger 0.75\n\taudioText x\n\t\t{\n\t\ttextLine end");
    EXPECT_FLOAT_EQ(read->mAnger, 0.75f);
    Read("talkShaper defaultTalk\n\tanger 0.125\n");
    EXPECT_FLOAT_EQ(read->mAnger, 0.75f);
}

TEST_F(LipSyncTest, ALongTextLineIsWrittenWholeAndReadToItsLimit)
{
    const std::string line(3000, 'q');
    lip.SetText(line.c_str());
    ScratchFile scratch;
    const std::string text = scratch.Written([&](BFile* f) { lip.WriteBlock(f); });
    EXPECT_NE(text.find("\t\ttextLine " + line + "\n"), std::string::npos);
    std::unique_ptr<BFile> in = scratch.Reading("{\n" + text + "\n}\n");
    ASSERT_NE(in, nullptr);
    QEParser parser;
    parser.SetScene(&s.scene);
    parser.AddCommand("talkShaper", tovelDocCmd_talkShaper, 0);
    parser.ParseAsciiStream(in.get());
    ASSERT_NE(s.scene.LipSync(), nullptr);
    EXPECT_EQ(std::string(s.scene.LipSync()->mText.c_str()), std::string(1023, 'q'));
}

// ==== generators =================================================================================

TEST_F(LipSyncTest, TiltHeadKeysTheAccumulatedAngle)
{
    lip.mSideChannel = side;
    lip.TiltHead(100.0f, 0.5f, 3.0f);
    EXPECT_TRUE(NewKeys(side).empty());
    lip.TiltHead(100.0f, 8.0f, 3.0f);
    const std::vector<Key> keys = NewKeys(side);
    ASSERT_EQ(keys.size(), 3u);
    const int frames[] = {100, 104, 108};
    const float values[] = {3.0f, 6.0f, 3.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(keys[size_t(i)].frame, frames[i]);
        EXPECT_FLOAT_EQ(keys[size_t(i)].value, values[i]);
    }
    EXPECT_FLOAT_EQ(lip.mSideAngle, 3.0f);
    lip.TiltHead(200.0f, 8.0f, 1.0f);  // carries on from 3
    EXPECT_FLOAT_EQ(NewKeys(side).back().value, 4.0f);
}

TEST_F(LipSyncTest, PhonemesBecomeMouthKeysOrLogWhyNot)
{
    // Outside the talk range (0..-1 by default): no key, no log line.
    {
        Log log;
        lip.MapPhonemeToMorphTarget('a', 1000, 1500, 100, log.file());
        EXPECT_EQ(log.Text(), "");
    }
    lip.mTalkStart = 0;
    lip.mTalkEnd = 1000;
    // Empty maps: every phoneme is unsupported, silence included.
    for (char phoneme : {'a', 'm', 'x', 'X'}) {
        Log log;
        lip.MapPhonemeToMorphTarget(phoneme, 1000, 1500, 100, log.file());
        EXPECT_EQ(log.Text(), std::string("Phone       \t") + phoneme + "\tunsupported phoneme") << phoneme;
    }
    lip.mPhonemeMap["a"] = "smile";
    {
        Log log;
        lip.MapPhonemeToMorphTarget('a', 1000, 1500, 100, log.file());
        EXPECT_EQ(log.Text(), "Phone       \ta\tunsupported phoneme\t");  // no channel for the name
    }
    EXPECT_TRUE(NewKeys(smile).empty());

    // Strength 100 keys 0.56 from 24 to 36, ramped over 4 frames (24 x 0.167) on both sides.
    lip.mMorphMap["smile"] = smile;
    Log log;
    lip.MapPhonemeToMorphTarget('a', 1000, 1500, 100, log.file());
    EXPECT_EQ(log.Text(), "Phone       \ta\tParm\tsmile\tvalue\t0.560000\tstart frame\t24\tend frame 36\t");
    const std::vector<Key> keys = NewKeys(smile);
    ASSERT_EQ(Frames(keys), (std::vector<int>{20, 24, 36, 40}));
    EXPECT_FLOAT_EQ(keys[0].value, 0.0f);
    EXPECT_FLOAT_EQ(keys[1].value, 0.56f);
    EXPECT_FLOAT_EQ(keys[2].value, 0.56f);
    EXPECT_FLOAT_EQ(keys[3].value, 0.0f);

    // A key within the ramp before the start takes the ramp-in's place; the ramp-out stays.
    lip.MapPhonemeToMorphTarget('a', 1750, 2000, 50, nullptr);  // frames 42..48, a key at 40
    EXPECT_EQ(Frames(NewKeys(smile)), (std::vector<int>{20, 24, 36, 40, 42, 48, 52}));

    // Silence keys every mouth channel's current value at both ends.
    lip.mLinearKeys = true;
    lip.MapPhonemeToMorphTarget('x', 2500, 3000, 100, nullptr);  // frames 60..72
    const std::vector<Key> after = NewKeys(smile);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[after.size() - 2].frame, 60);
    EXPECT_EQ(after.back().frame, 72);
    EXPECT_EQ(after.back().flags & 0x1e, 2u);  // linear
}

TEST_F(LipSyncTest, BlinksAreMadeOnlyWhenTheyEndBeforeTheTalkEnd)
{
    lip.mTalkEnd = 100;
    lip.GenerateEyeBlink(blink, 94.0f, nullptr);  // would end at 100
    EXPECT_TRUE(NewKeys(blink).empty());
    Log log;
    lip.GenerateEyeBlink(blink, 93.6f, log.file());
    const std::vector<Key> keys = NewKeys(blink);
    EXPECT_EQ(Frames(keys), (std::vector<int>{93, 96, 97, 99}));  // close 3, hold 1, open 2 frames
    ASSERT_EQ(keys.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(keys[i].flags & 8u, 0u);
    EXPECT_NE(keys[3].flags & 8u, 0u);  // the last key breaks
    EXPECT_EQ(log.Text(), "Parm\tblink\tvalue\t0.000000\t0.000000\tstart frame\t93\tend frame 99\n");
}

TEST_F(LipSyncTest, BlinksAfterTheLastPauseFallOnWholeSeconds)
{
    // Events: the first is never looked at; a pause at 5 s.
    const std::vector<QELipSyncEvent> events = {Event(0, 'x'), Event(1000, 'a'), Event(5000, 'x'),
                                                Event(5500, 'b')};
    lip.mEvents = events.data();
    lip.mEventCount = int32_t(events.size());
    lip.mTalkEnd = 24 * 20;
    lip.ApplyEyeBlink(blink, 0.0f, 0.0f, nullptr);
    std::vector<int> starts;
    const std::vector<Key> keys = NewKeys(blink);
    for (size_t i = 0; i + 3 < keys.size(); i += 4)
        starts.push_back(keys[i].frame);
    // The pause at 5 s, then 9, 13, 17 s (5 + 4.8 cut to whole seconds, then 4 s apart).
    EXPECT_EQ(starts, (std::vector<int>{120, 216, 312, 408}));

    // A blink rate below one second read from a file still ends.
    lip.mBlinkRate = 0.5f;
    lip.mEventCount = 0;
    lip.ApplyEyeBlink(blink, 0.0f, 0.0f, nullptr);
}

TEST_F(LipSyncTest, EyeMovesNeedTimesAndSpacing)
{
    lip.mEyeChannels[0] = eye;
    lip.mTalkEnd = 1000;
    lip.TiltEye(200.0f, 48.0f, 2.0f);  // default out, hold and back times of 0
    EXPECT_TRUE(NewKeys(eye).empty());
    lip.mEyeOutTime = 0.25f;
    lip.mEyeHoldTime = 0.5f;
    lip.mEyeBackTime = 0.25f;
    lip.TiltEye(200.0f, 48.0f, 2.0f);  // r = 1; lead 1/15 s = 1.6 frames
    EXPECT_EQ(Frames(NewKeys(eye)), (std::vector<int>{198, 204, 216, 222}));
    EXPECT_FLOAT_EQ(NewKeys(eye)[1].value, 2.0f);
    lip.TiltEye(220.0f, 48.0f, 2.0f);  // closer than the eye interval (36 frames): nothing
    EXPECT_EQ(NewKeys(eye).size(), 4u);
    lip.TiltEye(300.0f, 10.0f, 2.0f);  // r = 10/24 below one half: nothing
    EXPECT_EQ(NewKeys(eye).size(), 4u);
}

TEST_F(LipSyncTest, EyeMovesBeforeFrameZeroStartThere)
{
    lip.mEyeChannels[0] = eye;
    lip.mEyeOutTime = 0.25f;
    lip.mEyeHoldTime = 0.5f;
    lip.mEyeBackTime = 0.25f;
    lip.mLastEyeFrame = -100.0f;
    lip.TiltEye(1.0f, 48.0f, 2.0f);
    const std::vector<Key> keys = Keys(eye);
    EXPECT_EQ(Frames(keys), (std::vector<int>{0, 6, 18, 24}));
}

TEST_F(LipSyncTest, ConstantEnergyGivesOnlyTheTwoZeroBendKeys)
{
    const std::vector<QELipSyncEvent> events = {Event(500, 'a', 80), Event(1000, 'b', 80),
                                                Event(2000, 'c', 80), Event(3000, 'x', 80)};
    lip.mEvents = events.data();
    lip.mEventCount = int32_t(events.size());
    lip.mTalkEnd = 1000;
    lip.mHeadMotion = true;
    lip.mBendChannel = bend;
    lip.mBendAmountPeak = 5.0f;
    lip.mBendAmountFalling = -5.0f;
    lip.ApplyHeadBendMotion();
    const std::vector<Key> keys = Keys(bend);
    ASSERT_EQ(Frames(keys), (std::vector<int>{0, 12, 72}));
    EXPECT_FLOAT_EQ(keys[1].value, 0.0f);
    EXPECT_FLOAT_EQ(keys[2].value, 0.0f);
    EXPECT_EQ(keys[2].flags & 24u, 24u);

    // Rising and falling loudness: bends at the extrema far enough apart.
    const std::vector<QELipSyncEvent> loud = {
        Event(0, 'a', 10),    Event(1000, 'b', 50), Event(2000, 'c', 90), Event(3000, 'd', 40),
        Event(4000, 'e', 20), Event(5000, 'f', 70), Event(6000, 'g', 30), Event(7000, 'h', 10)};
    lip.mEvents = loud.data();
    lip.mEventCount = int32_t(loud.size());
    lip.mBendChannel = side;
    lip.ApplyHeadBendMotion();
    const std::vector<Key> bends = Keys(side);
    std::map<int, float> byFrame;
    for (const Key& k : bends)
        byFrame[k.frame] = k.value;
    // Plateau changes +40 +40 -50 -20 +50 -40 -20 make extrema of the plateaus before a fall:
    // events 1 (peak, 50), 2 (falling, 90), 4 (peak, 20) and 5 (falling, 70, the last: not keyed).
    // Values (energy - 10) x amount / 80.
    const std::map<int, float> want = {{0, 0.0f}, {24, 2.5f}, {48, -5.0f}, {96, 0.625f}, {168, 0.0f}};
    EXPECT_EQ(byFrame.size(), want.size());
    for (const auto& w : want) {
        ASSERT_EQ(byFrame.count(w.first), 1u) << w.first;
        EXPECT_FLOAT_EQ(byFrame.at(w.first), w.second) << w.first;
    }
    // A threshold above every difference leaves only the zero keys.
    lip.mEnergyThreshold = 100.0f;
    lip.mBendChannel = blink;
    lip.ApplyHeadBendMotion();
    EXPECT_EQ(Frames(Keys(blink)), (std::vector<int>{0, 168}));
    lip.mEnergyThreshold = 0.0f;
    lip.mHeadMotion = false;  // without head motion nothing happens
    lip.mBendChannel = eye;
    lip.ApplyHeadBendMotion();
    EXPECT_TRUE(NewKeys(eye).empty());
}

TEST_F(LipSyncTest, SideMotionIsRepeatableWithASeed)
{
    Restore<uint32_t> seed(QELipSync::msRandomSeed);
    QELipSync::msRandomSeed = 1234;
    lip.mTalkEnd = 24 * 12;
    lip.mHeadMotion = true;
    lip.mSideChannel = side;
    lip.ApplySideMotion();
    const std::vector<Key> first = NewKeys(side);
    ASSERT_FALSE(first.empty());
    // Each tilt starts on a multiple of the side period (3 s = 72 frames) and keys every 4 frames.
    for (const Key& k : first)
        EXPECT_EQ(k.frame % 4, 0) << k.frame;
    EXPECT_LT(first.back().frame, 24 * 12 + 72);

    QELipSync again;
    again.mFigure = figure;
    again.mTalkEnd = lip.mTalkEnd;
    again.mHeadMotion = true;
    QEParm* other = s.Channel("side2");
    again.mSideChannel = other;
    again.ApplySideMotion();
    const std::vector<Key> second = NewKeys(other);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].frame, first[i].frame);
        EXPECT_FLOAT_EQ(second[i].value, first[i].value);
    }
    // Nothing moves the frame on: no loop.
    lip.mSidePeriod = 0.0f;
    lip.ApplySideMotion();
}
