/*
 * Tests SwitchLayer, a layer that shows one of its children, picked by the name keyed at the
 * frame. The first part works on layers without a document: the choice of the child, keys read
 * from a data file, the phoneme tables, blending between children and the saved text. The second
 * part puts the switch in a QuroDoc, mostly through the SwitchShows fixture, whose children record
 * their renders and draws. Those records are not reset within a test, so the expected counts add
 * up from one step to the next.
 */
#include "lib_quro/switchlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_path.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/frame_driver.h"
#include "tests/lib_quro/layer_text_util.h"
#include "tests/lib_quro/render_test_util.h"
#include "tests/lib_quro/skeleton_test_util.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

TEST(SwitchLayer, ActiveChildByName)
{
    SwitchLayer mouth;
    EXPECT_EQ(mouth.ActiveChild(0), nullptr);
    QuroLayer* open = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    QuroLayer* closed = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    open->SetName("open");
    closed->SetName("closed");
    mouth.AddLayer(open, false);
    mouth.AddLayer(closed, false);
    EXPECT_EQ(mouth.ActiveChild(0), closed);  // no name matches: the last child
    mouth.SwitchValues()->SetValue(10, "open");
    EXPECT_EQ(mouth.ActiveChild(10), open);
    // With an offset of 5, frame 5 is read as layer frame 10, where the key is.
    mouth.SetTimingOffset(5);
    EXPECT_EQ(mouth.ActiveChild(5), open);  // read in layer frames
    EXPECT_STREQ(mouth.GetValue(5), "open");
}

}  // namespace

namespace {

// A switch data file in a private folder, removed with the object.
class SwitchFile {
public:
    explicit SwitchFile(const std::string& text) : fPath(fFolder.Write("mouth.dat", text)) {}
    const char* Path() const { return fPath.c_str(); }

private:
    TempFolder fFolder{"velmora-switch"};
    std::string fPath;
};

TEST(SwitchLayer, DataFileKeys)
{
    SwitchLayer mouth;
    // After the header line come pairs of frame and name. The line that does not start with a
    // number is skipped, and the spaces around "rest" are dropped.
    SwitchFile file("QuroSwitch1\n1 AI\n  not a frame\n7   rest  \n9 \n");
    mouth.SetSourceFile(file.Path());
    AnimString* keys = mouth.SwitchValues();
    EXPECT_TRUE(keys->HasKey(1));
    EXPECT_TRUE(keys->HasKey(7));
    EXPECT_FALSE(keys->HasKey(9));  // empty names are not stored
    EXPECT_STREQ(keys->GetValue(1), "AI");
    EXPECT_STREQ(keys->GetValue(7), "rest");
    EXPECT_EQ(keys->CountKeys(), 3);  // the cleared key at frame 0, then the two
}

TEST(SwitchLayer, ForeignOrMissingDataFileClearsTheKeys)
{
    // The header must match to the character: a trailing space is enough to refuse the first file,
    // although its key line is well formed.
    const char* const texts[] = {"QuroSwitch1 \n1 AI\n", "Switch1\n1 AI\n", ""};
    for (const char* text : texts) {
        SwitchLayer mouth;
        // Set beforehand, so that a count of 1 shows the old key was thrown away and not just that
        // nothing was added.
        mouth.SwitchValues()->SetValue(4, "O");
        SwitchFile file(text);
        mouth.SetSourceFile(file.Path());
        EXPECT_EQ(mouth.SwitchValues()->CountKeys(), 1) << text;
        EXPECT_FALSE(mouth.SwitchValues()->HasKey(1)) << text;
    }
    SwitchLayer mouth;
    mouth.SwitchValues()->SetValue(4, "O");
    mouth.SetSourceFile("/nonexistent/velmora/mouth.dat");
    EXPECT_EQ(mouth.SwitchValues()->CountKeys(), 1);
}

TEST(SwitchLayer, PhonemesAndRanks)
{
    // Case matters: 'b' gives MBP but 'B' gives rest, and 'F' gives FV but 'f' gives rest.
    struct Row {
        char phoneme;
        const char* viseme;
    } rows[] = {{'b', "MBP"}, {'B', "rest"}, {'a', "AI"},   {'^', "AI"}, {'y', "E"},
                {'W', "O"},   {'o', "U"},    {'!', "etc"},  {'T', "L"},  {'w', "WQ"},
                {'F', "FV"},  {'f', "rest"}, {'\0', "rest"}};
    for (const Row& row : rows)
        EXPECT_STREQ(SwitchLayer::PhonemeToViseme(row.phoneme), row.viseme) << row.phoneme;
    // AI and E share 0, the lowest rank here, and rest has the highest, 10.
    struct Rank {
        const char* viseme;
        int rank;
    } ranks[] = {{"rest", 10}, {"U", 9},   {"L", 8},  {"MBP", 7}, {"O", 6},
                 {"FV", 5},    {"etc", 4}, {"AI", 0}, {"E", 0}};
    for (const Rank& rank : ranks)
        EXPECT_EQ(SwitchLayer::RankViseme(rank.viseme), rank.rank) << rank.viseme;
}

TEST(SwitchLayer, ContainsVisemesNeedsExactNames)
{
    // The two rounds differ in the first letter of one name, so the different answer comes from
    // case alone.
    for (const char* first : {"rest", "Rest"}) {
        SwitchLayer mouth;
        for (const char* name : {first, "etc", "FV", "L", "MBP", "O", "E", "AI", "U", "WQ"}) {
            QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
            child->SetName(name);
            mouth.AddLayer(child, false);
        }
        EXPECT_EQ(mouth.ContainsVisemes(), std::string(first) == "rest");
    }
}

// A vector child with one two-point curve from a to b, of curvature k at both points.
MeshLayer* TwoPointChild(const char* name, RV_Vector2 a, RV_Vector2 b, float k)
{
    auto* layer = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
    layer->SetName(name);
    RV_Vector2 pos = a;
    // AddPoint with -1 on the empty mesh leaves two points, which the next lines rely on when they
    // move both into place.
    layer->Mesh()->AddPoint(pos, -1, 0);
    layer->Mesh()->GetPoint(0)->SetPos(a, 0);
    layer->Mesh()->GetPoint(1)->SetPos(b, 0);
    layer->Mesh()->GetPoint(0)->SetCurvature(k, 0);
    layer->Mesh()->GetPoint(1)->SetCurvature(k, 0);
    return layer;
}

// Children keyed at frames 0 and 10: at frame 5 the first is halfway toward the second, points and
// curvature, unless the point counts differ.
TEST(SwitchLayer, InterpolationBlendsTowardTheNextKey)
{
    for (bool extraCurve : {false, true}) {
        SwitchLayer mouth;
        MeshLayer* closed = TwoPointChild("closed", RV_Vector2(0, 0), RV_Vector2(0, 1), 0.1f);
        MeshLayer* open = TwoPointChild("open", RV_Vector2(1, 2), RV_Vector2(3, 1), 0.5f);
        // One more point in the second child makes the point counts differ, which turns the blend
        // off.
        if (extraCurve) {
            RV_Vector2 pos(5, 5);
            open->Mesh()->AddPoint(pos, -1, 0);
        }
        mouth.AddLayer(closed, false);
        mouth.AddLayer(open, false);
        mouth.SwitchValues()->SetValue(0, "closed");
        mouth.SwitchValues()->SetValue(10, "open");
        // Set before SetCurFrame, the call that computes the blended positions.
        mouth.SetInterpMode(true);
        mouth.SetCurFrame(5);
        // The share of the way to the second child: frame 5 between 0 and 10 is 0.5. The first
        // point is then expected at (0.5, 1) and the curvature at 0.1 + 0.4 * 0.5 = 0.3.
        const float f = extraCurve ? 0.0f : 0.5f;
        EXPECT_VEC2_NEAR(closed->Mesh()->GetPoint(0)->fPos, 1.0f * f, 2.0f * f, 1e-5f);
        // The y of this point is 1 in both children, so it does not depend on f.
        EXPECT_VEC2_NEAR(closed->Mesh()->GetPoint(1)->fPos, 3.0f * f, 1.0f, 1e-5f);
        EXPECT_NEAR(closed->Mesh()->GetCurve(0)->GetCurvature(0)->value, 0.1f + 0.4f * f, 1e-5f);
        EXPECT_EQ(closed->Mesh()->GetPoint(0)->fAnimPos.CountKeys(), 1);  // no key written
    }
}

TEST(SwitchLayer, SectionRoundTrip)
{
    SwitchLayer mouth;
    mouth.SetName("Mouth");
    mouth.SetInterpMode(true);
    mouth.SwitchValues()->SetValue(3, "open");
    // The bone is there because the saved text has to carry the skeleton along with the switch
    // values.
    skeltest::AddBone(*mouth.Skeleton(), -1, RV_Vector2(0, 0), 0.5f, 1.0f);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    child->SetName("open");
    mouth.AddLayer(child, false);
    const std::string text = layertext::SaveLayer(mouth);
    EXPECT_NE(text.find("### switch layer values"), std::string::npos);
    EXPECT_EQ(text.find("group_mask"), std::string::npos);
    SwitchLayer back;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(back, text, &error)) << error;
    EXPECT_TRUE(back.InterpMode());
    EXPECT_STREQ(back.GetValue(3), "open");
    EXPECT_EQ(back.Skeleton()->GetNumBones(), 1);
    // Saving the loaded layer again must give the same text, which also catches saved fields that
    // the checks above do not name.
    EXPECT_EQ(layertext::SaveLayer(back), text);
}

TEST(SwitchLayer, ChannelZeroIsTheSwitch)
{
    SwitchLayer mouth;
    BoneLayer bones;
    // The switch has one channel more than a BoneLayer and puts it in front, so the channels that
    // follow start at index 1.
    EXPECT_EQ(mouth.NumChannels(), bones.NumChannels() + 1);
    QuroLayerChannel info;
    mouth.GetChannelInfo(0, &info);
    EXPECT_EQ(info.channelID, 10065);
    EXPECT_TRUE(info.separatorAfter);
    EXPECT_FALSE(info.showsInGraph);
    mouth.GetChannelInfo(1, &info);
    EXPECT_EQ(info.channelID, 10050);
    EXPECT_EQ(mouth.Channel(0, 0, nullptr), mouth.SwitchValues());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Drawing and rendering
// ---------------------------------------------------------------------------------------------------

namespace {

// A switch of three recording children "a", "b", "c" in a 40 x 30 document, keyed to "b".
class SwitchShows : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.SetShape(40, 30);
        mouth = new SwitchLayer();
        for (const char* name : {"a", "b", "c"}) {
            auto* child = new rendertest::PaintLayer(name, rendertest::Argb(255, 200, 10, 10));
            children.push_back(child);
            mouth->AddLayer(child, true);
        }
        doc.AddLayer(mouth, true);
        mouth->SwitchValues()->SetValue(0, "b");
        // The frame is set last, once the children and the key exist, so that the switch picks its
        // child from finished data.
        doc.SetCurFrame(1);
    }
    // The number of renders recorded so far, child by child in the order a, b, c.
    std::vector<int> Renders() const
    {
        std::vector<int> counts;
        for (auto* c : children)
            counts.push_back(static_cast<int>(c->fFrames.size()));
        return counts;
    }
    // The same for draws, counted by the modes the children recorded.
    std::vector<int> Draws() const
    {
        std::vector<int> counts;
        for (auto* c : children)
            counts.push_back(static_cast<int>(c->fDrawModes.size()));
        return counts;
    }
    // Draws the switch once into an image of its own, with the given draw type and current layer.
    // The mode is passed by address and checked afterwards: type 0 with a current layer other than
    // the switch comes back as 3, and the other cases come back unchanged.
    void Draw(int type, QuroLayer* current)
    {
        RV_BaseImage image;
        image.Initialize(40, 30, 32);
        XGraphics g;
        g.AttachToImage(image);
        g.SetViewMode(RV_viewMode::kCentred);
        g.BeginDraw();
        QuroLayerDrawMode mode;
        mode.fType = static_cast<QuroDrawType>(type);
        QuroDrawStatus status;
        mouth->DrawMe(&doc, &g, nullptr, &mode, current, &status, nullptr);
        EXPECT_EQ(mode.fType, type == 0 && current && current != mouth ? 3 : type);
    }

    QuroDoc doc;
    SwitchLayer* mouth = nullptr;
    std::vector<rendertest::PaintLayer*> children;
};

}  // namespace

TEST_F(SwitchShows, RendersTheKeyedChildOnly)
{
    EXPECT_EQ(mouth->CountRenderPasses(), 1);
    RV_BaseImage frame;
    ASSERT_TRUE(framedriver::RenderFrame(&doc, 1, framedriver::Settings(), &frame));
    EXPECT_EQ(Renders(), (std::vector<int>{0, 1, 0}));
    // The centre of the 40 x 30 frame has the colour the children were made with.
    EXPECT_EQ(rendertest::PixelAt(frame, 20, 15), rendertest::Argb(255, 200, 10, 10));
    // A name no child has: the last child.
    mouth->SwitchValues()->SetValue(0, "x");
    ASSERT_TRUE(framedriver::RenderFrame(&doc, 1, framedriver::Settings(), &frame));
    // The 1 for "b" is left over from the first frame; this frame added the one for "c".
    EXPECT_EQ(Renders(), (std::vector<int>{0, 1, 1}));
}

TEST_F(SwitchShows, EditingViewShowsTheEditedChildButOnionSkinsTheKeyedOne)
{
    Draw(0, nullptr);
    EXPECT_EQ(Draws(), (std::vector<int>{0, 1, 0}));
    // Editing "a" (the selected layer) shows "a", in mode 1.
    doc.SetSelLayer(children[0]);
    Draw(0, children[0]);
    EXPECT_EQ(Draws(), (std::vector<int>{1, 1, 0}));
    // The child is drawn in mode 1 although the mode passed to the switch ends up as 3, as Draw
    // checks.
    EXPECT_EQ(children[0]->fDrawModes.back(), 1);
    // An onion skin while "a" is edited shows the keys' choice.
    Draw(8, children[0]);
    // "a" keeps its 1 from the step before, while "b" goes from 1 to 2.
    EXPECT_EQ(Draws(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(children[1]->fDrawModes.back(), 8);
}

TEST(SwitchLayer, WithoutChildrenNothingRendersOrDraws)
{
    QuroDoc doc;
    doc.SetShape(20, 20);
    auto* empty = new SwitchLayer();
    doc.AddLayer(empty, true);
    RV_BaseImage frame;
    ASSERT_TRUE(framedriver::RenderFrame(&doc, 1, framedriver::Settings(), &frame));
    RV_Rect bounds;
    // The frame has to be empty here already, since the draw below goes into the same image and is
    // judged by the same test.
    EXPECT_FALSE(RV_ImageOps::HasNonZeroAlpha(frame, &bounds));
    XGraphics g;
    g.AttachToImage(frame);
    g.BeginDraw();
    QuroLayerDrawMode mode;
    QuroDrawStatus status;
    empty->DrawMe(&doc, &g, nullptr, &mode, nullptr, &status, nullptr);
    EXPECT_FALSE(RV_ImageOps::HasNonZeroAlpha(frame, &bounds));
}
