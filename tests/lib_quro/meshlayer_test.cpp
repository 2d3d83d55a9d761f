/*
 * Checks a MeshLayer from four sides: its saved text section, its numbered channel list, its test
 * for SWF suitability and its points as bones move them. Text goes out through Save and back
 * through Load on in-memory streams, so defaults, round trips and exact error messages can be
 * compared as strings. The fixtures build small meshes with known point, curve and shape indices,
 * and the expected channel pointers and counts follow from those indices. The bone tests set the
 * skeleton's pose first and then call SetCurFrame, since that call computes the point positions
 * they read. The SWF tests have to mind an answer that the layer caches between calls.
 */
#include "lib_quro/meshlayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/switchlayer.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_message.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace meshlayer_test {

namespace {

using meshtest::MakeCurve;
using meshtest::MakeCurveThrough;
using meshtest::MakeShape;
using meshtest::Square;

// A quarter turn in float precision. Its cosine is not exactly zero, so posed positions are
// compared with the tolerance in EXPECT_XY and not for equality.
constexpr float kHalfPi = 1.5707964f;

std::string SaveText(MeshLayer& layer)
{
    return meshtest::Written([&](RV_IoStream* s) { layer.Save(s); });
}

// The version is passed along with the text because the reader's rules depend on it;
// GapFillingVersionRules passes 13 and 14, other callers take the current version.
meshtest::ReadResult LoadText(MeshLayer& layer, const std::string& text, int version = gProjFileVersion)
{
    return meshtest::Read(text, version, [&](RV_IoStream* s) { return layer.Load(s); });
}

class MeshLayerTest : public meshtest::GeometryTest {};

// ---------------------------------------------------------------------------------------------------
// File section
// ---------------------------------------------------------------------------------------------------

TEST_F(MeshLayerTest, NewLayerWritesItsDefaults)
{
    MeshLayer layer;
    EXPECT_EQ(layer.LayerType(), QuroLayer::LT_VECTOR);
    EXPECT_EQ(layer.LayerParentBone(), -1);
    const std::string text = SaveText(layer);
    // The entries are listed in the order they must be written. Several span more than one line,
    // which also pins the brackets that open and close the nested blocks.
    const char* expected[] = {
        "{\n",
        "\t### mesh layer values\n",
        "\tnoisy_shapes false\n",
        "\tnoisy_lines false\n",
        "\tanimated_noise false\n",
        "\textra_sketchy true\n",
        "\tnoise_amp 0.012346\n",
        "\tnoise_scale 0.098765\n",
        "\textra_lines 5\n",
        "\tgap_filling false\n",
        "\texclude_lines_from_mask false\n",
        "\tfill_texture \"\"\n",
        "\tline_texture \"\"\n",
        "\t3d_mode 0\n",
        "\t3d_options \n\t[\n",
        "\t\t3d_shading_mode 1\n",
        "\t\t3d_crease_angle 1.047198\n",
        "\t\t3d_backface_removal false\n",
        "\t]\n\tmesh\n\t[\n",
    };
    // The search resumes at the start of the last match, not behind it. That is enough because the
    // entries all differ: one that is written before its predecessor is not found from there, and
    // the test stops.
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\nin:\n" << text;
        at = found;
    }
    // Taking the last two characters needs a text at least that long; substr would throw
    // otherwise. The ASSERT in the loop has ended the test by now if the text came out empty.
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST_F(MeshLayerTest, SectionRoundTrip)
{
    MeshLayer layer;
    // The flags, noise values, line count and 3D mode set here differ from the defaults in
    // NewLayerWritesItsDefaults (extra_sketchy goes from true to false, extra_lines from 5 to 2),
    // so a value that Load skipped would show up as its default.
    layer.fNoisyShapes = true;
    layer.fNoisyLines = true;
    layer.fAnimatedNoise = true;
    layer.fExtraSketchy = false;
    // 0.25 and 0.5 are exact both as floats and in the six decimals the section is written with,
    // so rounding in the text cannot disturb the comparison after loading.
    layer.fNoiseAmp = 0.25f;
    layer.fNoiseScale = 0.5f;
    layer.fExtraLines = 2;
    layer.fGapFilling = true;
    layer.fExcludeLinesFromMask = true;
    layer.f3DMode = 1;
    layer.f3DOptions.fShadingDensity = 70;
    // The space in the name matters: the path must be read back as one quoted string and not end
    // at the first blank.
    layer.SetFillTexture("/tmp/fill tex.png");
    layer.SetLineTexture("line.png");
    MakeCurve(*layer.Mesh(), Square(), true);
    MakeShape(*layer.Mesh(), {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
    const std::string text = SaveText(layer);

    MeshLayer back;
    const meshtest::ReadResult r = LoadText(back, text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(back.fNoisyShapes);
    EXPECT_TRUE(back.fNoisyLines);
    EXPECT_TRUE(back.fAnimatedNoise);
    EXPECT_FALSE(back.fExtraSketchy);
    EXPECT_FLOAT_EQ(back.fNoiseAmp, 0.25f);
    EXPECT_FLOAT_EQ(back.fNoiseScale, 0.5f);
    EXPECT_EQ(back.fExtraLines, 2);
    EXPECT_TRUE(back.fGapFilling);
    EXPECT_TRUE(back.fExcludeLinesFromMask);
    EXPECT_EQ(back.f3DMode, 1);
    EXPECT_EQ(back.f3DOptions.fShadingDensity, 70);
    EXPECT_STREQ(back.FillTexture(), "/tmp/fill tex.png");
    EXPECT_STREQ(back.LineTexture(), "line.png");
    EXPECT_EQ(back.Mesh()->GetNumPoints(), 4);
    EXPECT_EQ(back.Mesh()->GetNumShapes(), 1);
    // Saving the loaded layer must give the same text, which also covers written values that have
    // no check of their own above.
    EXPECT_EQ(SaveText(back), text);

    // Loading again replaces the mesh instead of appending to it.
    ASSERT_TRUE(LoadText(back, text).ok);
    // Four points and not eight: the square from the first load is gone.
    EXPECT_EQ(back.Mesh()->GetNumPoints(), 4);
}

struct ReadErrorCase {
    const char* name;
    const char* line;  // the faulty third line of the section
    std::string message;
};

// Each case puts one bad line into an otherwise valid section and compares the whole message, so
// both the place in the text and the read that refused it are pinned.
TEST_F(MeshLayerTest, ReadErrorsNameTheFailedRead)
{
    // The second number tells the failing reads apart, for example 201 for noisy_shapes and 205
    // for noise_amp. A value that does not parse and one that is too large share 207, so for
    // extra_lines the range is part of the same check.
    auto readError = [](int check) {
        return "Read error at line 3. In code file lib_quro/meshlayer, line " + std::to_string(check) + ".";
    };
    const ReadErrorCase cases[] = {
        {"noisy_shapes", "noisy_shapes maybe", readError(201)},
        {"noisy_lines", "noisy_lines maybe", readError(202)},
        {"animated_noise", "animated_noise maybe", readError(203)},
        {"extra_sketchy", "extra_sketchy maybe", readError(204)},
        {"noise_amp", "noise_amp abc", readError(205)},
        {"noise_scale", "noise_scale x1", readError(206)},
        {"extra_lines", "extra_lines many", readError(207)},
        {"extra_lines beyond any drawing", "extra_lines 2147483647", readError(207)},
        {"gap_filling", "gap_filling maybe", readError(208)},
        {"exclude_lines", "exclude_lines_from_mask 2x", readError(209)},
        {"3d_mode", "3d_mode flat", readError(210)},
        {"fill_texture", "fill_texture wood.png", readError(214)},
        {"line_texture", "line_texture 12", readError(220)},
        {"unknown", "foo 1", "Unknown keyword: foo at line 3"},
    };
    for (const ReadErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshLayer layer;
        // The brace and the ### line come first, which makes the faulty line the third. The ###
        // line also has to be counted although it carries no value.
        const std::string text = std::string("{\n\t### mesh layer values\n\t") + c.line + "\n}\n";
        const meshtest::ReadResult r = LoadText(layer, text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.message);
    }
}

TEST_F(MeshLayerTest, UnknownKeywordReportsItsLine)
{
    MeshLayer layer;
    std::string text = "{\n";
    for (int i = 2; i < 12; i++)
        text += "\textra_lines " + std::to_string(i) + "\n";
    text += "\tfoo\n}\n";
    const meshtest::ReadResult r = LoadText(layer, text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Unknown keyword: foo at line 12");
}

TEST_F(MeshLayerTest, ExtraLineCountsUpToTheBoundRead)
{
    // 1024 is the largest count that loads and 1025 the first that is refused. -1 loads unchanged,
    // so a negative count is not turned into zero or rejected here.
    for (int lines : {0, 15, 1024, -1}) {
        MeshLayer layer;
        const meshtest::ReadResult r = LoadText(layer, "{\n\textra_lines " + std::to_string(lines) + "\n}\n");
        ASSERT_TRUE(r.ok) << lines << ": " << r.error;
        EXPECT_EQ(layer.fExtraLines, lines);
    }
    MeshLayer layer;
    EXPECT_FALSE(LoadText(layer, "{\n\textra_lines 1025\n}\n").ok);
}

TEST_F(MeshLayerTest, BrokenBlocksFail)
{
    MeshLayer layer;
    meshtest::ReadResult r = LoadText(layer, "{\n\t3d_options\n\t[\n\t\t3d_shading_mode soft\n\t]\n}\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Read error at line 4."), std::string::npos) << r.error;
    r = LoadText(layer, "{\n\tmesh\n\t[\n\t\tpoints -4\n\t]\n}\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Read error"), std::string::npos) << r.error;
}

TEST_F(MeshLayerTest, GapFillingVersionRules)
{
    struct Case {
        const char* name;
        int version;
        const char* section;
        bool expected;
    } const cases[] = {
        {"version 13 without the line takes the application's setting", 13, "{\n}\n", false},
        {"version 14 without the line keeps the layer's value", 14, "{\n}\n", true},
        {"version 13 with the line reads it", 13, "{\n\tgap_filling true\n}\n", true},
        {"current version reads it", gProjFileVersion, "{\n\tgap_filling false\n}\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshLayer layer;
        // Starting from true makes the source of the result visible: the application's setting is
        // false in this test, so a true result without the line can only be the layer's own value.
        // With version 13 and the line present, true shows that the line wins over the setting.
        layer.fGapFilling = true;
        ASSERT_TRUE(LoadText(layer, c.section, c.version).ok);
        EXPECT_EQ(layer.fGapFilling, c.expected);
    }
}

// Name and visibility are not among the mesh keywords, yet they stand in the same section. They
// must come back through Load instead of ending in the unknown keyword error.
TEST_F(MeshLayerTest, GenericKeywordsGoToTheBaseReader)
{
    MeshLayer source;
    source.SetName("arm");
    source.SetVisible(false);
    MeshLayer back;
    ASSERT_TRUE(LoadText(back, SaveText(source)).ok);
    EXPECT_STREQ(back.Name(), "arm");
    EXPECT_FALSE(back.IsVisible());
}

// ---------------------------------------------------------------------------------------------------
// Channel list
// ---------------------------------------------------------------------------------------------------

// An effect with two channels of its own, to see how the list counts effect channels.
class TwoChannelEffect : public M_ShapeStyle {
public:
    int CountChannels() override { return 2; }
    AnimChannel* GetChannel(int i) override { return i == 0 ? &a : (i == 1 ? &b : nullptr); }
    AnimVal a;
    AnimVal b;
};

// Holds a layer with eight points, a closed curve of four segments, an open one of three, and one
// shape on each curve. The counts in the channel tests are derived from these numbers, so changing
// the mesh in SetUp changes the expected tables too.
class MeshLayerChannels : public MeshLayerTest {
protected:
    void SetUp() override
    {
        MeshLayerTest::SetUp();
        M_Mesh& mesh = *layer.Mesh();
        MakeCurve(mesh, Square(), true);             // curve 0: points 0 ... 3
        MakeCurve(mesh, Square(3.0f, 0.0f), false);  // curve 1: points 4 ... 7
        MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
        MakeShape(mesh, {{1, 0}, {1, 1}, {1, 2}});
        // New points come out selected, so the selection is cleared to let each test start with
        // selection-based entries that count zero.
        mesh.SelectNone();
    }
    int Count(int index)
    {
        QuroLayerChannel info;
        layer.GetChannelInfo(index, &info);
        return info.subChannelCount;
    }

    MeshLayer layer;
};

TEST_F(MeshLayerChannels, ListHasEighteenOwnEntriesInFront)
{
    // Entries 0 to 17 are the mesh layer's own and 18 to 43 are the 26 that follow, beginning with
    // channel ID 10000.
    EXPECT_EQ(layer.NumChannels(), 44);
    // The rows come in pairs: an even index covers the whole mesh, the odd one after it only what
    // is selected. With nothing selected the odd counts are 0, while the even ones follow from the
    // mesh: 8 points, 2 shapes with 3 effect transforms each give 6, 2 curves with 2 ends each
    // give 4. The IDs do not rise with the index (entry 6 is 10044, entry 8 is 10042), so one
    // cannot be computed from the other.
    struct Row {
        int index;
        int id;
        int count;
        bool selectionBased;
        bool inGraph;
        bool separator;
    } const rows[] = {
        {0, 10030, 8, false, false, false},  {1, 10031, 0, true, true, false},
        {2, 10032, 8, false, false, false},  {3, 10033, 0, true, true, false},
        {4, 10034, 2, false, false, false},  {5, 10035, 0, true, false, false},
        {6, 10044, 6, false, false, false},  {7, 10045, 0, true, false, false},
        {8, 10042, 0, false, false, false},  {9, 10043, 0, true, false, false},
        {10, 10046, 2, false, true, false},  {11, 10047, 0, true, true, false},
        {12, 10036, 2, false, false, false}, {13, 10037, 0, true, false, false},
        {14, 10038, 8, false, false, false}, {15, 10039, 0, true, true, false},
        {16, 10040, 4, false, false, false}, {17, 10041, 0, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        QuroLayerChannel info;
        layer.GetChannelInfo(row.index, &info);
        EXPECT_EQ(info.channelID, row.id);
        EXPECT_EQ(info.subChannelCount, row.count);
        EXPECT_EQ(info.selectionBased, row.selectionBased);
        EXPECT_EQ(info.showsInGraph, row.inGraph);
        EXPECT_EQ(info.separatorAfter, row.separator);
    }
    QuroLayerChannel info;
    layer.GetChannelInfo(0, &info);
    EXPECT_STREQ(info.name, "Point Motion");
    layer.GetChannelInfo(18, &info);
    EXPECT_EQ(info.channelID, 10000);
    layer.GetChannelInfo(43, &info);
    EXPECT_EQ(info.channelID, 10021);
    // The last entry stands for all the others together, so its count must equal the sum over
    // entries 0 to 42.
    int others = 0;
    for (int i = 0; i < 43; i++)
        others += Count(i);
    EXPECT_EQ(info.subChannelCount, others);
}

TEST_F(MeshLayerChannels, SelectionCounts)
{
    M_Mesh& mesh = *layer.Mesh();
    // This selects all four points of curve 0 but only one of curve 1, which separates the entries
    // that count points from the one that counts curves: a curve with a single selected point is
    // left out.
    for (int i : {0, 1, 2, 3, 5})
        mesh.GetPoint(i)->fSelected = true;
    mesh.GetShape(1)->fSelected = true;
    EXPECT_EQ(Count(1), 5);
    EXPECT_EQ(Count(3), 5);
    EXPECT_EQ(Count(5), 1);
    EXPECT_EQ(Count(7), 3);
    EXPECT_EQ(Count(15), 5);
    EXPECT_EQ(Count(17), 2);  // curve 0 only
    // Sub-channels number the selected points and not the mesh's points: 0 to 3 are points 0 to 3,
    // and 4 is point 5 because point 4 is not selected.
    EXPECT_EQ(layer.Channel(1, 4, nullptr), &mesh.GetPoint(5)->fAnimPos);
    EXPECT_EQ(layer.Channel(1, 5, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(15, 4, nullptr), &mesh.GetPoint(5)->fWidth);
    EXPECT_EQ(layer.Channel(5, 0, nullptr), &mesh.GetShape(1)->fMyStyle.fFillCol);
    EXPECT_EQ(layer.Channel(7, 1, nullptr), &mesh.GetShape(1)->fEffectRotation);
    EXPECT_EQ(layer.Channel(7, 3, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(11, 0, nullptr), &mesh.GetShape(1)->f3DThickness);
    EXPECT_EQ(layer.Channel(13, 0, nullptr), &mesh.GetShape(1)->fMyStyle.fLineCol);
    EXPECT_EQ(layer.Channel(17, 1, nullptr), &mesh.GetCurve(0)->fEndPercent);
    EXPECT_EQ(layer.Channel(17, 2, nullptr), nullptr);
}

TEST_F(MeshLayerChannels, ChannelLookups)
{
    M_Mesh& mesh = *layer.Mesh();
    EXPECT_EQ(layer.Channel(0, 6, nullptr), &mesh.GetPoint(6)->fAnimPos);
    EXPECT_EQ(layer.Channel(0, 8, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(4, 1, nullptr), &mesh.GetShape(1)->fMyStyle.fFillCol);
    EXPECT_EQ(layer.Channel(4, 2, nullptr), nullptr);
    // Each shape takes three sub-channels in a row: scale, rotation, offset. Sub-channel 5 is
    // therefore shape 5 / 3 = 1 with part 5 % 3 = 2, the offset, and 3 is the same shape's scale.
    EXPECT_EQ(layer.Channel(6, 5, nullptr), &mesh.GetShape(1)->fEffectOffset);
    EXPECT_EQ(layer.Channel(6, 3, nullptr), &mesh.GetShape(1)->fEffectScale);
    EXPECT_EQ(layer.Channel(10, 0, nullptr), &mesh.GetShape(0)->f3DThickness);
    EXPECT_EQ(layer.Channel(12, 1, nullptr), &mesh.GetShape(1)->fMyStyle.fLineCol);
    EXPECT_EQ(layer.Channel(14, 2, nullptr), &mesh.GetPoint(2)->fWidth);
    // Each curve takes two sub-channels, start before end, so 3 is curve 1's end and 2 its start;
    // 4 lies past the last curve and gives null.
    EXPECT_EQ(layer.Channel(16, 3, nullptr), &mesh.GetCurve(1)->fEndPercent);
    EXPECT_EQ(layer.Channel(16, 2, nullptr), &mesh.GetCurve(1)->fStartPercent);
    EXPECT_EQ(layer.Channel(16, 4, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(5, 0, nullptr), nullptr);  // no shape selected
    EXPECT_EQ(layer.Channel(18, 0, nullptr), &layer.fTranslation);
    // The qualified call bypasses the override and asks the base class directly. Its entry 0 must
    // be this layer's entry 18, so the base indices are shifted by the 18 entries in front.
    EXPECT_EQ(layer.Channel(18, 0, nullptr), layer.QuroLayer::Channel(0, 0, nullptr));
    EXPECT_EQ(layer.Channel(-1, 0, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(0, -1, nullptr), nullptr);
}

TEST_F(MeshLayerChannels, CurvatureOfAPointOnThreeCurves)
{
    M_Mesh& mesh = *layer.Mesh();
    // Point 0 is also the first point of curves 2 and 3 (so it lies on curves 0, 2 and 3).
    mesh.NewPoint(RV_Vector2(9.0f, 9.0f), 0);   // point 8
    MakeCurveThrough(mesh, {8, 0}, false);      // curve 2: point 0 at position 1
    mesh.NewPoint(RV_Vector2(-9.0f, 9.0f), 0);  // point 9
    MakeCurveThrough(mesh, {9, 0}, false);      // curve 3: point 0 at position 1
    ASSERT_EQ(mesh.GetPoint(0)->GetNumCurves(), 3);
    const int s = 0;  // point 0 comes first
    EXPECT_EQ(layer.Channel(2, s, nullptr), mesh.GetCurve(0)->GetCurvature(0));
    // The curves of one point do not come in ascending order: after curve 0 comes curve 3 and only
    // then curve 2. Code that maps a sub-channel to a curve has to keep this order.
    EXPECT_EQ(layer.Channel(2, s + 1, nullptr), mesh.GetCurve(3)->GetCurvature(1));
    EXPECT_EQ(layer.Channel(2, s + 2, nullptr), mesh.GetCurve(2)->GetCurvature(1));
    // Point 1 follows with its single curve.
    EXPECT_EQ(layer.Channel(2, s + 3, nullptr), mesh.GetCurve(0)->GetCurvature(1));
    // There is one curvature for each point on each curve, so a shared point counts several times:
    // 4 + 4 + 2 + 2 = 12, although the mesh has only 10 points.
    EXPECT_EQ(Count(2), 12);
    EXPECT_EQ(layer.Channel(2, 12, nullptr), nullptr);
}

TEST_F(MeshLayerChannels, EffectChannelsInSlotOrder)
{
    M_Mesh& mesh = *layer.Mesh();
    auto* first = new TwoChannelEffect();
    auto* line = new TwoChannelEffect();
    auto* other = new TwoChannelEffect();
    // The styles take over the effects through reset; the raw pointers are kept only to compare
    // addresses while the mesh lives.
    mesh.GetShape(0)->fMyStyle.fFillEffect1.reset(first);
    mesh.GetShape(0)->fMyStyle.fLineEffect.reset(line);
    mesh.GetShape(1)->fMyStyle.fFillEffect2.reset(other);
    // Three effects with two channels each give 6. They run shape by shape: 0 and 1 are the first
    // shape's fill effect, 2 and 3 its line effect, 4 and 5 the second shape's fill effect. Empty
    // slots take no number.
    EXPECT_EQ(Count(8), 6);
    EXPECT_EQ(layer.Channel(8, 1, nullptr), &first->b);
    EXPECT_EQ(layer.Channel(8, 2, nullptr), &line->a);
    EXPECT_EQ(layer.Channel(8, 5, nullptr), &other->b);
    EXPECT_EQ(layer.Channel(8, 6, nullptr), nullptr);
    mesh.GetShape(1)->fSelected = true;
    EXPECT_EQ(Count(9), 2);
    EXPECT_EQ(layer.Channel(9, 0, nullptr), &other->a);
    EXPECT_EQ(layer.Channel(9, 2, nullptr), nullptr);
}

// A whole entry at once lists what the entry gives one sub-channel at a time, nulls left out, and
// "All Channels" the other entries in order.
TEST_F(MeshLayerChannels, WholeEntriesListTheirSubChannelsInOrder)
{
    M_Mesh& mesh = *layer.Mesh();
    mesh.NewPoint(RV_Vector2(9.0f, 9.0f), 0);
    MakeCurveThrough(mesh, {8, 0}, false);  // point 0 on two curves
    mesh.GetShape(0)->fMyStyle.fFillEffect1.reset(new TwoChannelEffect());
    mesh.GetShape(1)->fMyStyle.fLineEffect.reset(new TwoChannelEffect());
    mesh.SelectNone();
    for (int i : {1, 2, 5})
        mesh.GetPoint(i)->fSelected = true;
    mesh.GetShape(1)->fSelected = true;
    // The last entry is the one that gathers the others, so the loop adds up the lists of the
    // entries before it and compares the sum only when it gets there.
    const int last = layer.NumChannels() - 1;
    std::vector<AnimChannel*> others;
    for (int i = 0; i <= last; i++) {
        SCOPED_TRACE(i);
        std::vector<AnimChannel*> oneByOne;
        for (int j = 0; j < Count(i); j++) {
            if (AnimChannel* channel = layer.Channel(i, j, nullptr))
                oneByOne.push_back(channel);
        }
        EXPECT_EQ(layer.EntryChannels(i, nullptr), oneByOne);
        if (i < last)
            others.insert(others.end(), oneByOne.begin(), oneByOne.end());
        else
            EXPECT_EQ(oneByOne, others);
    }
    // Fixed sizes for two selection-based entries, three points and one effect with two channels,
    // make sure the comparison in the loop did not just match empty lists.
    EXPECT_EQ(layer.EntryChannels(1, nullptr).size(), 3u);
    EXPECT_EQ(layer.EntryChannels(9, nullptr).size(), 2u);
    EXPECT_TRUE(layer.EntryChannels(-1, nullptr).empty());
    EXPECT_TRUE(layer.EntryChannels(last + 1, nullptr).empty());
}

// Every new point is selected, so entry 1 would count 2501 if it walked the mesh; for a mesh this
// large it reports 0 instead. Entries 0 and 14 still give the full number, and EntryChannels has
// to agree with the counts in both cases.
TEST_F(MeshLayerTest, LargeMeshesSkipTheWalkingCounts)
{
    MeshLayer layer;
    M_Mesh& mesh = *layer.Mesh();
    for (int i = 0; i < 2501; i++)
        mesh.NewPoint(RV_Vector2(static_cast<float>(i), 0.0f), 0);  // selected
    QuroLayerChannel info;
    layer.GetChannelInfo(1, &info);
    EXPECT_EQ(info.subChannelCount, 0);
    layer.GetChannelInfo(0, &info);
    EXPECT_EQ(info.subChannelCount, 2501);
    layer.GetChannelInfo(14, &info);
    EXPECT_EQ(info.subChannelCount, 2501);
    EXPECT_TRUE(layer.EntryChannels(1, nullptr).empty());
    EXPECT_EQ(layer.EntryChannels(14, nullptr).size(), 2501u);
}

// ---------------------------------------------------------------------------------------------------
// SWF suitability
// ---------------------------------------------------------------------------------------------------

TEST_F(MeshLayerTest, OptimizedForSWF)
{
    // Each block below uses a fresh layer, because the answer is cached in fOptimizedForSWF and
    // would otherwise carry over from one condition to the next.
    auto withSquare = [](MeshLayer& layer) { MakeCurve(*layer.Mesh(), Square(), true); };
    {
        MeshLayer layer;
        withSquare(layer);
        EXPECT_TRUE(layer.OptimizedForSWF()) << "only frame-0 keys";
        // The cache holds 1 for yes and 0 for no; the next test writes -1 into it to force a new
        // computation.
        EXPECT_EQ(layer.fOptimizedForSWF, 1);
    }
    {
        MeshLayer layer;
        withSquare(layer);
        layer.Mesh()->GetPoint(1)->SetPos(RV_Vector2(2.0f, 2.0f), 10);
        EXPECT_FALSE(layer.OptimizedForSWF()) << "a point keyed at two frames";
        EXPECT_EQ(layer.fOptimizedForSWF, 0);
    }
    {
        MeshLayer layer;
        // The scale differs between x and y and has two keys. The block after this one has the
        // same uneven scale with one key and passes, so it takes both together to refuse the
        // layer.
        layer.fScale.SetValue(0, RV_Vector3(2.0f, 1.0f, 1.0f));
        layer.fScale.SetValue(5, RV_Vector3(1.0f, 1.0f, 1.0f));
        EXPECT_FALSE(layer.OptimizedForSWF()) << "uneven scale keys";
    }
    {
        MeshLayer layer;
        layer.fScale.SetValue(0, RV_Vector3(2.0f, 1.0f, 1.0f));
        EXPECT_TRUE(layer.OptimizedForSWF()) << "a single uneven scale key";
    }
    {
        MeshLayer layer;
        // All points have keys at frame 0 only, so nothing but their number can be the reason for
        // the refusal.
        for (int i = 0; i < 1001; i++)
            layer.Mesh()->NewPoint(RV_Vector2(static_cast<float>(i), 0.0f), 0);
        EXPECT_FALSE(layer.OptimizedForSWF()) << "1,001 points";
    }
    {
        MeshLayer layer;
        layer.f3DMode = 1;
        EXPECT_FALSE(layer.OptimizedForSWF()) << "3D mode";
    }
}

TEST_F(MeshLayerTest, OptimizedForSWFParents)
{
    QuroDoc doc;
    auto* bones = new BoneLayer();
    doc.AddLayer(bones);
    auto* layer = new MeshLayer();
    bones->AddLayer(layer, false);
    MakeCurve(*layer->Mesh(), Square(), true);  // points flexibly bound (-2)
    EXPECT_TRUE(layer->OptimizedForSWF()) << "no bones yet";
    bones->Skeleton()->AddBone(0);
    // The layer is not known to be the selected one, so the yes from the call above could be
    // returned again; -1 discards it and the new bone is taken into account.
    layer->fOptimizedForSWF = -1;
    EXPECT_FALSE(layer->OptimizedForSWF()) << "bound points and a bone";

    auto* switcher = new SwitchLayer();
    doc.AddLayer(switcher);
    auto* child = new MeshLayer();
    switcher->AddLayer(child, false);
    EXPECT_TRUE(child->OptimizedForSWF());
    switcher->SetInterpMode(true);
    child->fOptimizedForSWF = -1;
    EXPECT_FALSE(child->OptimizedForSWF()) << "interpolating switch parent";

    // The cached answer holds for a layer that is not selected; the selected one is recomputed.
    auto* plain = new MeshLayer();
    doc.AddLayer(plain);
    EXPECT_TRUE(plain->OptimizedForSWF());
    plain->fScale.SetValue(0, RV_Vector3(2.0f, 1.0f, 1.0f));
    plain->fScale.SetValue(5, RV_Vector3(1.0f, 1.0f, 1.0f));
    // Selecting another layer first guarantees that plain is answered from the cache, although its
    // two uneven scale keys would now give a different result.
    doc.SetSelLayer(bones);
    EXPECT_TRUE(plain->OptimizedForSWF()) << "cached";
    doc.SetSelLayer(plain);
    EXPECT_FALSE(plain->OptimizedForSWF()) << "selected: recomputed";
}

// ---------------------------------------------------------------------------------------------------
// Frame computation with bones
// ---------------------------------------------------------------------------------------------------

class MeshLayerBones : public MeshLayerTest {
protected:
    // Builds a bone layer with one bone and a mesh layer below it, whose three points are bound in
    // the three possible ways used here: to bone 0, flexibly (-2) and not at all (-1). Keys at
    // frame 0 describe the rest pose, while fPos and fAngle are the current pose.
    void SetUp() override
    {
        MeshLayerTest::SetUp();
        bones = new BoneLayer();
        doc.AddLayer(bones);
        layer = new MeshLayer();
        bones->AddLayer(layer, false);
        // One bone from the origin along +x, length 1; at the posed frame it turns by 90 degrees.
        M_Bone* bone = bones->Skeleton()->AddBone(0);
        bone->fLength = 1.0f;
        bone->fAnimPos.SetValue(0, RV_Vector2(0.0f, 0.0f));
        bone->fAnimAngle.SetValue(0, 0.0f);
        bone->fPos = RV_Vector2(0.0f, 0.0f);
        // The layer sits one unit right of the bone layer's origin.
        layer->fTranslation.SetValue(0, RV_Vector3(1.0f, 0.0f, 0.0f));
        M_Mesh& mesh = *layer->Mesh();
        MakeCurve(mesh, {{-0.5f, 0.0f}, {-0.25f, 0.0f}, {0.0f, 0.0f}}, false);
        mesh.GetPoint(0)->fParent = 0;   // bound to the bone
        mesh.GetPoint(1)->fParent = -2;  // flexible binding
        mesh.GetPoint(2)->fParent = -1;  // free
    }
    // Writes the current angle directly, without a key, and then updates the bone matrices from
    // it. Call it before SetCurFrame, which moves the points by those matrices.
    void Pose(float angle)
    {
        bones->Skeleton()->GetBone(0)->fAngle = angle;
        bones->Skeleton()->UpdateBoneMatrix(-1);
    }
    RV_Vector2 Pos(int i) { return layer->Mesh()->GetPoint(i)->fPos; }

    QuroDoc doc;
    BoneLayer* bones = nullptr;
    MeshLayer* layer = nullptr;
};

// Copies the vector first, so that an argument such as Pos(0) is evaluated once for both
// comparisons. The do-while makes the macro one statement that takes a semicolon like a function
// call.
#define EXPECT_XY(v, ex, ey)                   \
    do {                                       \
        const RV_Vector2 v_ = (v);             \
        EXPECT_NEAR(v_.x, (ex), 1e-4f) << "x"; \
        EXPECT_NEAR(v_.y, (ey), 1e-4f) << "y"; \
    } while (0)

// The bone is turned by 90 degrees, yet frame 0 must show the points where they were drawn: bones
// act only away from the rest frame.
TEST_F(MeshLayerBones, RestFrameKeepsTheDrawnPositions)
{
    Pose(kHalfPi);
    layer->SetCurFrame(0);
    EXPECT_XY(Pos(0), -0.5f, 0.0f);
    EXPECT_XY(Pos(1), -0.25f, 0.0f);
}

TEST_F(MeshLayerBones, BoundPointsFollowTheBoneInTheParentsSpace)
{
    Pose(kHalfPi);
    layer->SetCurFrame(1);
    // (-0.5, 0) in the layer is (0.5, 0) in the bone layer, turned to (0, 0.5), back in the layer
    // (-1, 0.5).
    EXPECT_XY(Pos(0), -1.0f, 0.5f);
    // A single bone moves a flexibly bound point the same way: (0.75, 0) -> (0, 0.75).
    EXPECT_XY(Pos(1), -1.0f, 0.75f);
    EXPECT_XY(Pos(2), 0.0f, 0.0f);
    EXPECT_EQ(layer->CurFrame(), 1);
}

// With two bones a flexibly bound point blends them: the layer carries the point into the bone
// layer's space, the skeleton's binding matrix for its rest position moves it, and it comes back.
TEST_F(MeshLayerBones, FlexiblyBoundPointsBlendSeveralBones)
{
    M_Skeleton* skeleton = bones->Skeleton();
    M_Bone* second = skeleton->AddBone(0);
    second->fLength = 1.0f;
    second->fAnimPos.SetValue(0, RV_Vector2(0.5f, 0.25f));
    // The current position equals the rest key, so the second bone differs from its rest pose by
    // its angle alone.
    second->fPos = RV_Vector2(0.5f, 0.25f);
    second->fAnimAngle.SetValue(0, 0.0f);
    skeleton->GetBone(0)->fAngle = 0.3f;
    second->fAngle = -0.4f;
    skeleton->UpdateBoneMatrix(-1);

    layer->SetCurFrame(1);

    // Point 1 rests at (-0.25, 0); the layer's matrix is its translation by (1, 0) in the bone layer.
    RV_Matrix flexi;
    skeleton->FlexiMatrix(RV_Vector2(0.75f, 0.0f), &flexi);
    RV_Vector3 expected(0.75f, 0.0f, 0.0f);
    flexi.Transform(expected);
    // The layer lies at (1, 0) in the bone layer, so -0.25 became 0.75 on the way in and 1 is
    // subtracted on the way back.
    EXPECT_XY(Pos(1), expected.x - 1.0f, expected.y);
    // Both bones act: the result is not the first bone's motion alone.
    RV_Vector3 byFirst(0.75f, 0.0f, 0.0f);
    skeleton->GetBone(0)->fPtMatrix.Transform(byFirst);
    EXPECT_GT(std::fabs(byFirst.x - expected.x) + std::fabs(byFirst.y - expected.y), 1e-3f);
}

TEST_F(MeshLayerBones, NoDeformationWhenTheLayerHasItsOwnBoneOrIsLathed)
{
    Pose(kHalfPi);
    // A layer that hangs on a bone as a whole does not have its points moved one by one as well;
    // even point 0, bound to that same bone, stays where it was drawn.
    layer->SetLayerParentBone(0);
    layer->SetCurFrame(1);
    EXPECT_XY(Pos(0), -0.5f, 0.0f);
    // The layer's own bone is cleared again, so that 3D mode 2 is the only thing left that can
    // keep the points in place.
    layer->SetLayerParentBone(-1);
    layer->f3DMode = 2;
    layer->SetCurFrame(1);
    EXPECT_XY(Pos(0), -0.5f, 0.0f);
    EXPECT_XY(Pos(1), -0.25f, 0.0f);
}

TEST_F(MeshLayerBones, FrameSetsCurvesPointsAndShapes)
{
    M_Mesh& mesh = *layer->Mesh();
    // Point 2 is the free one, so its key at frame 10 arrives unchanged by the bone.
    mesh.GetPoint(2)->SetPos(RV_Vector2(0.0f, 2.0f), 10);
    mesh.GetPoint(2)->fWidth.SetValue(10, 0.5f);
    mesh.GetCurve(0)->fEndPercent.SetValue(10, 0.5f);
    mesh.GetCurve(0)->SetCurvature(1, 0.1f, 10);
    M_Shape* shape = MakeShape(mesh, {{0, 0}, {0, 1}});
    shape->f3DThickness.SetValue(10, 1.0f);
    // The offset is added to the frame that is set: 6 + 4 = 10, the frame at which all the keys
    // above were placed.
    layer->SetTimingOffset(4);
    Pose(0.0f);
    layer->SetCurFrame(6);  // layer frame 10
    EXPECT_XY(Pos(2), 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(mesh.GetPoint(2)->fWidth.value, 0.5f);
    EXPECT_FLOAT_EQ(mesh.GetCurve(0)->fEndPercent.value, 0.5f);
    EXPECT_FLOAT_EQ(mesh.GetCurve(0)->GetCurvature(1)->value, 0.1f);
    EXPECT_FLOAT_EQ(shape->f3DThickness.value, 1.0f);
}

TEST_F(MeshLayerBones, DeletedBonesRenumberThePointReferences)
{
    M_Skeleton* skeleton = bones->Skeleton();
    skeleton->AddBone(0);
    skeleton->AddBone(0);
    M_Mesh& mesh = *layer->Mesh();
    // With bones 0 to 2 and bone 1 deleted, a reference to 2 must become 1. The values -2 and -1
    // are markers and not indices, so they must pass through unchanged.
    mesh.GetPoint(0)->fParent = 2;
    const int expected = skeleton->RemapBoneOnDelete(1, 2);
    layer->DeleteParentBone(1);
    EXPECT_EQ(expected, 1);
    EXPECT_EQ(mesh.GetPoint(0)->fParent, 1);
    EXPECT_EQ(mesh.GetPoint(1)->fParent, -2);
    EXPECT_EQ(mesh.GetPoint(2)->fParent, -1);
}

TEST_F(MeshLayerBones, StaticBoundShapes)
{
    M_Mesh& mesh = *layer->Mesh();
    M_Shape* shape = MakeShape(mesh, {{0, 1}});  // points 1 and 2: flexible and free
    EXPECT_FALSE(layer->IsShapeStaticBound(shape));
    // Point 1 is still flexibly bound, and the shape now counts as bound. So flexible binding is
    // enough, and a single free point is what prevents it.
    mesh.GetPoint(2)->fParent = 0;
    EXPECT_TRUE(layer->IsShapeStaticBound(shape));
    layer->SetLayerParentBone(0);
    EXPECT_FALSE(layer->IsShapeStaticBound(shape));
    // This layer has no bone layer above it, so the answer is no even for a shape whose points
    // carry bone references.
    MeshLayer alone;
    EXPECT_FALSE(alone.IsShapeStaticBound(shape));
    EXPECT_FALSE(layer->IsShapeStaticBound(nullptr));
}

// ---------------------------------------------------------------------------------------------------
// Media and export
// ---------------------------------------------------------------------------------------------------

class MeshLayerFolders : public MeshLayerTest {
protected:
    void SetUp() override
    {
        MeshLayerTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was not made.
        ASSERT_TRUE(fTemp.Made());
    }
    TempFolder fTemp{"meshlayer_test"};
    // Refers into fTemp and must be declared after it, since members are initialized in the order
    // of declaration.
    const std::string& root = fTemp.Path();
};

TEST_F(MeshLayerFolders, GatheringCopiesTheTextures)
{
    const std::string source = root + "/wood.png";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the file is copied.
    std::ofstream(source) << "pixels";
    const std::string gather = root + "/gathered";
    ASSERT_EQ(mkdir(gather.c_str(), 0700), 0);
    MeshLayer layer;
    layer.SetFillTexture(source.c_str());
    layer.SetLineTexture((root + "/missing.png").c_str());
    // Only the gather folder itself exists at this point; the Images folder inside it has to be
    // made by the call. The fill texture's path is then changed to the copy.
    layer.GatherMediaFiles(gather.c_str());
    EXPECT_EQ(std::string(layer.FillTexture()), gather + "/Images/wood.png");
    std::ifstream copy(gather + "/Images/wood.png");
    std::string content;
    copy >> content;
    EXPECT_EQ(content, "pixels");
    // A texture that cannot be copied keeps its path.
    EXPECT_EQ(std::string(layer.LineTexture()), root + "/missing.png");
}

TEST_F(MeshLayerTest, ExportNeedsA3DMode)
{
    MeshLayer layer;
    RV_MemStream stream;
    stream.OpenWrite();
    RV_Message message;
    // The format is valid but a new layer has 3D mode 0, so nothing may be written. Below it is
    // the other way round: a 3D mode is set but no format is chosen.
    layer.Export(&stream, QURO_EXPORT_OBJ, message);
    EXPECT_EQ(stream.FileSize(), 0);
    layer.f3DMode = 1;
    layer.Export(&stream, QURO_EXPORT_NONE, message);
    EXPECT_EQ(stream.FileSize(), 0);
    EXPECT_EQ(layer.Get3DLayer(), nullptr);
}

}  // namespace

}  // namespace meshlayer_test

#undef EXPECT_XY
