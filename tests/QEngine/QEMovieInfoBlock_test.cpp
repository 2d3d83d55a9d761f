// The movie information block: the exact text of a new timeline, write failures, a full round
// trip, the reader's import and word rules, the flash colours, the sound lines and the legacy
// movie data section.
#include "QEngine/QEMovieInfoBlock.h"

#include "LayerFixtures.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParser.h"
#include "QEngine/QESound.h"
#include "SceneFixtures.h"
#include "tests/QEngine/ParserFixtures.h"

#include <cstdarg>
#include <gtest/gtest.h>

namespace qemovieinfoblock_test {

namespace {

// The match is character for character: some lines part word and value with spaces, others with a
// tab, and flashInfo is indented one level deeper. The 30 frames give loopEnd 29 and
// outputEndFrame 29, since frames count from 0. Four color lines follow because numColors is 4.
const char* const kNewTimeline =
    "\nmovieInfo\n\t{\n"
    "\tnumFrames    30\n"
    "\tloopStart    0\n"
    "\tloopEnd      29\n"
    "\tcurrentFrame 0\n"
    "\tframesPerSec 30\n"
    "\toutputWidth 640\n"
    "\toutputHeight 480\n"
    "\toutputFramesPerSec 30\n"
    "\toutputStartFrame 0\n"
    "\toutputEndFrame 29\n"
    "\tuseCustomFramesPerSec 0\n"
    "\trenderStyle 0\n"
    "\toutputType 1\n"
    "\tres 1\n"
    "\trealTimeMode 1\n"
    "\tloopMode 1\n"
    "\tmovieName Movie\n"
    "\tbgMovieOn 0\n"
    "\tantiAlias\tfalse\n"
    "\tmotionBlur\tfalse\n"
    "\tmBlurAmount\t0.500000\n"
    "\tflashInfo\n\t\t{\n"
    "\t\tnumColors 4\n"
    "\t\tcustomColors false\n"
    "\t\tcolor 0 0 0\n\t\tcolor 0 0 0\n\t\tcolor 0 0 0\n\t\tcolor 0 0 0\n"
    "\t\tquantOptions one\n"
    "\t\tquantFrame 1\n"
    "\t\toverlapColors true\n"
    "\t\touterLines true\n"
    "\t\tinnerLines false\n"
    "\t\tlineWidth 1\n"
    "\t\tautoPlay true\n"
    "\t\t}\n"
    "\t}\n";

// Reads text at the top level of a scene file with "movieInfo" registered.
void ReadTopLevel(LayerScene& s, ScratchFile& file, const std::string& text)
{
    // A top-level block, as every scene file is.
    std::unique_ptr<BFile> in = file.Reading("{\n" + text + "}\n");
    // A failed ASSERT only leaves this helper, not the test that called it, so the test goes on to
    // its own checks with a scene that was never read into.
    ASSERT_TRUE(in);
    QEParser parser;
    // The scene and the command are both set before parsing, because the block's settings land in
    // the timeline of this scene.
    parser.SetScene(&s.scene);
    parser.AddCommand("movieInfo", tovelDocCmd_movieInfoBlock, 0);
    parser.ParseAsciiStream(in.get());
}

TEST(MovieInfoTest, NewTimelineWritesTheBlockExactly)
{
    // Taken before the flag is changed, so that the value put back is the one from outside the
    // test.
    Restore<uint8_t> problem(gSaveDiskProblem);
    gSaveDiskProblem = 0;
    LayerScene s(30);
    MemoryOutFile out;
    // No error comes back from this call, so the test reads the outcome from gSaveDiskProblem,
    // which is why it starts from 0.
    s.scene.mMovie->WriteMovieData(&out);
    EXPECT_EQ(out.text, kNewTimeline);
    EXPECT_EQ(gSaveDiskProblem, 0);
}

TEST(MovieInfoTest, AFailedWriteStopsTheBlockAndMarksTheDisk)
{
    Restore<uint8_t> problem(gSaveDiskProblem);
    gSaveDiskProblem = 0;
    LayerScene s(30);
    // The word given here picks the write that fails: the loopEnd line.
    MemoryOutFile out("loopEnd");
    s.scene.mMovie->WriteMovieData(&out);
    // The two lines before the failure stay in the output. Nothing follows them, not even the
    // closing brace, so a stopped block is left open.
    EXPECT_EQ(out.text, "\nmovieInfo\n\t{\n\tnumFrames    30\n\tloopStart    0\n");
    EXPECT_EQ(gSaveDiskProblem, 1);
}

TEST(MovieInfoTest, FailedFlashLinesAreIgnored)
{
    Restore<uint8_t> problem(gSaveDiskProblem);
    gSaveDiskProblem = 0;
    LayerScene s(30);
    // Lower-case "color " matches only the four colour lines. The words numColors, customColors
    // and overlapColors have a capital C and are still written.
    MemoryOutFile out("color ");
    s.scene.mMovie->WriteMovieData(&out);
    EXPECT_EQ(gSaveDiskProblem, 0);
    EXPECT_EQ(out.text.find("\t\tcolor"), std::string::npos);
    // The block has to run on past the failed lines to its last setting and both closing braces.
    const std::string end = "\t\tautoPlay true\n\t\t}\n\t}\n";
    // Without this check a text shorter than the ending would make the unsigned subtraction below
    // wrap round, and substr would throw.
    ASSERT_GE(out.text.size(), end.size());
    EXPECT_EQ(out.text.substr(out.text.size() - end.size()), end);
}

TEST(MovieInfoTest, EverySettingReadsBack)
{
    // gVrelShell is pointed at a local object further down, so the old pointer has to come back
    // before another test reads it.
    Restore<void*> shell(gVrelShell);
    ScratchFile file;
    std::string text;
    {
        // The writing scene lives only in this inner block. It is gone before the reading scene is
        // built, so the settings travel through the text alone.
        LayerScene from(50);
        QEMovie& m = *from.scene.mMovie;
        // From here on each value differs from the one in kNewTimeline. A setting that the writer
        // or the reader drops would therefore show up as its default in the checks below.
        m.SetLoopStart(3);
        m.SetLoopEnd(40);
        // The writer drops the fraction: 12.7 is saved as 12, so the reading scene ends up at 12.0
        // and not at 12.7.
        m.SetCurrentFrame(12.7f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
        m.mFramesPerSecond = 24;
        m.mOutputWidth = 320;
        m.mOutputHeight = 240;
        m.mOutputFramesPerSecond = 12;
        m.mOutputStartFrame = 2;
        m.mOutputEndFrame = 44;
        m.mUseCustomOutputRate = 1;
        m.mRenderStyle = 2;
        m.mOutputType = 3;
        m.mResolution = 0.5f;
        m.mRealTimePlayback = false;
        m.mLoopMode = false;
        // The space in the name matters: a reader that stopped at the first word would bring back
        // only "My".
        std::strcpy(m.mMovieName, "My Film");
        m.mBGMovieOn = true;
        m.mAntiAlias = true;
        m.mMotionBlur = true;
        m.mMotionBlurAmount = 0.25f;
        QEFlashExportParms& f = m.mFlashParms;
        f.mNumColors = 2;
        f.mColors[0] = 0xFF0000;
        f.mColors[1] = 0x0000FF;
        f.mCustomColors = true;
        f.mQuantizeOptions = 2;
        f.mQuantizeFrame = 5;
        f.mOverlapColors = false;
        f.mOuterLines = false;
        f.mInnerLines = true;
        f.mLineWidth = 2.5f;
        f.mAutoPlay = false;
        gVrelShell = &file;  // any shell: anti-aliasing is saved
        text = file.Written([&](BFile* out) { m.WriteMovieData(out); });
    }
    EXPECT_NE(text.find("\tcurrentFrame 12\n"), std::string::npos);
    EXPECT_NE(text.find("\tantiAlias\ttrue\n"), std::string::npos);
    // This scene starts with 30 frames, so loop end 40, output end 44 and the new count of 50 all
    // lie beyond it. The numFrames line heads the block, ahead of the frames that depend on it.
    LayerScene to(30);
    ReadTopLevel(to, file, text);
    const QEMovie& m = *to.scene.mMovie;
    EXPECT_EQ(m.GetNumbFrames(), 50);
    EXPECT_EQ(m.mLoopStart, 3);
    EXPECT_EQ(m.mLoopEnd, 40);
    EXPECT_FLOAT_EQ(m.GetCurrentFrame(), 12.0f);
    EXPECT_EQ(m.mFramesPerSecond, 24);
    EXPECT_EQ(m.mOutputWidth, 320);
    EXPECT_EQ(m.mOutputHeight, 240);
    EXPECT_EQ(m.mOutputFramesPerSecond, 12);
    EXPECT_EQ(m.mOutputStartFrame, 2);
    EXPECT_EQ(m.mOutputEndFrame, 44);
    EXPECT_EQ(m.mUseCustomOutputRate, 1);
    EXPECT_EQ(m.mRenderStyle, 2);
    EXPECT_EQ(m.mOutputType, 3);
    EXPECT_FLOAT_EQ(m.mResolution, 0.5f);
    EXPECT_FALSE(m.mRealTimePlayback);
    EXPECT_FALSE(m.mLoopMode);
    EXPECT_STREQ(m.mMovieName, "My Film");
    EXPECT_TRUE(m.mBGMovieOn);
    EXPECT_TRUE(m.mAntiAlias);
    EXPECT_TRUE(m.mMotionBlur);
    EXPECT_FLOAT_EQ(m.mMotionBlurAmount, 0.25f);
    const QEFlashExportParms& f = m.mFlashParms;
    EXPECT_EQ(f.mNumColors, 2);
    EXPECT_EQ(f.mColors[0], 0xFF0000u);
    EXPECT_EQ(f.mColors[1], 0x0000FFu);
    // The writing side never touched this flag, which is set in a fresh QEFlashExportParms. It is
    // the reader that clears it on finding color lines.
    EXPECT_FALSE(f.mColorsUnset);
    EXPECT_TRUE(f.mCustomColors);
    EXPECT_EQ(f.mQuantizeOptions, 2);
    EXPECT_EQ(f.mQuantizeFrame, 5);
    EXPECT_FALSE(f.mOverlapColors);
    EXPECT_FALSE(f.mOuterLines);
    EXPECT_TRUE(f.mInnerLines);
    EXPECT_FLOAT_EQ(f.mLineWidth, 2.5f);
    EXPECT_FALSE(f.mAutoPlay);
}

// One block to read and what the timeline holds afterwards. The name becomes part of the test's
// name, so it must be unique and made of letters and digits. Each entry in lines ends with a
// newline because the closing brace is added straight after it.
struct ReadCase {
    const char* name;
    bool importing;
    const char* lines;
    int frames;
    bool loopMode, bgMovieOn, antiAlias;
    int loopStart;
};

class MovieInfoReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MovieInfoReadTest, ImportAndWordRules)
{
    const ReadCase& c = GetParam();
    Restore<uint8_t> importing(gImportingFile);
    LayerScene s(30);
    // Both values are the opposite of a new timeline's, which has loopMode 1 and antiAlias false.
    // A case that doesn't name them, or whose line is ignored, therefore shows false and true.
    s.scene.mMovie->mLoopMode = false;
    s.scene.mMovie->mAntiAlias = true;
    // Set only once the scene is built, so that the import rules touch the reading and not the
    // setup.
    gImportingFile = c.importing;
    ScratchFile file;
    ReadTopLevel(s, file, std::string("movieInfo\n\t{\n") + c.lines + "\t}\n");
    const QEMovie& m = *s.scene.mMovie;
    EXPECT_EQ(m.GetNumbFrames(), c.frames);
    EXPECT_EQ(m.mLoopMode, c.loopMode);
    EXPECT_EQ(m.mBGMovieOn, c.bgMovieOn);
    EXPECT_EQ(m.mAntiAlias, c.antiAlias);
    EXPECT_EQ(m.mLoopStart, c.loopStart);
}

// While importing, 10 frames against 30 keeps 30 and 50 grows to 50, and the loopStart and
// loopMode lines have no effect, though antiAlias still counts. Otherwise the count is taken as it
// stands. The value 2 turns loopMode on but not bgMovieOn, and "yes" turns antiAlias off.
INSTANTIATE_TEST_SUITE_P(
    Lines, MovieInfoReadTest,
    ::testing::Values(
        ReadCase{"ImportKeepsMoreFrames", true, "\tnumFrames 10\n\tloopStart 4\n", 30, false, false, true, 0},
        ReadCase{"ImportGrows", true, "\tnumFrames 50\n", 50, false, false, true, 0},
        ReadCase{"PlainShrinks", false, "\tnumFrames 10\n\tloopStart 4\n", 10, false, false, true, 4},
        ReadCase{"LoopModeAnyNonZero", false, "\tloopMode 2\n", 30, true, false, true, 0},
        ReadCase{"BgMovieOnlyForOne", false, "\tbgMovieOn 2\n", 30, false, false, true, 0},
        ReadCase{"BgMovieOne", false, "\tbgMovieOn 1\n", 30, false, true, true, 0},
        ReadCase{"OtherWordIsFalse", false, "\tantiAlias\tyes\n", 30, false, false, false, 0},
        ReadCase{"ImportStillAppliesAntiAlias", true, "\tantiAlias false\n\tloopMode 1\n", 30, false, false,
                 false, 0},
        ReadCase{"EndFrameIsIgnored", false, "\tendFrame 3\n\tbadNumber x\n", 30, false, false, true, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(MovieInfoTest, FlashColoursFillFromSlotZeroUpToTheCount)
{
    LayerScene s(30);
    ScratchFile file;
    // Half green gives 0.5 * 255 = 127.5, cut to 0x7F and not rounded up. With numColors 2 the
    // third colour is dropped, so slot 2 stays 0. The unknown word "many" ends up as 1, the value
    // that "one" stands for.
    ReadTopLevel(s, file,
                 "movieInfo\n{\nflashInfo\n\t\t{\n\t\tnumColors 2\n\t\tcolor 1 0.5 0\n\t\tcolor 0 0 1\n"
                 "\t\tcolor 1 1 1\n\t\tquantOptions many\n\t\t}\n}\n");
    const QEFlashExportParms& f = s.scene.mMovie->mFlashParms;
    EXPECT_EQ(f.mColors[0], 0xFF7F00u);
    EXPECT_EQ(f.mColors[1], 0x0000FFu);
    EXPECT_EQ(f.mColors[2], 0u);
    EXPECT_EQ(f.mQuantizeOptions, 1);
    LayerScene other(30);
    // Here the colours come before their count. They fit because a new timeline already allows
    // four, and the later numColors 3 leaves the two filled slots alone.
    ReadTopLevel(
        other, file,
        "movieInfo\n{\nflashInfo\n{\ncolor 0 1 0\ncolor 0 0 0.5\nnumColors 3\nquantOptions all\n}\n}\n");
    const QEFlashExportParms& g = other.scene.mMovie->mFlashParms;
    EXPECT_EQ(g.mColors[0], 0x00FF00u);
    EXPECT_EQ(g.mColors[1], 0x00007Fu);
    EXPECT_EQ(g.mNumColors, 3);
    EXPECT_EQ(g.mQuantizeOptions, 2);
}

TEST(MovieInfoTest, SoundLinesWriteAndReadBackIntoTheSound)
{
    Restore<uint32_t> flags(gIOFlags);
    LayerScene s(30);
    BSound* sound = new BSound;
    sound->mPath = "/tmp/voice.wav";
    s.scene.mMovie->SetSound(sound);
    // SetSound works out the length and the end frame itself, so these values are set after it;
    // set earlier, they could be overwritten.
    sound->mLengthInFrames = 20;
    sound->mEndTime.frame = 19;
    MemoryOutFile out;
    s.scene.mMovie->WriteMovieData(&out);
    EXPECT_NE(out.text.find("\tsoundFile /tmp/voice.wav\n\t\t0 0\n\tsoundMute 0\n\tsoundStartEnd  0   19\n"),
              std::string::npos);
    ScratchFile file;
    // The lines ask for frames 4 to 40, but the sound is only 20 frames long, so the end becomes 4
    // + 20 - 1 = 23.
    ReadTopLevel(s, file,
                 "movieInfo\n{\nsoundMute 1\nsoundStartEnd  4   40\nsoundFile /tmp/other.wav\n 0 0\n}\n");
    // These checks still use the first pointer, so the reader has to change the timeline's own
    // BSound in place rather than swap in another one.
    EXPECT_TRUE(sound->mMute);
    EXPECT_EQ(sound->mStartTime.frame, 4);
    EXPECT_EQ(sound->mStartFrame, 4);
    EXPECT_EQ(sound->mEndTime.frame, 23);  // cut at the sound's length
    EXPECT_STREQ(s.scene.mMovie->GetSoundFileName(), "/tmp/other.wav");
    gIOFlags |= 0x400000;  // the reader keeps the timeline's sound
    // Both lines are skipped this time: the start stays 4, not 1, and the path stays that of the
    // second file.
    ReadTopLevel(s, file, "movieInfo\n{\nsoundStartEnd  1   5\nsoundFile /tmp/third.wav\n 0 0\n}\n");
    EXPECT_EQ(sound->mStartTime.frame, 4);
    EXPECT_STREQ(s.scene.mMovie->GetSoundFileName(), "/tmp/other.wav");
}

TEST(MovieInfoTest, BackgroundMovieIsKeptByName)
{
    LayerScene s(30);
    ScratchFile file;
    ReadTopLevel(s, file, "movieInfo\n{\nmovieFile /nowhere/back.mov\n\t\t0 0\n}\n");
    // The name is kept as text, whether or not a movie can be found under it.
    EXPECT_STREQ(s.scene.mMovie->mBGMovieFile, "/nowhere/back.mov");
    MemoryOutFile out;
    s.scene.mMovie->WriteMovieData(&out);
    // A new timeline has no movieFile line. Once a name is set, the line appears between movieName
    // and bgMovieOn, with its own 0 0 line below it.
    EXPECT_NE(out.text.find("\tmovieName Movie\n\tmovieFile /nowhere/back.mov\n\t\t0 0\n\tbgMovieOn 0\n"),
              std::string::npos);
}

// One old section, the file version it is read under and the frame count that results. A scene
// starts with 30 frames, so 30 means that the section changed nothing.
struct LegacyCase {
    const char* name;
    int version;
    bool importing;
    const char* text;
    int frames;
};

class LegacyMovieDataTest : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyMovieDataTest, FramesComeFromTheOldSection)
{
    const LegacyCase& c = GetParam();
    Restore<float> version(gFileVersion);
    Restore<uint8_t> importing(gImportingFile);
    // The version decides whether the section is read at all, so it must be set before
    // ReadMovieData.
    gFileVersion = c.version;
    gImportingFile = c.importing;
    LayerScene s(30);
    ScratchFile file;
    std::unique_ptr<BFile> in = file.Reading(c.text);
    ASSERT_TRUE(in);
    s.scene.mMovie->ReadMovieData(in.get());
    EXPECT_EQ(s.scene.mMovie->GetNumbFrames(), c.frames);
}

// In the first case LOOP_START 3 and the stray word are passed over, 45 is taken, and
// END_MOVIE_DATA ends the reading before 60. Version 2 reads nothing. In the last case the "x"
// after CURRENT_FRAME ends the reading before FRAMES 45 is reached.
INSTANTIATE_TEST_SUITE_P(
    Sections, LegacyMovieDataTest,
    ::testing::Values(LegacyCase{"Frames", 1, false, "LOOP_START 3 junk FRAMES 45 END_MOVIE_DATA FRAMES 60",
                                 45},
                      LegacyCase{"Shrinks", 1, false, "FRAMES 12 END_MOVIE_DATA", 12},
                      LegacyCase{"ImportKeepsMore", 1, true, "FRAMES 12 END_MOVIE_DATA", 30},
                      LegacyCase{"ImportGrows", 1, true, "FRAMES 40 END_MOVIE_DATA", 40},
                      LegacyCase{"NewFilesHaveNone", 2, false, "FRAMES 45 END_MOVIE_DATA", 30},
                      LegacyCase{"BadNumberStops", 1, false, "CURRENT_FRAME x FRAMES 45", 30}),
    [](const ::testing::TestParamInfo<LegacyCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace qemovieinfoblock_test
