#include "lib_quro/bonelayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayerchannel.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "tests/common/bounded_child.h"
#include "tests/lib_quro/layer_text_util.h"
#include "tests/lib_quro/skeleton_test_util.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr float kTwoPi = 6.2831855f;

float WorldAngle(const M_Bone* bone)
{
    const RV_Vector2 base = skeltest::Apply(bone->fMovedMatrix, RV_Vector2(0.0f, 0.0f));
    const RV_Vector2 tip = skeltest::Apply(bone->fMovedMatrix, RV_Vector2(bone->fLength, 0.0f));
    return std::atan2(tip.y - base.y, tip.x - base.x);
}

// The angle difference brought into (-pi, pi].
float AngleGap(float a, float b)
{
    return std::remainder(a - b, kTwoPi);
}

class AutoLockKeysOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSaved = QuroGlobals::AutoLockKeys;
        QuroGlobals::AutoLockKeys = true;
    }
    void TearDown() override { QuroGlobals::AutoLockKeys = fSaved; }
    bool fSaved = false;
};

TEST(BoneLayer, AngleLimitsAroundTheRestAngle)
{
    struct Row {
        float animated, expected;
    } rows[] = {{2.0f, 1.5f}, {0.0f, 0.5f}, {1.2f, 1.2f}};
    for (const Row& row : rows) {
        BoneLayer layer;
        M_Bone* bone = skeltest::AddBone(*layer.Skeleton(), -1, RV_Vector2(0, 0), 1.0f, 1.0f);
        bone->fConstraints = true;
        bone->fMinConstraint = -0.5f;
        bone->fMaxConstraint = 0.5f;
        bone->fAnimAngle.SetValue(10, row.animated);
        layer.SetCurFrame(10);
        EXPECT_NEAR(bone->fAngle, row.expected, 1e-5f) << row.animated;
        layer.UpdateSkeletonFrame(10);
        EXPECT_NEAR(bone->fAngle, row.expected, 1e-5f) << row.animated;
    }
}

// Root A with children B and X; B -> C -> D. Locking D keys D, C and B, and stops at A, which has
// two child bones.
TEST_F(AutoLockKeysOn, LockKeysTheSingleChildChain)
{
    BoneLayer layer;
    M_Skeleton& s = *layer.Skeleton();
    skeltest::AddBone(s, -1, RV_Vector2(0, 0), 0.0f, 1.0f);             // A 0
    skeltest::AddBone(s, 0, RV_Vector2(1, 0), 0.3f, 1.0f);              // B 1
    skeltest::AddBone(s, 0, RV_Vector2(1, 0), -0.3f, 1.0f);             // X 2
    skeltest::AddBone(s, 1, RV_Vector2(1, 0), 0.2f, 1.0f);              // C 3
    M_Bone* d = skeltest::AddBone(s, 3, RV_Vector2(1, 0), 0.4f, 1.0f);  // D 4
    s.UpdateBoneMatrix(-1);
    s.LockBone(4, 10);
    layer.SetCurFrame(10);
    const bool keyed[] = {false, true, false, true, true};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(s.GetBone(i)->fAnimAngle.HasKey(10), keyed[i]) << "bone " << i;

    // The chain above D turns; D keeps its world angle and a local angle within one turn.
    const float locked = d->fIKGlobalAngle.GetValue(10);
    s.GetBone(3)->fAnimAngle.SetValue(11, 1.4f);
    layer.SetCurFrame(11);
    EXPECT_NEAR(AngleGap(WorldAngle(d), locked), 0.0f, 1e-4f);
    EXPECT_GE(d->fAngle, 0.0f);
    EXPECT_LE(d->fAngle, kTwoPi);
}

TEST(BoneLayer, LockWithoutAutoLockKeysKeysNothing)
{
    const bool saved = QuroGlobals::AutoLockKeys;
    QuroGlobals::AutoLockKeys = false;
    BoneLayer layer;
    M_Skeleton& s = *layer.Skeleton();
    skeltest::AddBone(s, -1, RV_Vector2(0, 0), 0.0f, 1.0f);
    skeltest::AddBone(s, 0, RV_Vector2(1, 0), 0.5f, 1.0f);
    s.UpdateBoneMatrix(-1);
    s.LockBone(1, 10);
    layer.SetCurFrame(10);
    EXPECT_FALSE(s.GetBone(0)->fAnimAngle.HasKey(10));
    EXPECT_FALSE(s.GetBone(1)->fAnimAngle.HasKey(10));
    QuroGlobals::AutoLockKeys = saved;
}

// A dynamic bone whose layer moves sideways: the state advances only frame by frame and resets at
// the start frame (1 without a document).
TEST(BoneLayer, DynamicsAdvanceOnlyFrameByFrame)
{
    BoneLayer layer;
    M_Bone* bone = skeltest::AddBone(*layer.Skeleton(), -1, RV_Vector2(0, 0), 0.0f, 1.0f);
    bone->fBoneDynamics.SetValue(0, true);
    bone->fTorqueForce = 0.5f;
    bone->fSpringForce = 0.5f;
    bone->fDampingForce = 0.5f;
    layer.fTranslation.SetValue(0, RV_Vector3(0, 0, 0));
    layer.fTranslation.SetValue(20, RV_Vector3(0, 4, 0));
    for (int f = 0; f <= 5; f++)
        layer.SetCurFrame(f);
    const float angle5 = bone->fAngle;
    EXPECT_GT(std::fabs(angle5), 1e-4f);  // the moving base made the bone lag
    const float velocity5 = bone->fDynVelocity;
    layer.SetCurFrame(12);  // a jump keeps the state
    EXPECT_FLOAT_EQ(bone->fDynVelocity, velocity5);
    EXPECT_FLOAT_EQ(bone->fDynAngle, angle5);
    layer.SetCurFrame(1);  // the start frame resets it
    EXPECT_FLOAT_EQ(bone->fDynVelocity, 0.0f);
    EXPECT_FLOAT_EQ(bone->fDynAngle, bone->fAnimAngle.GetValue(1));
}

TEST(BoneLayer, SectionRoundTripAndPhysicsOff)
{
    BoneLayer layer;
    layer.SetName("Arm");
    M_Skeleton& s = *layer.Skeleton();
    skeltest::AddBone(s, -1, RV_Vector2(0, 0), 0.0f, 1.0f);
    M_Bone* forearm = skeltest::AddBone(s, 0, RV_Vector2(1, 0), 0.0f, 0.8f);
    forearm->fAnimAngle.SetValue(12, 1.2f);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    child->SetName("Skin");
    layer.AddLayer(child, true);
    layer.fEnablePhysics.SetValue(5, true);
    const std::string text = layertext::SaveLayer(layer);
    EXPECT_NE(text.find("### bone layer values"), std::string::npos);
    EXPECT_NE(text.find("skeleton"), std::string::npos);
    EXPECT_EQ(text.find("enable_physics"), std::string::npos);

    BoneLayer back;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(back, text, &error)) << error;
    EXPECT_EQ(back.Skeleton()->GetNumBones(), 2);
    EXPECT_EQ(back.CountLayers(), 1);
    EXPECT_EQ(layertext::SaveLayer(back), text);

    // A section that carries keyed physics is read with physics off.
    std::string keyed = layertext::SaveLayer(layer);
    GroupLayer group;
    group.fEnablePhysics.SetValue(3, true);
    const std::string groupText = layertext::SaveLayer(group);
    const size_t at = groupText.find("enable_physics");
    const size_t end = groupText.find("gravity");
    ASSERT_NE(at, std::string::npos);
    keyed.insert(keyed.find("skeleton") - 1, groupText.substr(at - 1, end - at));
    BoneLayer physics;
    ASSERT_TRUE(layertext::LoadLayer(physics, keyed, &error)) << error;
    EXPECT_EQ(physics.fEnablePhysics.CountKeys(), 1);
    EXPECT_FALSE(physics.fEnablePhysics.GetValue(3));
}

// A locked bone's IK angle key read from a document: a far one locks the bone at once, at its
// angle less whole turns; one that is not a finite number refuses the layer, the message naming
// the line. Each row is read and shown at its frame in a forked child first, killed after ten
// seconds (a hang guard: a far angle used to loop for ever).
TEST(BoneLayer, AFarIKAngleKeyLocksAtOnceAndOneThatIsNotANumberIsRefused)
{
    BoneLayer layer;
    M_Skeleton& s = *layer.Skeleton();
    skeltest::AddBone(s, -1, RV_Vector2(0, 0), 0.3f, 1.0f);
    M_Bone* tip = skeltest::AddBone(s, 0, RV_Vector2(1, 0), 0.2f, 1.0f);
    tip->fIKLock.SetValue(0, true);
    tip->fIKGlobalAngle.SetValue(0, 0.123457f);  // the key the rows write over
    const std::string saved = layertext::SaveLayer(layer);
    const size_t key = saved.find(" 0.123457\n");
    ASSERT_NE(key, std::string::npos);
    ASSERT_EQ(saved.find(" 0.123457\n", key + 1), std::string::npos);
    const int keyLine = static_cast<int>(std::count(saved.begin(), saved.begin() + key, '\n')) + 1;

    const struct {
        const char* written;
        const char* refused;  // the message's end, or null when the layer reads
        double angle;
    } rows[] = {
        {"1e30", nullptr, 1e30},
        {"-1e30", nullptr, -1e30},
        {"720.5", nullptr, 720.5},
        {"inf", " is infinite (inf).", 0},
        {"-inf", " is infinite (-inf).", 0},
        {"nan", " is not a number (nan).", 0},
        {"1e39", " is infinite (inf).", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.written);
        std::string text = saved;
        text.replace(key + 1, 8, row.written);
        const auto show = [&](BoneLayer* into, std::string* error) {
            if (!layertext::LoadLayer(*into, text, error))
                return false;
            into->SetCurFrame(0);
            into->SetCurFrame(1);
            return true;
        };
        const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
            [&] {
                BoneLayer back;
                std::string error;
                return show(&back, &error) == (row.refused == nullptr) ? 0 : 1;
            },
            8ul << 30, 10);
        ASSERT_TRUE(run.exited) << (run.timedOut ? "it did not end" : "it did not run");
        EXPECT_EQ(run.status, 0);

        BoneLayer back;
        std::string error;
        const bool read = show(&back, &error);
        if (row.refused != nullptr) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, "A key's value at line " + std::to_string(keyLine) + row.refused);
            continue;
        }
        ASSERT_TRUE(read) << error;
        const M_Bone* locked = back.Skeleton()->GetBone(1);
        // The world angle is the key's less whole turns (the float turn the layer steps by).
        const double turn = kTwoPi;
        const double keyed = std::fmod(static_cast<double>(static_cast<float>(row.angle)), turn);
        EXPECT_NEAR(std::remainder(WorldAngle(locked) - keyed, turn), 0.0, 1e-4);
        EXPECT_GE(locked->fAngle, 0.0f);
        EXPECT_LE(locked->fAngle, kTwoPi);
    }
}

TEST(BoneLayer, ReadErrorsNameTheBoneFile)
{
    BoneLayer layer;
    std::string error;
    EXPECT_FALSE(layertext::LoadLayer(layer, "{\n\texpanded maybe\n}\n", &error));
    EXPECT_NE(error.find("lib_quro/bonelayer"), std::string::npos) << error;
    EXPECT_FALSE(layertext::LoadLayer(layer, "{\n\tbananas 3\n}\n", &error));
    EXPECT_NE(error.find("Unknown keyword: bananas"), std::string::npos) << error;
}

TEST(BoneLayer, ChannelTable)
{
    BoneLayer layer;
    M_Skeleton& s = *layer.Skeleton();
    skeltest::AddBone(s, -1, RV_Vector2(0, 0), 0.0f, 1.0f);
    M_Bone* second = skeltest::AddBone(s, 0, RV_Vector2(1, 0), 0.0f, 1.0f);
    second->fSelected = true;
    GroupLayer group;
    EXPECT_EQ(layer.NumChannels(), group.NumChannels() + 12);

    struct Row {
        int index, id, subs;
        bool isAngle, selection;
    } rows[] = {{0, 10050, 2, true, false}, {1, 10051, 1, true, true},   {4, 10054, 2, false, false},
                {5, 10055, 1, false, true}, {6, 10056, 6, false, false}, {7, 10057, 3, false, true},
                {11, 10061, 1, false, true}};
    for (const Row& row : rows) {
        QuroLayerChannel info;
        layer.GetChannelInfo(row.index, &info);
        EXPECT_EQ(info.channelID, row.id);
        EXPECT_EQ(info.subChannelCount, row.subs) << row.index;
        EXPECT_EQ(info.isAngle, row.isAngle) << row.index;
        EXPECT_EQ(info.selectionBased, row.selection) << row.index;
    }
    QuroLayerChannel groupInfo, shifted;
    group.GetChannelInfo(0, &groupInfo);
    layer.GetChannelInfo(12, &shifted);
    EXPECT_EQ(shifted.channelID, groupInfo.channelID);

    EXPECT_EQ(layer.Channel(1, 0, nullptr), &second->fAnimAngle);
    EXPECT_EQ(layer.Channel(1, 1, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(6, 4, nullptr), &second->fIKParentTarget);
    EXPECT_EQ(layer.Channel(7, 2, nullptr), &second->fIKGlobalAngle);
    EXPECT_EQ(layer.Channel(10, 0, nullptr), &s.GetBone(0)->fPhysicsMotorSpeed);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Editing view
// ---------------------------------------------------------------------------------------------------

namespace {

// A bone layer of three horizontal bones (selected, locked, plain) drawn in the overlay pass of an
// 81 x 81 surface at 40.5 pixels per unit, y up, origin at the centre.
class BoneGlyphs : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedQuality = QuroGlobals::QualityFlags;
        QuroGlobals::QualityFlags |= QuroLayer::QUALITY_PATHS;
        doc.SetShape(81, 81);
        layer = new BoneLayer();
        doc.AddLayer(layer, true);
        M_Skeleton& s = *layer->Skeleton();
        for (float y : {0.5f, 0.0f, -0.5f})
            skeltest::AddBone(s, -1, RV_Vector2(-0.9f, y), 0.0f, 0.6f)->fStrength = 0.5f;
        s.GetBone(0)->fSelected = true;
        s.GetBone(1)->fIKLock.SetValue(0, true);
        doc.SetCurFrame(0);
        doc.SetSelLayer(layer);
    }
    void TearDown() override { QuroGlobals::QualityFlags = fSavedQuality; }
    void Draw(const char* tool)
    {
        doc.SetCurrentTool(tool);
        image.Initialize(81, 81, 32);
        RV_ImageOps::Clear(image.Image(), rgb_color{255, 255, 255, 255});
        XGraphics g;
        g.AttachToImage(image);
        g.SetViewMode(RV_viewMode::kCentred);
        g.BeginDraw();
        QuroLayerDrawMode mode;
        mode.fType = kDrawOverlay;
        QuroDrawStatus status;
        layer->DrawMe(&doc, &g, nullptr, &mode, layer, &status, nullptr);
        g.EndDraw();
    }
    // The glyph's colour near world height y over the bones' middle, from the pixel farthest from
    // the white background: anti-aliasing mixes colour and white, so the colour's distance from white
    // is that pixel's, scaled to the strongest channel.
    rgb_color GlyphColour(float y) const
    {
        const int row = static_cast<int>(std::lround(40.5f - y * 40.5f));
        int best = 0;
        rgb_color found{255, 255, 255, 255};
        for (int dy = -1; dy <= 1; dy++) {
            for (int x = 10; x <= 22; x++) {
                const rgb_color c = At(x, row + dy);
                const int d = 765 - c.r - c.g - c.b;
                if (d > best) {
                    best = d;
                    found = c;
                }
            }
        }
        return found;
    }
    rgb_color At(int x, int y) const
    {
        const uint8_t* p = image.PixelPtr(x, y);
        return rgb_color{p[1], p[2], p[3], p[0]};
    }
    rgb_color AtWorld(float x, float y) const
    {
        return At(static_cast<int>(std::lround(40.5f + x * 40.5f)),
                  static_cast<int>(std::lround(40.5f - y * 40.5f)));
    }

    QuroDoc doc;
    BoneLayer* layer = nullptr;
    RV_BaseImage image;
    int fSavedQuality = 0;
};

// The pixel lies between white and the expected colour: its distance from white points the same way.
void ExpectTowards(rgb_color c, rgb_color expected)
{
    const float d[3] = {255.0f - c.r, 255.0f - c.g, 255.0f - c.b};
    const float e[3] = {255.0f - expected.r, 255.0f - expected.g, 255.0f - expected.b};
    const float dn = std::max({d[0], d[1], d[2]}), en = std::max({e[0], e[1], e[2]});
    ASSERT_GT(dn, 60.0f) << "a glyph is drawn";
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(d[i] / dn, e[i] / en, 0.06f) << "channel " << i;
}

}  // namespace

TEST_F(BoneGlyphs, SelectedLockedAndPlainBonesInTheirColours)
{
    Draw("");
    ExpectTowards(GlyphColour(0.5f), QuroGlobals::SelCol);
    ExpectTowards(GlyphColour(0.0f), QuroGlobals::InacCol);
    ExpectTowards(GlyphColour(-0.5f), QuroGlobals::ElemCol);
    // No regions outside the bone tools: off the glyphs the surface stays white.
    const rgb_color off = AtWorld(-0.6f, 0.42f);
    EXPECT_EQ(off.r + off.g + off.b, 765);
}

TEST_F(BoneGlyphs, BoneToolsShowTheRegionsOfInfluence)
{
    // Flexible binding: radius sqrt(sqrt(0.6 x 4 x 0.001)) x 0.5 = 0.11 units around each bone.
    layer->Skeleton()->fBindingMode = FLEXI_BINDING;
    Draw("RV_BoneStrength");
    // Inside the capsule of the selected bone the selection colour at alpha 32 over white.
    const rgb_color inside = AtWorld(-0.6f, 0.5f - 0.08f);
    EXPECT_EQ(inside.r, 255);
    EXPECT_NEAR(inside.g, 255 - 32, 2);
    EXPECT_NEAR(inside.b, 255 - 32, 2);
    const rgb_color beyond = AtWorld(-0.6f, 0.5f - 0.16f);
    EXPECT_EQ(beyond.g, 255);
    EXPECT_EQ(AtWorld(-1.05f, 0.5f).g, 255) << "beyond the capsule's round end";
}

TEST_F(BoneGlyphs, InactiveBonesAreAllInTheInactiveColour)
{
    image.Initialize(81, 81, 32);
    RV_ImageOps::Clear(image.Image(), rgb_color{255, 255, 255, 255});
    XGraphics g;
    g.AttachToImage(image);
    g.SetViewMode(RV_viewMode::kCentred);
    g.BeginDraw();
    layer->DrawBones(&doc, &g, false);
    g.EndDraw();
    for (float y : {0.5f, 0.0f, -0.5f})
        ExpectTowards(GlyphColour(y), QuroGlobals::InacCol);
}

TEST_F(BoneGlyphs, AKeptSlotIsSkippedUntilTheTextClosesIt)
{
    M_Skeleton& s = *layer->Skeleton();
    s.DeleteBone(1, 1);
    ASSERT_EQ(s.GetNumBones(), 3);
    ASSERT_EQ(s.GetBone(1), nullptr);
    for (int f = 0; f <= 3; f++)
        layer->SetCurFrame(f);
    Draw("RV_BoneStrength");
    Draw("");
    ExpectTowards(GlyphColour(0.5f), QuroGlobals::SelCol);
    const rgb_color gone = GlyphColour(0.0f);
    EXPECT_EQ(gone.r + gone.g + gone.b, 765) << "the empty slot draws nothing";
    ExpectTowards(GlyphColour(-0.5f), QuroGlobals::ElemCol);

    const std::string text = layertext::SaveLayer(*layer);
    EXPECT_EQ(s.GetNumBones(), 2);
    BoneLayer back;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(back, text, &error)) << error;
    ASSERT_EQ(back.Skeleton()->GetNumBones(), 2);
    EXPECT_TRUE(back.Skeleton()->GetBone(0)->fSelected);
    EXPECT_FALSE(back.Skeleton()->GetBone(1)->fSelected);
}
